// Apply and Revert of a one-clip KIVO session as Live's side asks for them, called directly:
// the commands over the real edit engine with the test editor, no window and no sockets. Then
// the program ended at once at each step of an Apply and of a Revert, as a kill would end it: a
// new process of this test program opens the clip and runs the operations until it ends itself
// at the named step (the stop hook of the shared code); the test starts the commands anew on the
// same folders and checks what they find.

#include "AnswerOnRequestThread.h"
#include "app/kivo/EditCommands.h"
#include "app/kivo/EditRecoveryRecords.h"
#include "app/ClipHoldAnswers.h"
#include "edit/opening/ClipOpening.h"
#include "edit/EditModule.h"
#include "edit/EditWorkflow.h"
#include "edit/commit/RenderWorker.h"
#include "fakes/FakeScriptLink.h"
#include "messages/FormatMessage.h"
#include "records/AudioFileHelpers.h"
#include "records/EditRecoveryStore.h"
#include "shared/TestStopPoint.h"
#include "support/ChildCase.h"
#include "support/FileAccess.h"
#include "support/KillTestAudit.h"
#include "support/MessageLoop.h"
#include "tests/ara/TestEditorModule.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvantide::app;
using namespace orvantide::edit;
using namespace orvantide::records;

namespace
{
/** The commands, the engine, its workflow and the clip opening of one run of the program over
    the test's folders. */
struct Program final : private EditCommands::Owner
{
    Program (const SessionStore& storeToUse, const std::string& laneBase)
        : store (storeToUse)
    {
        pieces.lanes.setBaseName (laneBase);
        pieces.sessionLanes.setPreviewObjectName ("Local\\" + laneBase.substr (1) + ".pv");
        workflow.useClipOpening (&opening);
        commands.useWorkflow (workflow);
        commands.useEditModule (&module);
        commands.commitCommands().useOneClipCommit (pieces.oneClip, pieces.commit, pieces.claims);
        holds.useRecoveryRecords (&commands.commitCommands().recoveryRecords());
    }

    ~Program() { module.closeSession(); }

    /** Answers on a request thread of its own while this thread runs the message loop. */
    orvantide::bridge::CommandResponse send (const orvantide::bridge::CommandRequest& request)
    {
        return orvtest::answerOnRequestThread (commands, request);
    }

    /** Both requests at once, each on a request thread of its own. */
    std::pair<orvantide::bridge::CommandResponse, orvantide::bridge::CommandResponse>
    sendTogether (const orvantide::bridge::CommandRequest& first,
                  const orvantide::bridge::CommandRequest& second)
    {
        std::pair<orvantide::bridge::CommandResponse, orvantide::bridge::CommandResponse> replies;
        std::atomic<int> answered{ 0 };
        std::thread one (
            [&]
            {
                replies.first = commands.handleEditBridgeAction (first);
                ++answered;
            });
        std::thread two (
            [&]
            {
                replies.second = commands.handleEditBridgeAction (second);
                ++answered;
            });
        orvtest::runMessageLoopUntil ([&] { return answered.load() == 2; }, std::chrono::seconds (60));
        one.join();
        two.join();
        return replies;
    }

    EditRecoveryRecords& records() { return commands.commitCommands().recoveryRecords(); }
    juce::String log() const { return diagnostics.getRuntimeLog().copyText(); }

    void bridgesWereAdded() override {}
    void stoppedClipsSettled() override {}
    bool isAlignOperationBusy() override { return false; }
    bool isAlignRecoveryUncertain() override { return false; }

    static std::optional<orvantide::plugins::IntegrationRecord> testEditor()
    {
        orvantide::plugins::IntegrationRecord editor;
        editor.name = "Test Editor";
        editor.integrationId = "vovious";
        editor.path = orvtest::testEditorBundle().getFullPathName();
        return editor;
    }

    const SessionStore& store;
    AlignOperationGate gate;
    ClipHoldAnswers holds{ store, gate };
    GuardedSteps steps;
    DiagnosticsFeed diagnostics{ steps, {} };
    orvtest::FakeScriptLink script;
    SharedTempoMap tempoMap;
    EditEngineCore pieces{ tempoMap, store.root() };
    EditModule module{ pieces };
    EditCommands commands{ { steps, diagnostics, script, tempoMap, store, *this } };
    EditWorkflow workflow{ module, pieces.commit, holds };
    ClipOpening opening{ { .engine = module,
                           .openings = pieces.openings,
                           .host = pieces.host,
                           .store = store,
                           .tempoMap = tempoMap,
                           .chosenEditor = [] { return testEditor(); },
                           .discoveryFinished = [] { return true; },
                           .log = [this] (const juce::String& line)
                           { diagnostics.appendRuntimeLog (line); } } };
};

struct EditCommitCommandsTest : public ::testing::Test
{
    void SetUp() override
    {
        orvtest::testEditorControl().clearFailures();
        source.getParentDirectory().createDirectory();
        orvtest::writeFloatWav (source, 48000.0, 2, 96000, orvtest::rampSample, 24);
        ASSERT_TRUE (source.loadFileAsData (sourceBytes));
    }

    void TearDown() override { program.reset(); }

