/*
 * Keeps the process's one forced taskbar answer, empty until set, which taskbarUsesLightTheme
 * consults before it asks the system.
 */
#include "platform/TaskbarAppearance.h"

namespace orvantide::platform
{
namespace detail
{
    std::optional<bool>& taskbarAppearanceOverride()
    {
        static std::optional<bool> value;
        return value;
    }
} // namespace detail

void overrideTaskbarAppearance (std::optional<bool> light) { detail::taskbarAppearanceOverride() = light; }
} // namespace orvantide::platform
