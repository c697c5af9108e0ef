/*
 * Finds the Bridge bundle by testing paths on disk at each call, near the program for the copy it
 * brings and in two VST3 folders for installed ones. Nothing is remembered, so a copy installed
 * meanwhile is seen at the next call.
 */
#include "app/kivo/EditBridgeBundle.h"

#include "platform/Vst3ModuleConventions.h"

namespace orvantide::app::editbridge
{
namespace
{
    juce::File bundleIn (const std::string& folder)
    {
        return folder.empty()
                   ? juce::File()
                   : juce::File (juce::String::fromUTF8 (folder.c_str())).getChildFile (bundleName);
    }
} // namespace

juce::File bundledEditBridgePath (const juce::File& programFile)
{
    if (const auto beside = programFile.getSiblingFile (bundleName); beside.exists())
        return beside;

    const auto treeRoot = programFile.getParentDirectory().getParentDirectory().getParentDirectory();
    const auto built = treeRoot.getChildFile ("EditBridge_artefacts/Release/VST3").getChildFile (bundleName);
    return built.exists() ? built : juce::File();
}

std::array<juce::File, 2> installedEditBridgePaths()
{
    return { bundleIn (platform::sharedVst3Folder()), bundleIn (platform::perUserVst3Folder()) };
}

bool isEditBridgeInstalled()
{
    // An empty file marks a folder that couldn't be found, so it is passed over.
    for (const auto& place : installedEditBridgePaths())
        if (place != juce::File() && place.exists())
            return true;

    return false;
}
} // namespace orvantide::app::editbridge
