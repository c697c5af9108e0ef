/*
 * Keeps each newly shown problem as one line of text, in a short in-memory list and in a file.
 * append drives it: it drops a repeat, builds the line, then stores it in both places. The lock
 * named lock guards the repeat state and the recent lines, while fileLock guards only the file, so
 * a slow disk does not hold up recentFailures. The line is built with neither lock held, so the
 * caller's callbacks never run under them.
 */
#include "messages/FailureLog.h"

#include "platform/LogFile.h"
#include "shared/LogLineText.h"
#include "shared/PrivacySanitizer.h"

using namespace orvantide::shared;

namespace orvantide::messages
{
FailureLog::FailureLog (Settings settingsToUse)
    : settings (std::move (settingsToUse))
{
    // append calls the clock without a check, so it must be set here; the other two callbacks may
    // stay empty and are tested where they are used.
    if (! settings.clock)
        settings.clock = [] { return juce::Time::currentTimeMillis(); };
}

bool FailureLog::append (const juce::String& product,
                         const juce::String& code,
                         const juce::String& text,
                         bool inCatalogue)
{
    const auto key = product + "|" + code + "|" + text;
    const auto now = settings.clock();

    {
        const juce::ScopedLock guard (lock);

        // Every repeat moves the time on, so a problem that keeps coming back is written once.
        const bool repeat = anyRecorded && key == lastKey && now - lastTimeMs < repeatWindowMs;
        // With showings at 0, 20 and 40 seconds only the first is written, as each gap is 20
        // seconds; a gap of exactly 30000 ms is no longer a repeat.
        lastTimeMs = now;
        if (repeat)
            return false;

        // Only the latest problem is remembered, so A, B, A in quick succession gives three lines.
        lastKey = key;
        anyRecorded = true;
    }

    // whyPiece gets the raw text, because masking could change a clip name it has to find.
    const auto line = failureLine (product, code, text, inCatalogue, now) + whyPiece (text);
    rememberRecent (line);
    writeToFile (line);
    return true;
}

juce::String FailureLog::recentFailures() const
{
    const juce::ScopedLock guard (lock);
    return recent;
}

juce::String FailureLog::storedText (const juce::String& outsideText)
{
    return maskPathsInLine (singleLineForLog (outsideText));
}

juce::String FailureLog::failureLine (const juce::String& product,
                                      const juce::String& code,
                                      const juce::String& text,
                                      bool inCatalogue,
                                      juce::int64 nowMs) const
{
    const auto editor = settings.editorName ? settings.editorName() : juce::String();

    // Every piece but the fixed words can come from outside; none may start a line.
    juce::String line;
    line << juce::Time (nowMs).formatted ("%Y-%m-%d %H:%M:%S") << "  " << singleLineForLog (product)
         << "  version " << settings.version << "  editor " << singleLineForLog (editor) << "  id "
         << (code.isEmpty() ? juce::String ("baseline") : singleLineForLog (code))
         << (inCatalogue ? "  " : "  NOT IN THE TABLE  ") << storedText (text);
    return line;
}

juce::String FailureLog::whyPiece (const juce::String& text) const
{
    // The phrase is tested first, so the reasons are only fetched for the message that needs them.
    if (! text.contains ("can't open straight away") || ! settings.consolidateReasons)
        return {};

    for (const auto& [clipName, reason] : settings.consolidateReasons())
        if (clipName.isNotEmpty() && text.contains (clipName))
            return "  why " + storedText (reason);

    return {};
}

void FailureLog::rememberRecent (const juce::String& line)
{
    const juce::ScopedLock guard (lock);

    juce::StringArray lines;
    lines.addLines (recent);
    lines.trim();
    lines.removeEmptyStrings (true);
    lines.add (line);
    // With 3 lines the count is -5 and nothing goes; with 9 it is 1 and the oldest goes.
    lines.removeRange (0, lines.size() - recentLineCount);
    recent = lines.joinIntoString ("\n");
}

void FailureLog::writeToFile (const juce::String& line)
{
    if (settings.file == juce::File())
        return;

    // A link planted at the log's name is never followed, and only this user's own file is
    // written; past the limit the file keeps the lines of its newer half.
    const juce::ScopedLock guard (fileLock);
    // The append may also cut the file down, so two threads must not be in it together.
    platform::appendToLogFileKeepingNewerHalf (
        settings.file.getFullPathName().toStdString(), (line + "\r\n").toStdString(), settings.maxFileBytes);
}
} // namespace orvantide::messages
