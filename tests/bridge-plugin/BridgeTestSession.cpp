/*
 * Finds the built bridge bundle, gives the program lane names of its own and hands out a loaded,
 * prepared plug-in instance. The bridge takes its lane base name from the environment, so a host
 * calls useUniqueLaneBaseName first, then loadBridgeInstance with a TestPlayHead, and moves that
 * play head before each block. Failures in loading come back as null with a text in error.
 */
#include "tests/bridge-plugin/BridgeTestSession.h"

#include "platform/Vst3ModuleConventions.h"
#include "support/BuildPaths.h"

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
    // Starts from an empty position, so no field survives from the previous call.
    info = {};
    info.setIsPlaying (playing);
    info.setTimeInSamples (samplePosition);
    info.setTimeInSeconds (static_cast<double> (samplePosition) / sampleRate);
    info.setBpm (120.0);
    // 120 bpm is two beats a second: sample 48000 at 48 kHz is second 1.0 and beat 2.0.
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

std::unique_ptr<juce::AudioPluginInstance>
loadBridgeInstance (double sampleRate, int blockSize, juce::AudioPlayHead& playHead, std::string& error)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
    format.findAllTypesForFile (types, bridgeBundlePath());

    // JUCE's Windows hosting under wine finds the module only by its own file.
    if (types.isEmpty())
        format.findAllTypesForFile (types, bridgeModulePath());

    if (types.isEmpty())
    {
        error = "no plug-in found in " + bridgeBundlePath();
        return nullptr;
    }

    juce::String loadError;
    auto instance = format.createInstanceFromDescription (*types[0], sampleRate, blockSize, loadError);

    if (instance == nullptr)
    {
        error = "the bridge did not load: " + loadError.toStdString();
        return nullptr;
    }

    // The instance keeps a plain pointer, so the play head must outlive it.
    instance->setPlayHead (&playHead);
    instance->prepareToPlay (sampleRate, blockSize);
    return instance;
}
} // namespace orvtest::bridge
