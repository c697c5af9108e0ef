#pragma once

#include "panel/PanelWave.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

namespace orvantide::panel
{
/** The key that tells two peak requests apart: the file, the part and the warp points, each
    number with 6 decimals. The colour is not part of it. */
juce::String peakRequestKey (const PanelWave& request);

/** The file position (0..1) that a position of the drawn clip (0..1) shows, through the warp
    points; the position itself without points. */
double warpedPosition (const std::vector<WarpPoint>& warp, double x);

/** One request's peaks: empty, or 256 values in 0..1 from the clip's start to its end; final
    once the file looks complete (its header needed no correction and it has not changed for
    4 s). */
struct PeaksResult
{
    std::vector<float> peaks;
    bool final = true;
};

/** The panels' waveform peaks, read on a thread of their own ("Orvantide panel waveforms")
    so that painting never waits for the disk. peaksFor answers from the cache at once and
    queues what is missing; each handled request sends a change message, and the listeners
    (the panel contents) repaint and ask again. A file still being written is read again
    every second, up to 60 times. At most 96 results are kept, the oldest dropped first.
    Owned by the panel host; the destructor stops the thread. */
class PanelPeaks : public juce::ChangeBroadcaster, private juce::Thread
{
public:
    static constexpr int peakCount = 256;
    static constexpr size_t cacheLimit = 96;
    static constexpr int retryLimit = 60;
    static constexpr int retryIntervalMs = 1000;
    static constexpr int settledAfterMs = 4000;

    PanelPeaks();
    ~PanelPeaks() override;

    /** The cached peaks of a wave, or empty while they are read (the request is queued).
        [message thread, while painting] */
    std::vector<float> peaksFor (const PanelWave& wave);

    /** Reads one request's peaks from its file. [peaks thread; tests] */
    PeaksResult readPeaks (const PanelWave& request);

private:
    struct Retry
    {
        PanelWave request;
        juce::int64 dueMs = 0;
    };

    void run() override;
    /** One pass of the worker; false when nothing was pending. */
    bool servePending();
    void
    storeResult (const PanelWave& request, const juce::String& key, PeaksResult result, juce::int64 nowMs);
    PeaksResult readLevels (juce::AudioFormatReader& reader, const PanelWave& request);

    juce::AudioFormatManager formats;

    std::mutex lock;
    std::map<juce::String, std::vector<float>> cache;
    std::deque<juce::String> cacheOrder;
    std::vector<PanelWave> pending;
    std::vector<Retry> retries;
    std::map<juce::String, int32_t> retryCounts;

    JUCE_DECLARE_NON_COPYABLE (PanelPeaks)
};
} // namespace orvantide::panel
