/*
 * Measures load as the growth of CPU seconds between queued samples. Each call notes gaps, trims
 * the queue and looks for a busy spell before judging quiet. Signs of work stay set once seen, and
 * they decide how long the load must stay low.
 */
#include "messages/CpuQuietDetector.h"

#include <algorithm>

namespace orvantide::messages
{
double CpuQuietDetector::rateOver (double window, bool stopAtGap) const
{
    if (samples.empty())
        return -1.0;

    const auto [newestTime, newestCpu] = samples.back();

    for (auto sample = samples.rbegin(); sample != samples.rend(); ++sample)
    {
        const auto [time, cpu] = *sample;

        // The tiny allowance keeps rounding from rejecting a sample exactly one window old.
        if (newestTime - time < window - 0.000000001)
            continue;

        if (stopAtGap && lastGapTime > time)
            return -1.0;

        return (newestCpu - cpu) / (newestTime - time);
    }

    return -1.0;
}

int32_t CpuQuietDetector::addSample (double time, double cpu)
{
    if (! samples.empty() && time - samples.back().first > 0.25)
        lastGapTime = time;

    samples.emplace_back (time, cpu);

    // Keeps one sample at least 0.75 seconds old once there is one, so the longest window stays
    // measurable.
    while (samples.size() > 2 && time - samples[1].first >= 0.75)
        samples.pop_front();

    if (time >= 120.0)
        return giveUp;

    if (rateOver (0.25, true) >= 1.5)
        busySeen = true;

    if (busyStart < 0.0 && (busySeen || rateOver (0.5, true) >= 0.8))
        busyStart = time;

    double quietWindow = 0.4;

    if (! busySeen)
    {
        if (busyStart < 0.0)
        {
            // Without a gap this waits until 1.0; a gap noted at 3.0 moves it to 4.5.
            if (time < std::max (lastGapTime + 1.5, 1.0))
                return keepWatching;
        }
        else if (time - busyStart < 0.75)
        {
            return keepWatching;
        }

        quietWindow = 0.75;
    }

    const auto rate = rateOver (quietWindow, false);
    return rate >= 0.0 && rate < 0.6 ? quiet : keepWatching;
}
} // namespace orvantide::messages
