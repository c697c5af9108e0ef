// The program ended at once at each step of an Apply and of a Revert, as a kill would end it: a
// child process runs the operation and ends itself at the named step (the stop hook of the
// shared code), then the test starts the workflow anew on the same folders and checks what it
// finds: the audio Live played is there byte for byte, every record is whole JSON, each Dub's
// record is in a known state with its protected copy intact, and the next Revert answers in the
// user's words. A Revert of one Dub goes through the TELVA commands, as Live's "revert" does.
// POSIX only: the child is made by fork().

#include "align/AlignRenderLog.h"
#include "align/TelvaWorkflowFixture.h"
#include "app/AlignCommands.h"
#include "fakes/FakeLiveWorkflows.h"
#include "fakes/FakePluginDiscovery.h"
#include "records/GroupRecord.h"
#include "records/RecoveryRecord.h"
#include "shared/TestStopPoint.h"

#if ! JUCE_WINDOWS
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace orvtest::telva;

namespace
{
struct StopCase
{
    const char* step;      // ORVANTIDE_TEST_STOP_AT
    bool revert;           // the child runs the Revert of the applied Dubs (else the Apply)
    const char* dub1State; // recovery state after the restart ("" for no record)
    const char* dub2State;
    const char* nextApplyText;  // what the restarted program, with no alignment at hand, answers to an Apply
    const char* nextRevertText; // ... and to a Revert ("" when it starts one)
    int dubs = 2;
};

void PrintTo (const StopCase& stop, std::ostream* out)
{
    *out << stop.step << (stop.revert ? " (Revert of " : " (Apply of ") << stop.dubs
         << (stop.dubs == 1 ? " Dub)" : " Dubs)");
}

constexpr const char* uncertain = "TELVA recovery is uncertain. Files were kept; no Live change was made.";
constexpr const char* alignFirst = "Double: Align in VocAlign first, then press Apply.";
constexpr const char* copyInTheWay =
    "Double: A protected prepared Dub already exists for this lifecycle. Add the Dub again.";
constexpr const char* applyUncertain =
    "Double: TELVA recovery is uncertain. Files were kept; set a new Dub before trying again.";
constexpr const char* nothingToRevert = "No prepared Dub is available for Revert in this lifecycle.";
// The same, as the commands put it to the user for a list of one Dub.
constexpr const char* nothingToRevertOne = "There's no aligned Dub left to revert.";

// Each step in the order the operation passes it; ":N" names the N-th pass of a step.
const StopCase stopCases[] = {
    // The Apply of two Dubs and Live's two results.
    { "apply-started", false, "", "", alignFirst, nothingToRevert },
    { "protect-copy-before", false, "", "", alignFirst, nothingToRevert },
    { "protect-copy-made", false, "", "", copyInTheWay, nothingToRevert },
    { "render-name-chosen", false, "", "", copyInTheWay, nothingToRevert },
    { "render-written", false, "", "", copyInTheWay, nothingToRevert },
    { "render-trimmed", false, "", "", copyInTheWay, nothingToRevert },
    { "protect-copy-made:2", false, "", "", copyInTheWay, nothingToRevert },
    { "render-trimmed:2", false, "", "", copyInTheWay, nothingToRevert },
    { "group-prepared", false, "", "", copyInTheWay, nothingToRevert },
    { "file-replacement-written", false, "", "", copyInTheWay, nothingToRevert },
    { "group-pending-written", false, "", "", copyInTheWay, nothingToRevert },
    { "file-replacement-written:2", false, "", "", copyInTheWay, nothingToRevert },
    { "group-member-written", false, "pendingCommit", "", applyUncertain, uncertain },
    { "group-member-written:2", false, "pendingCommit", "pendingCommit", applyUncertain, uncertain },
    { "group-written", false, "pendingCommit", "pendingCommit", applyUncertain, uncertain },
    { "result-before-write", false, "pendingCommit", "pendingCommit", applyUncertain, uncertain },
    { "file-replacement-written:4", false, "pendingCommit", "pendingCommit", applyUncertain, uncertain },
    { "result-written", false, "committed", "pendingCommit", alignFirst, uncertain },
    { "result-before-write:2", false, "committed", "pendingCommit", alignFirst, uncertain },
    { "result-written:2", false, "committed", "committed", alignFirst, "" },
    // The Revert of both Dubs (the last Dub first) and Live's two results.
    { "revert-started", true, "committed", "committed", alignFirst, "" },
    { "revert-copy-before", true, "committed", "committed", alignFirst, "" },
    { "revert-copy-made", true, "committed", "committed", alignFirst, "" },
    { "revert-copy-made:2", true, "committed", "committed", alignFirst, "" },
    { "group-prepared", true, "committed", "committed", alignFirst, "" },
    { "group-pending-written", true, "committed", "committed", alignFirst, "" },
    { "group-member-written", true, "committed", "pendingRevert", alignFirst, uncertain },
    { "group-written", true, "pendingRevert", "pendingRevert", applyUncertain, uncertain },
    { "result-before-write", true, "pendingRevert", "pendingRevert", applyUncertain, uncertain },
    { "file-replacement-written:4", true, "pendingRevert", "pendingRevert", applyUncertain, uncertain },
    { "result-written", true, "pendingRevert", "reverted", applyUncertain, uncertain },
    { "result-written:2", true, "reverted", "reverted", alignFirst, nothingToRevert },
    // The Apply of one Dub, whose record is written without a group, and Live's result.
    { "protect-copy-made", false, "", "", copyInTheWay + 8, nothingToRevertOne, 1 },
    { "record-before-write", false, "", "", copyInTheWay + 8, nothingToRevertOne, 1 },
    { "file-replacement-written", false, "", "", copyInTheWay + 8, nothingToRevertOne, 1 },
    { "record-written", false, "pendingCommit", "", applyUncertain + 8, uncertain, 1 },
    { "result-before-write", false, "pendingCommit", "", applyUncertain + 8, uncertain, 1 },
    { "result-written", false, "committed", "", alignFirst + 8, "", 1 },
    // The Revert of one Dub, which the commands make without a group, and Live's result.
    { "revert-one-started", true, "committed", "", alignFirst + 8, "", 1 },
    { "revert-copy-before", true, "committed", "", alignFirst + 8, "", 1 },
    { "revert-copy-made", true, "committed", "", alignFirst + 8, "", 1 },
    { "revert-one-before-write", true, "committed", "", alignFirst + 8, "", 1 },
    { "file-replacement-written", true, "committed", "", alignFirst + 8, "", 1 },
    { "revert-one-written", true, "pendingRevert", "", applyUncertain + 8, uncertain, 1 },
    { "result-before-write", true, "pendingRevert", "", applyUncertain + 8, uncertain, 1 },
    { "file-replacement-written:2", true, "pendingRevert", "", applyUncertain + 8, uncertain, 1 },
    { "result-written", true, "reverted", "", alignFirst + 8, "", 1 },
};

/** The TELVA commands around the workflow under test, as the main window makes them; only the
    Revert of one Dub is served through them. */
struct CommandsAround : private orvantide::app::AlignCommands::Owner
{
    CommandsAround (const SessionStore& store,
                    AlignOperationGate& gate,
                    LiveBridgeServer& bridge,
                    IAlignWorkflow& workflow)
        : edit (store, gate)
        , setMemory (store.root().getChildFile ("dub-tracks.json"))
        , commands ({ steps,
                      diagnostics,
                      statusBoard,
                      replacements,
                      gate,
                      store,
                      bridge,
                      choices,
                      setMemory,
                      *this })
    {
        commands.useWorkflows (workflow, edit);
    }

