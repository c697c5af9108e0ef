// TELVA's commands called directly with fake workflows: no window, no sockets (the bridge's
// current list is a list of the test's own).

#include "app/telva/AlignCommands.h"
#include "../AppTestSupport.h"
#include "../LinkedWindowFixture.h"
#include "fakes/FakeLiveWorkflows.h"
#include "fakes/FakePluginDiscovery.h"
#include "live/ReplacementFinalization.h"
#include "live/ResponseWriter.h"
#include "messages/FormatMessage.h"
#include "messages/ProblemCatalogue.h"
#include "plugins/IntegrationCatalog.h"
#include "records/EditRecoveryStore.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <thread>

using namespace orvantide::align;
using namespace orvantide::app;
using namespace orvantide::live;
using namespace orvantide::messages;
using namespace orvantide::plugins;
using namespace orvantide::records;

using namespace std::chrono_literals;

using orvantide::app::AlignCommands;

namespace
{
// Stands in for the owner of the commands and counts its callbacks. Member order matters: the
// folder comes before the stores that take its path, and the services come before the commands
// that refer to them, so they are also destroyed after the commands.
struct AlignCommandsTest : public ::testing::Test, private AlignCommands::Owner
{
    orvtest::TemporaryFolder root;
    orvantide::app::GuardedSteps steps;
    orvantide::app::DiagnosticsFeed diagnostics{ steps, {} };
    orvantide::messages::StatusBoard statusBoard;
    orvantide::app::ReplacementTracker replacements{ steps };
    SessionStore store{ juce::File (root.path()) };
    // An operation holds the gate from begin, which fills in an operation id, until end is called
    // with that id. Tests read isBusy to see whether a refusal or a settled result left it free.
    AlignOperationGate gate;
    /** What the bridge holds as its current TELVA list: nothing until a test sets one. */
    orvantide::bridge::LiveSession bridgeList;
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
    IntegrationChoices choices{ discovery, editorSearch };
    SetMemory setMemory{ juce::File (root.path()).getChildFile ("dub-tracks.json") };
    orvtest::FakeLiveWorkflows fake{ store, gate };
    // The bridge's list is passed as a function, so the commands read whatever bridgeList holds at
    // the time of the call and a test may set it long after construction.
    AlignCommands commands{ { steps,
                              diagnostics,
                              statusBoard,
                              replacements,
                              gate,
                              store,
                              [this] { return bridgeList; },
                              choices,
                              setMemory,
                              *this } };
    int statusChanges = 0, workEnded = 0, presses = 0;

    // One fake plays both workflow roles, so a test steers and observes them through the same
    // object. A derived fixture that overrides this has to call it.
    void SetUp() override { commands.useWorkflows (fake, fake); }

    /** One press on the device: each with a request id of its own. */
    orvantide::bridge::CommandResponse serve (const juce::String& cmd,
                                              const orvantide::bridge::LiveSession& list)
    {
        orvantide::bridge::CommandRequest request;
        // A command asked again under the same id can be answered with its first reply, so a fixed
        // id here could hide what a second press does.
        request.id = "r" + juce::String (++presses);
        request.cmd = cmd;
        request.lifecycleId = "device-a";
        orvantide::bridge::CommandResponse reply;
        commands.serveAlignCommand (request, list, reply);
        return reply;
    }

    // The smallest list that passes the Guide and Dub check. The ids matter beyond that: "s1" and
    // "d1" also select the folder in which the store keeps the Dub's record.
    static orvantide::bridge::LiveSession guideAndDub()
    {
        orvantide::bridge::LiveSession list;
        list.sessionId = "s1";
        list.hasGuide = list.hasDub = true;
        list.guide.lifecycleId = "g1";
        list.dub.lifecycleId = "d1";
        return list;
    }

    void alignStatusChanged() override { ++statusChanges; }
    void alignWorkEnded() override { ++workEnded; }
};
} // namespace

TEST_F (AlignCommandsTest, AlignIsRefusedUntilItsListAndAudioAreThere)
{
    struct Case
    {
        const char* name;
        bool guideAndDub, filesThere, audioUsable;
        const char* error;
    };

    // Each case meets one obstacle only, so its text shows which check refused. The first has both
    // files and usable audio, which proves that the list itself is what stops it.
    const Case cases[] = {
        { "no Dub", false, true, true, "Set the Guide and add a Dub on the TELVA panel, then press Align." },
        { "files still coming",
          true,
          false,
          true,
          "Guide and Dub audio are still transferring. Wait for both clips, then press Align." },
        { "rates differ", true, true, false, "The Guide and Dub must use the same sample rate as Live." },
    };

    fake.guideFile = juce::File (root.path()).getChildFile ("guide.wav");
    fake.dubFile = juce::File (root.path()).getChildFile ("dub.wav");

    for (const auto& item : cases)
    {
        auto list = guideAndDub();
        list.hasDub = item.guideAndDub;
        fake.audioUsable = item.audioUsable;

        if (item.filesThere)
        {
            ASSERT_TRUE (fake.guideFile.replaceWithText ("g"));
            ASSERT_TRUE (fake.dubFile.replaceWithText ("d"));
        }
        else
        {
            // Only the Dub goes; the Guide written by the first case stays. One absent file is
            // therefore enough for the "still transferring" answer.
            fake.dubFile.deleteFile();
        }

        const auto reply = serve ("align", list);
        EXPECT_FALSE (reply.ok) << item.name;
        EXPECT_EQ (reply.error, item.error) << item.name;
        // A refused press must not keep the gate, or the next press would be turned away as if an
        // operation were running.
        EXPECT_FALSE (gate.isBusy()) << item.name;
    }
}

