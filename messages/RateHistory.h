#pragma once

#include <utility>
#include <vector>

namespace orvantide::messages
{
/** Samples (time in seconds, value), newest last, with the time of the last reset. */
struct RateHistory
{
    std::vector<std::pair<double, double>> samples;
    double resetSeconds = 0.0;
};

/** The rate of change over at least the window back from the newest sample, or -1 when the
    history is not that long (or, with respectReset, reaches back before the reset). Keeps no
    state; any thread. */
double rateWindowAge (const RateHistory& history, double windowSeconds, bool respectReset);
} // namespace orvantide::messages