    orvantide::app::GuardedSteps steps;
    orvantide::app::DiagnosticsFeed diagnostics{ steps, {} };
    orvantide::messages::StatusBoard statusBoard;
    orvantide::app::ReplacementTracker replacements{ steps };
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
    orvantide::app::IntegrationChoices choices{ discovery, editorSearch };
    orvtest::FakeLiveWorkflows edit;
    SetMemory setMemory;
    orvantide::app::AlignCommands commands;

private:
    void alignStatusChanged() override {}
    void alignWorkEnded() override {}
    void showAlignProgress (const orvantide::panel::AlignProgressView&) override {}
};

class TelvaStopAndRestartTest : public TelvaBuiltInRunTest, public ::testing::WithParamInterface<StopCase>
{
protected:
    void SetUp() override
    {
        // Every Dub comes back moved, so each one goes into Live.
        engineCall = [] (const engine::AlignRequest& request, const BuiltInAlignAdapter::Cancel*)
        {
            writeTone (juce::File (juce::String::fromUTF8 (request.outputPath.c_str())), 8000.0, 1.0, 0.3f);
            engine::AlignOutcome outcome;
            outcome.state = engine::OutcomeState::aligned;
            return outcome;
        };

        std::vector<orvantide::bridge::LiveClip> dubs{ clipOf (
            "Double", take ("dub.wav", 8000.0), 1, 0.0, 4.0) };
        originalNames = { "dub.wav" };

        if (GetParam().dubs >= 2)
        {
            dubs.push_back (clipOf ("Third", take ("dub-3.wav", 8000.0), 2, 0.0, 4.0));
            originalNames.add ("dub-3.wav");
        }

        list = listOf (clipOf ("Lead", take ("guide.wav", 8000.0), 0, 0.0, 4.0), dubs, 8000.0);
        list.dub.isArrangement = list.dub.stateCaptured = true;

        for (auto& clip : list.extraDubs)
            clip.isArrangement = clip.stateCaptured = true;

        for (const auto& name : originalNames)
            ASSERT_TRUE (audio.getChildFile (name).loadFileAsData (originals[name]));

        juce::String error;
        ASSERT_TRUE (telva().prepareAlignWorkingAudio (list, error)) << error;

        if (GetParam().dubs >= 2)
        {
            ASSERT_TRUE (telva().ensureSharedArrangementWindow (list, error)) << error;
        }

        ASSERT_TRUE (telva().createAlignAdapter (makeBuiltInIntegration()));
        telva().alignAdapter()->selectIntegration (makeBuiltInIntegration(), error);
        ASSERT_TRUE (gate.begin (AlignOperationGate::aligning, "align-1", operationId, error));
        ASSERT_TRUE (align (list)->ok);
    }