    Program& start()
    {
        program = std::make_unique<Program> (store, base);
        return *program;
    }

    orvantide::bridge::CommandRequest request (const juce::String& cmd, const juce::String& id) const
    {
        orvantide::bridge::CommandRequest request;
        request.id = id;
        request.cmd = cmd;
        request.sessionId = "set-1";
        request.lifecycleId = "life-1";
        request.tempo = 120.0;
        request.clip.name = "Vocal";
        request.clip.track = "Lead";
        request.clip.trackIndex = 0;
        request.clip.startBeats = 8.0;
        request.clip.lengthBeats = 4.0;
        request.clip.sampleRate = 48000.0;
        request.clip.filePath = source.getFullPathName();
        return request;
    }

    /** Opens the clip in the test editor and makes its known edit: the polarity inverted. */
    void openClip() { openClip (request ("editSelectClip", "open-1")); }

    void openClip (orvantide::bridge::CommandRequest select)
    {
        select.editBridgeCount = 1;
        select.sampleRate = select.liveSampleRate = 48000.0;
        select.gainDisplay = "0 dB";
        const auto reply = program->send (select);
        ASSERT_TRUE (reply.ok) << reply.error;
        ASSERT_TRUE (
            orvtest::testEditorControl().setRegionGain (program->pieces.host.sessionRegion(), -1.0f));
    }

    /** Live's report of the clip now playing the file, at its place and with Warp off. */
    orvantide::bridge::CommandRequest
    liveResult (bool revert, const juce::String& operationId, const juce::String& file) const
    {
        auto result = request (revert ? "editRevertResult" : "editCommitResult", operationId + "-result");
        result.operationId = operationId;
        result.resultProvided = result.operationOk = result.oldClipDeleted = true;
        result.clip.filePath = file;
        result.clip.warping = false;
        return result;
    }

    juce::String recordState() const
    {
        RecoveryRecord record;
        juce::String error;
        const auto file = store.editSessionsFolder().getChildFile (EditRecoveryStore::activeRecordName);
        return EditRecoveryStore::readRecord (file, record, error) == RecoveryRecord::valid
                   ? record.stateWord()
                   : juce::String();
    }

    /** An open or settled record of a clip in the journal, as an Apply would have saved it. */
    void writeRecord (const juce::String& operation,
                      const juce::String& state,
                      int trackIndex,
                      double startBeats,
                      const juce::String& clipName = {})
    {
        EditRecoveryStore::SaveRequest saved;
        saved.sessionId = saved.lifecycleId = "set-0";
        saved.operationId = operation;
        saved.state = RecoveryRecord::stateOf (state);
        saved.clipName = clipName;
        saved.trackIndex = trackIndex;
        saved.startBeats = startBeats;
        saved.lengthBeats = 4.0;
        saved.preparedPath = saved.pendingPath = source.getFullPathName();
        juce::String error;
        ASSERT_TRUE (EditRecoveryStore::saveRecord (store.editSessionsFolder(), saved, error)) << error;
    }

    /** The folder of a child case: its parent's. */
    static juce::File& givenRoot()
    {
        static juce::File root;
        return root;
    }

    std::unique_ptr<orvtest::TemporaryFolder> temporary =
        givenRoot() == juce::File() ? std::make_unique<orvtest::TemporaryFolder>() : nullptr;
    juce::File rootFolder = temporary != nullptr ? juce::File (temporary->path()) : givenRoot();
    SessionStore store{ rootFolder.getChildFile ("data") };
    juce::File source = rootFolder.getChildFile ("Samples").getChildFile ("vocal.wav");
    juce::MemoryBlock sourceBytes;
    std::string base = "/ovedit.ktest." + juce::Uuid().toString().substring (0, 12).toStdString();
    std::unique_ptr<Program> program;
};
} // namespace

TEST_F (EditCommitCommandsTest, LivesAnswerSettlesTheRecordAndTheHistoryAsItSays)
{
    struct Case
    {
        const char* name;
        bool revert;
        bool ok, oldClipDeleted, unchanged;
        bool renamedFile; // Live names another file than the one it was given
        const char* state;
        bool replyOk;
        bool heldByRunFlag;
    };

    const Case cases[] = {
        { "verified Apply", false, true, true, false, false, "committed", true, false },
        { "Apply left unchanged", false, false, false, true, false, "reverted", false, false },
        { "Apply answered with another file", false, true, true, false, true, "uncertain", false, false },
        { "verified Revert", true, true, true, false, false, "reverted", true, false },
        { "Revert left unchanged", true, false, false, true, false, "committed", false, false },
        { "Revert unchanged but the old clip deleted",
          true,
          false,
          true,
          true,
          false,
          "uncertain",
          false,
          false },
    };

    for (const auto& item : cases)
    {
        SCOPED_TRACE (item.name);
        store.editSessionsFolder().deleteRecursively();
        auto& commands = start();
        ASSERT_NO_FATAL_FAILURE (openClip());

        juce::String file;

        if (item.revert)
        {
            const auto applied = commands.send (request ("editCommit", "apply-1"));
            ASSERT_TRUE (applied.ok) << applied.error;
            ASSERT_TRUE (commands.send (liveResult (false, "apply-1", applied.commitPath)).ok);
        }

        const auto id = juce::String (item.revert ? "revert-1" : "apply-2");
        const auto started = commands.send (request (item.revert ? "editRevert" : "editCommit", id));
        ASSERT_TRUE (started.ok) << started.error;
        EXPECT_EQ (started.state, "applying");
        EXPECT_EQ (recordState(), item.revert ? "pendingRevert" : "pendingCommit");
        EXPECT_TRUE (commands.commands.commitCommands().isOperationInProgress());

        auto answer =
            liveResult (item.revert, id, item.renamedFile ? source.getFullPathName() : started.commitPath);
        answer.operationOk = item.ok;
        answer.oldClipDeleted = item.oldClipDeleted;
        answer.unchanged = item.unchanged;
        // A result without its operation id is taken by its own id.
        answer.operationId.clear();
        answer.id = id;

        const auto reply = commands.send (answer);
        EXPECT_EQ (reply.ok, item.replyOk) << reply.error;
        EXPECT_EQ (recordState(), item.state);
        EXPECT_EQ (commands.records().isResultNotRecorded(), item.heldByRunFlag);
        EXPECT_FALSE (commands.commands.commitCommands().isOperationInProgress());

        if (! item.replyOk)
        {
            EXPECT_EQ (reply.state, "error");
            EXPECT_TRUE (reply.error.isNotEmpty());
        }

        program.reset();
    }
}

