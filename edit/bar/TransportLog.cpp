/*
 * Writes a time-stamped line to a log of limited size and returns false at the first step that
 * fails.
 */
#include "edit/bar/TransportLog.h"

namespace orvantide::edit
{
bool appendTransportLog (const juce::File& dataFolder, const juce::String& text)
{
    const auto folder = dataFolder.getChildFile ("diagnostics");
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;

    const auto file = folder.getChildFile ("transport.log");
    if (file.isSymbolicLink())
        return false;
    // The size is tested before the append, so the last line may carry the log past the limit; at
    // exactly 524288 bytes it still grows.
    if (file.getSize() > transportLogMaxBytes && ! file.replaceWithText ({}))
        return false;

    const auto now = juce::Time::getCurrentTime();
    const auto line = now.formatted ("%H:%M:%S.") + juce::String (now.getMilliseconds()).paddedLeft ('0', 3)
                      + " " + text + "\r\n";
    return file.appendText (line, false, false, nullptr);
}
} // namespace orvantide::edit
