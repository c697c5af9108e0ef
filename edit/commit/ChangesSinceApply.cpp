/*
 * Compares an editor's present count with the one kept at the last verified Apply.
 */
#include "edit/commit/ChangesSinceApply.h"

namespace orvantide::edit
{
ChangesSinceApply::ChangesSinceApply (juce::File editorsReportingFile)
    : editorsReporting (std::move (editorsReportingFile))
{
}

void ChangesSinceApply::forget() noexcept
{
    atVerifiedApply = 0;
    atApplyStart = 0;
}

bool ChangesSinceApply::changedSinceApply (std::uint64_t starts, const juce::String& editorFile)
{
    if (starts != 0)
        editorsReporting.remember (editorFile);

    if (! editorsReporting.contains (editorFile))
        return true;

    // With 5 kept, 5 means unchanged and 7 means changed; after forget, any count but 0 is a
    // change.
    return starts != atVerifiedApply.load();
}
} // namespace orvantide::edit
