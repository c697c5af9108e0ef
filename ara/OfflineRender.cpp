/*
 * Renders audio block by block through a callback, then finds blocks that came out as exact zeros
 * where the comparison audio is audible and renders those again. The main pass keeps its position
 * in a RenderProgress held by the caller, so one render can be spread over several calls. The
 * repair works on the filled output: it searches, renders the found runs again, searches once more
 * and may render a second time. Both kinds of pass sleep between blocks to hold a pace, which is a
 * multiple of real time.
 */
#include "ara/OfflineRender.h"

#include <algorithm>
#include <cmath>

namespace orvantide::ara
{
namespace
{
    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

    /** Sleeps until frames at the pace would have taken their time since the start. */
    void keepPace (std::int64_t frames, double sampleRate, double pace, double startMs)
    {
        if (pace <= 0.0 || sampleRate <= 0.0)
            return;

        // 96000 frames at 48000 Hz last 2 s, so at pace 4 they should take 500 ms. If 200 ms have
        // passed, the thread sleeps for 300.
        const auto wanted = static_cast<double> (frames) / sampleRate / pace * 1000.0;
        const auto elapsed = nowMs() - startMs;

        // A lead of 1 ms or less is not slept off; it carries over, because the next call measures
        // from the same start.
        if (wanted - elapsed > 1.0)
            juce::Thread::sleep (static_cast<int> (wanted - elapsed));
    }

    /** Renders frames at an output offset into scratch, then copies them into output there. */
    bool renderInto (juce::AudioBuffer<float>& output,
                     juce::AudioBuffer<float>& scratch,
                     int channels,
                     std::int64_t offset,
                     int frames,
                     const RenderBlockSource& source)
    {
        // A source that fills only some channels or frames then leaves zeros in the rest, not
        // samples of the block before.
        scratch.clear();

        if (! source (scratch.getArrayOfWritePointers(), channels, offset, frames))
            return false;

        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, static_cast<int> (offset), scratch, c, 0, frames);

        return true;
    }

    float blockPeak (const juce::AudioBuffer<float>& buffer, int start, int frames)
    {
        auto peak = 0.0f;

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            peak = std::max (peak, buffer.getMagnitude (c, start, frames));

        return peak;
    }

    double suspiciousSeconds (const std::vector<int>& blocks, int blockSize, double sampleRate)
    {
        // A short last block counts as a full one: 3 blocks of 512 at 48000 Hz give 0.032 s.
        return sampleRate > 0.0 ? static_cast<double> (blocks.size()) * blockSize / sampleRate : 0.0;
    }
} // namespace

bool OfflineRender::renderPass (juce::AudioBuffer<float>& output,
                                const Shape& shape,
                                double pace,
                                RenderProgress& progress,
                                double budgetMs,
                                const RenderBlockSource& source)
{
    const auto length = static_cast<int> (shape.length);

    // Only the first call sizes and clears the output. Later calls find startMs set and add to
    // what is there, so the same buffer and progress must be passed each time.
    if (progress.startMs <= 0.0)
    {
        if (output.getNumChannels() != shape.channels || output.getNumSamples() != length)
            output.setSize (shape.channels, length);

        output.clear();
        progress.startMs = nowMs();
    }

    // The budget counts from this call, the pace from the start of the whole pass, so time spent
    // between calls shortens later sleeps.
    const auto callStart = nowMs();

    if (progress.framesDone >= shape.length)
        return true;

    juce::AudioBuffer<float> scratch (shape.channels, std::max (1, shape.blockSize));

    for (;;)
    {
        // The last block is cut to what is left: with 1000 frames and blocks of 512, the second
        // holds 488.
        const auto frames =
            static_cast<int> (std::min<std::int64_t> (shape.blockSize, shape.length - progress.framesDone));

        // framesDone moves only after a success, so after a failure it still points at the block
        // that failed.
        if (! renderInto (output, scratch, shape.channels, progress.framesDone, frames, source))
            return false;

        progress.framesDone += frames;
        keepPace (progress.framesDone, shape.sampleRate, pace, progress.startMs);

        // Checked after the block and its sleep, so even a budget of 0 renders one block. True
        // here may mean unfinished: the caller has to compare framesDone with the length.
        if (budgetMs >= 0.0 && nowMs() - callStart >= budgetMs)
            return true;

        if (progress.framesDone >= shape.length)
            return true;
    }
}

