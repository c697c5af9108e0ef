#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::messages
{
/** One of the time-stamped text logs of the diagnostics folder (the clip-import and the
    aligner capture logs): one line per entry, "time text" and the log's own line end. Once the
    file passes 262,144 bytes it keeps its newest 65,536 characters, from the first whole line
    in them, so the log stays small and every line in it is whole. Appends are serialised by
    the log's lock and go through the platform's safe append (no link followed, this user's
    file only); a log that cannot be written costs the line and nothing else. [any thread] */
class DiagnosticsTextLog final
{
public:
    enum class LineEnd
    {
        crlf,
        lf
    };

    DiagnosticsTextLog (juce::File file, LineEnd lineEnd);

    static constexpr juce::int64 trimAboveBytes = 262144;
    static constexpr int keptCharacters = 65536;

    /** Appends one entry; the text is kept on its one line. False when nothing was written. */
    bool append (const juce::String& text);

    const juce::File& getFile() const { return file; }

    /** Local time in ISO 8601 form with milliseconds and the offset from UTC
        ("2025-03-04T05:06:07.890+01:00", "Z" for UTC). */
    static juce::String timeStamp (juce::Time time);

    /** What a log that grew too large keeps: its last `keptCharacters` characters from the
        first line that starts in them, every line end written as `lineEnd`. */
    static juce::String keptTail (const juce::String& content, LineEnd lineEnd);

private:
    void trimWhenTooLarge();

    const juce::File file;
    const LineEnd lineEnd;
    juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (DiagnosticsTextLog)
};
} // namespace orvantide::messages
