/*
 * Runs a plug-in for one block in a scratch buffer and copies the result to the caller's channels.
 * Both entry points fit the scratch, process and copy in that order; renderAt also gives the play
 * head a position and marks the thread for the length of the processing. The caller keeps the
 * scratch between blocks, which is what saves the allocations.
 */
#include "ara/InstanceBlockRender.h"

#include "ara/HostPlayHead.h"

#include <algorithm>
#include <cstring>

namespace orvantide::ara
{
namespace
{
    int bufferChannelsOf (const juce::AudioPluginInstance& instance)
    {
        // processBlock reads its input from and writes its output to the same buffer, so the
        // larger count is needed: 1 in and 2 out takes 2 channels.
        return std::max ({ 1, instance.getTotalNumOutputChannels(), instance.getTotalNumInputChannels() });
    }

    void processInto (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& scratch, int frames)
    {
        // The instance gets silence as input, and nothing of the previous block is left in
        // channels it does not write.
        scratch.clear();
        // Refers to the scratch channels: no copy and, up to 32 channels, no allocation.
        juce::AudioBuffer<float> block (
            scratch.getArrayOfWritePointers(), bufferChannelsOf (instance), frames);
        juce::MidiBuffer noMidi;
        instance.processBlock (block, noMidi);
    }

    void copyOut (const juce::AudioPluginInstance& instance,
                  const juce::AudioBuffer<float>& scratch,
                  float* const* out,
                  int outChannels,
                  int frames)
    {
        // Counts outputs only. An instance with 4 inputs and 2 outputs has 4 scratch channels, but
        // those above the second are not copied out.
        const auto lastChannel = std::max (std::max (1, instance.getTotalNumOutputChannels()) - 1, 0);
        const auto bytes = static_cast<std::size_t> (frames) * sizeof (float);

        for (int c = 0; c < outChannels; ++c)
            std::memcpy (out[c], scratch.getReadPointer (std::min (c, lastChannel)), bytes);
    }
} // namespace

void InstanceBlockRender::fitScratch (juce::AudioPluginInstance& instance,
                                      juce::AudioBuffer<float>& scratch,
                                      int blockSize,
                                      int frames)
{
    const auto channels = bufferChannelsOf (instance);

    // Growing to blockSize at least means a short first block does not force another allocation
    // when a full one follows. Old samples are not kept, as processInto clears the scratch anyway.
    if (scratch.getNumChannels() < channels || scratch.getNumSamples() < frames)
        scratch.setSize (channels, std::max (frames, blockSize), false, true, false);
}

bool InstanceBlockRender::renderAt (juce::AudioPluginInstance& instance,
                                    juce::AudioBuffer<float>& scratch,
                                    int blockSize,
                                    edit_ara::HostPlayHead& playHead,
                                    float* const* out,
                                    int outChannels,
                                    std::int64_t position,
                                    int frames)
{
    fitScratch (instance, scratch, blockSize, frames);
    // Set before the instance runs, because the play head reads it when the instance asks for its
    // position from this thread.
    playHead.setRenderPosition (position);
    {
        // The scope covers the processing alone; afterwards the thread's earlier state returns,
        // even if processBlock throws.
        const edit_ara::HostPlayHead::ScopedRendering rendering;
        processInto (instance, scratch, frames);
    }
    copyOut (instance, scratch, out, outChannels, frames);
    return true;
}

bool InstanceBlockRender::processNext (juce::AudioPluginInstance& instance,
                                       juce::AudioBuffer<float>& scratch,
                                       int blockSize,
                                       float* const* out,
                                       int outChannels,
                                       int frames)
{
    fitScratch (instance, scratch, blockSize, frames);
    // No position is set and the thread is not marked here, so the play head's render position
    // stays as it was.
    processInto (instance, scratch, frames);
    copyOut (instance, scratch, out, outChannels, frames);
    return true;
}

bool InstanceBlockRender::isAudible (const float* const* out, int outChannels, int frames)
{
    for (int c = 0; c < outChannels; ++c)
    {
        const auto range = juce::FloatVectorOperations::findMinAndMax (out[c], frames);

        // Both ends are tested because a block may swing one way only: a range of -0.5 to 0 has
        // its peak in the minimum. A peak equal to the threshold does not count.
        if (std::max (std::abs (range.getStart()), std::abs (range.getEnd())) > audibleBlockPeak)
            return true;
    }

    return false;
}
} // namespace orvantide::ara
