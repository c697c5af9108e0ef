#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace orvantide::edit
{
/** One clip of a track that TELVA lines up inside a KIVO session: where it lies in the Set, in
    project samples at Live's rate, and the file that holds exactly its audio. */
struct AlignClip
{
    juce::String clipId;
    juce::String clipName;
    juce::String filePath;
    std::int64_t start = 0;
    std::int64_t length = 0;
};

/** A Live track of the session (the Guide or a Dub) with its clips. */
struct AlignTrack
{
    std::int32_t trackIndex = -1;
    juce::String trackName;
    std::vector<AlignClip> clips;
};

/** What one TELVA run inside KIVO lines up: the span over all clips, the Guide track and 1 to 8
    Dub tracks. Built by checkAlignRequest. */
struct AlignPlan
{
    double sampleRate = 0.0;
    std::int64_t start = 0;
    std::int64_t length = 0;
    AlignTrack guide;
    std::vector<AlignTrack> dubs;
};

/** How one Dub track came out of a run. */
struct AlignDubResult
{
    enum Status : std::int32_t
    {
        aligned = 0,
        leftAsItWas = 1,
        failed = 2,
        stopped = 3
    };

    std::int32_t trackIndex = -1;
    juce::String trackName;
    std::int32_t status = failed;
    juce::String message;
    /** Empty unless the Dub was aligned. */
    juce::String alignedFile;
    juce::String workingFile;
    /** The project sample at which the working and the aligned file begin. */
    std::int64_t spanStart = 0;
    /** Where in the Dub it was moved (0..1) and by how much (ms), as the engine reported it. */
    std::vector<std::pair<float, float>> marks;
    float maxShiftMs = 0.0f;
};

/** The outcome of one run: one entry per Dub track of the plan, in plan order. */
struct AlignResult
{
    juce::String guideFile;
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::vector<AlignDubResult> dubs;
    juce::String mode = "align";
    juce::String tightness = "tight";
    /** The run was stopped, or some Dub ended stopped. */
    bool stopped = false;
};
} // namespace orvantide::edit