TEST_F (EditCommitCommandsTest, ARepeatedRequestOrResultGetsTheFirstReplyAndChangesNothing)
{
    auto& commands = start();
    ASSERT_NO_FATAL_FAILURE (openClip());
    const auto media = [this]
    {
        return store.root().findChildFiles (juce::File::findFiles, true, "edited-*").size()
               + store.root().findChildFiles (juce::File::findFiles, true, "reverted-*").size();
    };

    // Live's device asks again for the same Apply: the one under way answers for both.
    const auto applied = commands.send (request ("editCommit", "apply-1"));
    ASSERT_TRUE (applied.ok) << applied.error;
    const auto again = commands.send (request ("editCommit", "apply-1"));
    EXPECT_TRUE (again.ok) << again.error;
    EXPECT_EQ (again.state, "applying");
    EXPECT_EQ (again.commitPath, applied.commitPath);
    EXPECT_EQ (media(), 1) << "one file for Live";
    EXPECT_EQ (recordState(), "pendingCommit");

    // Live's result, sent twice with its own id, then once more with a new id of its own.
    const auto result = liveResult (false, "apply-1", applied.commitPath);
    auto laterResult = result;
    laterResult.id = "apply-1-result-again";

    for (const auto& request : { result, result, laterResult })
    {
        const auto reply = commands.send (request);
        EXPECT_TRUE (reply.ok) << reply.error;
        EXPECT_EQ (reply.id, request.id);
        EXPECT_EQ (reply.message, "Applied.");
        EXPECT_EQ (recordState(), "committed");
    }

    // The same for a Revert and its result.
    const auto reverted = commands.send (request ("editRevert", "revert-1"));
    ASSERT_TRUE (reverted.ok) << reverted.error;
    EXPECT_EQ (commands.send (request ("editRevert", "revert-1")).commitPath, reverted.commitPath);
    EXPECT_EQ (media(), 2);

    for (int i = 0; i < 2; ++i)
    {
        const auto reply = commands.send (liveResult (true, "revert-1", reverted.commitPath));
        EXPECT_TRUE (reply.ok) << reply.error;
        EXPECT_EQ (reply.message, "Reverted.");
        EXPECT_EQ (recordState(), "reverted");
    }

    EXPECT_FALSE (commands.records().isResultNotRecorded());

    // A repeat that comes while the first still runs waits for it and gets its reply.
    const auto [first, second] =
        commands.sendTogether (request ("editCommit", "apply-2"), request ("editCommit", "apply-2"));
    EXPECT_TRUE (first.ok) << first.error;
    EXPECT_TRUE (second.ok) << second.error;
    EXPECT_EQ (first.commitPath, second.commitPath);
    EXPECT_EQ (media(), 3);
}

TEST_F (EditCommitCommandsTest, AResultForNoOperationOfThisProgramIsRefusedAndChangesNothing)
{
    auto& commands = start();
    ASSERT_NO_FATAL_FAILURE (openClip());

    // Live answers an operation that never started here (a refused one, a stale one).
    const auto stray = commands.send (liveResult (true, "never-started", source.getFullPathName()));
    EXPECT_FALSE (stray.ok);
    EXPECT_EQ (stray.error, EditCommitCommands::notWaitingText);
    EXPECT_FALSE (commands.records().isResultNotRecorded()) << "other clips stay free";
    EXPECT_FALSE (store.editSessionsFolder().getChildFile (EditRecoveryStore::activeRecordName).exists());

    // One that comes while an Apply waits for Live leaves that Apply waiting.
    const auto applied = commands.send (request ("editCommit", "apply-1"));
    ASSERT_TRUE (applied.ok) << applied.error;
    const auto other = commands.send (liveResult (false, "apply-0", applied.commitPath));
    EXPECT_FALSE (other.ok);
    EXPECT_EQ (other.error, EditCommitCommands::notWaitingText);
    EXPECT_TRUE (commands.commands.commitCommands().isOperationInProgress());
    EXPECT_EQ (recordState(), "pendingCommit");

    const auto verified = commands.send (liveResult (false, "apply-1", applied.commitPath));
    EXPECT_TRUE (verified.ok) << verified.error;
    EXPECT_EQ (recordState(), "committed");
    EXPECT_FALSE (commands.records().isResultNotRecorded());

    // Nor does a late copy of the settled Apply's result that reaches the program after a restart.
    program.reset();
    auto& restarted = start();
    const auto stale = restarted.send (liveResult (false, "apply-1", source.getFullPathName()));
    EXPECT_FALSE (stale.ok);
    EXPECT_EQ (stale.error, EditCommitCommands::notWaitingText);
    EXPECT_EQ (recordState(), "committed");
    EXPECT_FALSE (restarted.records().isResultNotRecorded());
}

