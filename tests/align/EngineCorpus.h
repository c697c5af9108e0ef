#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvtest
{
/** One Guide/Dub pair of the engine's answer corpus: generated voices at the sample rates, file
    formats and timings the engine meets, written as WAV files on demand. The same pair always
    gives the same files. */
struct CorpusPair
{
    std::string name;
    bool isLong = false; // minutes of audio: only the measuring tool runs it
    /** Writes the Guide and the Dub to the two paths (which must not exist yet). */
    std::function<void (const std::string& guidePath, const std::string& dubPath)> write;
};

/** Every pair, in a fixed order. */
std::vector<CorpusPair> engineCorpus();
} // namespace orvtest