TEST_F (AlignCommandsTest, TheGuardsRefuseBeforeAnythingStarts)
{
    fake.warpedActive = true;
    EXPECT_EQ (serve ("align", guideAndDub()).error,
               "A warped clip is still being prepared. Wait, then try again.");
    // Cleared so that the next refusal can come only from the check it is meant to show.
    fake.warpedActive = false;

    // A Dub record an earlier run left unsettled, which setting the Dub again could not settle:
    // the text names what settles it, and the selection may change to do that.
    fake.recordsUncertain = true;
    EXPECT_EQ (serve ("commit", guideAndDub()).error,
               "TELVA couldn't tell which audio Live plays for this Dub, so it kept every file. Put the "
               "clip back where it was in Live, or undo your changes to it, then add the Dub again.");
    // There are two sources of uncertainty. The records on disk make this answer true, while the
    // mark on the current run stays unset, and only that mark blocks a change of selection.
    EXPECT_TRUE (commands.isAlignRecoveryUncertain());
    EXPECT_FALSE (commands.run().isRecoveryMarkedUncertain());
    juce::String error;
    EXPECT_TRUE (commands.canChangeSelectedClips ({}, error)) << error;

    // An answer of this run that never came: only a restart ends it.
    commands.run().markRecoveryUncertain();
    EXPECT_EQ (serve ("commit", guideAndDub()).error,
               "TELVA recovery is uncertain. Restart Orvantide before trying again.");
    EXPECT_TRUE (commands.run().isRecoveryMarkedUncertain());
    EXPECT_TRUE (commands.isAlignRecoveryUncertain());
    EXPECT_FALSE (commands.canChangeSelectedClips ({}, error));
    EXPECT_EQ (error, "TELVA recovery is uncertain. Restart Orvantide before changing the selected clips.");
}

TEST_F (AlignCommandsTest, ApplyNeedsTheSelectionThatWasAligned)
{
    const auto list = guideAndDub();
    // The list is complete, but no selection has been remembered as aligned, so Apply has nothing
    // to compare it with and is refused.
    EXPECT_EQ (serve ("commit", list).error, "[plain] Press Align for these clips before Apply.");
    EXPECT_TRUE (diagnostics.getRuntimeLog().copyText().contains (
        "Commit refused: these clips have not been aligned."));

    // Revert of one Dub needs its prepared record.
    EXPECT_EQ (serve ("revert", list).error,
               "[plain] No prepared Dub is available for Revert in this lifecycle.");
    EXPECT_FALSE (gate.isBusy());
}

TEST_F (AlignCommandsTest, OnlyTheAwaitedDeviceMayAnswerAndAStopWakesTheAlignment)
{
    juce::String error;
    // Before a replacement is awaited no device holds the lease, so even the one that will hold it
    // later is refused.
    EXPECT_FALSE (commands.checkReplacementResultLease ("device-a", error));
    EXPECT_EQ (error, juce::String::fromUTF8 (findProblemEntry ("result-not-current-edit")->whatHappened));

    replacements.awaitReplacement ("device-a");
    EXPECT_TRUE (commands.checkReplacementResultLease ("device-a", error));
    EXPECT_FALSE (commands.checkReplacementResultLease ("device-b", error));

    EXPECT_FALSE (commands.run().isStopRequested());
    // Setting the flag is not enough for an alignment that is asleep waiting for something; the
    // wake makes it look at the flag, and one stop gives exactly one wake.
    commands.requestAlignStop();
    EXPECT_TRUE (commands.run().isStopRequested());
    EXPECT_EQ (fake.wakes.load(), 1);
}

TEST_F (AlignCommandsTest, ARejectedKivoResultEndsTheWaitForLive)
{
    replacements.awaitReplacement ("device-a");

    orvantide::bridge::CommandRequest request;
    request.cmd = "editCommitResult";
    // Without a third argument the sender counts as unverified, so a caller has to say explicitly
    // that the sender was checked before a rejection may end the wait.
    commands.rejectReplacementFinalization (request, "stale");
    EXPECT_TRUE (replacements.isReplacementAwaited()) << "an unverified sender does not end the wait";
    commands.rejectReplacementFinalization (request, "stale", AlignCommands::Sender::verified);
    EXPECT_FALSE (replacements.isReplacementAwaited());
    EXPECT_FALSE (commands.run().isRecoveryMarkedUncertain()) << "KIVO's result leaves TELVA alone";
}

