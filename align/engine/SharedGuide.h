#pragma once

#include "align/engine/PairAnalysis.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace orvantide::align::engine
{
/** The Guide's analysis shared by the alignments of one Align run: the first alignment that
    needs it analyses the Guide in its own buffers, and the others, waiting meanwhile, take the
    same analysis. An analysis that failed or was stopped is not kept, so the next alignment
    tries again (and meets the same failure, or its own stop). Any thread. */
class SharedGuide
{
public:
    explicit SharedGuide (std::string utf8GuidePath);

    /** The Guide this analysis is of: alignments of another Guide do not use it. */
    const std::string& path() const { return guidePath; }

    /** The Guide's analysis, made now on this thread when no alignment has made it yet. Throws
        what the analysis throws. */
    std::shared_ptr<const AnalysedRecording> analysis (AnalysisBuffers& buffers);

    /** How many times the Guide was analysed (diagnostics and tests). */
    int timesAnalysed() const { return analysed.load(); }

private:
    const std::string guidePath;
    std::mutex lock; // held while the Guide is analysed, so the other alignments wait for it
    std::shared_ptr<const AnalysedRecording> result;
    std::atomic<int> analysed{ 0 };
};
} // namespace orvantide::align::engine
