// The program ended at once at each step of an Apply and of a Revert, as a kill would end it: a
// new process of this test program starts on the test's home, runs the operation and ends itself
// at the named step (the stop hook of the shared code), while Live's side, another process, keeps
// what it did. Then a new program starts on the same home as a user meets it: the Guide and the
// Dubs set again as Live reports them, and Align. The audio Live played is there byte for byte,
// every record is whole JSON, each Dub's record is settled to what Live plays with its protected
// copy intact, and a new Apply and a new Revert go through with Live's answers. Neither after the
// restart nor at the end is anything left in the session folder or the Live Project's media
// folder that TELVA made for Live and that no record names and Live was never given (a copy's
// hidden temporary, a render no record names), and no note of such a file is left.
//
// The child reads nothing but the home and Live's side. It starts as every run does (the Dubs
// set again, Align; for a Revert also the Apply it reverts), and only then arms its stop point,
// so that the passes it counts are those of the operation alone.

#include "align/AlignRenderLog.h"
#include "align/TelvaRestartFixture.h"
#include "records/GroupRecord.h"
#include "shared/TestStopPoint.h"
#include "support/ChildCase.h"
#include "support/ScopedEnvironment.h"

using namespace orvtest::telva;

namespace
{
struct StopCase
{
    const char* step;      // ORVANTIDE_TEST_STOP_AT
    bool revert;           // the child runs the Revert of the applied Dubs (else the Apply)
    const char* dub1State; // the record's state once the Dubs are set again ("" for no record)
    const char* dub2State;
    int dubs = 2;
    bool inLiveProject = false; // the Set is saved in a Live Project (else TELVA keeps the files)
};

void PrintTo (const StopCase& stop, std::ostream* out)
{
    *out << stop.step << (stop.revert ? " (Revert of " : " (Apply of ") << stop.dubs
         << (stop.dubs == 1 ? " Dub" : " Dubs") << (stop.inLiveProject ? " in a Live Project)" : ")");
}

// Each step in the order the operation passes it; ":N" names the N-th pass of a step. Live puts
// a file in before it answers, so once a result is under way Live plays the new file.
const StopCase stopCases[] = {
    // The Apply of two Dubs and Live's two results.
    { "apply-started", false, "", "" },
    { "protect-copy-before", false, "", "" },
    { "protect-copy-begun", false, "", "" },
    { "protect-copy-flushed", false, "", "" },
    { "protect-copy-made", false, "", "" },
    { "render-name-chosen", false, "", "" },
    { "render-written", false, "", "" },
    { "render-trimmed", false, "", "" },
    { "protect-copy-begun:2", false, "", "" },
    { "protect-copy-made:2", false, "", "" },
    { "render-trimmed:2", false, "", "" },
    { "group-prepared", false, "", "" },
    { "file-replacement-written", false, "", "" },
    { "group-pending-written", false, "", "" },
    { "file-replacement-written:2", false, "", "" },
    { "group-member-written", false, "prepared", "" },
    { "group-member-written:2", false, "prepared", "prepared" },
    { "group-written", false, "prepared", "prepared" },
    { "result-before-write", false, "committed", "prepared" },
    { "file-replacement-written:4", false, "committed", "prepared" },
    { "result-written", false, "committed", "prepared" },
    { "result-before-write:2", false, "committed", "committed" },
    { "result-written:2", false, "committed", "committed" },
    // The Revert of both Dubs (the last Dub first) and Live's two results.
    { "revert-started", true, "committed", "committed" },
    { "revert-copy-before", true, "committed", "committed" },
    { "revert-copy-begun", true, "committed", "committed" },
    { "revert-copy-flushed", true, "committed", "committed" },
    { "revert-copy-made", true, "committed", "committed" },
    { "revert-copy-made:2", true, "committed", "committed" },
    { "group-prepared", true, "committed", "committed" },
    { "group-pending-written", true, "committed", "committed" },
    { "group-member-written", true, "committed", "committed" },
    { "group-written", true, "committed", "committed" },
    { "result-before-write", true, "committed", "reverted" },
    { "file-replacement-written:4", true, "committed", "reverted" },
    { "result-written", true, "committed", "reverted" },
    { "result-before-write:2", true, "reverted", "reverted" },
    { "result-written:2", true, "reverted", "reverted" },
    // The Apply of one Dub, whose record is written without a group, and Live's result.
    { "protect-copy-begun", false, "", "", 1 },
    { "protect-copy-flushed", false, "", "", 1 },
    { "protect-copy-made", false, "", "", 1 },
    { "render-trimmed", false, "", "", 1 },
    { "record-before-write", false, "", "", 1 },
    { "file-replacement-written", false, "", "", 1 },
    { "record-written", false, "prepared", "", 1 },
    { "result-before-write", false, "committed", "", 1 },
    { "result-written", false, "committed", "", 1 },
    // The Revert of one Dub, which the commands make without a group, and Live's result.
    { "revert-one-started", true, "committed", "", 1 },
    { "revert-copy-before", true, "committed", "", 1 },
    { "revert-copy-begun", true, "committed", "", 1 },
    { "revert-copy-flushed", true, "committed", "", 1 },
    { "revert-copy-made", true, "committed", "", 1 },
    { "revert-one-before-write", true, "committed", "", 1 },
    { "file-replacement-written", true, "committed", "", 1 },
    { "revert-one-written", true, "committed", "", 1 },
    { "result-before-write", true, "reverted", "", 1 },
    { "file-replacement-written:2", true, "reverted", "", 1 },
    { "result-written", true, "reverted", "", 1 },
    // The Set in a Live Project: the aligned Dubs and the reverted copies go into its media folder.
    { "render-written", false, "", "", 1, true },
    { "render-trimmed", false, "", "", 1, true },
    { "record-written", false, "prepared", "", 1, true },
    { "render-trimmed:2", false, "", "", 2, true },
    { "group-member-written", false, "prepared", "", 2, true },
    { "revert-copy-begun", true, "committed", "", 1, true },
    { "revert-copy-made", true, "committed", "", 1, true },
    { "revert-one-written", true, "committed", "", 1, true },
    { "revert-copy-flushed", true, "committed", "committed", 2, true },
    { "group-member-written", true, "committed", "committed", 2, true },
};

/** A run of the program over the test's home that applies and reverts the Dubs with Live's
    answers. */
class TelvaStopRun : public TelvaRestartTest
{
public:
    /** The program started on the home, the takes on it already there. */
    void startOver (int dubs, bool inLiveProject)
    {
        useMovingEngine();

        if (inLiveProject)
            useLiveProject();

        clipsAsSet (dubs);
        startOnHome();
    }

