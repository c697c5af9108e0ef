#pragma once

#include <filesystem>

namespace orvantide::bench
{
/** Measures how well each time-stretcher of the build keeps a voice: synthetic speech and sung
    vowels, made twice from the same notes (the Guide, and a Dub with other timing but the same
    pitch), are rendered from the Dub back onto the Guide's timing, first through maps of
    constant ratio 0.9 to 1.1, then through the warp map the engine itself measures between
    them. For each render it prints the onset timing error, the pitch error and the
    log-spectral distance of the result to the Guide. Files go to the given folder. */
void runVoiceMeasurements (double seconds, const std::filesystem::path& folder);
} // namespace orvantide::bench
