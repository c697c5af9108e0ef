// The program ended at once at each clip's step of a group Apply and of a group Revert, as a kill
// would end it: a new process of this test program opens three clips, changes them, runs Live's
// group actions (writing down, in Live's place, each file it takes) and ends itself at the named
// step (the stop hook of the shared code). The restart then finds every record whole and in a
// known state, each clip playing its original or its whole edit, every file handed to Live whole,
// nothing in the Set's folder that no record names and Live never received, and a new group
// Apply and Revert go through.

#include "tests/edit/groupcommit/GroupCommitFixture.h"

#include "shared/TestStopPoint.h"
#include "support/ChildCase.h"
#include "support/FileAccess.h"
#include "support/KillTestAudit.h"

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

/** The group's Apply and Revert over the Set's folder, as Live's side runs them. */
struct GroupRun : GroupActionsFixture
{
    void TestBody() override {}

    juce::File imported() const
    {
        return folder().getChildFile ("Song Project").getChildFile ("Samples").getChildFile ("Imported");
    }

    /** Over the folder of the test: the Apply's audio goes into the Set's "Samples/Imported".
        The regions of the lanes are named after the folder, so that a restart's lanes take
        over those a child left and remove them at their end. */
    void setUpIn (const juce::File& root)
    {
        rootFolder = root;
        const auto tag = juce::String::toHexString (root.getFullPathName().hashCode64()).toStdString();
        base = "/ovedit.gtest." + tag;
        previewBase = "ovedit.gtest.as2." + tag;
        commitFolder = [this] (const juce::String&) { return imported(); };
        ASSERT_TRUE (imported().createDirectory());
        SetUp();
    }

    /** Live takes each clip's file as the reply lists it (written down for the parent), then
        answers for that clip. */
    bool applyOrRevert (bool revert, const juce::String& id)
    {
        const auto started = send (
            [&] {
                return actions->handleEditGroupAction (action (revert ? "editRevert" : "editCommit", id),
                                                       revert);
            });

        if (! started.ok || started.replacements.size() != 3)
            return false;

        bool ok = true;

        for (std::size_t i = 0; i < started.replacements.size(); ++i)
        {
            const auto& row = started.replacements[i];
            const auto track = static_cast<std::size_t> (row.trackIndex);
            orvtest::LiveSideLog (folder()).handed (clipIds[track], row.commitPath);
            const auto answer = send (
                [&]
                {
                    return actions->handleEditGroupResult (
                        result (revert ? "editRevertResult" : "editCommitResult",
                                id,
                                row,
                                4.0 + 4.0 * (double) track),
                        revert);
                });
            ok = ok && answer.ok;
        }

        return ok;
    }

    juce::File original (const juce::String& clip) const
    {
        return folder().getChildFile ("audio").getChildFile (clip + ".wav");
    }
};

/** The child's whole run over its parent's folder: "apply" or "revert", then the folder. */
ORVTEST_CHILD_CASE (KivoGroupApplyAndRevert)
{
    if (arguments.size() != 2)
        return 2;

    GroupRun run;
    run.setUpIn (juce::File (juce::String::fromUTF8 (arguments[1].c_str())));
    run.openThreeClips (editorWithSignalCheck);
    run.changeEveryClip();
    run.applyOrRevert (false, "apply-7");

    if (arguments[0] == "revert")
        run.applyOrRevert (true, "revert-8");

    run.TearDown();
    return 0;
}

class GroupCommitStopTest : public ::testing::TestWithParam<StopCase>
{
};

TEST_P (GroupCommitStopTest, AProgramEndedAtAnyClipsStepRestartsToAStateFromWhichApplyAndRevertSucceed)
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

    // The clips' own audio is as it was, byte for byte: the same files written anew compare equal.
    const auto reference = root.getChildFile ("reference");
    reference.createDirectory();

    for (const auto* id : { "a", "b", "c" })
    {
        const auto name = juce::String (id) + ".wav";
        orvtest::writeFloatWav (reference.getChildFile (name), 48000.0, 2, 48000, orvtest::rampSample, 24);
        juce::MemoryBlock now, expected;
        ASSERT_TRUE (root.getChildFile ("audio").getChildFile (name).loadFileAsData (now));
        ASSERT_TRUE (reference.getChildFile (name).loadFileAsData (expected));
        EXPECT_TRUE (now == expected) << name << " is the clip's own audio, byte for byte";
    }

    // The restart: the engine and the group's actions anew over the same folders.
    GroupRun restarted;
    ASSERT_NO_FATAL_FAILURE (restarted.setUpIn (root));
    const auto journal = restarted.journal();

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

            if (! file.getFileName().startsWith (".")
                && orvantide::records::EditRecoveryStore::readRecord (file, record, error) == 0
                && record.operationId == operation && record.trackIndex >= 0 && record.trackIndex < 3)
                states[(std::size_t) record.trackIndex] = record.stateWord();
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

    // Each clip plays its original or its whole edit; every file handed to Live is whole.
    const orvtest::LiveSideLog live (root);
    const auto handed = live.handedFiles();

    for (const auto& clip : restarted.clipIds)
    {
        const auto original = restarted.original (clip);
        const auto playing = live.plays (clip, original);
        EXPECT_NE (orvtest::compareToOriginal (playing, original, 0.5f), orvtest::Sounds::neither)
            << "clip " << clip << " plays " << playing.getFullPathName();

        for (const auto& file : live.handedFiles (clip))
        {
            EXPECT_NE (orvtest::compareToOriginal (file, original, 0.5f), orvtest::Sounds::neither)
                << file.getFullPathName() << " is whole";
            EXPECT_TRUE (orvtest::isWritableByOwnerOnly (file)) << file.getFullPathName();
        }
    }

    // Nothing in the Set's folder that no record names and Live never received.
    for (const auto& file : orvtest::unaccountedFiles (restarted.imported(), journal, handed))
        ADD_FAILURE() << file.getFullPathName() << " (" << file.getSize()
                      << " bytes) is left in the Set's folder";

    // From here, once the user cleared what is unfinished, a new Apply and Revert go through.
    juce::File releasedTo;
    juce::String error;
    ASSERT_TRUE (orvantide::records::EditRecoveryStore::releaseRecords (
        journal, juce::Time::getCurrentTime(), releasedTo, error))
        << error;
    ASSERT_NO_FATAL_FAILURE (restarted.openThreeClips (editorWithSignalCheck));
    restarted.changeEveryClip();
    EXPECT_TRUE (restarted.applyOrRevert (false, "apply-9"));

    for (const auto& clip : restarted.clipIds)
        EXPECT_EQ (orvtest::compareToOriginal (live.plays (clip, {}), restarted.original (clip), 0.5f),
                   orvtest::Sounds::edit)
            << clip;

    EXPECT_TRUE (restarted.applyOrRevert (true, "revert-9"));

    for (const auto& clip : restarted.clipIds)
        EXPECT_EQ (orvtest::compareToOriginal (live.plays (clip, {}), restarted.original (clip), 0.5f),
                   orvtest::Sounds::original)
            << clip;

    EXPECT_TRUE (orvtest::unaccountedFiles (restarted.imported(), journal, live.handedFiles()).isEmpty());
    restarted.TearDown();
}

INSTANTIATE_TEST_SUITE_P (EachClipsStep, GroupCommitStopTest, ::testing::ValuesIn (stopCases));
} // namespace
