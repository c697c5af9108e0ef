#pragma once

#include "support/ModuleCallCounter.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvtest::bridge
{
/** What the audio thread of a run of the built bundle did. */
struct BundleRunResult
{
    /** Why the run could not be made; empty when it was. */
    std::string problem;

    int blocksPlayed = 0;
    /** Blocks that ended on the edit, and blocks that ended on the track's own audio. */
    int editedBlocks = 0;
    int trackBlocks = 0;

    /** The bundle's calls to other modules on the audio thread, inside processBlock, by kind. */
    std::uint64_t harmlessCalls = 0;
    std::uint64_t allocations = 0;
    std::uint64_t releases = 0;
    std::uint64_t blockingWaits = 0;
    std::uint64_t systemCalls = 0;
    std::uint64_t unknownCalls = 0;
    /** Each function called, the most called first. */
    std::vector<ModuleCallCounter::Call> calls;
    /** Every call that is not harmless, "name (kind, library) x count" a line. */
    std::string unsafeCalls;
    /** How many import slots of the module the counter watched. */
    int watchedImports = 0;

    double meanBlockNanoseconds = 0.0;
    double longestBlockNanoseconds = 0.0;
};

/** Loads the built bundle through JUCE's VST3 hosting at 48 kHz and plays it on an audio thread
    of its own, stereo blocks of 512 samples (every fifth one of 64), while this thread takes
    the main program's part in a lane of its own: the lane engaged and its edit rendered ahead of
    Live's position, then switched to the original and back, switched off, Live stopped, the
    main program gone and back with a new session, and a jump in Live's position. Every call the
    bundle makes to other modules on the audio thread inside processBlock is counted.
    [message thread] */
BundleRunResult playBundleWhileTheLaneSwitches (int blocks);
} // namespace orvtest::bridge
