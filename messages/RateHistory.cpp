/*
 * Searches back from the newest sample for the nearest one at least a window older and returns the
 * slope between the two.
 */
#include "messages/RateHistory.h"

#include <cstddef>

namespace orvantide::messages
{
double rateWindowAge (const RateHistory& history, double windowSeconds, bool respectReset)
{
    const auto& samples = history.samples;

    if (samples.empty())
        return -1.0;

    const auto& [newestTime, newestValue] = samples.back();

    for (auto i = (std::ptrdiff_t) samples.size() - 2; i >= 0; --i)
    {
        const auto& [time, value] = samples[(size_t) i];

        // The small tolerance lets a sample exactly one window old count despite rounding.
        if (newestTime - time < windowSeconds - 1e-9)
            continue;

        if (respectReset && time < history.resetSeconds)
            return -1.0;

        return (newestValue - value) / (newestTime - time);
    }

    return -1.0;
}
} // namespace orvantide::messages
