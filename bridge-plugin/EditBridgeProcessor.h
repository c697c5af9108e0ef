#pragma once

#include "bridge-plugin/BridgeSpinLock.h"
#include "bridge-plugin/BridgeStats.h"
#include "bridge-plugin/EditSubstitution.h"
#include "bridge-plugin/HostPositionTracker.h"
#include "bridge-plugin/LaneSessionReader.h"
#include "bridge-plugin/LaneTempoCopy.h"
#include "bridge-plugin/OriginalEditedMixer.h"
#include "bridge-plugin/PreviewMixer.h"
#include "platform/NamedFileMapping.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <string>

namespace orvantide::bridge
{
/** The KIVO Bridge: a VST3 effect first on a Live track that plays the main program's edit
    of the track in time with Live, and the track's own audio whenever the edit cannot be
    played, with the reason in its statistics.

    It talks to the main program only through the lane region its "lane" parameter names and
    the preview region. Per lane one instance holds the lease and publishes Live's transport
    for the renderer; every instance on the lane may play the edit.

    Threads: construction, destruction, prepare, release and the 250 ms timer (lane follow,
    preview mapping, reconnect) on the message thread; processBlock on the audio thread, which
    never allocates, never waits and makes no system call: it tries the spin lock once and
    plays the original when the message thread holds it. */
class EditBridgeProcessor final : public juce::AudioProcessor, private juce::Timer
{
public:
    static constexpr int laneCount = 8;
    /** The interval of the message thread's timer (lane follow, preview mapping, reconnect). */
    static constexpr int tickIntervalMs = 250;

    EditBridgeProcessor();
    ~EditBridgeProcessor() override;

    const juce::String getName() const override { return "Orvantide KIVO Bridge"; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "KIVO Bridge"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void*, int) override {}
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Read by the window on the message thread.
    const BridgeStats& statistics() const noexcept { return stats; }
    bool isActive() const noexcept { return active->get(); }
    bool isRegionMapped() const noexcept { return region.isOpen(); }
    /** The mapped region carries the magic with a layout version other than this build's. */
    bool regionHasOtherVersion() const noexcept;
    /** The mapped region's layout version; 0 while nothing is mapped. */
    std::uint32_t regionLayoutVersion() const noexcept;
    const std::string& regionError() const noexcept { return region.lastError(); }
    const std::string& currentRegionName() const noexcept { return regionName; }
    int currentLane() const noexcept { return lane; }
    int rampLength() const noexcept { return mixer.getRampLength(); }

private:
    void timerCallback() override;
    void followLaneParameter();
    void mapPreview();
    void reconnect();
    void openRegion();
    void takeInstanceToken();
    void releaseLease() noexcept;
    const void* validRegionView() const noexcept;

    // The audio thread's steps, in block order.
    static HostPosition readHostPosition (juce::AudioPlayHead* playHead) noexcept;
    void updateLease (void* view) noexcept;
    void publishTransport (void* view, const HostPosition& host, const BlockPosition& block) noexcept;
    std::uint32_t decideAndSubstitute (juce::AudioBuffer<float>& buffer,
                                       const BlockPosition& block,
                                       const HostPosition& host,
                                       BlockPieces& pieces) noexcept;
    void countFallback (std::uint32_t reason) noexcept;
    void playBusyBlock (juce::AudioBuffer<float>& buffer,
                        const HostPosition& host,
                        const BlockPosition& block) noexcept;
    void finishBlock (int samples,
                      const HostPosition& host,
                      const BlockPosition& block,
                      std::uint32_t reason) noexcept;

    juce::AudioParameterBool* active = nullptr;
    juce::AudioParameterInt* laneParameter = nullptr;

    // Guarded by spinLock against the audio thread.
    std::string laneBaseName;
    int lane = 0;
    std::string regionName;
    platform::NamedFileMapping region;
    std::uint64_t instanceToken = 0;

    BridgeSpinLock spinLock;
    std::atomic<bool> forceDiscontinuity{ false };
    std::atomic<bool> reloadTempoMap{ true };

    platform::NamedFileMapping previewMapping;
    std::atomic<const void*> preview{ nullptr };

    juce::AudioBuffer<float> editedScratch, originalScratch;
    double hostRate = 0.0;
    int hostMaxBlock = 0;

    // Audio thread state.
    HostPositionTracker tracker;
    LaneTempoCopy tempoCopy;
    LaneSessionReader session;
    OriginalEditedMixer mixer;
    PreviewMixer previewMixer;
    std::uint64_t publishCounter = 0;
    std::uint64_t lastSeenLeaseHeartbeat = 0;
    std::uint64_t unchangedLeaseBlocks = 0;
    bool leaseHeld = false;
    bool versionMismatch = false;
    bool differentRelease = false;
    bool regionValid = false;

    BridgeStats stats;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditBridgeProcessor)
};
} // namespace orvantide::bridge
