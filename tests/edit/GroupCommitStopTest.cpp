// The program ended at once at each clip's step of a group Apply and of a group Revert, as a kill
// would end it: a new process of this test program opens three clips, changes them, runs Live's
// group actions and ends itself at the named step (the stop hook of the shared code); the test
// then reads what a restart would find: every record is whole JSON, every clip's record is in a
// known state, and the clips' audio is as it was, byte for byte.

#include "tests/edit/GroupCommitFixture.h"

#include "shared/TestStopPoint.h"
#include "support/ChildCase.h"

using namespace orvtest::group;

namespace
{
struct StopCase
{
    const char* step; // ORVANTIDE_TEST_STOP_AT
    bool revert;      // the child applies all three clips, then reverts them
    // The state of each track's record of the Apply, then of the Revert ("" for none).
    std::array<const char*, 3> applyStates;
    std::array<const char*, 3> revertStates;
};

void PrintTo (const StopCase& stop, std::ostream* out)
{
    *out << stop.step << (stop.revert ? " (Revert)" : " (Apply)");
}

constexpr const char* pending = "pendingCommit";
constexpr const char* committed = "committed";
constexpr const char* reverting = "pendingRevert";
constexpr const char* reverted = "reverted";

// Each clip's steps in the order the operations pass them; ":N" names the N-th pass.
const StopCase stopCases[] = {
    { "group-clip-rendered:1", false, { "", "", "" }, { "", "", "" } },
    { "group-clip-rendered:3", false, { "", "", "" }, { "", "", "" } },
    { "group-record-saved:1", false, { pending, "", "" }, { "", "", "" } },
    { "group-record-saved:2", false, { pending, pending, "" }, { "", "", "" } },
    { "group-record-saved:3", false, { pending, pending, pending }, { "", "", "" } },
    { "group-record-settled:1", false, { committed, pending, pending }, { "", "", "" } },
    { "group-record-settled:2", false, { committed, committed, pending }, { "", "", "" } },
    { "group-record-settled:3", false, { committed, committed, committed }, { "", "", "" } },
    { "group-operation-ended", false, { committed, committed, committed }, { "", "", "" } },
    // The Revert goes last clip first: the third track's clip is "#1".
    { "group-revert-record-saved:1", true, { committed, committed, committed }, { "", "", reverting } },
    { "group-revert-record-saved:3",
      true,
      { committed, committed, committed },
      { reverting, reverting, reverting } },
    { "group-revert-record-settled:1",
      true,
      { committed, committed, committed },
      { reverting, reverting, reverted } },
    { "group-revert-record-settled:2",
      true,
      { committed, committed, committed },
      { reverting, reverted, reverted } },
    { "group-revert-ended", true, { committed, committed, committed }, { reverted, reverted, reverted } },
};

/** The child's whole run over its parent's folder: "apply" or "revert", then the folder. */
ORVTEST_CHILD_CASE (KivoGroupApplyAndRevert)
{
    if (arguments.size() != 2)
        return 2;

    struct Run : GroupActionsFixture
    {
        void TestBody() override {}
    } run;

    const bool revert = arguments[0] == "revert";
    run.rootFolder = juce::File (juce::String::fromUTF8 (arguments[1].c_str()));
    run.SetUp();
    run.openThreeClips (editorWithSignalCheck);
    run.changeEveryClip();

    const auto apply = run.send (
        [&run] { return run.actions->handleGroupAction (run.action ("editCommit", "apply-7"), false); });

    for (std::size_t i = 0; i < apply.replacements.size(); ++i)
    {
        const auto& row = apply.replacements[i];
        run.send (
            [&]
            {
                return run.actions->handleGroupResult (
                    run.result ("editCommitResult", "apply-7", row, 4.0 + 4.0 * (double) i), false);
            });
    }

    if (revert)
    {
        const auto revert = run.send (
            [&run] { return run.actions->handleGroupAction (run.action ("editRevert", "revert-8"), true); });

        for (std::size_t i = 0; i < revert.replacements.size(); ++i)
        {
            const auto& row = revert.replacements[i];
            run.send (
                [&]
                {
                    return run.actions->handleGroupResult (
                        run.result ("editRevertResult", "revert-8", row, 4.0 + 4.0 * (double) (2 - i)), true);
                });
        }
    }

    run.TearDown();
    return 0;
}

class GroupCommitStopTest : public ::testing::TestWithParam<StopCase>
{
};

TEST_P (GroupCommitStopTest, AProgramEndedAtAnyClipsStepLeavesEveryClipInAKnownStateAndTheAudioIntact)
{
    const auto& stop = GetParam();
    orvtest::TemporaryFolder temporary;
    const juce::File root (temporary.path());

    const auto child =
        orvtest::runChildCase ("KivoGroupApplyAndRevert",
                               { stop.revert ? "revert" : "apply", root.getFullPathName().toStdString() },
                               stop.step);
    ASSERT_TRUE (orvtest::endedWith (child, orvantide::shared::testStopExitCode))
        << "the child did not end at the step " << stop.step << ": " << orvtest::describeRun (child);

    // The clips' audio is what Live played, byte for byte: the same files written anew compare equal.
    const auto reference = root.getChildFile ("reference");
    reference.createDirectory();

    for (const auto* id : { "a", "b", "c" })
    {
        const auto name = juce::String (id) + ".wav";
        orvtest::writeFloatWav (reference.getChildFile (name), 48000.0, 2, 48000, orvtest::rampSample, 24);
        juce::MemoryBlock now, expected;
        ASSERT_TRUE (root.getChildFile ("audio").getChildFile (name).loadFileAsData (now));
        ASSERT_TRUE (reference.getChildFile (name).loadFileAsData (expected));
        EXPECT_TRUE (now == expected) << name << " is the audio Live played, byte for byte";
    }

    const auto journal = root.getChildFile ("sessions").getChildFile ("edit");

    for (const auto& file : journal.findChildFiles (juce::File::findFiles, true, "*.json"))
    {
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (file.loadFileAsString(), parsed).wasOk())
            << file.getFullPathName() << " is whole JSON";
    }

    // What the restart finds of each clip.
    const auto statesOf = [&journal] (const juce::String& operation)
    {
        std::array<juce::String, 3> states;

        for (const auto& file : journal.findChildFiles (juce::File::findFiles, true, "*.json"))
        {
            orvantide::records::RecoveryRecord record;
            juce::String error;

            if (orvantide::records::EditRecoveryStore::readRecord (file, record, error) == 0
                && record.operationId == operation && record.trackIndex >= 0 && record.trackIndex < 3)
                states[(std::size_t) record.trackIndex] = record.state;
        }

        return states;
    };

    const auto applied = statesOf ("apply-7");
    const auto back = statesOf ("revert-8");

    for (std::size_t track = 0; track < 3; ++track)
    {
        EXPECT_EQ (applied[track], stop.applyStates[track]) << "the Apply's record of track " << track;
        EXPECT_EQ (back[track], stop.revertStates[track]) << "the Revert's record of track " << track;
    }
}

INSTANTIATE_TEST_SUITE_P (EachClipsStep, GroupCommitStopTest, ::testing::ValuesIn (stopCases));
} // namespace
