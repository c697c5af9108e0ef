#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>

// What every host of the built bridge bundle in the tests and the benchmark sets up, without
// the test framework: where the bundle is, a play head, lanes of its own, the loaded instance.
namespace orvtest::bridge
{
/** The built bundle as the running program sees it. */
std::string bridgeBundlePath();

/** The module file inside the bundle for this system. */
std::string bridgeModulePath();

/** A play head that reports what the test sets: Live's transport for the next block. */
class TestPlayHead final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }

    /** Playing (or not) at a sample position, 120 bpm in 4/4, beats that match the rate. */
    void moveTo (long long samplePosition, bool playing, double sampleRate = 48000.0);

    PositionInfo info;
};

/** Lane regions of this program alone: a base name nobody else uses, given to the bridge through
    the environment before it is loaded. */
std::string useUniqueLaneBaseName();

/** The bundle loaded through JUCE's VST3 hosting and prepared, playing with the play head; null
    with the reason in error when that fails. [message thread] */
std::unique_ptr<juce::AudioPluginInstance>
loadBridgeInstance (double sampleRate, int blockSize, juce::AudioPlayHead& playHead, std::string& error);
} // namespace orvtest::bridge