    /** The Apply of every Dub and Live's answers; false when it stopped before Live. */
    bool applyAndLiveAnswers (const juce::String& requestId)
    {
        const auto job = applyList (requestId);
        EXPECT_TRUE (job->ok) << job->error;

        if (! job->ok)
            return false;

        EXPECT_TRUE (AlignRenderLog::fileIn (store.root())
                         .loadFileAsString()
                         .removeCharacters ("\r")
                         .contains ("\nCommit preparation ms: queued=0.0 preflight="))
            << "each prepared Dub's timings go to the render log";
        return liveReplaces (replacementsOf (*job), job->operationId, false);
    }

    /** The Revert of every applied Dub and Live's answers. */
    bool revertAndLiveAnswers (const juce::String& requestId)
    {
        const auto reply = revertList (requestId);
        EXPECT_TRUE (reply.ok) << reply.error;
        return reply.ok && liveReplaces (reply.replacements, reply.operationId, true);
    }

    /** A group record still "pending" names an operation that no Dub's record holds. */
    void expectGroupSettled()
    {
        GroupRecord group;
        juce::String error;
        const auto groupFile = telva().alignRecoveryFile (added, 1).getSiblingFile ("group.json");

        if (! groupFile.existsAsFile())
            return;

        ASSERT_EQ (GroupRecord::read (groupFile, group, error), 0) << error;

        for (int n = 1; n <= added.clipRangeCount(); ++n)
        {
            RecoveryRecord record;

            if (RecoveryRecord::parse (telva().alignRecoveryFile (added, n), record, error)
                    == RecoveryRecord::valid
                && record.operationId == group.operationId)
            {
                EXPECT_NE (group.state, "pending") << "Dub " << n << " was settled, so is its group";
            }
        }
    }

    /** Every file in the lifecycle's session folder and in the Live Project's media folder is
        a working file, or a record names it, or Live was given it. */
    void expectNothingUnrecordedLeft (const char* when)
    {
        const juce::StringArray workingFiles{
            "guide.wav", "dub.wav", "format.json", "recovery.json", "group.json"
        };
        const auto isWorkingFile = [&workingFiles] (const juce::File& file)
        {
            // The built-in engine's results of the last Align, which the Apply copies.
            return workingFiles.contains (file.getFileName())
                   || file.getFileName().startsWith ("built-in-result-");
        };
        juce::Array<juce::File> named;

        for (const auto& file : store.sessionsFolder().findChildFiles (juce::File::findFiles, true, "*.json"))
        {
            RecoveryRecord record;
            juce::String error;

            if (RecoveryRecord::parse (file, record, error) == RecoveryRecord::valid)
                for (const auto& path : { record.preparedPath, record.activePath, record.pendingPath })
                    if (path.isNotEmpty())
                        named.add (juce::File (path));
        }

        for (const auto& place : { store.sessionFolder (added.sessionId, "life-1"), mediaFolder() })
            for (const auto& file : place.findChildFiles (juce::File::findFiles, true, "*"))
                EXPECT_TRUE (isWorkingFile (file) || named.contains (file) || live.wasGiven (file))
                    << when << ": " << file.getFullPathName() << " was made for Live, which never got it";
    }