TEST_F (EditCommitCommandsTest, EveryFileHandedToLiveIsWritableByTheUserAlone)
{
    const orvtest::ScopedGroupWritableUmask umask;
    const auto project = rootFolder.getChildFile ("Song Project");
    const auto set = project.getChildFile ("Song.als");
    ASSERT_TRUE (project.createDirectory());
    ASSERT_TRUE (set.replaceWithText ("set"));
    auto& commands = start();
    ASSERT_NO_FATAL_FAILURE (openClip());

    for (const auto revert : { false, true, false, true })
    {
        auto asked = request (revert ? "editRevert" : "editCommit", juce::Uuid().toString());
        asked.projectPath = set.getFullPathName();
        const auto started = commands.send (asked);
        ASSERT_TRUE (started.ok) << started.error;
        const juce::File handed (started.commitPath);
        EXPECT_TRUE (handed.isAChildOf (project.getChildFile ("Samples").getChildFile ("Imported")));
        EXPECT_TRUE (orvtest::isWritableByOwnerOnly (handed)) << handed.getFullPathName();
        ASSERT_TRUE (commands.send (liveResult (revert, asked.id, started.commitPath)).ok);
    }
}

TEST_F (EditCommitCommandsTest, ASessionFolderThatAHeldRecordNamesIsNeverReused)
{
    auto& first = start();
    ASSERT_NO_FATAL_FAILURE (openClip());
    ASSERT_TRUE (first.send (request ("editCommit", "apply-1")).ok);
    program.reset(); // ended before Live's result: the record holds the clip

    RecoveryRecord held;
    juce::String error;
    ASSERT_EQ (
        EditRecoveryStore::readRecord (
            store.editSessionsFolder().getChildFile (EditRecoveryStore::activeRecordName), held, error),
        RecoveryRecord::valid)
        << error;
    const juce::File prepared (held.preparedPath);
    juce::MemoryBlock preparedBytes;
    ASSERT_TRUE (prepared.loadFileAsData (preparedBytes));

    // After a restart Live's side names another clip with the same ids (its counter began anew).
    const auto other = source.getSiblingFile ("other.wav");
    orvtest::writeFloatWav (
        other,
        48000.0,
        2,
        96000,
        [] (int channel, int frame) { return orvtest::rampSample (channel, frame + 7); },
        24);
    auto select = request ("editSelectClip", "open-1");
    select.clip.filePath = other.getFullPathName();
    select.clip.trackIndex = 1;
    select.clip.startBeats = 32.0;
    auto& second = start();
    ASSERT_NO_FATAL_FAILURE (openClip (select));

    juce::MemoryBlock now;
    ASSERT_TRUE (prepared.loadFileAsData (now));
    EXPECT_TRUE (now == preparedBytes) << "the held record's prepared original is as it was";
    EXPECT_NE (second.pieces.commit.preparedSource(), prepared);
    EXPECT_NE (second.pieces.commit.preparedSource().getParentDirectory(), prepared.getParentDirectory());
}

TEST_F (EditCommitCommandsTest, AVerifiedResultIsNoSuccessWhileItsRecordCannotSayIt)
{
    auto& commands = start();
    ASSERT_NO_FATAL_FAILURE (openClip());
    const auto applied = commands.send (request ("editCommit", "apply-1"));
    ASSERT_TRUE (applied.ok) << applied.error;

    // The record was damaged while Live worked: it can no longer be brought to "committed".
    const auto record = store.editSessionsFolder().getChildFile (EditRecoveryStore::activeRecordName);
    ASSERT_TRUE (record.replaceWithText ("{\"version\":1,"));

    const auto reply = commands.send (liveResult (false, "apply-1", applied.commitPath));
    EXPECT_FALSE (reply.ok);
    EXPECT_EQ (reply.state, "error");
    EXPECT_EQ (reply.error,
               orvantide::messages::formatMessage ("new-clip-unconfirmed", { { "clip", "Vocal" } }));
    EXPECT_EQ (record.loadFileAsString(), "{\"version\":1,") << "a record that does not read is left alone";
    EXPECT_TRUE (commands.log().contains ("\nKIVO: could not update the recovery record. "));

    // The damaged record holds every clip, so the run's flag is not needed.
    EXPECT_FALSE (commands.records().isResultNotRecorded());
    EXPECT_TRUE (commands.records().findHeldRecordForClip (5, 100.0, 1.0));
}