TEST_F (AlignCommandsTest, AnAnswerThatNeverCameForAGroupLeavesItsCurrentMemberUncertainAndEndsTheGroup)
{
    juce::String operationId, error;
    // Puts the gate in the state of an Apply in progress, with the id that the record and the
    // result below both have to carry.
    ASSERT_TRUE (gate.begin (AlignOperationGate::committing, "r1", operationId, error));

    // Dub 2 is the group's member whose answer was awaited; its record is in its Dub folder.
    const auto list = guideAndDub();
    // The folder for Dub 2 is separate from the one recoveryFile names for Dub 1. The last check
    // relies on this to show that the right member was marked.
    const auto memberRecord = store.dubFolder ("s1", "d1", 2).getChildFile ("recovery.json");
    const auto prepared = memberRecord.getSiblingFile ("prepared-dub.wav");
    orvtest::writeShortWav (prepared);
    RecoveryRecord record;
    record.sessionId = "s1";
    record.lifecycleId = "d1";
    record.operationId = operationId;
    record.state = RecordState::pendingCommit;
    record.preparedPath = record.activePath = record.pendingPath = prepared.getFullPathName();
    // The facts are captured from the file on disk, so it has to be written first. Every role
    // shares this one file, which keeps the paths and facts of the record in agreement.
    record.prepared = record.active = record.source = record.pending = AudioFileFacts::capture (prepared);
    record.trackIndex = 2;
    record.startBeats = 8.0;
    record.lengthBeats = 4.0;
    ASSERT_TRUE (memberRecord.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (RecoveryRecord::write (memberRecord, record, error)) << error;
    // Tells the commands which member of the group was waiting. The request carries no Dub number,
    // so the choice of record depends on this.
    fake.groupMember = 2;

    orvantide::bridge::CommandRequest request;
    request.id = "r2";
    request.cmd = "commitResult";
    request.operationId = operationId;
    orvantide::bridge::CommandResponse reply;
    commands.abandonReplacementResultAfterTimeout (request, list, false, reply);

    EXPECT_FALSE (reply.ok);
    EXPECT_EQ (reply.state, "uncertain");
    EXPECT_EQ (reply.backupPath, prepared.getFullPathName());
    // Read back from disk, because the change has to survive a restart. The pending path is
    // emptied along with the new state, and the prepared file is still offered to the user as the
    // backup.
    RecoveryRecord after;
    ASSERT_EQ (RecoveryRecord::parse (memberRecord, after, error), RecoveryRecord::valid) << error;
    EXPECT_EQ (after.state, RecordState::uncertain);
    EXPECT_TRUE (after.pendingPath.isEmpty());
    EXPECT_EQ (fake.groupsEndedUncertain.load(), 1);
    EXPECT_FALSE (gate.isBusy());
    EXPECT_TRUE (commands.run().isRecoveryMarkedUncertain());
    EXPECT_FALSE (store.recoveryFile ("s1", "d1").existsAsFile()) << "Dub 1's record was not touched";
}

TEST_F (AlignCommandsTest, AnApplyWhosePreparationTimedOutIsReported)
{
    // No message loop runs in this test, so the status text and the log line must both be in place
    // when the call returns.
    commands.commitPreparationTimedOut();
    EXPECT_EQ (statusBoard.getStatusText(),
               "Apply timed out. Audio was kept; restart Orvantide before trying again.");
    EXPECT_TRUE (diagnostics.getRuntimeLog().copyText().endsWith (
        "\n\nLive bridge: commit preparation timed out; recovery was marked uncertain."));
}

TEST_F (AlignCommandsTest, AResultStillBeingSettledSaysSo)
{
    // The first value is the watchdog's delay and the second the time a result may wait for the
    // message thread, both in milliseconds. A minute keeps the watchdog out of this test, while
    // 100 ms makes the waiter give up quickly.
    replacements.setWaitsForTesting (60000, 100);
    // Shared with the handler by value, so the event stays alive for as long as either side still
    // uses it.
    auto release = std::make_shared<juce::WaitableEvent>();
    fake.onResult =
        [release] (const orvantide::bridge::CommandRequest&, bool, orvantide::bridge::CommandResponse& result)
    {
        // The step has already started when the waiter's 100 ms run out, which is what separates
        // "still confirming" from a result given up. The limit of two seconds keeps a failure from
        // hanging the test.
        release->wait (2000);
        result.ok = true;
        return true;
    };

    orvantide::bridge::CommandRequest request;
    request.cmd = "commitResult";
    request.operationId = "op-1";
    orvantide::bridge::CommandResponse reply;
    std::atomic<bool> answered{ false };

    // The call waits for work done on the message thread, so it needs a thread of its own while
    // this one runs the loop.
    std::thread waiter (
        [&]
        {
            commands.finishReplacementResultOnMessageThread (request, {}, false, reply);
            // Set after the reply is filled and before the handler is released, so the order is
            // fixed: the answer comes first, then the step ends.
            answered = true;
            release->signal();
        });

    // The step starts on this thread and blocks until the waiter has answered.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return answered.load(); }, 5s));
    waiter.join();

    // The handler has set ok to true by now, but in a reply of its own step. A late success must
    // not change the answer the waiter already had.
    EXPECT_FALSE (reply.ok);
    EXPECT_EQ (reply.error, formatMessage ("action-live-still-confirming"));
}

TEST_F (AlignCommandsTest, DubOptionsFollowTheChosenAligner)
{
    orvantide::bridge::CommandRequest request;
    request.projectPath = "D:\\Sets\\Song.als";
    request.clip.track = "vox";
    // Remembered as "Vox" and asked for as "vox": the lookup has to ignore case for the later
    // check to find the two Dubs.
    ASSERT_TRUE (setMemory.remember ("D:\\Sets\\Song.als", "Vox", { "Dub 1", "Dub 2" }));

    // Takes the request by reference, so a change to its track further down counts in the next
    // call.
    const auto options = [this, &request]
    {
        orvantide::bridge::CommandResponse reply;
        commands.serveDubOptions (request, reply);
        return reply;
    };

    // With no aligner chosen only one Dub is offered, and the remembered tracks are held back
    // although the memory has them.
    auto none = options();
    EXPECT_TRUE (none.ok);
    EXPECT_EQ (none.state, "options");
    EXPECT_FALSE (none.multiDubAvailable);
    EXPECT_EQ (none.maxDubs, 1);
    EXPECT_FALSE (none.alignBuiltIn);
    EXPECT_TRUE (none.rememberedTracks.empty());

    discovery.defaults[orvantide::discovery::CatalogProduct::align] = "orvantide.engine.align";
    const auto builtIn = options();
    EXPECT_TRUE (builtIn.multiDubAvailable);
    EXPECT_EQ (builtIn.maxDubs, 8);
    EXPECT_TRUE (builtIn.alignBuiltIn);
    EXPECT_EQ (builtIn.rememberedTracks, (std::vector<juce::String>{ "Dub 1", "Dub 2" }));

    // An external aligner that is ready and ARA capable also allows several Dubs, but must not be
    // reported as the built-in one.
    IntegrationRecord vocAlign;
    vocAlign.integrationId = "integration.synchroarts.vocalign-7.vst3";
    vocAlign.product = orvantide::discovery::CatalogProduct::align;
    vocAlign.araCapable = true;
    vocAlign.path = "/plugins/VocAlign 7.vst3";
    vocAlign.state = IntegrationState::ready;
    // The built-in default is removed first; left in place, it could be what makes several Dubs
    // available, and the check would prove nothing about the external one.
    discovery.defaults.clear();
    discovery.finishRunWith ({ vocAlign });
    // Without a track name there is nothing to look up, so the list stays empty even though
    // several Dubs are available.
    request.clip.track.clear();
    const auto noTrack = options();
    EXPECT_TRUE (noTrack.multiDubAvailable);
    EXPECT_FALSE (noTrack.alignBuiltIn);
    EXPECT_TRUE (noTrack.rememberedTracks.empty());

    commands.run().setBuiltInAlignerActive (true);
    EXPECT_TRUE (options().alignBuiltIn) << "the running built-in aligner counts too";
}

TEST_F (AlignCommandsTest, SelectedClipsChangeOnlyWhenNothingHoldsThem)
{
    // Starts from a clip that nothing holds and adds one obstacle at a time, so each refusal has a
    // single cause.
    orvantide::bridge::CommandRequest request;
    request.clip.trackIndex = 2;
    request.clip.startBeats = 16.0;
    request.clip.lengthBeats = 4.0;
    request.clip.filePath = "/audio/take.wav";
    juce::String error;

    EXPECT_TRUE (commands.canChangeSelectedClips (request, error));

    juce::String token;
    ASSERT_TRUE (gate.begin (AlignOperationGate::aligning, "op", token, error));
    EXPECT_FALSE (commands.canChangeSelectedClips (request, error));
    EXPECT_EQ (error, "Finish the current TELVA or KIVO replacement before changing the selected clips.");
    // Frees the gate again; otherwise it would go on refusing and hide the causes tested next.
    gate.end (token);

    // A record an earlier run left unsettled is settled by the change itself.
    fake.recordsUncertain = true;
    EXPECT_TRUE (commands.canChangeSelectedClips (request, error)) << error;
    fake.recordsUncertain = false;

    // The same clip in the open KIVO session, by path or by a start within 0.05 beat.
    fake.editSessionOpen = true;
    // The path alone identifies the clip here: its start of 40 is far from the requested 16, as
    // after a move along the track.
    fake.sessionClip.trackIndex = 2;
    fake.sessionClip.filePath = "/audio/take.wav";
    fake.sessionClip.startBeats = 40.0;
    EXPECT_FALSE (commands.canChangeSelectedClips (request, error));
    EXPECT_EQ (error, "This clip is already in KIVO. Stop editing it, or pick another clip.");

    // Now only the start can match. 16.04 is 0.04 beat away and counts as the same clip, while
    // 16.06 is 0.06 away and does not.
    fake.sessionClip.filePath = "/audio/other.wav";
    fake.sessionClip.startBeats = 16.04;
    EXPECT_FALSE (commands.canChangeSelectedClips (request, error));
    fake.sessionClip.startBeats = 16.06;
    EXPECT_TRUE (commands.canChangeSelectedClips (request, error));
    // An equal start on another track is another clip, so the track has to agree before starts are
    // compared.
    fake.sessionClip.trackIndex = 3;
    fake.sessionClip.startBeats = 16.0;
    EXPECT_TRUE (commands.canChangeSelectedClips (request, error));

    // With several clips the session is asked through sessionHolds. The single session clip is on
    // track 3 by now and could not match, so the refusal comes from this function.
    fake.severalClips = true;
    fake.sessionHolds = [] (int track, const juce::String& path, double start)
    { return track == 2 && path == "/audio/take.wav" && start == 16.0; };
    EXPECT_FALSE (commands.canChangeSelectedClips (request, error));
}

TEST_F (AlignCommandsTest, HeldClipsComeFromTheKivoJournal)
{
    // A clip an earlier run left unfinished, read from the journal itself.
    const auto prepared = juce::File (root.path()).getChildFile ("audio").getChildFile ("prepared.wav");
    orvtest::writeShortWav (prepared);

    // A record left waiting for Live's answer, covering beats 16 to 20 on track 2. It is saved to
    // the journal folder and no fake flag is set, so a refusal has to come from reading that
    // folder.
    EditRecoveryStore::SaveRequest save;
    save.operationId = "editCommit-1";
    save.state = RecordState::pendingCommit;
    save.clipName = "Vox take";
    save.trackIndex = 2;
    save.startBeats = 16.0;
    save.lengthBeats = 4.0;
    save.preparedPath = prepared.getFullPathName();
    save.pendingPath = prepared.getFullPathName();
    juce::String error;
    ASSERT_TRUE (EditRecoveryStore::saveRecord (store.editSessionsFolder(), save, error)) << error;

    orvantide::bridge::CommandRequest request;
    request.clip.trackIndex = 2;
    // Beats 17 to 18 lie inside the held 16 to 20. Overlap on the same track is enough: neither
    // the start nor a file path matches the record.
    request.clip.startBeats = 17.0;
    request.clip.lengthBeats = 1.0;
    EXPECT_FALSE (commands.canChangeSelectedClips (request, error));
    EXPECT_EQ (error, formatMessage ("held-clip", { { "clip", "Vox take" } }));

    // The held range ends at beat 20 and does not include it, so a clip that starts exactly there
    // is free.
    request.clip.startBeats = 20.0;
    EXPECT_TRUE (commands.canChangeSelectedClips (request, error));
}

TEST_F (AlignCommandsTest, ResultLeaseAndPanelSnapshots)
{
    juce::String error;
    // With nothing awaited, an empty device id must not pass by being equal to an id that was not
    // set.
    EXPECT_FALSE (commands.checkReplacementResultLease ("", error));
    EXPECT_EQ (error, juce::String::fromUTF8 (findProblemEntry ("result-not-current-edit")->whatHappened));
    EXPECT_FALSE (commands.checkReplacementResultLease ("device-1", error));

    EXPECT_TRUE (commands.editAlignSnapshot().message.isEmpty());
    EXPECT_EQ (commands.editAlignSnapshot().mode, "recorded");
    commands.setEditAlignResultText ("TELVA lined up 2 Dubs.");
    EXPECT_EQ (commands.editAlignSnapshot().message, "TELVA lined up 2 Dubs.");
    // The earlier text is hidden, not replaced, while a pass runs; the old result would otherwise
    // read as the outcome of the new pass.
    fake.editAlignRunning = true;
    EXPECT_TRUE (commands.editAlignSnapshot().message.isEmpty()) << "a running pass shows its own state";
}

TEST_F (AlignCommandsTest, SessionUpdateJobHandsItsFindingsToTheMessageThread)
{
    std::optional<SessionUpdateResult> found;
    fake.onPreparedSession = [&found] (const SessionUpdateResult& result)
    {
        EXPECT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());
        found = result;
    };

    orvantide::bridge::CommandRequest request;
    request.id = "r9";
    orvantide::bridge::LiveSession list;
    list.sessionId = "s1";
    std::thread job ([&] { commands.runSessionUpdateJob (request, list, "Guide set."); });
    // Joined before the message loop runs, so the job must post its findings and return. If it
    // waited for them to be handled, this thread and the job would block each other.
    job.join();

    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&found] { return found.has_value(); }, 5s));
    EXPECT_EQ (found->request.id, "r9");
    EXPECT_EQ (found->givenText, "Guide set.");
    // The list names a session but has no Guide or Dub, so there is no audio to prepare. The job
    // still delivers a result with a reason, and the text it was given comes through unchanged.
    EXPECT_FALSE (found->audioReady);
    EXPECT_EQ (found->audioText, ClipHoldAnswers::prepareUnavailable);
    EXPECT_TRUE (found->sharedWindow);
    EXPECT_GE (found->elapsedMs, 0.0);
}

