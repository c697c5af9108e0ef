#pragma once

#include <cstdint>
#include <deque>
#include <utility>

namespace orvantide::messages
{
/** Decides from the process's CPU load whether a plug-in running in this process has finished its
    analysis. The quiet watch passes, about every 100 ms, the seconds since it began and the
    process's total CPU seconds; the detector answers keep watching, quiet or give up.
    A fresh detector serves each watch. Not thread-safe: one caller thread. */
class CpuQuietDetector
{
public:
    enum Verdict : int32_t
    {
        keepWatching = 0,
        quiet = 1,
        giveUp = 2 // the watch has run for 120 seconds
    };

    /** Adds one sample (seconds since the watch began, CPU seconds) and gives the verdict. */
    int32_t addSample (double time, double cpu);

    /** The CPU load over about the last window seconds, in CPU seconds per second (1.0 is one
        core fully busy), or -1 when it cannot be measured; with stopAtGap, also -1 when a gap
        in the sampling lies inside the window. */
    double rateOver (double window, bool stopAtGap) const;

private:
    std::deque<std::pair<double, double>> samples; // (time, cpu), oldest first
    double lastGapTime = -1.0;
    double busyStart = -1.0;
    bool busySeen = false;
};
} // namespace orvantide::messages
