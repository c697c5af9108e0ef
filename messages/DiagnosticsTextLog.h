#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::messages
{
/** One of the time-stamped text logs of the diagnostics folder (the clip-import, aligner
    capture and render logs): each entry is "time text" on one line, or the time on a line of
    its own with the text's lines below it, in the log's own line end. Once the file passes its
    size limit (262,144 bytes unless the log says otherwise) it keeps its newest characters
    (65,536 unless said otherwise) from the first whole line in them, so the log stays small and
    every line in it is whole. Appends are serialised by the log's lock and go through the
    platform's safe append (no link followed, this user's file only); a log that cannot be
    written costs the entry and nothing else. [any thread] */
class DiagnosticsTextLog final
{
public:
    enum class LineEnd
    {
        crlf,
        lf
    };

    enum class EntryForm
    {
        /** "time text": the text is kept on the time's line. */
        oneLine,
        /** The time on its own line, then the text's own lines. */
        timeAbove
    };

    static constexpr juce::int64 trimAboveBytes = 262144;
    static constexpr int keptCharacters = 65536;

    /** How large the log may grow and what it keeps of itself then. */
    struct SizeRule
    {
        juce::int64 trimAboveBytes = DiagnosticsTextLog::trimAboveBytes;
        int keptCharacters = DiagnosticsTextLog::keptCharacters;
    };

    /** A one-line log with the usual size rule. */
    DiagnosticsTextLog (juce::File file, LineEnd lineEnd);
    DiagnosticsTextLog (juce::File file, LineEnd lineEnd, EntryForm form, SizeRule sizeRule);

    /** Appends one entry. False when nothing was written. */
    bool append (const juce::String& text);

    const juce::File& getFile() const { return file; }

    /** Local time in ISO 8601 form with milliseconds and the offset from UTC
        ("2025-03-04T05:06:07.890+01:00", "Z" for UTC). */
    static juce::String timeStamp (juce::Time time);

    /** What a log that grew too large keeps: its last `kept` characters from the first line
        that starts in them, every line end written as `lineEnd`. */
    static juce::String
    keptTail (const juce::String& content, LineEnd lineEnd, int kept = DiagnosticsTextLog::keptCharacters);

private:
    void trimWhenTooLarge();

    const juce::File file;
    const LineEnd lineEnd;
    const EntryForm form;
    const SizeRule sizeRule;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (DiagnosticsTextLog)
};
} // namespace orvantide::messages