//==============================================================================
// Live's answer to an Apply: the watchdog that gives it up, and a result that cannot wait.

namespace
{
/** A Guide and a Dub aligned and ready for Apply, their working files on disk. [message thread] */
struct AlignCommandsApplyTest : public AlignCommandsTest
{
    const orvantide::bridge::LiveSession list = guideAndDub();

    void SetUp() override
    {
        // The base step connects the fake workflows; without it the commands would have nothing to
        // run Apply on.
        AlignCommandsTest::SetUp();
        fake.guideFile = juce::File (root.path()).getChildFile ("guide.wav");
        fake.dubFile = juce::File (root.path()).getChildFile ("dub.wav");
        orvtest::writeShortWav (fake.guideFile);
        orvtest::writeShortWav (fake.dubFile);
        // Marks this exact selection as aligned. Without the key, Apply would be refused with the
        // request to press Align first.
        commands.run().setLastAlignedSelection (fake.alignSelectionKey (list));
    }

    juce::File recordFile() const { return store.recoveryFile ("s1", "d1"); }

    /** Apply prepares the Dubs as the TELVA workflow does: the record waits for Live's answer. */
    void applyPreparesDubs (int dubs)
    {
        const auto folder = juce::File (root.path());
        const auto file = recordFile();

        // The folder, file and count are copied into the handler because it runs after this method
        // has returned.
        fake.onApply = [folder, file, dubs] (const AlignApplyStep& step)
        {
            const auto record = orvtest::writeAwaitedApplyRecord (folder, file, "d1", step.job->operationId);

            step.job->ok = true;
            step.job->record = record;
            step.job->commitPath = record.pendingPath;
            // The watchdog's delay grows with the number of replacements, so this size decides how
            // long Live is given to answer.
            step.job->replacements.resize ((size_t) dubs);
            // Signalled last: whoever waits on the job may read its record, path and replacements
            // as soon as this fires.
            step.job->done.signal();
        };
    }

