#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <mutex>

namespace orvantide::edit
{
/** The request values every warped preparation log line names. */
struct WarpedLogContext
{
    int64_t warpedGeneration = 0;
    juce::String operationId;
    juce::String clipId;
    juce::String sessionId;
    juce::String filePath;
    bool warping = false;
};

/** "warped-prep.log" in the data root's diagnostics folder: one time-stamped line per step of a
    warped preparation, and the same step in the runtime log. Every line ends in CR LF, also
    after the file is cut back: past 262,144 bytes it keeps its last 65,536 characters. The log
    has its own lock; any thread may write. */
class WarpedPrepLog
{
public:
    static constexpr juce::int64 trimAboveBytes = 262144;
    static constexpr int keptCharacters = 65536;

    explicit WarpedPrepLog (juce::File logFile);

    std::function<void (const juce::String&)> appendRuntimeLog;

    juce::File file() const { return logFile; }

    void logWarpedPreparation (const WarpedLogContext& request,
                               const juce::String& step,
                               const juce::String& detail);

    /** The diagnostics line without its time stamp: step, gen=, op=, clip= and the detail. */
    static juce::String
    lineBody (const WarpedLogContext& request, const juce::String& step, const juce::String& detail);

    /** The text with every line end as CR LF. */
    static juce::String withCrLf (const juce::String& text);

private:
    void trimIfLarge();

    const juce::File logFile;
    std::mutex writeLock;
};
} // namespace orvantide::edit
