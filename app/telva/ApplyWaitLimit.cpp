/*
 * Works out a time limit in milliseconds from the first Dub's length and the number of Dubs.
 */
#include "app/telva/ApplyWaitLimit.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace orvantide::records;

namespace orvantide::app
{
int alignApplyWaitLimitMs (const AudioFileInfo& firstDub, int dubCount)
{
    const auto usable = firstDub.sampleRate > 0.0 && firstDub.channels > 0 && firstDub.lengthInSamples > 0
                        && firstDub.bitDepth > 0;
    const auto seconds = usable ? (double) firstDub.lengthInSamples / firstDub.sampleRate : 0.0;
    // Three Dubs of 30 s give 3 * 30 * 2000 + 20000 = 200000 ms; a count below 1 is taken as 1.
    const auto limit = std::ceil ((double) std::max (1, dubCount) * seconds * 2000.0 + 20000.0);

    // Clamped while still a double, so a huge length cannot overflow the cast.
    return (int) juce::jlimit (20000.0, (double) std::numeric_limits<int>::max(), limit);
}
} // namespace orvantide::app