    /** The device's "commitResult" for the operation, as the bridge hands it on. */
    orvantide::bridge::CommandRequest resultRequest (const juce::String& operationId) const
    {
        orvantide::bridge::CommandRequest request;
        request.id = "r2";
        request.cmd = "commitResult";
        request.operationId = operationId;
        // The same device id that serve uses for the Apply. The lease belongs to that device, so a
        // result under another id would be refused.
        request.lifecycleId = "device-a";
        return request;
    }

    // Called on the message thread itself, where the result can be settled at once, so the reply
    // is complete when this returns.
    orvantide::bridge::CommandResponse settleResult (const juce::String& operationId)
    {
        orvantide::bridge::CommandResponse reply;
        commands.serveResult (resultRequest (operationId), list, reply);
        return reply;
    }

    /** Settles a result as the TELVA workflow does: the operation ends; the record is its business. */
    void resultsEndTheOperation()
    {
        fake.onResult = [this] (const orvantide::bridge::CommandRequest& request,
                                bool,
                                orvantide::bridge::CommandResponse& result)
        {
            // Ends the operation but leaves the record as it was. A later change to the record
            // must then come from the commands or the watchdog, which is what the tests look for.
            gate.end (request.operationId);
            result.ok = true;
            return true;
        };
    }

    // Reads the file anew on each call, so a test sees what was really saved. If parsing fails the
    // check is reported and a default record is returned.
    RecoveryRecord readRecord() const
    {
        RecoveryRecord record;
        juce::String error;
        EXPECT_EQ (RecoveryRecord::parse (recordFile(), record, error), RecoveryRecord::valid) << error;
        return record;
    }
};
} // namespace

