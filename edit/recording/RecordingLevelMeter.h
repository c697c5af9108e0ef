#pragma once

#include <cstdint>

namespace orvantide::edit
{
/** How the level of a render compares with the recording it goes into. A check that was never
    measured counts as a level change, so nothing is carried on a guess. */
struct RecordingLevelCheck
{
    bool measured = false;
    bool levelChanged = true;
    double levelChangeDb = 0.0;    ///< largest window difference, dB
    std::int32_t longestRunMs = 0; ///< longest run of windows moved 1 dB or more the same way
};

/** Compares the peaks of a render and the recording in windows of a fixed length (100 ms in the
    recording write). Local to one write, on the thread that writes. */
class LevelWindowMeter
{
public:
    explicit LevelWindowMeter (std::int32_t framesPerWindow);

    /** Adds n frames of both sides; closes every window that fills. */
    void addBlock (const float* const* render,
                   int renderChannels,
                   const float* const* recording,
                   int recordingChannels,
                   int n);

    /** Closes the open window: compares its peaks and follows the run of moved windows. */
    void closeWindow();

    /** Closes a partly filled last window when it holds at least a quarter of a window, then
        gives the result. */
    RecordingLevelCheck finish();

    std::int32_t windowFrames = 1;
    std::int32_t framesInWindow = 0;
    std::int32_t runLength = 0;
    std::int32_t direction = 0;
    std::int32_t longestRun = 0;
    float renderPeak = 0.0f;
    float recordingPeak = 0.0f;
    bool over3Db = false;
    double levelChangeDb = 0.0;
};
} // namespace orvantide::edit
