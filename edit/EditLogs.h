#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::edit
{
/** The edit engine's logs in the "diagnostics" folder of the program's data folder:
    "edit-open.log" (how long each step of a selection's open took) and "edit-apply.log" (the
    Apply and Revert steps and the editor's failures). Each line starts with the local time;
    a line that cannot be written is lost and nothing else. None without a data folder.
    [any thread] */
class EditLogs
{
public:
    explicit EditLogs (const juce::File& dataFolder);

    /** The diagnostics folder; none without a data folder. */
    const juce::File& diagnosticsFolder() const noexcept { return folder; }

    void appendOpenLog (const juce::String& text) const;
    void appendApplyLog (const juce::String& text) const;

    static constexpr std::int64_t openLogLimitBytes = 262144;

private:
    juce::File folder;
};
} // namespace orvantide::edit