TEST_F (EditCommitCommandsTest, HeldClipsAreFoundByPlaceAndToldInTheUsersWords)
{
    auto& records = start().records();
    const auto journal = store.editSessionsFolder();

    ASSERT_NO_FATAL_FAILURE (writeRecord ("op-1", "pendingCommit", 1, 16.0));

    HeldRecord held;
    EXPECT_TRUE (records.findHeldRecordForClip (1, 16.0005, 4.0, &held)) << "0.0005 beat away";
    EXPECT_FALSE (records.findHeldRecordForClip (1, 20.0, 4.0)) << "the clip after it";
    EXPECT_FALSE (records.findHeldRecordForClip (2, 16.0, 4.0)) << "another track";
    EXPECT_EQ (records.describeHeldClip (held),
               orvantide::messages::formatMessage ("held-clip", { { "clip", "this clip" } }))
        << "a record without a clip name";
    EXPECT_EQ (records.heldClipCount (true), 0) << "the refresh shows on the next call";
    EXPECT_EQ (records.heldClipCount (false), 1);

    // A result that could not be recorded holds every clip, even one without any record.
    records.markResultNotRecorded();
    ASSERT_TRUE (records.findHeldRecordForClip (7, 100.0, 1.0, &held));
    EXPECT_EQ (held.standing, HeldStanding::unverifiedThisRun);
    EXPECT_EQ (held.trackIndex, -1);
    EXPECT_EQ (records.describeHeldClip (held), EditRecoveryRecords::notRecordedText);
    records.forgetResultNotRecorded();

    // A record that does not read holds every clip and says so.
    ASSERT_TRUE (journal.getChildFile (EditRecoveryStore::activeRecordName).replaceWithText ("{\"v\":"));
    ASSERT_TRUE (records.findHeldRecordForClip (7, 100.0, 1.0, &held));
    EXPECT_EQ (records.describeHeldClip (held), EditRecoveryRecords::unreadableText);
    EXPECT_FALSE (records.updateEditRecoveryRecord (RecordState::committed))
        << "an unreadable record is left alone";
    EXPECT_EQ (journal.getChildFile (EditRecoveryStore::activeRecordName).loadFileAsString(), "{\"v\":");
}

TEST_F (EditCommitCommandsTest, AnUpdateChangesOnlyTheRecordOfItsOwnOperation)
{
    auto& records = start().records();
    ASSERT_NO_FATAL_FAILURE (writeRecord ("op-1", "reverted", 1, 16.0));

    EXPECT_TRUE (records.updateEditRecoveryRecord (RecordState::uncertain, "op-2"));
    EXPECT_EQ (recordState(), "reverted") << "another operation's answer leaves it";
    EXPECT_TRUE (records.updateEditRecoveryRecord (RecordState::committed, "op-1"));
    EXPECT_EQ (recordState(), "committed");
}

TEST_F (EditCommitCommandsTest, ApplyAudioGoesIntoTheProjectOnlyForASavedSetReachedWithoutALink)
{
    const juce::File folder (rootFolder);
    const auto own = folder.getChildFile ("own");
    const auto project = folder.getChildFile ("Song Project");
    const auto set = project.getChildFile ("Song.als");
    ASSERT_TRUE (project.createDirectory());
    ASSERT_TRUE (set.replaceWithText ("set"));
    juce::StringArray lines;
    const auto log = [&lines] (const juce::String& line) { lines.add (line); };
    const auto folderFor = [&] (const juce::String& setPath)
    { return EditCommitCommands::commitAudioFolder (setPath, own, store.root(), {}, "KIVO", log); };

    const auto media = project.getChildFile ("Samples").getChildFile ("Imported");
    EXPECT_EQ (folderFor (set.getFullPathName()), media);
    EXPECT_TRUE (lines.joinIntoString ("").contains (
        "\nKIVO: committed audio goes to the Live Project's media folder."));

    EXPECT_EQ (folderFor ({}), own) << "an unsaved Set";
    EXPECT_EQ (folderFor ("Song.als"), own) << "a relative path";
    EXPECT_EQ (folderFor (project.getChildFile ("Gone.als").getFullPathName()), own) << "no such Set";
    EXPECT_EQ (folderFor (project.getChildFile ("notes.txt").getFullPathName()), own) << "not a Set";

    // A Set saved inside the program's own storage keeps its audio there.
    const auto inside = store.root().getChildFile ("Song Project").getChildFile ("Song.als");
    ASSERT_TRUE (inside.getParentDirectory().createDirectory());
    ASSERT_TRUE (inside.replaceWithText ("set"));
    EXPECT_EQ (folderFor (inside.getFullPathName()), own);

#if ! JUCE_WINDOWS
    // A "Samples" folder that is a link is never written through.
    const auto elsewhere = folder.getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto linked = folder.getChildFile ("Linked Project");
    ASSERT_TRUE (linked.createDirectory());
    ASSERT_TRUE (linked.getChildFile ("Song.als").replaceWithText ("set"));
    ASSERT_TRUE (elsewhere.createSymbolicLink (linked.getChildFile ("Samples"), true));
    EXPECT_EQ (folderFor (linked.getChildFile ("Song.als").getFullPathName()), own);
    EXPECT_FALSE (elsewhere.getChildFile ("Imported").exists());
#endif
}

