#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>

namespace orvantide::ara
{
namespace edit_ara
{
    class HostPlayHead;
}

/** One block of a plug-in instance into the caller's channels. Output channel i takes the
    instance's channel min(i, n - 1), so a mono instance fills every channel and a stereo one
    gives a mono caller its left channel. The scratch buffer grows only when it is too small,
    so once it has its size a block allocates nothing and takes no lock of the host's.
    [the render thread] */
class InstanceBlockRender
{
public:
    /** A block at a timeline position: the play head reports it to this thread while the
        instance renders. */
    static bool renderAt (juce::AudioPluginInstance& instance,
                          juce::AudioBuffer<float>& scratch,
                          int blockSize,
                          edit_ara::HostPlayHead& playHead,
                          float* const* out,
                          int outChannels,
                          std::int64_t position,
                          int frames);

    /** A block wherever the instance's own playback is. */
    static bool processNext (juce::AudioPluginInstance& instance,
                             juce::AudioBuffer<float>& scratch,
                             int blockSize,
                             float* const* out,
                             int outChannels,
                             int frames);

    /** Sizes a scratch buffer for the instance's channels and at least the frames. */
    static void fitScratch (juce::AudioPluginInstance& instance,
                            juce::AudioBuffer<float>& scratch,
                            int blockSize,
                            int frames);

    /** Whether any channel of the block rises above the audible-block threshold. */
    static bool isAudible (const float* const* out, int outChannels, int frames);

    static constexpr float audibleBlockPeak = 0.00001f;
};
} // namespace orvantide::ara