std::vector<int> OfflineRender::findSilentBlocks (const juce::AudioBuffer<float>& output,
                                                  int blockSize,
                                                  juce::AudioFormatReader* comparison,
                                                  const RenderPositionMapping& mapping)
{
    std::vector<int> found;

    // Without comparison audio no block can be suspected; repairSilentBlocks takes the empty
    // result as success.
    if (comparison == nullptr || comparison->numChannels == 0 || blockSize <= 0)
        return found;

    const auto length = output.getNumSamples();
    juce::AudioBuffer<float> sourceBlock (static_cast<int> (comparison->numChannels), blockSize);

    for (int block = 0; static_cast<std::int64_t> (block) * blockSize < length; ++block)
    {
        const auto start = block * blockSize;
        const auto frames = std::min (blockSize, length - start);

        // One non-zero sample in one channel is enough to pass a block. A buffer still marked as
        // cleared holds only zeros and needs no scan.
        if (! output.hasBeenCleared() && blockPeak (output, start, frames) != 0.0f)
            continue;

        // Only the block's first frame is mapped; the source is read straight on from there.
        const auto sourceFrame = mapping (start);

        if (sourceFrame < 0)
            continue;

        sourceBlock.clear();
        comparison->read (&sourceBlock, 0, frames, sourceFrame, true, true);

        if (blockPeak (sourceBlock, 0, frames) > audibleSourcePeak)
            found.push_back (block);
    }

    return found;
}

bool OfflineRender::repairSilentBlocks (juce::AudioBuffer<float>& output,
                                        const Shape& shape,
                                        juce::AudioFormatReader* comparison,
                                        const RenderPositionMapping& mapping,
                                        juce::String& status,
                                        const RenderBlockSource& source)
{
    auto blocks = findSilentBlocks (output, shape.blockSize, comparison, mapping);

    if (blocks.empty())
        return true;

    const auto seconds = suspiciousSeconds (blocks, shape.blockSize, shape.sampleRate);

    // The pace grows with the amount to repair: 4 s of blocks give the floor of 2, while 20 s give
    // 5 and so take about 4 s.
    if (! rerenderBlocks (output, blocks, shape, std::max (seconds * 0.25, 2.0), source))
    {
        status = "Offline render failed mid-way.";
        return false;
    }

    blocks = findSilentBlocks (output, shape.blockSize, comparison, mapping);

    // Much silence left after a second look is what the plug-in means to play.
    if (blocks.empty()
        || suspiciousSeconds (blocks, shape.blockSize, shape.sampleRate) > secondRepairLimitSeconds)
        return true;

    // Pace 1.0 is no faster than real time, which stays short because the limit above allows 2 s
    // of blocks at most. Blocks still silent afterwards are accepted.
    if (! rerenderBlocks (output, blocks, shape, 1.0, source))
    {
        status = "Offline render failed mid-way.";
        return false;
    }

    return true;
}

bool OfflineRender::rerenderBlocks (juce::AudioBuffer<float>& output,
                                    const std::vector<int>& blocks,
                                    const Shape& shape,
                                    double pace,
                                    const RenderBlockSource& source)
{
    const auto passStart = nowMs();
    // Lead-in blocks are counted too, since the source spends time on them as on the kept ones.
    std::int64_t framesRendered = 0;
    juce::AudioBuffer<float> scratch (shape.channels, std::max (1, shape.blockSize));
    juce::AudioBuffer<float> leadIn (shape.channels, std::max (1, shape.blockSize));

    for (std::size_t runStart = 0; runStart < blocks.size();)
    {
        auto runEnd = runStart;

        // Neighbours share one lead-in: blocks 4, 5 and 9 form the runs 4-5 and 9, rendered as 3,
        // 4, 5 and then 8, 9. This relies on ascending order.
        while (runEnd + 1 < blocks.size() && blocks[runEnd + 1] == blocks[runEnd] + 1)
            ++runEnd;

        const auto first = blocks[runStart];
        const auto last = blocks[runEnd];

        // A run starting at block 0 has nothing before it and gets no lead-in.
        for (auto block = std::max (first - 1, 0); block <= last; ++block)
        {
            const auto offset = static_cast<std::int64_t> (block) * shape.blockSize;
            const auto frames =
                static_cast<int> (std::min<std::int64_t> (shape.blockSize, shape.length - offset));

            if (frames <= 0)
                break;

            // The block before the run only lets the plug-in run in; it is not kept.
            if (block < first)
            {
                leadIn.clear();

                if (! source (leadIn.getArrayOfWritePointers(), shape.channels, offset, frames))
                    return false;
            }
            else if (! renderInto (output, scratch, shape.channels, offset, frames, source))
            {
                return false;
            }

            framesRendered += frames;
            keepPace (framesRendered, shape.sampleRate, pace, passStart);
        }

        runStart = runEnd + 1;
    }

    return true;
}
} // namespace orvantide::ara
