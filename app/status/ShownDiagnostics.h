#pragma once

#include "shared/PrivacySanitizer.h"

#include <juce_core/juce_core.h>

#include <string>

namespace orvantide::app
{
/** The troubleshooting text as it may be shown or copied, kept sanitized piece by piece: each
    piece of the runtime log goes through one privacy sanitizer when it is added, with the names
    and tokens of the whole run, and so does each summary when it is replaced. The text is never
    sanitized whole again, so a long log costs each of its lines once, however often it is shown.

    When a piece teaches the sanitizer a new name (a clip, a track, a Set), the text kept before
    is brought up to date, so that no earlier line still shows it; only the names the piece
    taught are brought in, each once, as the kept text holds the older ones already. A piece
    whose sanitizing fails is kept as the sanitizer's fixed sentence. The log part is bounded as
    the runtime log is: past 120,000 characters it keeps its last 60,000, from the start of a
    line.
    [any thread; one lock for everything] */
class ShownDiagnostics final
{
public:
    static constexpr int maxCharacters = 120000;
    static constexpr int charactersKeptByACut = 60000;

    /** The summaries shown with the log. */
    enum class Summary
    {
        lastFailures,
        alignSession,
        editSession
    };

    /** Past this many paths and names the sanitizer starts again (restart), so that a peer
        that keeps sending new names cannot make it hold them without bound. */
    static constexpr size_t maxTokens = 20000;

    /** Sanitizes one piece of the runtime log and adds it. */
    void appendLogPiece (const juce::String& piece);

    /** True once the sanitizer holds more than maxTokens paths and names. */
    bool needsRestart() const;

    /** Starts again with a fresh sanitizer: the log as the runtime log holds it now (from its
        first whole line) and the summaries as they are, in one pass. */
    void restart (const juce::String& runtimeLog,
                  const juce::String& lastFailures,
                  const juce::String& alignSession,
                  const juce::String& editSession);

    /** Replaces a summary (sanitized here); an empty text removes it. */
    void setSummary (Summary summary, const juce::String& text);

    /** The last failures (when there are some), the log and the TELVA and KIVO session
        summaries (when not empty), laid out as the troubleshooting text is. */
    juce::String text() const;

private:
    void appendLogPieceLocked (const juce::String& piece);
    void setSummaryLocked (Summary summary, const juce::String& text);
    /** The piece sanitized; the fixed sentence when that fails. Lock held. */
    std::string sanitized (const juce::String& piece);
    /** After a piece that taught new names, before it is kept: the texts kept so far replace
        the names it taught (they hold the older ones already). Lock held. */
    void replaceNamesLearned (size_t namesBefore);
    void keepLogBounded();
    std::string& summaryText (Summary summary);

    mutable juce::CriticalSection lock;
    shared::PrivacySanitizer sanitizer;
    std::string log;
    int logCharacters = 0;
    std::string lastFailures, alignSession, editSession;
};
} // namespace orvantide::app
