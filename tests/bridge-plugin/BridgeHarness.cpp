/*
 * Runs the bridge one block at a time inside the test process and watches the shared memory region
 * that a separate writer process fills. The bridge is loaded first, because playing takes its
 * sample rate from the loaded instance and processes the block on the calling thread. What the
 * writer does shows only in the mapped region, as a render epoch, a frame count and a heartbeat.
 * The stop request goes through a file instead, and the writer answers it with a second file.
 */
#include "tests/bridge-plugin/BridgeHarness.h"
#include "tests/bridge-plugin/BridgeLaneWriter.h"

#include "support/BuildPaths.h"

#include <gtest/gtest.h>

namespace orvtest::bridge
{
juce::AudioBuffer<float> HostedBridge::play (long long position, float input, int samples, bool playing)
{
    juce::AudioBuffer<float> buffer (2, samples);

    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), input, samples);

    play (buffer, position, playing);
    return buffer;
}

void HostedBridge::play (juce::AudioBuffer<float>& buffer, long long position, bool playing)
{
    playHead.moveTo (position, playing, instance->getSampleRate());
    juce::MidiBuffer midi;
    instance->processBlock (buffer, midi);
}

std::unique_ptr<HostedBridge> loadBridge (double sampleRate, int blockSize)
{
    auto bridge = std::make_unique<HostedBridge>();
    std::string error;
    bridge->instance = loadBridgeInstance (sampleRate, blockSize, bridge->playHead, error);

    if (bridge->instance == nullptr)
    {
        ADD_FAILURE() << error;
        return nullptr;
    }

    return bridge;
}

RegionView::RegionView (const std::string& regionName)
{
    mapping.open (orvantide::shared::sharedRegionObjectName (regionName), orvantide::shared::laneRegionBytes);
}

bool RegionView::renderedForPublishedEpoch() const
{
    orvantide::shared::BridgeTransportSnapshot transport;

    if (! orvantide::shared::readBridgeTransport (data(), transport, 16)
        || transport.discontinuityCounter == 0)
        return false;

    const auto render = orvantide::shared::readLaneRenderBlock (data());
    // The writer appends the ring block by block, so a matching epoch alone could be a ring that
    // is still filling; the frame count rules that out.
    return render.restarting == 0 && render.renderEpoch == transport.discontinuityCounter
           && render.framesComplete >= static_cast<std::uint64_t> (renderedFrames);
}

std::uint64_t RegionView::heartbeat() const
{
    // Another process writes this counter, so it is read atomically in place.
    return std::atomic_ref<std::uint64_t> (
               static_cast<orvantide::shared::EditLaneRegionLayout*> (data())->session.heartbeat)
        .load();
}

LaneWriterProcess::LaneWriterProcess (const std::string& regionName,
                                      long long clipStart,
                                      long long clipLength)
{
    // The writer's run time is 120 seconds, so it ends by itself even when nothing kills it.
    running = child.start ({ buildTreePath (ORV_BRIDGE_LANE_WRITER),
                             regionName,
                             std::to_string (clipStart),
                             std::to_string (clipLength),
                             "120",
                             stopFile.getFile().getFullPathName().toStdString() });
}

LaneWriterProcess::~LaneWriterProcess() { kill(); }

bool LaneWriterProcess::stopHeartbeat()
{
    const auto seen = stopFile.getFile().getSiblingFile (stopFile.getFile().getFileName() + ".seen");
    stopFile.getFile().create();

    for (int waited = 0; waited < 5000 && ! seen.existsAsFile(); waited += 2)
        juce::Thread::sleep (2);

    // Taken before the file is deleted. The writer answers only once, so a second call would wait
    // out the limit and return false.
    const auto said = seen.existsAsFile();
    seen.deleteFile();
    return said;
}

void LaneWriterProcess::kill()
{
    if (running)
        child.kill();

    running = false;
}
} // namespace orvtest::bridge
