#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvantide::ara
{
/** How far the main pass of one render got. Owned by the render's caller. */
struct RenderProgress
{
    std::int64_t framesDone = 0;
    /** High-resolution milliseconds when the main pass began; 0 or less: not begun. */
    double startMs = 0.0;
};

/** Renders frames of the output, starting at an output frame, into the channel pointers. */
using RenderBlockSource =
    std::function<bool (float* const* out, int channels, std::int64_t offset, int frames)>;

/** The source-file frame that should sound at an output frame; negative where none does. */
using RenderPositionMapping = std::function<std::int64_t (std::int64_t outputFrame)>;

/** The render engine behind the offline renders: the main pass in blocks (paced and sliced
    when asked), the search for blocks the plug-in delivered as digital silence where the
    source is audible, and the passes that render those blocks again.
    [the edit engine's thread, under its lock] */
class OfflineRender
{
public:
    struct Shape
    {
        int channels = 1;
        std::int64_t length = 0;
        int blockSize = 512;
        double sampleRate = 0.0;
    };

    /** The pace of a render lengthSeconds long for an editor of that many seconds (0 for
        none): at least an eighth of the length, or 0 (as fast as it goes). */
    static double paceFor (double lengthSeconds, double editorSeconds)
    {
        return editorSeconds > 0.0 ? std::max (lengthSeconds * 0.125, editorSeconds) : 0.0;
    }

    /** Fills output from progress.framesDone on; true when complete or when the time budget
        (milliseconds, negative for none) ran out, false when the source failed. */
    static bool renderPass (juce::AudioBuffer<float>& output,
                            const Shape& shape,
                            double pace,
                            RenderProgress& progress,
                            double budgetMs,
                            const RenderBlockSource& source);

    /** The blocks, ascending, that came out exactly silent where the source's peak exceeds the
        audible threshold. */
    static std::vector<int> findSilentBlocks (const juce::AudioBuffer<float>& output,
                                              int blockSize,
                                              juce::AudioFormatReader* comparison,
                                              const RenderPositionMapping& mapping);

    /** Renders the suspicious blocks again, at most twice; false (with status) when a block
        failed. */
    static bool repairSilentBlocks (juce::AudioBuffer<float>& output,
                                    const Shape& shape,
                                    juce::AudioFormatReader* comparison,
                                    const RenderPositionMapping& mapping,
                                    juce::String& status,
                                    const RenderBlockSource& source);

    /** One repair pass over the listed blocks, each run of them led in by the block before it. */
    static bool rerenderBlocks (juce::AudioBuffer<float>& output,
                                const std::vector<int>& blocks,
                                const Shape& shape,
                                double pace,
                                const RenderBlockSource& source);

    static constexpr float audibleSourcePeak = 0.03f;
    static constexpr double secondRepairLimitSeconds = 2.0;
};
} // namespace orvantide::ara
