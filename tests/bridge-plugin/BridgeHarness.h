#pragma once

#include "platform/ChildProcess.h"
#include "platform/NamedFileMapping.h"
#include "shared/EditLaneRegion.h"
#include "tests/bridge-plugin/BridgeTestSession.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

namespace orvtest::bridge
{
/** The bridge loaded through JUCE's VST3 hosting, prepared, with its play head. */
struct HostedBridge
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    TestPlayHead playHead;

    /** Plays one block of the given constant input (both channels) at a position. */
    juce::AudioBuffer<float> play (long long position, float input, int samples = 512, bool playing = true);

    /** Plays one block of the given input at a position. */
    void play (juce::AudioBuffer<float>& buffer, long long position, bool playing = true);
};

/** Loads and prepares the bridge; null (with a failure recorded) when that fails. */
std::unique_ptr<HostedBridge> loadBridge (double sampleRate = 48000.0, int blockSize = 512);

/** A view of a lane region that the test watches or writes itself. */
class RegionView
{
public:
    explicit RegionView (const std::string& regionName);

    bool isOpen() const noexcept { return mapping.isOpen(); }
    void* data() const noexcept { return mapping.data(); }

    /** Waits (without running any block) until the predicate holds; false after the limit. */
    template <typename Predicate>
    bool waitFor (Predicate predicate, int milliseconds = 5000) const
    {
        for (int waited = 0; waited < milliseconds; waited += 2)
        {
            if (predicate())
                return true;

            juce::Thread::sleep (2);
        }

        return predicate();
    }

    /** The ring is rendered for the epoch the lease holder published last. */
    bool renderedForPublishedEpoch() const;

    /** The session's heartbeat as the main program's side wrote it last. */
    std::uint64_t heartbeat() const;

    /** Waits until the heartbeat has moved on from the given beat; false after 5 s. */
    bool waitForBeatAfter (std::uint64_t beat) const
    {
        return waitFor ([this, beat] { return heartbeat() != beat; });
    }

private:
    orvantide::platform::NamedFileMapping mapping;
};

/** The writer process of one lane region, killed when the object goes. */
class LaneWriterProcess
{
public:
    LaneWriterProcess (const std::string& regionName, long long clipStart, long long clipLength);
    ~LaneWriterProcess();

    bool started() const noexcept { return running; }
    void kill();

    /** Makes the writer leave its session alone and waits until it says it has: the heartbeat
        stands still from then on. False when the writer did not say so within 5 s. */
    bool stopHeartbeat();

private:
    orvantide::platform::ChildProcess child;
    juce::TemporaryFile stopFile;
    bool running = false;
};
} // namespace orvtest::bridge
