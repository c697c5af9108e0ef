#include "messages/DiagnosticsTextLog.h"

#include "platform/LogFile.h"
#include "shared/LogLineText.h"

#include <limits>

using namespace orvantide::shared;

namespace orvantide::messages
{
namespace
{
    const char* lineEndText (DiagnosticsTextLog::LineEnd lineEnd)
    {
        return lineEnd == DiagnosticsTextLog::LineEnd::crlf ? "\r\n" : "\n";
    }
} // namespace

DiagnosticsTextLog::DiagnosticsTextLog (juce::File fileToUse, LineEnd lineEndToUse)
    : file (std::move (fileToUse))
    , lineEnd (lineEndToUse)
{
}

bool DiagnosticsTextLog::append (const juce::String& text)
{
    const juce::ScopedLock guard (lock);

    // The append makes the folder itself, and takes a folder another thread made meanwhile.
    trimWhenTooLarge();

    const auto line =
        timeStamp (juce::Time::getCurrentTime()) + " " + singleLineForLog (text) + lineEndText (lineEnd);
    return platform::appendToLogFile (
        file.getFullPathName().toStdString(), line.toStdString(), std::numeric_limits<std::int64_t>::max());
}

void DiagnosticsTextLog::trimWhenTooLarge()
{
    // A link at the log's name is never followed; the append refuses it as well.
    if (file.isSymbolicLink() || ! file.existsAsFile() || file.getSize() <= trimAboveBytes)
        return;

    const auto kept = keptTail (file.loadFileAsString(), lineEnd);

    // Written beside the log and moved over it, so a failed write leaves the old log whole.
    juce::TemporaryFile replacement (file);
    if (replacement.getFile().replaceWithText (kept, false, false, nullptr))
        replacement.overwriteTargetFileWithTemporary();
}

juce::String DiagnosticsTextLog::timeStamp (juce::Time time) { return time.toISO8601 (true); }

juce::String DiagnosticsTextLog::keptTail (const juce::String& content, LineEnd lineEnd)
{
    auto unified = content.replace ("\r\n", "\n").replace ("\r", "\n");

    if (unified.length() > keptCharacters)
    {
        const auto start = unified.length() - keptCharacters;
        auto tail = unified.substring (start);

        // The cut fell inside a line unless the character before it ended one.
        if (unified[start - 1] != '\n')
        {
            const auto firstBreak = tail.indexOfChar ('\n');
            tail = firstBreak < 0 ? juce::String() : tail.substring (firstBreak + 1);
        }

        unified = tail;
    }

    return lineEnd == LineEnd::crlf ? unified.replace ("\n", "\r\n") : unified;
}
} // namespace orvantide::messages