    /** The Apply of both Dubs; the replacements Live is asked for, empty when it stopped. */
    std::vector<orvantide::bridge::ReplacementEntry> apply()
    {
        AlignApplyStep step;
        step.list = list;
        step.tempo = 240.0; // a beat is a quarter second: each 1 s take fills its 4-beat clip
        step.requestId = "commit-1";
        step.job = std::make_shared<CommitJob>();
        juce::String error;
        EXPECT_TRUE (
            gate.begin (AlignOperationGate::committing, step.requestId, step.job->operationId, error));
        telva().continueAlignApply (step);
        EXPECT_TRUE (step.job->ok) << step.job->error;
        applyOperation = step.job->operationId;

        if (step.job->ok)
        {
            EXPECT_TRUE (AlignRenderLog::fileIn (store.root())
                             .loadFileAsString()
                             .removeCharacters ("\r")
                             .contains ("\nCommit preparation ms: queued=0.0 preflight="))
                << "each prepared Dub's timings go to the render log";
        }

        // One Dub is asked for without a replacement list.
        if (list.extraDubs.empty() && step.job->ok)
        {
            orvantide::bridge::ReplacementEntry entry;
            entry.dubNumber = 1;
            entry.targetPath = step.job->commitPath;
            return { entry };
        }

        return step.job->replacements;
    }

    /** Live reports each replacement done, in the order it was asked for. */
    void reportDone (const std::vector<orvantide::bridge::ReplacementEntry>& replacements,
                     const juce::String& operation,
                     bool revert)
    {
        for (const auto& entry : replacements)
        {
            orvantide::bridge::CommandRequest request;
            request.id = (revert ? "revertResult-" : "commitResult-") + juce::String (entry.dubNumber);
            request.operationId = operation;
            request.dubNumber = entry.dubNumber;
            request.resultProvided = request.operationOk = true;
            request.clip = entry.dubNumber <= 1 ? list.dub : list.extraDubs[0];
            request.clip.filePath = entry.targetPath;
            orvantide::bridge::CommandResponse reply;
            EXPECT_TRUE (telva().finishReplacementResult (request, list, revert, reply)) << reply.error;
        }
    }