//==============================================================================
// Ended at each step

namespace
{
struct StopCase
{
    const char* step;  // ORVANTIDE_TEST_STOP_AT
    const char* state; // the recovery record's state after the restart ("" for none)
    bool held;         // the restarted program holds the clip
};

void PrintTo (const StopCase& stop, std::ostream* out) { *out << stop.step; }

// Each step in the order the child passes it: the Apply, Live's result, the Revert and Live's
// result. ":N" names the N-th pass of a step.
const StopCase stopCases[] = {
    { "kivo-commit-step", "", false },
    { "edit-file-claimed", "", false },
    { "edit-rendered", "", false },
    { "kivo-history-begun", "", false },
    { "file-replacement-written", "", false }, // the pending record, whole but not in place
    { "kivo-commit-record-saved", "pendingCommit", true },
    { "kivo-commit-answered", "pendingCommit", true },
    { "kivo-result-step", "pendingCommit", true },
    { "kivo-result-checked", "pendingCommit", true },
    { "kivo-history-settled", "pendingCommit", true },
    { "kivo-record-before-update", "pendingCommit", true },
    { "file-replacement-written:2", "pendingCommit", true },
    { "kivo-record-updated", "committed", false },
    { "kivo-revert-step", "committed", false },
    { "revert-file-claimed", "committed", false }, // an empty file in the Set's folder
    { "revert-file-copied", "committed", false },
    { "file-replacement-written:3", "committed", false },
    { "kivo-revert-record-saved", "pendingRevert", true },
    { "kivo-revert-answered", "pendingRevert", true },
    { "kivo-result-step:2", "pendingRevert", true },
    { "kivo-result-checked:2", "pendingRevert", true },
    { "kivo-history-settled:2", "pendingRevert", true },
    { "kivo-record-before-update:2", "pendingRevert", true },
    { "file-replacement-written:4", "pendingRevert", true },
    { "kivo-record-updated:2", "reverted", false },
};

class EditCommitStopTest : public EditCommitCommandsTest, public ::testing::WithParamInterface<StopCase>
{
public:
    void SetUp() override
    {
        EditCommitCommandsTest::SetUp();
        ASSERT_TRUE (set().getParentDirectory().createDirectory());
        ASSERT_TRUE (set().existsAsFile() || set().replaceWithText ("set"));
    }

    /** The saved Live Set: the Apply's audio goes into its project's "Samples/Imported". */
    juce::File set() const { return rootFolder.getChildFile ("Song Project").getChildFile ("Song.als"); }
    juce::File imported() const { return set().getSiblingFile ("Samples").getChildFile ("Imported"); }

    orvantide::bridge::CommandRequest operation (const juce::String& cmd, const juce::String& id) const
    {
        auto asked = request (cmd, id);
        asked.projectPath = set().getFullPathName();
        return asked;
    }

    /** An Apply or a Revert as Live's side runs it: when the program answers "applying" Live
        takes the file (written down, for the parent), then sends its result. */
    orvantide::bridge::CommandResponse applyOrRevert (bool revert, const juce::String& id)
    {
        const auto started = program->send (operation (revert ? "editRevert" : "editCommit", id));

        if (! started.ok)
            return started;

        orvtest::LiveSideLog (rootFolder).handed ("Vocal", started.commitPath);
        return program->send (liveResult (revert, id, started.commitPath));
    }

    /** The child's whole life: open, Apply, Live's result, Revert, Live's result. */
    void runOperations()
    {
        start();
        openClip();
        applyOrRevert (false, "apply-1");
        applyOrRevert (true, "revert-1");
    }
};

/** The program that is ended at the step: the operations over its parent's folder. */
ORVTEST_CHILD_CASE (KivoOneClipApplyAndRevert)
{
    if (arguments.size() != 2)
        return 2;

    EditCommitStopTest::givenRoot() = juce::File (juce::String::fromUTF8 (arguments[0].c_str()));

    struct Run final : EditCommitStopTest
    {
        void TestBody() override {}
    } run;

    run.base = arguments[1];
    run.SetUp();
    run.runOperations();
    run.TearDown();
    return 0;
}

TEST_P (EditCommitStopTest, AProgramEndedAtAnyStepRestartsToAStateFromWhichApplyAndRevertSucceed)
{
    const auto& stop = GetParam();
    // The restart's lane takes over the region of the child's, which then goes with it.
    const auto child = orvtest::runChildCase (
        "KivoOneClipApplyAndRevert", { rootFolder.getFullPathName().toStdString(), base }, stop.step);
    ASSERT_TRUE (orvtest::endedWith (child, orvantide::shared::testStopExitCode))
        << "the child did not end at the step " << stop.step << ": " << orvtest::describeRun (child);

    // The restart: the commands anew over the same folders.
    auto& commands = start();

    for (const auto& file : store.root().findChildFiles (juce::File::findFiles, true, "*.json"))
    {
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (file.loadFileAsString(), parsed).wasOk())
            << file.getFullPathName() << " is whole JSON";
    }

