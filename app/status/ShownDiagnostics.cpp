/*
 * Keeps a sanitized copy of the log and of three summaries, all passed through one sanitizer that
 * remembers the names it has learned. A new text takes a fixed path: note how many names are
 * known, sanitize it, bring the kept texts up to date with the names it taught, then store it.
 * text() only joins what is stored. The public methods take the lock and the private ones rely on
 * it being held, which lets restart() rebuild everything in one hold.
 */
#include "app/status/ShownDiagnostics.h"

namespace orvantide::app
{
namespace
{
    bool isContinuationByte (char byte) { return (static_cast<unsigned char> (byte) & 0xc0) == 0x80; }

    int countCharacters (const std::string& utf8)
    {
        int count = 0;

        for (auto byte : utf8)
            if (! isContinuationByte (byte))
                ++count;

        return count;
    }

    juce::String fromUtf8 (const std::string& utf8)
    {
        return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
    }
} // namespace

void ShownDiagnostics::appendLogPiece (const juce::String& piece)
{
    const juce::ScopedLock guard (lock);
    appendLogPieceLocked (piece);
}

void ShownDiagnostics::appendLogPieceLocked (const juce::String& piece)
{
    // Read before sanitized(), as that call is what can raise the count; the difference marks the
    // names this piece taught.
    const auto namesBefore = sanitizer.knownNameCount();
    const auto text = sanitized (piece);

    replaceNamesLearned (namesBefore);
    log += text;
    logCharacters += countCharacters (text);
    keepLogBounded();
}

bool ShownDiagnostics::needsRestart() const
{
    const juce::ScopedLock guard (lock);
    return sanitizer.tokenCount() > maxTokens;
}

void ShownDiagnostics::restart (const juce::String& runtimeLog,
                                const juce::String& failures,
                                const juce::String& alignSummary,
                                const juce::String& editSummary)
{
    const juce::ScopedLock guard (lock);
    // The kept texts cannot be reused with a fresh sanitizer, as they hold the old one's
    // replacements; hence the raw texts passed in.
    sanitizer = {};
    log.clear();
    logCharacters = 0;

    // The runtime log's own cut may fall inside a line: a piece of a path there would not be
    // taken for one.
    const auto firstBreak = runtimeLog.indexOfChar ('\n');
    // Starting at the break, "rt/a.wav\n\nTopic: x" keeps "\n\nTopic: x". A log that was not cut
    // starts with a break by the line convention and loses nothing; one without any break adds
    // nothing.
    appendLogPieceLocked (firstBreak < 0 ? juce::String() : runtimeLog.substring (firstBreak));

    for (const auto& [summary, text] :
         { std::pair<Summary, const juce::String&>{ Summary::lastFailures, failures },
           { Summary::alignSession, alignSummary },
           { Summary::editSession, editSummary } })
        setSummaryLocked (summary, text);
}

void ShownDiagnostics::setSummary (Summary summary, const juce::String& text)
{
    const juce::ScopedLock guard (lock);
    setSummaryLocked (summary, text);
}

void ShownDiagnostics::setSummaryLocked (Summary summary, const juce::String& text)
{
    const auto namesBefore = sanitizer.knownNameCount();
    auto replacement = text.isEmpty() ? std::string() : sanitized (text);

    // The old summary is about to be replaced, so it is emptied first and not worked through for
    // the new names.
    summaryText (summary).clear();
    replaceNamesLearned (namesBefore);
    summaryText (summary) = std::move (replacement);
}

juce::String ShownDiagnostics::text() const
{
    const juce::ScopedLock guard (lock);
    std::string text;
    // The headings and line breaks added below come to 62 bytes, so 64 covers them.
    text.reserve (log.size() + lastFailures.size() + alignSession.size() + editSession.size() + 64);

    if (! lastFailures.empty())
        text.append ("Last failures, newest last:\n").append (lastFailures).append ("\n");

    text += log;

    if (! alignSession.empty())
        text.append ("\n\nTELVA session:\n").append (alignSession);

    if (! editSession.empty())
        text.append ("\n\nKIVO session:\n").append (editSession);

    return fromUtf8 (text);
}

std::string ShownDiagnostics::sanitized (const juce::String& piece)
{
    try
    {
        return sanitizer.sanitizeAppended (piece.toStdString());
    }
    catch (...)
    {
        // The raw piece is dropped, not kept. The leading break puts the sentence on a line of its
        // own, as a log piece would be.
        return std::string ("\n") + shared::diagnosticsSanitizerFailureText;
    }
}

void ShownDiagnostics::replaceNamesLearned (size_t namesBefore)
{
    if (sanitizer.knownNameCount() == namesBefore)
        return;

    try
    {
        // The piece just sanitized knows every name already; the texts kept before it only lack
        // the ones it taught, so only those are brought in.
        for (auto* text : { &log, &lastFailures, &alignSession, &editSession })
            *text = sanitizer.replaceNamesLearnedSince (std::move (*text), namesBefore);

        // A name and its replacement can differ in length, so the count is taken afresh.
        logCharacters = countCharacters (log);
    }
    catch (...)
    {
        // After a throw, some texts may be updated, others not, and one already moved from, so all
        // of them are given up. The caller then still stores its own new text, which was sanitized
        // before this.
        log = shared::diagnosticsSanitizerFailureText;
        logCharacters = countCharacters (log);
        lastFailures.clear();
        alignSession.clear();
        editSession.clear();
    }
}

void ShownDiagnostics::keepLogBounded()
{
    if (logCharacters <= maxCharacters)
        return;

    // From the character that leaves the last 60,000, on to the next line break.
    auto toSkip = logCharacters - charactersKeptByACut;
    size_t offset = 0;

    for (; offset < log.size(); ++offset)
    {
        if (isContinuationByte (log[offset]))
            continue;

        // With 120,050 characters, 60,050 are skipped and the offset stops at the first byte of
        // the next one.
        if (toSkip == 0)
            break;

        --toSkip;
    }

    const auto lineStart = log.find ('\n', offset);
    // The log then starts with that break and may hold fewer than 60,000 characters. Without a
    // break after the offset everything goes, so that no partial line stays.
    log.erase (0, lineStart == std::string::npos ? log.size() : lineStart);
    logCharacters = countCharacters (log);
}

std::string& ShownDiagnostics::summaryText (Summary summary)
{
    switch (summary)
    {
        case Summary::lastFailures:
            return lastFailures;
        case Summary::alignSession:
            return alignSession;
        case Summary::editSession:
            break;
    }

    return editSession;
}
} // namespace orvantide::app
