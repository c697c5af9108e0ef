#pragma once

namespace orvantide::ui
{
/** The pages of the main view in navigation order; other code passes them as plain ints. */
enum RuntimePage : int
{
    overview = 0,
    alignActivity = 1,
    editActivity = 2,
    plugins = 4,
    defaultPlugins = 5,
    updates = 6,
    troubleshooting = 7,
    about = 8,
};
} // namespace orvantide::ui