    /** Once Live was given what the new Apply and Revert made, no note of a file made for Live
        is left over: a later start would act on it. */
    void expectNoNoteLeft()
    {
        const auto notes = store.sessionsFolder().getChildFile (".claims");
        EXPECT_TRUE (notes.findChildFiles (juce::File::findFiles, false, "*").isEmpty())
            << "a note of a file made for Live is left";
    }

    using TelvaRestartTest::TearDown;
};

/** The exit code of a child that went wrong before its operation began. */
constexpr int childNotReady = 3;

/** The child's whole life over its parent's home: the home, "apply" or "revert", the number of
    Dubs, the step to end at, and "project" or "own" (where the Set is saved). The operation is
    the Apply "commit-1", or the Revert "revert-1" of the Apply "commit-0". */
ORVTEST_CHILD_CASE (TelvaApplyOrRevertToTheStep)
{
    if (arguments.size() != 5)
        return 2;

    TestFolder::givenPath() = arguments[0];
    const bool revert = arguments[1] == "revert";

    struct Run final : TelvaStopRun
    {
        void TestBody() override {}
    } run;

    run.startOver (std::atoi (arguments[2].c_str()), arguments[4] == "project");

    if (revert && ! run.HasFailure())
        run.applyAndLiveAnswers ("commit-0");

    if (run.HasFailure())
        return childNotReady;

    {
        const orvtest::ScopedEnvironment stopAt ("ORVANTIDE_TEST_STOP_AT", arguments[3]);

        if (revert)
            run.revertAndLiveAnswers ("revert-1");
        else
            run.applyAndLiveAnswers ("commit-1");
    }

    run.TearDown();
    return 0; // the step never came
}

class TelvaStopAndRestartTest : public TelvaStopRun, public ::testing::WithParamInterface<StopCase>
{
protected:
    /** The takes the user recorded; the child starts the first program on them. */
    void SetUp() override
    {
        useMovingEngine();

        if (GetParam().inLiveProject)
            useLiveProject();

        makeClips (GetParam().dubs);
    }
};

TEST_P (TelvaStopAndRestartTest, AProgramEndedAtAnyStepRestartsToWhatLivePlaysAndAppliesAndRevertsAgain)
{
    const auto& stop = GetParam();
    const auto child = orvtest::runChildCase ("TelvaApplyOrRevertToTheStep",
                                              { folder.path(),
                                                stop.revert ? "revert" : "apply",
                                                std::to_string (stop.dubs),
                                                stop.step,
                                                stop.inLiveProject ? "project" : "own" });
    ASSERT_TRUE (orvtest::endedWith (child, orvantide::shared::testStopExitCode))
        << "the child did not end at the step " << stop.step << ": " << orvtest::describeRun (child);

    // What the end left on disk, before anything runs again.
    for (const auto& [dubNumber, bytes] : originals)
    {
        juce::MemoryBlock now;
        ASSERT_TRUE (juce::File (dubClip (added, dubNumber).filePath).loadFileAsData (now));
        EXPECT_TRUE (now == bytes) << "Dub " << dubNumber << "'s own file, byte for byte";
    }

    for (const auto& file : store.sessionsFolder().findChildFiles (juce::File::findFiles, true, "*.json"))
    {
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (file.loadFileAsString(), parsed).wasOk())
            << file.getFullPathName() << " is whole JSON";
    }

    // The restart: the Dubs set again as Live reports them settle what the end left open.
    startOnHome();
    EXPECT_EQ (stateOf (1), juce::String (stop.dub1State));
    EXPECT_EQ (stateOf (2), juce::String (stop.dub2State));
    EXPECT_FALSE (telva().alignRecordsUncertain (list))
        << "nothing is left that blocks Align, Apply or Revert";
    expectGroupSettled();
    expectNothingUnrecordedLeft ("after the restart");

    // A new Apply and a new Revert, each with Live's answers.
    ASSERT_TRUE (applyAndLiveAnswers ("commit-after-restart"));
    EXPECT_EQ (stateOf (1), "committed");

    if (stop.dubs >= 2)
    {
        EXPECT_EQ (stateOf (2), "committed");
    }

    ASSERT_TRUE (revertAndLiveAnswers ("revert-after-restart"));

    for (int n = 1; n <= stop.dubs; ++n)
    {
        EXPECT_EQ (stateOf (n), "reverted") << "Dub " << n;
        juce::MemoryBlock back;
        ASSERT_TRUE (juce::File (live.plays (n)).loadFileAsData (back));
        EXPECT_TRUE (back == originals[n]) << "Dub " << n << " plays its own audio again";
    }

    EXPECT_FALSE (gate.isBusy());
    expectNothingUnrecordedLeft ("after the new Apply and Revert");
    expectNoNoteLeft();
}

INSTANTIATE_TEST_SUITE_P (EachStep, TelvaStopAndRestartTest, ::testing::ValuesIn (stopCases));
} // namespace
