/*
 * Tracks the peak of the render and of the recording over fixed windows and turns their difference
 * in dB into a verdict on whether the level changed. Blocks of any size go in through addBlock,
 * closeWindow updates the run and the totals at each window's end, and finish reads those totals,
 * so it belongs after the last block.
 */
#include "edit/recording/RecordingLevelMeter.h"

#include <algorithm>
#include <cmath>

namespace orvantide::edit
{
LevelWindowMeter::LevelWindowMeter (std::int32_t framesPerWindow)
    : windowFrames (std::max<std::int32_t> (1, framesPerWindow))
{
}

void LevelWindowMeter::addBlock (const float* const* render,
                                 int renderChannels,
                                 const float* const* recording,
                                 int recordingChannels,
                                 int n)
{
    // Channels beyond the smaller count are left out of both peaks.
    const int channels = std::min (renderChannels, recordingChannels);

    for (int i = 0; i < n; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            renderPeak = std::max (renderPeak, std::abs (render[ch][i]));
            recordingPeak = std::max (recordingPeak, std::abs (recording[ch][i]));
        }

        if (++framesInWindow == windowFrames)
            closeWindow();
    }
}

void LevelWindowMeter::closeWindow()
{
    // The floor of 1e-6 holds digital silence at -120 dB, as the logarithm of zero is minus
    // infinity.
    const float renderDb = 20.0f * std::log10 (std::max (renderPeak, 1.0e-6f));
    const float recordingDb = 20.0f * std::log10 (std::max (recordingPeak, 1.0e-6f));
    int windowDirection = 0;

    if (std::max (renderDb, recordingDb) >= -50.0f)
    {
        const float diff = renderDb - recordingDb;
        levelChangeDb = std::max (levelChangeDb, double (std::abs (diff)));
        over3Db = over3Db || std::abs (diff) >= 3.0f;
        windowDirection = diff >= 1.0f ? 1 : (diff <= -1.0f ? -1 : 0);

        if (windowDirection == 0)
            runLength = 0;
        else
            runLength = windowDirection == direction ? runLength + 1 : 1;
    }
    else
    {
        runLength = 0;
    }

    direction = windowDirection;
    longestRun = std::max (longestRun, runLength);
    renderPeak = 0.0f;
    recordingPeak = 0.0f;
    framesInWindow = 0;
}

RecordingLevelCheck LevelWindowMeter::finish()
{
    if (framesInWindow > 0 && framesInWindow >= windowFrames / 4)
        closeWindow();

    RecordingLevelCheck check;
    check.measured = true;
    check.levelChanged = over3Db || longestRun >= 3;
    check.levelChangeDb = levelChangeDb;
    // Three windows give 300 ms, which holds only for windows of 100 ms.
    check.longestRunMs = std::int32_t (std::lround (longestRun * 0.1 * 1000.0));
    return check;
}
} // namespace orvantide::edit
