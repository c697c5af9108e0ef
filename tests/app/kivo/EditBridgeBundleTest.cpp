// Where the program finds the KIVO Bridge bundle it brings, and where an installed copy goes.

#include "app/kivo/EditBridgeBundle.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::app;

// The same lookup runs three times on one temporary tree, each time after one more bundle exists.
// The bundle beside the program is made last, while the build tree's is still there, so the final
// check proves which one wins and not merely that one is found.
TEST (EditBridgeBundle, TheBundleBesideTheProgramComesBeforeTheBuildTreesOne)
{
    orvtest::TemporaryFolder temporary;
    const juce::File root (temporary.path());
    // As a build tree lays them out: build/Orvantide_artefacts/Release/Orvantide.exe.
    const auto program = root.getChildFile ("build/Orvantide_artefacts/Release/Orvantide.exe");
    ASSERT_TRUE (program.create().wasOk());

    EXPECT_EQ (editbridge::bundledEditBridgePath (program), juce::File()) << "none anywhere";

    // Three levels up from Orvantide.exe is build/, and EditBridge_artefacts sits there beside
    // Orvantide_artefacts under the same Release name.
    const auto built =
        root.getChildFile ("build/EditBridge_artefacts/Release/VST3").getChildFile (editbridge::bundleName);
    ASSERT_TRUE (built.createDirectory().wasOk());
    EXPECT_EQ (editbridge::bundledEditBridgePath (program), built);

    const auto beside = program.getSiblingFile (editbridge::bundleName);
    ASSERT_TRUE (beside.createDirectory().wasOk());
    EXPECT_EQ (editbridge::bundledEditBridgePath (program), beside);
}

TEST (EditBridgeBundle, TheInstalledCopiesGoIntoTheSystemsVst3Folders)
{
    const auto places = editbridge::installedEditBridgePaths();

    // An empty File stands for a place without a path and is skipped. The inequality after the
    // loop still fails if both are empty.
    for (const auto& place : places)
        if (place != juce::File())
        {
            EXPECT_EQ (place.getFileName(), editbridge::bundleName);
            EXPECT_TRUE (place.getParentDirectory().getFileName().equalsIgnoreCase ("VST3")
                         || place.getParentDirectory().getFileName() == ".vst3")
                << place.getFullPathName();
        }

    EXPECT_NE (places[0], places[1]);
}