TEST_F (AlignCommandsApplyTest, TheWatchdogLastsAMinutePerReplacement)
{
    applyPreparesDubs (3);

    const auto reply = serve ("commit", list);
    ASSERT_EQ (reply.state, "applying") << reply.error;
    // Three replacements at 60000 ms each give 180000 ms.
    EXPECT_EQ (replacements.lastWatchdogDelayMs(), 180000);

    // The result comes and is settled: the watchdog will find the gate idle.
    resultsEndTheOperation();
    EXPECT_TRUE (settleResult (reply.operationId).ok);
}

TEST_F (AlignCommandsApplyTest, AResultSettledBeforeTheWatchdogLeavesItNothingToDo)
{
    // Here the watchdog is the short one: it fires after 400 ms, while a result may wait 20
    // seconds, so only the watchdog's expiry is under test.
    replacements.setWaitsForTesting (400, 20000);
    applyPreparesDubs (1);

    const auto runsBefore = replacements.watchdogsRun();
    const auto reply = serve ("commit", list);
    ASSERT_EQ (reply.state, "applying") << reply.error;

    resultsEndTheOperation();
    ASSERT_TRUE (settleResult (reply.operationId).ok);

    // Guards the test itself: if the watchdog had already fired, the checks below would say
    // nothing about a result that was settled first.
    ASSERT_EQ (replacements.watchdogsRun(), runsBefore) << "the watchdog ran only later";
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return replacements.watchdogsRun() > runsBefore; }));
    // An expiry that acted would have written "uncertain" here. The settling handler does not
    // touch the record, so the old state shows that nothing else did either.
    EXPECT_EQ (readRecord().state, RecordState::pendingCommit) << "the expiry found the gate idle";
    EXPECT_FALSE (commands.isAlignRecoveryUncertain());
    EXPECT_FALSE (diagnostics.getRuntimeLog().copyText().contains ("replacement finalization timed out"));
    EXPECT_NE (statusBoard.getStatusText(), noConfirmationText());
}

TEST_F (AlignCommandsApplyTest, AWatchdogOfAnEarlierReplacementDoesNothing)
{
    replacements.setWaitsForTesting (400, 20000);
    applyPreparesDubs (1);

    const auto runsBefore = replacements.watchdogsRun();
    const auto reply = serve ("commit", list);
    ASSERT_EQ (reply.state, "applying") << reply.error;

    // Something else ended the wait for this replacement (here: a refused KIVO result of the
    // device that holds the lease).
    orvantide::bridge::CommandRequest editResult;
    // Ends the wait without ending the operation, since a KIVO result does not release TELVA's
    // gate. The watchdog is left with a busy gate but no awaited replacement.
    editResult.cmd = "editCommitResult";
    commands.rejectReplacementFinalization (editResult, "lease", AlignCommands::Sender::verified);
    EXPECT_FALSE (replacements.isReplacementAwaited());

    ASSERT_EQ (replacements.watchdogsRun(), runsBefore) << "the watchdog ran only later";
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return replacements.watchdogsRun() > runsBefore; }));
    // The gate being idle cannot be the reason here, unlike in the test before: the watchdog has
    // to notice that the wait it was started for is over.
    EXPECT_TRUE (gate.isBusy()) << "the watchdog left the operation alone";
    EXPECT_EQ (readRecord().state, RecordState::pendingCommit);
    EXPECT_FALSE (commands.isAlignRecoveryUncertain());
}

TEST_F (AlignCommandsApplyTest, ARejectedResultMarksRecoveryUncertainOnlyFromAVerifiedSenderOfTheOperation)
{
    applyPreparesDubs (1);
    const auto applying = serve ("commit", list);
    ASSERT_EQ (applying.state, "applying") << applying.error;

    using Sender = AlignCommands::Sender;
    // Three rejections in rising order of authority. The first has a verified sender but the wrong
    // operation, the second the right operation but an unverified sender, and only the third has
    // both and may act.
    auto result = resultRequest ("op-someone-else");
    commands.rejectReplacementFinalization (result, "not this operation", Sender::verified);
    EXPECT_TRUE (gate.isBusy()) << "a result for another operation changes nothing";

    result.operationId = applying.operationId;
    commands.rejectReplacementFinalization (result, "forged", Sender::unverified);
    EXPECT_TRUE (gate.isBusy()) << "an unverified sender changes nothing";
    EXPECT_EQ (readRecord().state, RecordState::pendingCommit);
    EXPECT_FALSE (commands.isAlignRecoveryUncertain());
    EXPECT_TRUE (diagnostics.getRuntimeLog().copyText().contains (
        "\n\nLive bridge: a commitResult from an unverified sender was refused; nothing was changed. "
        "forged"));

    // The operation's record is found through the bridge's current list.
    bridgeList = list;
    commands.rejectReplacementFinalization (result, "the runtime lifecycle id is stale", Sender::verified);
    EXPECT_FALSE (gate.isBusy());
    EXPECT_EQ (readRecord().state, RecordState::uncertain);
    EXPECT_TRUE (commands.isAlignRecoveryUncertain());

    // The status text is checked by running the loop until it appears, because it may arrive as a
    // posted message and not before the call returns.
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [this]
        {
            return statusBoard.getStatusText()
                   == "TELVA recovery is uncertain. Audio was kept; restart Orvantide before trying again.";
        },
        5s));
    EXPECT_TRUE (diagnostics.getRuntimeLog().copyText().contains (
        "\n\nLive bridge: replacement finalization was rejected. the runtime lifecycle id is stale"));
}

