#pragma once

namespace orvantide::align
{
/** TELVA's state as the panels and the integration choices see it, with the numbers they
    know. */
enum class EditState : int
{
    idle = 0,
    preparing = 1,
    editorShown = 2,
    aligning = 3,
    committing = 4,
    reverting = 5,
    replacementPending = 6,
    uncertain = 7
};
} // namespace orvantide::align
