/*
 * Stamps each message with the local time and appends it to the log it belongs to. The open log is
 * skipped here when there is no folder; the Apply log leaves that case to its helper.
 */
#include "edit/EditLogs.h"

#include "edit/ApplyLog.h"
#include "platform/LogFile.h"

namespace orvantide::edit
{
namespace
{
    juce::String localTimeStamp() { return juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S "); }
} // namespace

EditLogs::EditLogs (const juce::File& dataFolder)
    : folder (dataFolder == juce::File() ? juce::File() : dataFolder.getChildFile ("diagnostics"))
{
}

void EditLogs::appendOpenLog (const juce::String& text) const
{
    if (folder == juce::File())
        return;

    // The line end is added here, while the Apply log's helper gets its text without one.
    const auto line = localTimeStamp() + text + "\r\n";
    platform::appendToLogFile (folder.getChildFile ("edit-open.log").getFullPathName().toStdString(),
                               line.toStdString(),
                               openLogLimitBytes);
}

void EditLogs::appendApplyLog (const juce::String& text) const
{
    appendApplyLogLine (folder, localTimeStamp() + text);
}
} // namespace orvantide::edit