TEST_F (AlignCommandsApplyTest, AResultThatCannotReachTheMessageThreadInTimeIsAbandoned)
{
    // The waiter gets 100 ms, and the watchdog's minute cannot end during the test, so giving up
    // is the work of the waiter alone.
    replacements.setWaitsForTesting (60000, 100);
    applyPreparesDubs (1);

    const auto applying = serve ("commit", list);
    ASSERT_EQ (applying.state, "applying") << applying.error;

    // Shared with the handler by value, so a step that is still queued could count safely even
    // after this function's locals are gone.
    auto settled = std::make_shared<std::atomic<int>> (0);
    fake.onResult =
        [settled] (const orvantide::bridge::CommandRequest&, bool, orvantide::bridge::CommandResponse& result)
    {
        ++*settled;
        result.ok = true;
        return true;
    };

    const auto request = resultRequest (applying.operationId);

    // The message thread (this one) does not run while the request waits.
    orvantide::bridge::CommandResponse reply;
    // The join below blocks the message thread, so the posted step cannot start. After 100 ms the
    // waiter has to settle the matter itself, by marking the record and freeing the gate.
    std::thread waiter ([&]
                        { commands.finishReplacementResultOnMessageThread (request, list, false, reply); });
    waiter.join();

    EXPECT_FALSE (reply.ok);
    EXPECT_EQ (reply.state, "uncertain");
    EXPECT_EQ (reply.error, noConfirmationText());
    // The user is pointed to the prepared audio named in the record, which is kept although the
    // outcome is unknown.
    EXPECT_EQ (reply.backupPath, readRecord().preparedPath);
    EXPECT_EQ (readRecord().state, RecordState::uncertain);
    EXPECT_FALSE (gate.isBusy());

    // The abandoned step may still be in the queue. Running it now shows that it notices it was
    // given up; settling it would contradict the "uncertain" already reported.
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (settled->load(), 0) << "a result given up is never settled later";
}

//==============================================================================
// Live's device asks again when an answer is slow.

namespace
{
/** Answers a request as the routing does: the reply names the request before the command
    fills it. [message thread] */
struct AlignCommandsRepeatTest : public AlignCommandsApplyTest
{
    orvantide::bridge::CommandResponse answer (const orvantide::bridge::CommandRequest& request)
    {
        orvantide::bridge::CommandResponse reply;
        reply.id = request.id;
        reply.cmd = request.cmd;
        reply.sessionId = list.sessionId;
        reply.session = list;

        // Results take a separate route because they may have to wait for the message thread;
        // every other command goes to the general handler.
        if (request.cmd == BridgeCommand::commitResult || request.cmd == BridgeCommand::revertResult)
            commands.serveResult (request, list, reply);
        else
            commands.serveAlignCommand (request, list, reply);

        return reply;
    }

    // The caller chooses the id, because here the same id twice means the same press asked again.
    static orvantide::bridge::CommandRequest applyRequest (const juce::String& id)
    {
        orvantide::bridge::CommandRequest request;
        request.id = id;
        request.cmd = "commit";
        request.sessionId = "s1";
        request.lifecycleId = "device-a";
        return request;
    }

    // Each Dub of a group reports for itself under the shared operation id, so the Dub number is
    // what tells the results apart.
    orvantide::bridge::CommandRequest memberResult (const juce::String& operationId, int dub) const
    {
        auto request = resultRequest (operationId);
        request.sessionId = "s1";
        request.dubNumber = dub;
        request.id = "result-" + juce::String (dub);
        return request;
    }

    /** The reply as Live's side reads it. */
    static juce::String wire (const orvantide::bridge::CommandResponse& reply)
    {
        // Comparing the written text covers every field that is sent in one check, including any
        // that a test would not think to name.
        return writeCommandResponse (reply);
    }

    int applies = 0, settled = 0;
};
} // namespace

TEST_F (AlignCommandsRepeatTest, AnApplyAndEachDubsResultAskedAgainGetTheFirstReplyAndRunOnce)
{
    applyPreparesDubs (2);
    // Copied before the handler is replaced. The new handler calls this copy, so it adds the count
    // and then prepares the Dubs as before.
    const auto prepare = fake.onApply;
    fake.onApply = [this, prepare] (const AlignApplyStep& step)
    {
        ++applies;
        prepare (step);
    };

    // Dub 1's result leaves the group waiting for Dub 2; Dub 2's ends the operation.
    fake.onResult = [this] (const orvantide::bridge::CommandRequest& request,
                            bool,
                            orvantide::bridge::CommandResponse& reply)
    {
        ++settled;
        reply.ok = true;
        reply.state = "committed";
        reply.dubNumber = request.dubNumber;
        reply.message = request.dubNumber == 1 ? "Applied 1 of 2 Dubs..." : "2 Dubs aligned.";

        // Ended by the last Dub only. Ending it after Dub 1 would leave Dub 2's result without an
        // operation to belong to.
        if (request.dubNumber == 2)
            gate.end (request.operationId);

        return true;
    };

    const auto applying = answer (applyRequest ("apply-1"));
    ASSERT_EQ (applying.state, "applying") << applying.error;

    // Asked again while Live's answer is awaited: the same reply, commitPath and all.
    const auto again = answer (applyRequest ("apply-1"));
    // A second preparation would give a new operation id, so equal text shows that the stored
    // reply was used. The count and the gate confirm that the first operation is still the one in
    // progress.
    EXPECT_EQ (wire (again), wire (applying));
    EXPECT_EQ (applies, 1);
    EXPECT_TRUE (gate.isActive (AlignOperationGate::committing, applying.operationId));

    struct Case
    {
        const char* name;
        int dub;
        const char* id;
        int settledAfter;
    };

    // The count of settlements rises to 1, stays there for two repeats, then rises to 2 and stays.
    // The third row has a new request id, so a repeat is recognised by its operation and Dub, not
    // by its id. The last repeat comes when the gate is already idle.
    const Case cases[] = {
        { "Dub 1's result", 1, "result-1", 1 },
        { "the same datagram again", 1, "result-1", 1 },
        { "Dub 1's result with a new id", 1, "result-1-again", 1 },
        { "Dub 2's result", 2, "result-2", 2 },
        { "Dub 2's again", 2, "result-2", 2 },
    };

    std::map<int, orvantide::bridge::CommandResponse> firstReplies;

    for (const auto& item : cases)
    {
        auto request = memberResult (applying.operationId, item.dub);
        request.id = item.id;
        const auto reply = answer (request);
        EXPECT_TRUE (reply.ok) << item.name << ": " << reply.error;
        EXPECT_EQ (reply.id, request.id) << item.name;
        EXPECT_EQ (settled, item.settledAfter) << item.name;

        if (auto first = firstReplies.find (item.dub); first != firstReplies.end())
        {
            // A repeat has to equal the first reply except for the id, which must name the request
            // being answered so that the device can match the two.
            auto expected = first->second;
            expected.id = request.id;
            EXPECT_EQ (wire (reply), wire (expected)) << item.name;
        }
        else
        {
            firstReplies[item.dub] = reply;
        }
    }

    EXPECT_FALSE (gate.isBusy());
    EXPECT_FALSE (commands.isAlignRecoveryUncertain());
}

