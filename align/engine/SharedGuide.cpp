/*
 * Runs the Guide's analysis under a mutex and hands out one shared read-only result, so concurrent
 * callers block until the first has finished.
 */
#include "align/engine/SharedGuide.h"

namespace orvantide::align::engine
{
SharedGuide::SharedGuide (std::string utf8GuidePath)
    : guidePath (std::move (utf8GuidePath))
{
}

std::shared_ptr<const AnalysedRecording> SharedGuide::analysis (AnalysisBuffers& buffers)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (result == nullptr)
    {
        // If this throws, result stays null and the count is unchanged.
        result = std::make_shared<const AnalysedRecording> (analyse_recording (guidePath, buffers));
        ++analysed;
    }
    return result;
}
} // namespace orvantide::align::engine
