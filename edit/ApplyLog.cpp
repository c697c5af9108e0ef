#include "edit/ApplyLog.h"

#include "platform/LogFile.h"

namespace orvantide::edit
{
juce::File applyLogFile (const juce::File& diagnosticsFolder)
{
    return diagnosticsFolder.getChildFile ("edit-apply.log");
}

bool appendApplyLogLine (const juce::File& diagnosticsFolder, const juce::String& line)
{
    if (diagnosticsFolder == juce::File())
        return false;

    // One entry is one line: a line end inside the text would start a line without a time.
    const auto text = line.replace ("\r\n", " ").replaceCharacters ("\r\n", "  ").trimEnd() + "\r\n";
    return orvantide::platform::appendToLogFile (
        applyLogFile (diagnosticsFolder).getFullPathName().toStdString(),
        text.toStdString(),
        applyLogLimitBytes);
}
} // namespace orvantide::edit