TEST_F (AlignCommandsRepeatTest, AResultAskedAgainAfterItsRequestStoppedWaitingGetsTheSettledReply)
{
    // The waiter gives up after one second while the handler may hold on for five, so the timeout
    // comes while the step is running and not before it starts.
    replacements.setWaitsForTesting (60000, 1000);
    applyPreparesDubs (1);
    const auto applying = answer (applyRequest ("apply-1"));
    ASSERT_EQ (applying.state, "applying") << applying.error;

    auto release = std::make_shared<juce::WaitableEvent>();
    fake.onResult = [this, release] (const orvantide::bridge::CommandRequest& request,
                                     bool,
                                     orvantide::bridge::CommandResponse& reply)
    {
        ++settled;
        release->wait (5000);
        // Runs after the first request was answered. The reply filled in here can reach the device
        // only through a later repeat.
        gate.end (request.operationId);
        reply.ok = true;
        reply.message = "Applied. The aligned Dub is in Live.";
        return true;
    };

    // The first request gives up waiting while the message thread (this one) still settles it.
    const auto request = memberResult (applying.operationId, 1);
    orvantide::bridge::CommandResponse first;
    std::atomic<bool> answered{ false };
    std::thread waiter (
        [&]
        {
            first = answer (request);
            answered = true;
            release->signal();
        });

    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return answered.load(); }, 5s));
    waiter.join();
    EXPECT_EQ (first.error, formatMessage ("action-live-still-confirming"));

    // Asked again once the step has ended: its reply, not a second settlement.
    orvantide::bridge::CommandResponse repeat;
    // Asked from another thread while this one is blocked in the join, so no new step could run on
    // the message thread. A good reply must therefore come from what the finished step left
    // behind.
    std::thread asker ([&] { repeat = answer (request); });
    asker.join();
    EXPECT_TRUE (repeat.ok) << repeat.error;
    EXPECT_EQ (repeat.message, "Applied. The aligned Dub is in Live.");
    EXPECT_EQ (settled, 1);
}

TEST_F (AlignCommandsRepeatTest, ARevertOfOneDubAlreadyBackToItsOriginalChangesNothing)
{
    struct Case
    {
        const char* name;
        RecordState state;
        bool goesToLive;
    };

    const Case cases[] = {
        { "applied", RecordState::committed, true },
        { "already reverted", RecordState::reverted, false },
    };

    // The path of the copy the fake hands to Live on a revert.
    fake.revertCopy = juce::File (root.path()).getChildFile ("reverted-1.wav").getFullPathName();

    for (const auto& item : cases)
    {
        auto record = orvtest::writeAwaitedApplyRecord (juce::File (root.path()), recordFile(), "d1", "op-0");
        record.state = item.state;
        // The helper writes a record that waits for Live. Clearing the pending path and facts
        // makes it one that is settled, as both states in the table are.
        record.pendingPath = {};
        record.pending = {};
        juce::String error;
        ASSERT_TRUE (RecoveryRecord::write (recordFile(), record, error)) << error;
        // Kept as text, so a record written again with any different content would be noticed, not
        // just a changed state.
        const auto before = recordFile().loadFileAsString();
        // The counter runs on across the cases, so each one looks at the difference from here.
        const auto placed = fake.revertCopiesPlaced.load();

        // The id differs for each case, so the second revert cannot be answered with the stored
        // reply of the first.
        auto request = applyRequest (juce::String ("revert-") + item.name);
        request.cmd = "revert";
        const auto reply = answer (request);

        EXPECT_EQ (reply.ok, item.goesToLive) << item.name << ": " << reply.error;
        EXPECT_EQ (fake.revertCopiesPlaced.load() - placed, item.goesToLive ? 1 : 0) << item.name;

        if (item.goesToLive)
        {
            EXPECT_EQ (reply.message, "Applying prepared Dub...") << item.name;
            // The revert now waits for Live as an Apply does. The gate and the lease are released
            // by hand so that the next case starts idle and its own checks on both mean something.
            gate.end (reply.operationId);
            replacements.stopAwaiting();
        }
        else
        {
            EXPECT_EQ (reply.error, "[plain] This Dub is already back to its original.");
            EXPECT_EQ (recordFile().loadFileAsString(), before) << "the record is as it was";
            EXPECT_FALSE (gate.isBusy());
            EXPECT_FALSE (replacements.isReplacementAwaited());
        }
    }
}
