#pragma once

#include "live/BridgeRecords.h"
#include "records/AudioAnalysisCache.h"
#include "records/SessionStore.h"
#include "records/SharedTempoMap.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace orvantide::align
{
/** The one Arrangement window that the working Guide and Dub files share: every file starts at
    the earliest clip's start and ends at the common end. All figures are samples at the
    working Guide's rate. */
struct AlignArrangementWindow
{
    struct Dub
    {
        std::int64_t leadSamples = 0;
        std::int64_t sourceSamples = 0;
        std::int64_t stretchedSamples = 0;
    };

    std::int64_t windowSamples = 0;
    std::int64_t dubLeadSamples = 0;
    std::int64_t dubSourceSamples = 0;
    std::int64_t dubStretchedSamples = 0;
    /** The working files share one window and the figures are valid. */
    bool applied = false;
    /** Dubs 2 to n, in Dub order. */
    std::vector<Dub> furtherDubs;

    void reset() { *this = {}; }
};

/** Silence to add before and after a warped clip's audio where the clip in Live is longer than
    its audio: both 0 unless the clip is warped, not stretched and every number is positive, and
    when the missing part is at most 5 % of a beat. */
std::pair<std::int64_t, std::int64_t> silencePaddingForClip (double lengthBeats,
                                                             double startOffsetBeats,
                                                             bool warped,
                                                             bool stretched,
                                                             double tempoBpm,
                                                             double sampleRate,
                                                             std::int64_t lengthSamples);

/** The tempo over a span: the mean of its lowest and highest tempo when they differ by 0.01 bpm
    or less, else the span's beats over its minutes; the fallback without a map, a length or a
    result. */
double effectiveTempoOfSpan (const shared::orvedit::TempoMap* map,
                             double startBeat,
                             double lengthBeats,
                             double fallbackBpm);

/** The working audio of a TELVA list: the copies of the Guide and Dubs cut from Live's files
    into the session's folders at Live's rate, their checks, the peaks of each role, and the
    padding of all files onto one Arrangement window.

    It runs on whichever thread prepares (the preparation job or the message thread, never
    both: the TELVA operation gate is held in state preparing meanwhile); the Arrangement
    window record is read only when no preparation runs. The logs it is given must take lines
    from any thread. */
class TelvaWorkingAudio
{
public:
    using LogLine = std::function<void (const juce::String&)>;

    struct Logs
    {
        /** The runtime log: the text as it is (its own line ends). */
        LogLine runtime;
        /** One line of "clip-import.log". */
        LogLine clipImport;
    };

    TelvaWorkingAudio (const records::SessionStore& store,
                       records::SharedTempoMap& tempoMap,
                       records::AudioAnalysisCache& analysis,
                       Logs logs);

    /** The Dub clip's "lifecycleId", else the Guide's, else "legacy". */
    static juce::String lifecycleKey (const bridge::LiveSession& list);

    juce::File guideFile (const bridge::LiveSession& list) const;

    /** The working "dub.wav" of Dub n (n <= 1 gives the first Dub's). */
    juce::File dubFile (const bridge::LiveSession& list, int dubNumber) const;

    /** recovery.json of Dub n (Dub 1: the lifecycle's; Dub n >= 2: in its dub-n folder). */
    juce::File recoveryFile (const bridge::LiveSession& list, int dubNumber) const;

    /** The file Dub n's audio comes from: its clip's source (ClipSource), except when the clip
        plays the file that the Dub's own record of this lifecycle left active (the aligned Dub
        an Apply put in, or the copy a Revert put back): the Dub is then still the one the
        record protects, and its audio is the record's source while that file is as the record
        signed it. So a Dub added again after a restart is prepared and applied from the audio
        TELVA started from, as it is within one run. [any thread] */
    juce::File dubSourceFile (const bridge::LiveSession& list, int dubNumber) const;

    /** Copies every present role's audio into its working file, and writes the session's
        format record when a Guide and a Dub agree. The tempo is the one the device last
        reported, the fallback of the clip padding. */
    bool prepare (const bridge::LiveSession& list, double deviceTempoBpm, juce::String& errorOut);

    /** The working files of the Guide and every Dub are readable and share one sample rate,
        which matches Live's. */
    bool checkGuideAndDubAudio (const bridge::LiveSession& list, juce::String& errorOut) const;

    /** Every present role's working file reduces to 64 peaks, stored in the list's clips. */
    bool checkWorkingFiles (bridge::LiveSession& list, juce::String& errorOut);

    /** Puts the working files onto one Arrangement window (or takes over the window Live's side
        already padded a Guide and one Dub onto). */
    bool ensureSharedArrangementWindow (const bridge::LiveSession& list, juce::String& errorOut);

    /** Fills a clip's peak strip from its working file; true at once for an absent role. */
    bool prepareClipPeaks (bool present,
                           bridge::LiveClip& clip,
                           const juce::File& file,
                           const juce::String& role,
                           const juce::String& shortFix,
                           const juce::String& longFix,
                           juce::String& errorOut);

    AlignArrangementWindow& arrangementWindow() { return window; }
    const AlignArrangementWindow& arrangementWindow() const { return window; }

    static constexpr int importAttempts = 4;
    static constexpr int importRetryWaitMs = 120;

private:
    struct Import
    {
        const bridge::LiveClip& clip;
        juce::File source;
        juce::File destination;
        juce::String role;
        juce::String hint;
    };

    bool importClipAudio (const bridge::LiveSession& list,
                          const Import& import,
                          double deviceTempoBpm,
                          juce::String& errorOut);
    bool padToClip (const Import& import, double deviceTempoBpm, juce::String& errorOut);
    bool padClipsToSharedWindow (const bridge::LiveSession& list);
    juce::String describeSourceForLog (const juce::File& source) const;

    const records::SessionStore& store;
    records::SharedTempoMap& tempoMap;
    records::AudioAnalysisCache& analysis;
    Logs logs;
    AlignArrangementWindow window;
};
} // namespace orvantide::align
