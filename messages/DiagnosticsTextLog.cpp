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
    : DiagnosticsTextLog (std::move (fileToUse), lineEndToUse, EntryForm::oneLine, SizeRule{})
{
}

DiagnosticsTextLog::DiagnosticsTextLog (juce::File fileToUse,
                                        LineEnd lineEndToUse,
                                        EntryForm formToUse,
                                        SizeRule sizeRuleToUse)
    : file (std::move (fileToUse))
    , lineEnd (lineEndToUse)
    , form (formToUse)
    , sizeRule (sizeRuleToUse)
{
}

bool DiagnosticsTextLog::append (const juce::String& text)
{
    const juce::ScopedLock guard (lock);

    // The append makes the folder itself, and takes a folder another thread made meanwhile.
    trimWhenTooLarge();

    const auto* end = lineEndText (lineEnd);
    const auto stamp = timeStamp (juce::Time::getCurrentTime());
    const auto entry =
        form == EntryForm::oneLine
            ? stamp + " " + singleLineForLog (text) + end
            : stamp + end + text.replace ("\r\n", "\n").replace ("\r", "\n").replace ("\n", end) + end;
    return platform::appendToLogFile (
        file.getFullPathName().toStdString(), entry.toStdString(), std::numeric_limits<std::int64_t>::max());
}

void DiagnosticsTextLog::trimWhenTooLarge()
{
    // A link at the log's name is never followed; the append refuses it as well.
    if (file.isSymbolicLink() || ! file.existsAsFile() || file.getSize() <= sizeRule.trimAboveBytes)
        return;

    const auto kept = keptTail (file.loadFileAsString(), lineEnd, sizeRule.keptCharacters);

    // Written beside the log and moved over it, so a failed write leaves the old log whole.
    juce::TemporaryFile replacement (file);
    if (replacement.getFile().replaceWithText (kept, false, false, nullptr))
        replacement.overwriteTargetFileWithTemporary();
}

juce::String DiagnosticsTextLog::timeStamp (juce::Time time) { return time.toISO8601 (true); }

juce::String DiagnosticsTextLog::keptTail (const juce::String& content, LineEnd lineEnd, int kept)
{
    auto unified = content.replace ("\r\n", "\n").replace ("\r", "\n");

    if (unified.length() > kept)
    {
        const auto start = unified.length() - kept;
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