    EXPECT_EQ (recordState(), stop.state);

    // Live plays the original or the whole edit, and every file it was handed is whole.
    const orvtest::LiveSideLog live (rootFolder);
    const auto playing = live.plays ("Vocal", source);
    EXPECT_NE (orvtest::compareToOriginal (playing, source, -1.0f), orvtest::Sounds::neither)
        << "Live plays " << playing.getFullPathName();

    for (const auto& handed : live.handedFiles())
    {
        EXPECT_NE (orvtest::compareToOriginal (handed, source, -1.0f), orvtest::Sounds::neither)
            << handed.getFullPathName() << " is whole";
        EXPECT_TRUE (orvtest::isWritableByOwnerOnly (handed)) << handed.getFullPathName();
    }

    // Nothing in the Set's folder that no record names and Live never received; what a record
    // names there is whole too.
    const auto unaccounted =
        orvtest::unaccountedFiles (imported(), store.editSessionsFolder(), live.handedFiles());

    for (const auto& file : unaccounted)
        ADD_FAILURE() << file.getFullPathName() << " (" << file.getSize()
                      << " bytes) is left in the Set's folder";

    for (const auto& file : imported().findChildFiles (juce::File::findFiles, true, "*"))
        EXPECT_NE (orvtest::compareToOriginal (file, source, -1.0f), orvtest::Sounds::neither)
            << file.getFullPathName() << " is whole";

    // The prepared original is the clip's audio.
    for (const auto& file :
         store.editSessionsFolder().findChildFiles (juce::File::findFiles, true, "prepared.wav"))
        EXPECT_TRUE (audioFilesIdentical (file, source)) << file.getFullPathName();

    HeldRecord held;
    ASSERT_EQ (commands.records().findHeldRecordForClip (0, 8.0, 4.0, &held), stop.held);

    if (stop.held)
    {
        EXPECT_EQ (commands.records().describeHeldClip (held),
                   orvantide::messages::formatMessage ("held-clip", { { "clip", "Vocal" } }));

        // The user's way out: Clear unfinished changes.
        juce::File releasedTo;
        juce::String error;
        ASSERT_TRUE (EditRecoveryStore::releaseRecords (
            store.editSessionsFolder(), juce::Time::getCurrentTime(), releasedTo, error))
            << error;
    }

    // From here a new Apply and Revert go through, and leave whole files in the Set's folder.
    ASSERT_NO_FATAL_FAILURE (openClip());

    for (const auto revert : { false, true })
    {
        const auto id = juce::String (revert ? "revert-after-restart" : "apply-after-restart");
        const auto reply = applyOrRevert (revert, id);
        EXPECT_TRUE (reply.ok) << id << ": " << reply.error;
        EXPECT_EQ (recordState(), revert ? "reverted" : "committed");
        EXPECT_EQ (orvtest::compareToOriginal (live.plays ("Vocal", source), source, -1.0f),
                   revert ? orvtest::Sounds::original : orvtest::Sounds::edit);
    }

