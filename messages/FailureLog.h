#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <map>

namespace orvantide::messages
{
/** The record of the problems the user was shown: the last few failure lines kept in memory
    for the troubleshooting text, and the same lines appended to the failure log file (UTF-8,
    CR LF line ends) through the platform's safe append (no link followed, this user's file
    only). The shown texts may carry Live's own words: every path in them is masked before the
    line is kept. The same problem shown again within 30 seconds of its last showing is not
    written again. The file is kept below a size limit by dropping its older half.
    [any thread] */
class FailureLog final
{
public:
    struct Settings
    {
        /** The failure log file; its folder is made when missing. None: memory only. */
        juce::File file;
        juce::String version;
        /** The ARA editor that KIVO has loaded (empty when none). */
        std::function<juce::String()> editorName;
        /** Why a warped clip cannot open straight away, by clip name. */
        std::function<std::map<juce::String, juce::String>()> consolidateReasons;
        /** Wall-clock milliseconds; tests hand in their own clock. */
        std::function<juce::int64()> clock;
        /** Past this size the file keeps only the lines of its newer half. */
        juce::int64 maxFileBytes = 1024 * 1024;
    };

    static constexpr juce::int64 repeatWindowMs = 30000;
    static constexpr int recentLineCount = 8;

    explicit FailureLog (Settings settings);

    /** Records one shown problem of "KIVO" or "TELVA". Returns false when it was a repeat
        within the repeat window (nothing written). */
    bool append (const juce::String& product,
                 const juce::String& code,
                 const juce::String& text,
                 bool inCatalogue);

    /** The last failure lines, oldest first, joined with "\n". */
    juce::String recentFailures() const;

private:
    juce::String failureLine (const juce::String& product,
                              const juce::String& code,
                              const juce::String& text,
                              bool inCatalogue,
                              juce::int64 nowMs) const;
    juce::String whyPiece (const juce::String& text) const;
    void rememberRecent (const juce::String& line);
    void writeToFile (const juce::String& line);

    /** Outside text as a line keeps it: on one line, its paths masked. */
    static juce::String storedText (const juce::String& outsideText);

    Settings settings;
    juce::CriticalSection lock, fileLock;
    juce::String recent, lastKey;
    juce::int64 lastTimeMs = 0;
    bool anyRecorded = false;

    JUCE_DECLARE_NON_COPYABLE (FailureLog)
};
} // namespace orvantide::messages
