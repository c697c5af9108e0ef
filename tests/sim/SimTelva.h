#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace orvsim
{
/** One Arrangement audio clip as the device reports it for TELVA: its place, the file Live plays
    (also as its clip's own path), its lifecycle and the clip settings the device captures. */
struct TelvaClip
{
    std::string name = "Double";
    std::string track = "Double";
    std::string filePath;
    std::string lifecycleId = "life-1";
    std::string clipId;
    int trackIndex = 1;
    double startBeats = 0.0;
    double lengthBeats = 4.0;
    double sampleRate = 48000.0;
    double gain = 0.85;
    int color = 16725558;
    bool muted = false;
    int pitchCoarse = 0;
    int pitchFine = 0;
    bool warping = false;
};

/** The clip object of a TELVA request. */
juce::var telvaClipFields (const TelvaClip& clip);

/** The keys of "setGuide", "setDub" and "addDub": the Set's session, Live's rate, the clip. */
juce::var telvaListFields (const std::string& sessionId, double liveSampleRate, const TelvaClip& clip);

/** The keys of "align". */
juce::var telvaAlignFields (const std::string& sessionId);

/** The keys of "commit" (the TELVA Apply): the session, Live's tempo and the saved Set's path
    (empty for a Set never saved). */
juce::var telvaCommitFields (const std::string& sessionId, double tempo, const std::string& projectPath = {});

/** The keys of "revert": the session, the Dub asked for (0: every applied Dub) and the Set. */
juce::var
telvaRevertFields (const std::string& sessionId, int dubNumber = 0, const std::string& projectPath = {});

/** The keys of "commitResult" and "revertResult", Live's report on one Dub: the operation it
    answers, the Dub, whether Live made the change, and the clip as Live now reports it. A
    change Live did not make is reported as the clip left unchanged. */
juce::var telvaResultFields (const std::string& sessionId,
                             const std::string& operationId,
                             int dubNumber,
                             const TelvaClip& clipNow,
                             bool changed = true);
} // namespace orvsim