    EXPECT_TRUE (
        orvtest::unaccountedFiles (imported(), store.editSessionsFolder(), live.handedFiles()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P (EachStep, EditCommitStopTest, ::testing::ValuesIn (stopCases));

//==============================================================================
// An editor whose render never returns

/** A program whose editor hangs in the Apply's render (the test editor's hang fault): every
    answer comes, in the user's words, and the process ends as a kill would end it, the render
    still hanging. */
ORVTEST_CHILD_CASE (KivoOneClipApplyWithARenderThatNeverReturns)
{
    if (arguments.size() != 2)
        return 2;

    EditCommitStopTest::givenRoot() = juce::File (juce::String::fromUTF8 (arguments[0].c_str()));

    struct Run final : EditCommitStopTest
    {
        void TestBody() override {}
    } run;

    run.base = arguments[1];
    run.SetUp();
    auto& commands = run.start();
    run.openClip();
    commands.pieces.oneClip.setRenderLimit (300);
    orvtest::testEditorControl().setRenderFault (orvtest::renderFault::hang, 0.0, 1.0e9, 1);

    const auto stuckText =
        orvantide::messages::formatMessage ("editing-stopped-restart", { { "clip", "Vocal (Lead, bar 3)" } });
    const auto stuck = commands.send (run.operation ("editCommit", "apply-1"));
    EXPECT_FALSE (stuck.ok);
    EXPECT_EQ (stuck.error, stuckText);
    EXPECT_TRUE (stuckText.contains ("Restart Orvantide")) << stuckText;
    EXPECT_TRUE (commands.module.isEditorStuck());

    // The program goes on answering, and says the same until it restarts.
    for (const auto* cmd : { "editCommit", "editRevert" })
    {
        const auto reply = commands.send (run.operation (cmd, juce::String (cmd) + "-2"));
        EXPECT_FALSE (reply.ok) << cmd;
        EXPECT_EQ (reply.error, stuckText) << cmd;
    }

    EXPECT_TRUE (commands.send (run.request ("editCloseSession", "close-1")).ok);
    auto reopen = run.request ("editSelectClip", "open-2");
    reopen.editBridgeCount = 1;
    reopen.sampleRate = reopen.liveSampleRate = 48000.0;
    const auto reopened = commands.send (reopen);
    EXPECT_FALSE (reopened.ok);
    EXPECT_TRUE (reopened.error.contains ("Restart Orvantide")) << reopened.error;

    // The editor may still be inside its render: nothing of it is torn down.
    const bool failed = ::testing::UnitTest::GetInstance()->ad_hoc_test_result().Failed();
    std::fflush (stdout);
    std::_Exit (failed ? 1 : 0);
}

TEST_F (EditCommitStopTest, AnEditorRenderThatNeverReturnsEndsTheApplyWithinItsLimitAndLeavesNoFile)
{
    const auto child = orvtest::runChildCase ("KivoOneClipApplyWithARenderThatNeverReturns",
                                              { rootFolder.getFullPathName().toStdString(), base },
                                              {},
                                              std::chrono::seconds (60));
    ASSERT_TRUE (orvtest::endedWith (child, 0)) << orvtest::describeRun (child);

    // The restart finds no file made for the Apply and no record of it; Apply and Revert work.
    auto& commands = start();
    EXPECT_TRUE (rootFolder.findChildFiles (juce::File::findFiles, true, "edited-*").isEmpty());
    EXPECT_TRUE (imported().findChildFiles (juce::File::findFiles, true, "*").isEmpty());
    EXPECT_EQ (recordState(), "");
    EXPECT_FALSE (commands.records().findHeldRecordForClip (0, 8.0, 4.0));

    ASSERT_NO_FATAL_FAILURE (openClip());
    EXPECT_TRUE (applyOrRevert (false, "apply-3").ok);
    EXPECT_TRUE (applyOrRevert (true, "revert-3").ok);
}

//==============================================================================
// An editor whose render ends after its limit

/** The editor's offline renders keep eight times real time: a quarter of a second for the
    two-second clip, well past a render limit of 20 ms. */
void paceRendersPastTheirLimit (Program& program)
{
    program.pieces.host.setEditorSeconds (8.0);
    program.pieces.oneClip.setRenderLimit (20);
}

TEST_F (EditCommitStopTest, ARenderThatEndsAfterItsLimitLeavesNothingInTheSetsFolder)
{
    auto& commands = start();
    ASSERT_NO_FATAL_FAILURE (openClip());
    paceRendersPastTheirLimit (commands);

    const auto stuck = commands.send (operation ("editCommit", "apply-1"));
    EXPECT_FALSE (stuck.ok);
    EXPECT_EQ (stuck.error,
               orvantide::messages::formatMessage ("editing-stopped-restart",
                                                   { { "clip", "Vocal (Lead, bar 3)" } }));

    // The render ran on to its end, after the Apply had given up on it.
    ASSERT_TRUE (commands.pieces.oneClip.waitForAbandonedRender (60000));

    for (const auto& file : imported().findChildFiles (juce::File::findFiles, true, "*"))
        ADD_FAILURE() << file.getFullPathName() << " (" << file.getSize()
                      << " bytes) is left in the Set's folder";

    EXPECT_TRUE (orvtest::unaccountedFiles (imported(), store.editSessionsFolder(), {}).isEmpty());
    EXPECT_EQ (recordState(), "");

    // Had the program ended while the render still wrote, the next start removes what it left.
    const auto temporary = RenderWorker::temporaryFor (commands.pieces.commit.outputFile());
    EXPECT_TRUE (temporary.isAChildOf (imported()));
    program.reset();
    ASSERT_TRUE (temporary.replaceWithText ("cut short"));
    start();
    EXPECT_FALSE (temporary.exists());
}

TEST_F (EditCommitStopTest, AQuitWhileALateRenderRunsWaitsForItAndTheRestartAppliesAndReverts)
{
    {
        auto& commands = start();
        ASSERT_NO_FATAL_FAILURE (openClip());
        paceRendersPastTheirLimit (commands);
        EXPECT_FALSE (commands.send (operation ("editCommit", "apply-1")).ok);
    }

    // The quit, while the render still runs: the engine goes only once it has ended, and lets
    // the editor go.
    program.reset();
    EXPECT_EQ (orvtest::testEditorControl().boundInstanceCount(), 0);
    EXPECT_EQ (orvtest::testEditorControl().documentControllerCount(), 0);

    // The restart renders its Apply at the same pace, so the first render, had it run on, would
    // have ended by the time this one has.
    auto& restarted = start();
    ASSERT_NO_FATAL_FAILURE (openClip());
    restarted.pieces.host.setEditorSeconds (8.0);
    EXPECT_TRUE (applyOrRevert (false, "apply-2").ok);
    EXPECT_TRUE (applyOrRevert (true, "revert-2").ok);

    const orvtest::LiveSideLog live (rootFolder);
    EXPECT_EQ (live.handedFiles().size(), 2);
    EXPECT_EQ (imported().getNumberOfChildFiles (juce::File::findFiles), 2) << "only what Live was handed";
    EXPECT_TRUE (
        orvtest::unaccountedFiles (imported(), store.editSessionsFolder(), live.handedFiles()).isEmpty());
}
} // namespace