    orvantide::bridge::CommandResponse revert (const juce::String& id)
    {
        orvantide::bridge::CommandRequest request;
        request.id = id;
        request.cmd = "revert";
        request.lifecycleId = "life-1";
        orvantide::bridge::CommandResponse reply;

        if (list.extraDubs.empty())
        {
            // A new program has new commands around its new workflow.
            commands = std::make_unique<CommandsAround> (store, gate, bridge, telva());
            commands->commands.serveRevert (request, list, reply);

            if (reply.ok)
            {
                orvantide::bridge::ReplacementEntry entry;
                entry.dubNumber = 1;
                entry.targetPath = reply.targetPath;
                reply.replacements = { entry };
            }

            return reply;
        }

        telva().applyPreparedDubs (request, list, reply);
        return reply;
    }

    /** The operation of the case, up to the end; the child's whole life. */
    void runOperation (bool revertIt)
    {
        if (! revertIt)
        {
            reportDone (apply(), applyOperation, false);
            return;
        }

        const auto reply = revert ("revert-1");
        reportDone (reply.replacements, reply.operationId, true);
    }

    juce::String applyAfterRestart()
    {
        AlignApplyStep step;
        step.list = list;
        step.tempo = 240.0;
        step.requestId = "commit-after-restart";
        step.job = std::make_shared<CommitJob>();
        juce::String error;
        EXPECT_TRUE (
            gate.begin (AlignOperationGate::committing, step.requestId, step.job->operationId, error));
        telva().continueAlignApply (step);
        EXPECT_FALSE (step.job->ok);
        EXPECT_FALSE (gate.isBusy());
        return step.job->error;
    }

    juce::String stateOf (int dubNumber)
    {
        const auto file = telva().alignRecoveryFile (list, dubNumber);

        if (! file.existsAsFile())
            return {};

        RecoveryRecord record;
        juce::String error;
        EXPECT_EQ (RecoveryRecord::parse (file, record, error), RecoveryRecord::valid) << error;
        const auto& original = originals[dubNumber <= 1 ? "dub.wav" : "dub-3.wav"];
        juce::MemoryBlock copy;
        EXPECT_TRUE (juce::File (record.preparedPath).loadFileAsData (copy));
        EXPECT_TRUE (copy == original) << "the protected copy of Dub " << dubNumber << " is the original";
        return record.state;
    }

    orvantide::bridge::LiveSession list;
    juce::StringArray originalNames;
    std::map<juce::String, juce::MemoryBlock> originals;
    juce::String applyOperation;
    std::unique_ptr<CommandsAround> commands;

    void TearDown() override { commands.reset(); }
};

TEST_P (TelvaStopAndRestartTest, AProgramEndedAtAnyStepRestartsToAKnownStateWithTheAudioIntact)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "the child is made by fork()";
#else
    const auto& stop = GetParam();

    if (stop.revert)
        reportDone (apply(), applyOperation, false);

    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        // The child: no test result of its own, whatever happens; only its exit code counts.
        ::setenv ("ORVANTIDE_TEST_STOP_AT", stop.step, 1);
        runOperation (stop.revert);
        std::_Exit (0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_TRUE (WIFEXITED (status));
    ASSERT_EQ (WEXITSTATUS (status), orvantide::shared::testStopExitCode)
        << "the child did not pass the step " << stop.step;

    // The restart: a new workflow over the same folders.
    commands.reset();
    workflow.reset();
    ASSERT_FALSE (gate.isBusy());

    for (const auto& [name, bytes] : originals)
    {
        juce::MemoryBlock now;
        ASSERT_TRUE (audio.getChildFile (name).loadFileAsData (now));
        EXPECT_TRUE (now == bytes) << name << " is the audio Live played, byte for byte";
    }

    for (const auto& file : store.sessionsFolder().findChildFiles (juce::File::findFiles, true, "*.json"))
    {
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (file.loadFileAsString(), parsed).wasOk())
            << file.getFullPathName() << " is whole JSON";
    }

    EXPECT_EQ (stateOf (1), stop.dub1State);
    EXPECT_EQ (stateOf (2), stop.dub2State);

    // The restarted program has no alignment at hand: an Apply stops at the records or at Align.
    EXPECT_EQ (applyAfterRestart(), stop.nextApplyText);

    const auto reply = revert ("revert-after-restart");
    EXPECT_EQ (reply.error, stop.nextRevertText);
    EXPECT_EQ (reply.ok, juce::String (stop.nextRevertText).isEmpty());
#endif
}

INSTANTIATE_TEST_SUITE_P (EachStep, TelvaStopAndRestartTest, ::testing::ValuesIn (stopCases));
} // namespace
