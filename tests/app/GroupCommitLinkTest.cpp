// Live's group actions black box, through the program: a 3-clip session opened by the simulated
// device, "editCommit" of the clips the test editor changed, Live's three "editCommitResult" and
// the "editRevert" that follows, over 127.0.0.1.

#include "KivoLinkedWindowFixture.h"

#include "messages/FormatMessage.h"
#include "records/AudioFileHelpers.h"
#include "support/MessageLoop.h"
#include "tests/ara/TestEditorModule.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
/** The real window and its KIVO engine with the multi-clip test editor chosen, a simulated
    device holding the lease, and a test Bridge on each of two lanes; Live's side is the
    orv-live-sim tool, run as its own process for each command. */
struct GroupCommitLinkTest : public orvtest::KivoLinkedWindowFixture
{
    GroupCommitLinkTest()
        : KivoLinkedWindowFixture ("group-device", "g", 150s, 3, "/ovedit.gltest.")
    {
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (chooseTestEditor ("integration.vovious.vovious.vst3"));
        ASSERT_NO_FATAL_FAILURE (openLinkedWindow());
        ASSERT_NO_FATAL_FAILURE (startLanes());

        orvtest::writeFloatWav (wav, 48000.0, 2, 96000, orvtest::rampSample, 24);
    }

    /** Runs "orv-live-sim edit-clips" with the arguments and the vocal file; its reply. */
    juce::var sim (std::vector<std::string> arguments) { return editClips (std::move (arguments), wav); }

    /** The test editor's known edit on every region it holds: the level halved. */
    static void changeEveryClip()
    {
        auto& control = orvtest::testEditorControl();

        for (int i = 0; i < control.playbackRegionCount(); ++i)
            control.setRegionGain (control.playbackRegionRef (i), 0.5f);
    }

    /** Live's answer for one row of a reply's "replacements": the clip now plays its file. */
    juce::var answer (const juce::String& operation, const juce::var& row)
    {
        auto* clip = new juce::DynamicObject();
        clip->setProperty ("filePath", row["commitPath"]);
        clip->setProperty ("startBeats", row["startBeats"]);
        clip->setProperty ("lengthBeats", 2.0);
        clip->setProperty ("trackIndex", row["trackIndex"]);
        clip->setProperty ("warping", false);
        auto* fields = new juce::DynamicObject();
        fields->setProperty ("operationId", operation);
        fields->setProperty ("dubNumber", row["dubNumber"]);
        fields->setProperty ("operationOk", true);
        fields->setProperty ("oldClipDeleted", true);
        fields->setProperty ("tempo", 120.0);
        fields->setProperty ("clip", juce::var (clip));
        return juce::var (fields);
    }

    juce::String applyLog() const
    {
        return kivoLogFolder().getChildFile ("edit-apply.log").loadFileAsString();
    }

    orvtest::TemporaryFolder audio;
    juce::File wav = juce::File (audio.path()).getChildFile ("vocal.wav");
};
} // namespace

TEST_F (GroupCommitLinkTest, ThreeChangedClipsApplyThroughTheProgramAndRevertLastClipFirst)
{
    const auto opened = sim ({ "--tracks", "0,1,2" });
    ASSERT_TRUE ((bool) opened["ok"]) << juce::JSON::toString (opened);
    ASSERT_EQ (opened["editClips"].size(), 3);

    // Nothing changed yet: nothing to apply, and no record.
    const auto journal = dataRoot.editSessionsFolder();
    const auto nothing = send ("editCommit");
    EXPECT_TRUE ((bool) nothing["ok"]) << juce::JSON::toString (nothing);
    EXPECT_EQ (nothing["message"].toString(),
               orvantide::messages::formatMessage ("apply-no-changes", { { "editor", "Vovious" } }));
    EXPECT_TRUE (journal.findChildFiles (juce::File::findFiles, true, "edit-recovery*.json").isEmpty());

    changeEveryClip();
    const auto apply = send ("editCommit");
    ASSERT_TRUE ((bool) apply["ok"]) << juce::JSON::toString (apply);
    EXPECT_EQ (apply["state"].toString(), "applying");
    EXPECT_EQ (apply["message"].toString(), "Applying edited clips...");
    ASSERT_EQ (apply["replacements"].size(), 3);
    EXPECT_EQ (journal.findChildFiles (juce::File::findFiles, true, "edit-recovery*.json").size(), 3)
        << "a pendingCommit record per clip before Live changes anything";

    const auto log = applyLog();
    EXPECT_TRUE (log.contains (" apply 1/3 sim-clip-1: ")) << log;
    EXPECT_TRUE (log.contains (" apply 2/3 sim-clip-2: ")) << log;
    EXPECT_TRUE (log.contains (" apply 3/3 sim-clip-3: ")) << log;

    const auto operation = apply["id"].toString();
    juce::var last;

    for (int i = 0; i < 3; ++i)
    {
        const auto& row = apply["replacements"][i];
        EXPECT_EQ ((int) row["dubNumber"], i + 1);
        last = send ("editCommitResult", answer (operation, row));
        ASSERT_TRUE ((bool) last["ok"]) << juce::JSON::toString (last);
    }

    EXPECT_EQ (last["message"].toString(), "Applied 3 clips.");

    const auto revert = send ("editRevert");
    ASSERT_TRUE ((bool) revert["ok"]) << juce::JSON::toString (revert);
    EXPECT_EQ (revert["message"].toString(), "Applying prepared originals...");
    ASSERT_EQ (revert["replacements"].size(), 3);
    EXPECT_EQ (revert["replacements"][0]["clipName"], apply["replacements"][2]["clipName"])
        << "the last clip first";
    EXPECT_EQ ((int) revert["replacements"][0]["trackIndex"], 2);
}
