#include "bridge-plugin/EditBridgeProcessor.h"

#include "bridge-plugin/EditBridgeEditor.h"

#include "shared/EditLaneRegion.h"

#include <cstdlib>

namespace orvantide::bridge
{
namespace
{
    using Reason = shared::FallbackReason;

    constexpr std::uint32_t code (Reason reason) noexcept { return static_cast<std::uint32_t> (reason); }

    shared::EditLaneRegionLayout& layoutOf (void* view) noexcept
    {
        return *static_cast<shared::EditLaneRegionLayout*> (view);
    }

    /** The lane regions' base name. A test run names regions of its own through the
        environment, so that it never meets a main program or another run on this machine. */
    std::string laneBaseNameFromEnvironment()
    {
        if (const auto* name = std::getenv ("ORVANTIDE_KIVO_LANE_BASE_NAME"); name != nullptr && *name != 0)
            return name;

        return shared::laneRegionBaseName;
    }

    int laneFromParameterValue (int value) noexcept
    {
        return juce::jlimit (0, EditBridgeProcessor::laneCount - 1, value);
    }
} // namespace

EditBridgeProcessor::EditBridgeProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    , laneBaseName (laneBaseNameFromEnvironment())
{
    addParameter (active = new juce::AudioParameterBool ({ "active", 1 }, "Active", true));
    addParameter (laneParameter = new juce::AudioParameterInt ({ "lane", 1 }, "Lane", 0, laneCount - 1, 0));

    lane = laneFromParameterValue (laneParameter->get());
    regionName = shared::laneRegionName (laneBaseName, lane);
    openRegion();
    takeInstanceToken();
    startTimer (tickIntervalMs);
}

EditBridgeProcessor::~EditBridgeProcessor()
{
    stopTimer();

    {
        const juce::ScopedLock processing (getCallbackLock());
        suspendProcessing (true);
    }

    preview.store (nullptr);
    previewMapping.close();

    {
        ScopedBridgeLock guard (spinLock);
        releaseLease();
        region.close();
    }

    editedScratch.setSize (0, 0);
    originalScratch.setSize (0, 0);
}

//==============================================================================
void EditBridgeProcessor::openRegion()
{
    // An empty object name is refused by the mapping with "invalid shared region name".
    region.open (shared::sharedRegionObjectName (regionName), shared::laneRegionBytes);
}

const void* EditBridgeProcessor::validRegionView() const noexcept
{
    const auto* view = region.data();
    return view != nullptr && shared::isLaneRegionValid (view) ? view : nullptr;
}

void EditBridgeProcessor::takeInstanceToken()
{
    instanceToken = 0;

    if (validRegionView() != nullptr)
        instanceToken =
            std::atomic_ref<std::uint64_t> (layoutOf (region.data()).lease.instanceCounter).fetch_add (1) + 1;

    BridgeStats::set (stats.instanceToken, instanceToken);
}

void EditBridgeProcessor::releaseLease() noexcept
{
    if (instanceToken == 0 || validRegionView() == nullptr)
        return;

    auto expected = instanceToken;
    std::atomic_ref<std::uint64_t> (layoutOf (region.data()).lease.token)
        .compare_exchange_strong (expected, 0);
}

//==============================================================================
void EditBridgeProcessor::prepareToPlay (double sampleRate, int blockSize)
{
    tracker.prepare (sampleRate);
    hostMaxBlock = blockSize;
    hostRate = sampleRate;

    const int scratchLength = juce::jmax (1, blockSize);

    for (auto* scratch : { &editedScratch, &originalScratch })
        if (scratch->getNumChannels() != 2 || scratch->getNumSamples() != scratchLength)
        {
            scratch->setSize (2, scratchLength);
            scratch->clear();
        }

    mixer.setRampLength (OriginalEditedMixer::rampLengthFor (sampleRate));
    mixer.clearSeamMemory();

    BridgeStats::set (stats.bufferSize, blockSize);
    BridgeStats::set (stats.sampleRate, sampleRate);

    if (getLatencySamples() != 0)
        setLatencySamples (0);
}

void EditBridgeProcessor::releaseResources()
{
    tracker.release();
    mixer.clearSeamMemory();
}

bool EditBridgeProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();

    if (output != juce::AudioChannelSet::mono() && output != juce::AudioChannelSet::stereo())
        return false;

    return layouts.getMainInputChannelSet() == output;
}

juce::AudioProcessorEditor* EditBridgeProcessor::createEditor() { return new EditBridgeEditor (*this); }

bool EditBridgeProcessor::regionHasOtherVersion() const noexcept
{
    // The mapping changes only on the message thread, where the window asks.
    const auto* view = region.data();
    return view != nullptr && shared::isLaneRegionOtherVersion (view);
}

std::uint32_t EditBridgeProcessor::regionLayoutVersion() const noexcept
{
    auto* view = region.data();

    if (view == nullptr)
        return 0;

    return std::atomic_ref<std::uint32_t> (layoutOf (view).layoutVersion).load (std::memory_order_relaxed);
}

void EditBridgeProcessor::getStateInformation (juce::MemoryBlock& destination)
{
    destination.reset(); // the bridge keeps no state: Live's set holds only its parameters
}

//==============================================================================
void EditBridgeProcessor::timerCallback()
{
    followLaneParameter();
    mapPreview();

    // A token drawn while the region was not valid yet is 0: such an instance could never
    // hold the lease, even once the session is fresh, so it connects again too.
    if (stats.fresh.load (std::memory_order_relaxed) == 0
        || (instanceToken == 0 && validRegionView() != nullptr))
        reconnect();
}

void EditBridgeProcessor::followLaneParameter()
{
    const auto wanted = laneFromParameterValue (laneParameter->get());

    if (wanted == lane)
        return;

    {
        ScopedBridgeLock guard (spinLock);
        releaseLease();
        lane = wanted;
        regionName = shared::laneRegionName (laneBaseName, lane);
        openRegion();
        takeInstanceToken();
        reloadTempoMap.store (true);
    }

    forceDiscontinuity.store (true);
}

void EditBridgeProcessor::mapPreview()
{
    // The mapping object keeps the view and its handle together, so closing it unmaps the
    // view and then closes the handle. A failure is tried again on the next tick.
    if (preview.load() != nullptr)
        return;

    if (previewMapping.open (preview::regionName, preview::regionBytes))
        preview.store (previewMapping.data());
}

void EditBridgeProcessor::reconnect()
{
    ScopedBridgeLock guard (spinLock);
    releaseLease();
    openRegion();
    reloadTempoMap.store (true);
    takeInstanceToken();
}
} // namespace orvantide::bridge

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new orvantide::bridge::EditBridgeProcessor();
}
