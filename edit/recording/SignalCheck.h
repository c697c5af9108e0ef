#pragma once

#include "edit/recording/RecordingCopyWrite.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** Did an edit change a clip's audio at all, and if so did it keep the timing or move it? The
    render is compared with the file the editor read sample by sample; each channel's changed
    span is then analysed for time shifts with level envelopes and correlations. [any thread;
    the group Apply runs it on the signal check thread] */
namespace orvantide::edit
{
enum SignalVerdict : std::int32_t
{
    untouched = 0, ///< no sample differs by more than 1e-5
    timingKept = 1,
    moved = 2
};

struct SignalCheckResult
{
    SignalVerdict verdict = moved; ///< every failure leaves moved
    bool shifted = false;
    std::int32_t parts = 0;      ///< changed segments, summed over channels
    double shiftSeconds = 0.0;   ///< largest lag found
    double likeness = 1.0;       ///< smallest zero-lag envelope correlation of any timing window
    double peakDifference = 0.0; ///< largest absolute sample difference
    juce::String error;
    std::int32_t channels = 0;
    std::int64_t length = 0; ///< frames of the render
};

/** The analysis of one channel's changed span. */
struct SpanAnalysis
{
    SignalVerdict verdict = moved;
    bool shifted = false;
    std::int32_t parts = 0;
    double shiftSeconds = 0.0;
    double likeness = 1.0;
    double peakDifference = 0.0;
};

/** What every timing window of one span reads, and the span's running outcome. */
struct TimingWindowContext
{
    int decimation = 1; ///< frames per envelope value
    const std::vector<float>* recording = nullptr;
    const std::vector<float>* render = nullptr;
    int window = 1; ///< 10 ms
    int maxLag = 1; ///< envelope frames
    double rate = 0.0;
    SpanAnalysis* analysis = nullptr;
    std::int64_t length = 0;
    int fineLag = 0; ///< 20 ms, in frames
    bool timingKept = true;
};

/** Compares the render with the recording; offset is the render's first frame in the recording,
    -1 when the render covers the whole recording. */
SignalCheckResult compareRenderWithRecording (const juce::File& recording,
                                              const juce::File& render,
                                              const StopRequest& stop,
                                              std::int64_t offset);

/** Analyses one channel's span of equal length in both files. */
SpanAnalysis
analyseChangedSpan (const std::vector<float>& recording, const std::vector<float>& render, double rate);

/** Looks at the frames [a, b) of the span for a time shift; updates the context's analysis and
    timing-kept flag. */
void checkTimingWindow (TimingWindowContext& context, std::int64_t a, std::int64_t b);

/** The word the Apply log uses for a verdict. */
juce::String signalVerdictWord (SignalVerdict verdict);

/** The Apply log's line for a finished check of the clip. */
juce::String
signalCheckLogLine (const juce::String& clipId, const SignalCheckResult& result, double elapsedMs);
} // namespace orvantide::edit
