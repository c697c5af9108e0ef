#include "tests/bridge-plugin/BridgeHarness.h"
#include "tests/bridge-plugin/BridgeLaneWriter.h"

#include "platform/Vst3ModuleConventions.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace orvtest::bridge
{
std::string bridgeBundlePath() { return buildTreePath (ORV_BRIDGE_BUNDLE); }

std::string bridgeModulePath()
{
    const juce::File bundle (bridgeBundlePath());
    return bundle.getChildFile ("Contents")
        .getChildFile (orvantide::platform::vst3ArchitectureFolderName())
        .getChildFile (orvantide::platform::vst3ModuleFileName (bundle.getFileName().toStdString()))
        .getFullPathName()
        .toStdString();
}

void TestPlayHead::moveTo (long long samplePosition, bool playing, double sampleRate)
{
    info = {};
    info.setIsPlaying (playing);
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds (static_cast<double> (samplePosition) / sampleRate);
    info.setBpm (120.0);
    info.setPpqPosition (static_cast<double> (samplePosition) / sampleRate * 2.0);
    info.setTimeSignature (juce::AudioPlayHead::TimeSignature{ 4, 4 });
}

std::string useUniqueLaneBaseName()
{
    const auto name = "/ovedit.bridgetest." + juce::Uuid().toString().substring (0, 12).toStdString();
#ifdef _WIN32
    _putenv_s ("ORVANTIDE_KIVO_LANE_BASE_NAME", name.c_str());
#else
    setenv ("ORVANTIDE_KIVO_LANE_BASE_NAME", name.c_str(), 1);
#endif
    return name;
}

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
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bridgeBundlePath());

    // JUCE's Windows hosting under wine finds the module only by its own file.
    if (types.isEmpty())
        format.findAllTypesForFile (types, bridgeModulePath());

    if (types.isEmpty())
    {
        ADD_FAILURE() << "no plug-in found in " << bridgeBundlePath();
        return nullptr;
    }

    juce::String error;
    auto bridge = std::make_unique<HostedBridge>();
    bridge->instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, error);

    if (bridge->instance == nullptr)
    {
        ADD_FAILURE() << "the bridge did not load: " << error;
        return nullptr;
    }

    bridge->instance->setPlayHead (&bridge->playHead);
    bridge->instance->prepareToPlay (sampleRate, blockSize);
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
    return render.restarting == 0 && render.renderEpoch == transport.discontinuityCounter
           && render.framesComplete >= static_cast<std::uint64_t> (renderedFrames);
}

LaneWriterProcess::LaneWriterProcess (const std::string& regionName,
                                      long long clipStart,
                                      long long clipLength)
{
    running = child.start ({ buildTreePath (ORV_BRIDGE_LANE_WRITER),
                             regionName,
                             std::to_string (clipStart),
                             std::to_string (clipLength),
                             "120",
                             stopFile.getFile().getFullPathName().toStdString() });
}

LaneWriterProcess::~LaneWriterProcess() { kill(); }

void LaneWriterProcess::stopHeartbeat() { stopFile.getFile().create(); }

void LaneWriterProcess::kill()
{
    if (running)
        child.kill();

    running = false;
}
} // namespace orvtest::bridge
