// The warped-clip preparation through the KIVO commands: first with the system's own access to
// Live's windows (on Linux there is never a Live), through the main window's bridge; then with a
// scriptable Live, through the KIVO commands called directly.

#include "../LinkedWindowFixture.h"
#include "app/kivo/EditCommands.h"
#include "app/ClipHoldAnswers.h"
#include "app/kivo/WarpedClipPreparation.h"
#include "edit/EditModule.h"
#include "fakes/FakeLiveWindows.h"
#include "fakes/FakeLiveWorkflows.h"
#include "fakes/FakeScriptLink.h"
#include "messages/FormatMessage.h"
#include "support/JsonBuilders.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::app;
using namespace orvantide::edit;
using namespace orvantide::records;
using namespace std::chrono_literals;

using orvantide::messages::formatMessage;
using orvtest::object;

namespace
{
// This must be the name the preparation itself writes. Several tests check that the file is
// absent, and with a wrong name they would pass without proving anything.
constexpr const char* lockName = "warped-prep-uncertain.lock";
constexpr const char* duplicateText = "Duplicate warped KIVO request ignored; Cmd+J was not sent again.";

/** A short WAV as the warped clip's original recording. */
juce::File writeOriginal (const juce::File& folder, const juce::String& name)
{
    const auto file = folder.getChildFile (name);
    orvtest::writeShortWav (file);
    return file;
}

//==============================================================================
struct WarpedThroughTheBridge : public orvtest::LinkedWindowFixture
{
    orvtest::TemporaryFolder audio;
    orvtest::FakeLiveWorkflows* fake = nullptr;

    WarpedThroughTheBridge()
        : LinkedWindowFixture ("warped-device", "w", 20s)
    {
    }

    void SetUp() override
    {
        orvtest::FakeLiveWorkflows::standIn (standIns, fake);
        openWindow();
        ASSERT_NO_FATAL_FAILURE (linkDevice());
    }

    // Builds the JSON fields of a Consolidate request as the bridge receives them. The source path
    // serves both as the clip's file and as the warped source, so the clip appears to play its
    // original recording. An empty selection leaves the fingerprint key out altogether, which
    // makes the request incomplete.
    juce::var consolidateExtra (const juce::String& source, const juce::String& selection)
    {
        auto clip = orvtest::deviceClip ("Vox", 2);
        // The var refers to a shared object, so setting properties through getDynamicObject
        // changes this clip itself.
        clip.getDynamicObject()->setProperty ("clipId", "c7");
        clip.getDynamicObject()->setProperty ("filePath", source);
        auto extra = object ({ { "sessionId", "s1" },
                               { "operationId", "kivo-warped-1" },
                               { "warpedGeneration", 1 },
                               { "warpedSourcePath", source },
                               { "warpedSigNum", 4 },
                               { "warpedSigDen", 4 },
                               { "clip", clip } });

        if (selection.isNotEmpty())
            extra.getDynamicObject()->setProperty ("warpedSelectionFingerprint", selection);

        return extra;
    }

    juce::File lockFile() const { return dataRoot.editSessionsFolder().getChildFile (lockName); }
};
} // namespace

TEST_F (WarpedThroughTheBridge, WithoutLiveNothingIsPostedAndNoLockStays)
{
    const auto source = writeOriginal (juce::File (audio.path()), "Vox.wav").getFullPathName();

    // Without a selection fingerprint the request is turned down for its own content, before Live
    // is looked for. That is why the error is about reading the clip and not about a missing
    // window.
    const auto incomplete = send ("editWarpedConsolidate", consolidateExtra (source, {}));
    EXPECT_FALSE ((bool) incomplete["ok"]);
    EXPECT_EQ (incomplete["error"].toString(), formatMessage ("clip-read-failed"));
    EXPECT_TRUE ((bool) incomplete["warpedNothingPosted"]);
    EXPECT_FALSE ((bool) incomplete["warpedMutationDispatched"]);
    EXPECT_EQ (incomplete["operationId"].toString(), "kivo-warped-1");

    // The same operation id and generation as above, now complete. It gets as far as looking for
    // Live's window and fails there, which shows that the incomplete request did not claim the
    // operation.
    const auto complete = send ("editWarpedConsolidate", consolidateExtra (source, "sel-1"));
    EXPECT_FALSE ((bool) complete["ok"]);
    EXPECT_EQ (complete["error"].toString(), "No Ableton Live window with a menu bar was found.");
    EXPECT_TRUE ((bool) complete["warpedNothingPosted"]);
    EXPECT_FALSE ((bool) complete["warpedMutationDispatched"]);
    EXPECT_EQ (complete["warpedPhase"].toString(), "idle");
    EXPECT_FALSE (lockFile().exists());

    // The refusal ended the transaction: a later request starts afresh instead of being a
    // duplicate, and the editor choice Live is sent is free again (an active preparation keeps
    // the editor it started with).
    orvantide::bridge::CommandResponse choices;
    window->writeEditorChoices (choices);
    EXPECT_TRUE (choices.editorChangeAllowed);

    // The log tells this refusal from the first: the posting step was reached, and it recorded
    // that zero commands were sent.
    const auto log = warpedPrepLog().loadFileAsString();
    EXPECT_TRUE (log.contains (" inject ")) << log;
    EXPECT_TRUE (log.contains ("live-not-found sent=0")) << log;
}

//==============================================================================
namespace
{
// Runs the KIVO commands and the preparation against a scriptable Live, with no main window. The
// fixture is itself the commands' owner and answers their questions with fixed values. Members are
// declared in order of need, since the later ones are built with references to earlier ones: holds
// needs store and gate, module needs pieces, and commands needs most of them.
struct WarpedWithFakeLive : public ::testing::Test, private EditCommands::Owner
{
    orvtest::TemporaryFolder root;
    orvtest::TemporaryFolder set;
    SessionStore store{ juce::File (root.path()) };
    AlignOperationGate gate;
    ClipHoldAnswers holds{ store, gate };
    GuardedSteps steps;
    DiagnosticsFeed diagnostics{ steps, {} };
    orvtest::FakeScriptLink script;
    SharedTempoMap tempoMap;
    EditEngineCore pieces{ tempoMap, juce::File (root.path()) };
    EditModule module{ pieces };
    EditCommands commands{ { steps, diagnostics, script, tempoMap, store, *this } };
    orvtest::FakeLiveWindows live;
    // Read through a callback when the preparation asks, so a test can change the language without
    // building a new preparation. Empty stands for a language that could not be read.
    juce::String language;
    std::unique_ptr<WarpedClipPreparation> warped;
    juce::File original;

    void SetUp() override
    {
        // The clip-hold answers act as the workflow behind the commands. They carry no sessions,
        // so a request that passes the warped checks ends in their editUnavailable error, which
        // later tests use as the sign of having passed.
        commands.useWorkflow (holds);
        commands.useEditModule (&module);
        commands.commitCommands().useOneClipCommit (pieces.oneClip, pieces.commit, pieces.claims);
        live.setFolder = juce::File (set.path());
        ASSERT_TRUE (juce::File (set.path()).getChildFile ("Song.als").replaceWithText ("set"));
        original = writeOriginal (juce::File (set.path()).getChildFile ("Samples"), "Vox.wav");
        restart();
    }

    /** A new preparation over the same folders, as after a restart of the program. */
    void restart()
    {
        // The commands hold a plain pointer, so they let go of the old preparation before the
        // assignment below destroys it.
        commands.useWarpedPreparation (nullptr);
        // The folders are the same as before, so a lock written by the previous preparation is
        // still on disk for this one. Nothing else of the old transaction is carried over.
        warped = std::make_unique<WarpedClipPreparation> (WarpedClipPreparation::Services{
            live,
            store.editSessionsFolder(),
            store.root(),
            [this] (const juce::String& text) { diagnostics.appendRuntimeLog (text); },
            [] { return juce::StringArray(); },
            [this] { return language; },
            [this] { return commands.consolidateFolderHasNewFile(); },
            [this] (const juce::String& setPath, juce::int64 atMs)
            { commands.rememberConsolidateDispatch (setPath, atMs); } });
        // Reads the lock before the commands or the hold answers can ask about it. A lock left by
        // a dispatched Consolidate comes back as an uncertain transaction, because the new
        // preparation cannot tell how the change in Live ended.
        warped->loadLockOnce();
        commands.useWarpedPreparation (warped.get());
        holds.useWarpedPreparation (warped.get());
    }

    // A complete request that would be accepted as it stands; tests change the one thing they are
    // about. Operation id and generation are fixed, so two plain Consolidate requests are the same
    // operation even with different request ids. The clip lies on track 2 from beat 8 to beat 12
    // and plays its original recording.
    orvantide::bridge::CommandRequest request (const juce::String& cmd, const juce::String& id = "q1") const
    {
        orvantide::bridge::CommandRequest r;
        r.id = id;
        r.cmd = cmd;
        r.sessionId = "s1";
        r.lifecycleId = "life-1";
        r.projectPath = juce::File (set.path()).getChildFile ("Song.als").getFullPathName();
        r.operationId = "kivo-warped-1";
        r.warpedGeneration = 1;
        r.warpedGenerationGiven = true;
        r.warpedSourcePath = original.getFullPathName();
        r.warpedSelectionFingerprint = "sel-1";
        r.warpedSigNum = 4;
        r.warpedSigDen = 4;
        r.clip.name = "Vox";
        r.clip.track = "Vox track";
        r.clip.clipId = "c7";
        r.clip.trackIndex = 2;
        r.clip.startBeats = 8.0;
        r.clip.lengthBeats = 4.0;
        r.clip.filePath = original.getFullPathName();
        r.clip.warping = true;
        return r;
    }

    juce::File lockFile() const { return store.editSessionsFolder().getChildFile (lockName); }

    void bridgesWereAdded() override {}
    void stoppedClipsSettled() override {}
    // No align operation is ever in the way here, so a refusal in these tests comes from the
    // warped preparation or from the workflow behind it.
    bool isAlignOperationBusy() override { return false; }
    bool isAlignRecoveryUncertain() override { return false; }
};
} // namespace

TEST_F (WarpedWithFakeLive, ConsolidateIsPostedOnceAndTheLockIsOneJsonLine)
{
    const auto reply = commands.handleEditBridgeAction (request ("editWarpedConsolidate"));
    EXPECT_TRUE (reply.ok) << reply.error;
    EXPECT_TRUE (reply.warpedMutationDispatched);
    EXPECT_FALSE (reply.warpedNothingPosted);
    EXPECT_EQ (reply.message, "Preparing warped clip...");
    EXPECT_EQ (reply.warpedPhase, "consolidate-dispatched");
    EXPECT_EQ (reply.warpedGeneration, 1);
    EXPECT_EQ (reply.warpedHostFingerprint, "4242:133000000000000000:Ableton Live 12 Suite.exe");
    // Comparing the whole list checks both the command and that it was posted once.
    ASSERT_EQ (live.postedCommands, std::vector<uint32_t> ({ 140u }));

    // The lock: one line, the transaction's phase, and the clip the user will be told about.
    const auto text = lockFile().loadFileAsString();
    // The line break at the end is required, and after trimming there must be no other, so the
    // whole record stands on one line.
    EXPECT_TRUE (text.endsWith ("\r\n"));
    EXPECT_EQ (text.trimEnd().indexOfAnyOf ("\r\n"), -1);
    const auto parsed = juce::JSON::parse (text);
    EXPECT_EQ (parsed["operationId"].toString(), "kivo-warped-1");
    EXPECT_EQ ((int) parsed["generation"], 1);
    EXPECT_EQ (parsed["phase"].toString(), "consolidate-dispatched");
    EXPECT_EQ (parsed["reason"].toString(), "Cmd+J was posted; waiting for a verified Consolidate result.");
    // The path, track and start beat are what a later run has to go by: they decide which clips
    // the lock may cover and whether the original is playing again.
    EXPECT_EQ (parsed["originalSourcePath"].toString(), original.getFullPathName());
    EXPECT_EQ (parsed["clipId"].toString(), "c7");
    EXPECT_EQ ((int) parsed["trackIndex"], 2);
    EXPECT_DOUBLE_EQ ((double) parsed["startBeats"], 8.0);
    EXPECT_EQ (parsed["clipName"].toString(), "Vox");

    // The same request again sends nothing more to Live.
    const auto repeat = commands.handleEditBridgeAction (request ("editWarpedConsolidate"));
    // A repeat counts as success, not as an error. Its dispatched flag and phase describe the
    // running transaction, so the sender learns that the change is under way although this call
    // posted nothing.
    EXPECT_TRUE (repeat.ok);
    EXPECT_EQ (repeat.message, duplicateText);
    EXPECT_TRUE (repeat.warpedMutationDispatched);
    EXPECT_EQ (repeat.warpedPhase, "consolidate-dispatched");
    EXPECT_EQ (live.postedCommands.size(), 1u);

    const auto log = warped->logFile().loadFileAsString();
    for (const auto* step : { " begin ", " foreground ", " inject ", " duplicate " })
        EXPECT_TRUE (log.contains (step)) << step << "\n" << log;

    // Live's Consolidate wrote its file after the dispatch the commands were told of.
    EXPECT_TRUE (commands.consolidateFolderHasNewFile());
}

TEST_F (WarpedWithFakeLive, RefusalsBeforeAnyTransactionSendNothing)
{
    // Each case spoils one condition of an otherwise good request, either in the request or, for
    // the language, in the fixture.
    struct Case
    {
        const char* label;
        std::function<void (orvantide::bridge::CommandRequest&)> change;
        juce::String error;
    };

    const Case cases[] = {
        { "no selection",
          [] (auto& r) { r.warpedSelectionFingerprint = {}; },
          formatMessage ("clip-read-failed") },
        { "generation 0", [] (auto& r) { r.warpedGeneration = 0; }, formatMessage ("clip-read-failed") },
        { "no length", [] (auto& r) { r.clip.lengthBeats = 0.0; }, formatMessage ("clip-read-failed") },
        { "German Live", [this] (auto&) { language = " de "; }, formatMessage ("consolidate-needs-english") },
        { "original gone",
          [this] (auto& r) { r.warpedSourcePath = original.getSiblingFile ("gone.wav").getFullPathName(); },
          "The original clip's audio could not be found, so its level cannot be matched. Nothing was changed "
          "in "
          "Live." },
    };

    for (const auto& item : cases)
    {
        // Cleared in every round, or the German case would also refuse the one after it and hide
        // that case's own error.
        language = {};
        auto r = request ("editWarpedConsolidate");
        item.change (r);
        const auto reply = commands.handleEditBridgeAction (r);
        EXPECT_FALSE (reply.ok) << item.label;
        EXPECT_EQ (reply.error, item.error) << item.label;
        EXPECT_TRUE (reply.warpedNothingPosted) << item.label;
        // With no transaction begun there is nothing to finish or undo, and the next case may use
        // the same operation id and generation again.
        EXPECT_FALSE (warped->transaction().isActive()) << item.label;
    }

    EXPECT_TRUE (live.postedCommands.empty());
    EXPECT_FALSE (lockFile().exists());

    // An English Live, or one whose language cannot be read, is driven.
    language = "en_US";
    // The unchanged base request is accepted, which shows that the refusals above came from the
    // spoiled conditions and left nothing behind. The region suffix in en_US does no harm.
    EXPECT_TRUE (commands.handleEditBridgeAction (request ("editWarpedConsolidate")).ok);
}

TEST_F (WarpedWithFakeLive, ANotPostedConsolidateEndsTheTransactionAndDeletesTheLock)
{
    // Live is found and the request is good, but Live takes no command. Since nothing can have
    // changed in the Set, the transaction may end at once; keeping the lock would block a clip
    // that was never touched.
    live.refusePosts = true;

    const auto reply = commands.handleEditBridgeAction (request ("editWarpedConsolidate"));
    EXPECT_FALSE (reply.ok);
    EXPECT_TRUE (reply.warpedNothingPosted);
    EXPECT_FALSE (reply.error.isEmpty());
    EXPECT_EQ (reply.warpedPhase, "idle");
    EXPECT_TRUE (live.postedCommands.empty());
    EXPECT_FALSE (lockFile().exists());
}

TEST_F (WarpedWithFakeLive, AfterARestartTheLockedClipIsRefusedUntilItsOriginalIsBack)
{
    ASSERT_TRUE (commands.handleEditBridgeAction (request ("editWarpedConsolidate")).ok);
    restart();
    // Before the restart the phase was consolidate-dispatched. The new preparation did not see the
    // posting, so it treats the change as one that may or may not have happened.
    EXPECT_TRUE (warped->transaction().isUncertain());

    // The main window's state checks see the restored lock through the workflow.
    EXPECT_TRUE (holds.isWarpedPreparationActive());
    EXPECT_TRUE (holds.isWarpedPreparationUncertain());
    // Beats 9 to 10 on track 2 fall within the locked 8 to 12. On track 3 the same beats as the
    // locked clip are free, so the track has to match as well as the time.
    EXPECT_TRUE (holds.warpedLockMayCoverClip (2, 9.0, 1.0));
    EXPECT_FALSE (holds.warpedLockMayCoverClip (3, 8.0, 4.0));

    // Live now plays the consolidated file: neither the original nor one of our renders.
    auto preflight = request ("editWarpedRecoveryPreflight", "q2");
    // The warped source still names the original; what counts here is the file the clip is playing
    // now, and that is the consolidated one.
    preflight.clip.filePath = live.lastConsolidatedFile.getFullPathName();
    const auto refused = commands.handleEditBridgeAction (preflight);
    EXPECT_FALSE (refused.ok);
    EXPECT_EQ (refused.state, "refuse-uncertain");
    EXPECT_TRUE (
        refused.error.startsWith ("An earlier change to this clip didn't finish. Check the clip in Live, "
                                  "then try again."))
        << refused.error;
    EXPECT_TRUE (refused.warpedUncertain);
    EXPECT_EQ (refused.warpedLockClipName, "Vox");
    // A refused check must leave the lock in place, since the clip is still not known to be
    // restored.
    EXPECT_TRUE (lockFile().exists());

    // A new Consolidate of the locked clip is refused too.
    auto again = request ("editWarpedConsolidate", "q3");
    // A new operation id keeps this from being answered as a duplicate, and the consolidated file
    // as source keeps it from looking like a restored clip. What remains to refuse it is the lock.
    again.operationId = "kivo-warped-2";
    again.warpedSourcePath = live.lastConsolidatedFile.getFullPathName();
    again.clip.filePath = again.warpedSourcePath;
    const auto locked = commands.handleEditBridgeAction (again);
    EXPECT_FALSE (locked.ok);
    EXPECT_EQ (locked.error, formatMessage ("lock-this-clip"));
    EXPECT_TRUE (locked.warpedNothingPosted);
    // The fake Live outlives the restart, so the one command counted is the Consolidate posted
    // before it.
    EXPECT_EQ (live.postedCommands.size(), 1u);

    // The user undid the Consolidate: the clip plays its original again and is released.
    preflight.clip.filePath = original.getFullPathName();
    const auto released = commands.handleEditBridgeAction (preflight);
    EXPECT_TRUE (released.ok) << released.error;
    EXPECT_EQ (released.state, "proceed-after-release");
    EXPECT_EQ (released.message, "The previous warped KIVO preparation was verified as restored.");
    EXPECT_FALSE (lockFile().exists());
    EXPECT_FALSE (warped->transaction().isActive());
    EXPECT_FALSE (holds.isWarpedPreparationActive());
}

TEST_F (WarpedWithFakeLive, TheWholePreparationEndsWithACopyAndNoLock)
{
    ASSERT_TRUE (commands.handleEditBridgeAction (request ("editWarpedConsolidate")).ok);

    // The second step reports what Live produced: the consolidated file, its length in frames, and
    // the same host fingerprint that the Consolidate reply gave.
    auto copied = request ("editWarpedMarkCopied", "q2");
    copied.warpedSourcePath = live.lastConsolidatedFile.getFullPathName();
    copied.warpedSourceFrames = live.consolidatedFrames;
    copied.warpedHostFingerprint = "4242:133000000000000000:Ableton Live 12 Suite.exe";
    const auto marked = commands.handleEditBridgeAction (copied);
    ASSERT_TRUE (marked.ok) << marked.error;
    // Marking does not yet make the copy. The reply says it is deferred, and the path of the
    // finished copy is read from the last reply below.
    EXPECT_TRUE (marked.warpedCopyDeferred);
    EXPECT_EQ (marked.message, "Waiting for Live to release the consolidated audio.");
    ASSERT_TRUE (marked.warpedUndoProof.startsWith ("v1|")) << marked.warpedUndoProof;

    // Built from the marking request, so the source, frames and fingerprint stay the same. The
    // proof from the marking reply is handed back to show which state the undo was agreed for.
    auto undo = copied;
    undo.cmd = "editWarpedAuthorizeUndo";
    undo.id = "q3";
    undo.warpedUndoProof = marked.warpedUndoProof;

    // Another change in Live tops the Undo menu: the proof no longer holds and nothing is authorised.
    live.setUndoTitle ("Undo Rename Clip");
    const auto rejected = commands.handleEditBridgeAction (undo);
    // The refusal does not use up the proof: the very same request succeeds below once Consolidate
    // is on top of the Undo menu again.
    EXPECT_FALSE (rejected.ok);
    EXPECT_FALSE (rejected.warpedUndoAuthorized);

    // The menu text carries its shortcut after a tab, and the proof has to hold with it.
    live.setUndoTitle ("Undo Consolidate\tCtrl+J");
    const auto authorised = commands.handleEditBridgeAction (undo);
    ASSERT_TRUE (authorised.ok) << authorised.error;
    EXPECT_TRUE (authorised.warpedUndoAuthorized);
    EXPECT_EQ (authorised.warpedPhase, "undo-authorized");

    // Starts from the base request again, because the clip now plays its original. Completion
    // needs the operation's success and the restore proof sent along.
    auto complete = request ("editWarpedComplete", "q4");
    complete.operationOk = true;
    complete.warpedRestoreProof = "verified";
    complete.gainDisplay = "0 dB";
    const auto done = commands.handleEditBridgeAction (complete);
    ASSERT_TRUE (done.ok) << done.error;
    EXPECT_EQ (done.warpedPhase, "idle");
    // The copy must be on disk by the time the lock is gone, as the undo has taken the
    // consolidated audio out of the clip.
    EXPECT_TRUE (juce::File (done.warpedCopyPath).existsAsFile()) << done.warpedCopyPath;
    EXPECT_FALSE (lockFile().exists());
    EXPECT_TRUE (live.lastConsolidatedFile.existsAsFile()) << "Live's own file is never changed";
}

TEST_F (WarpedWithFakeLive, AbortEndsCleanlyOnlyWhileNothingCanHaveChanged)
{
    ASSERT_TRUE (commands.handleEditBridgeAction (request ("editWarpedConsolidate")).ok);

    auto abort = request ("editWarpedAbort", "q2");
    abort.warpedPhase = "pre-dispatch";
    const auto ended = commands.handleEditBridgeAction (abort);
    EXPECT_TRUE (ended.ok) << ended.error;
    EXPECT_EQ (ended.warpedPhase, "idle");
    EXPECT_FALSE (lockFile().exists());

    auto second = request ("editWarpedConsolidate", "q3");
    // The operation id is the same as in the aborted round, so the new generation marks this as
    // another attempt. The abort below has to name generation 2 as well.
    second.warpedGeneration = 2;
    ASSERT_TRUE (commands.handleEditBridgeAction (second).ok);

    // Live's side claims nothing changed, but its Consolidate folder has a new file.
    auto claim = request ("editWarpedAbort", "q4");
    claim.warpedGeneration = 2;
    // The claim is checked against the disk. A new file in the Consolidate folder contradicts it,
    // so the transaction becomes uncertain instead of ending, and the failure text sent along is
    // returned as the error.
    claim.warpedPhase = "verified-unchanged";
    claim.failure = "Live did not answer.";
    const auto uncertain = commands.handleEditBridgeAction (claim);
    EXPECT_FALSE (uncertain.ok);
    EXPECT_TRUE (uncertain.warpedUncertain);
    EXPECT_EQ (uncertain.error, "Live did not answer.");
    // The lock is rewritten and not deleted, so the doubt survives a restart of the program.
    EXPECT_EQ (juce::JSON::parse (lockFile().loadFileAsString())["phase"].toString(), "uncertain");
    EXPECT_TRUE (warped->logFile().loadFileAsString().contains ("unchanged-claim-refused"));
}

//==============================================================================
// The other KIVO requests while a preparation may have changed a clip

TEST_F (WarpedWithFakeLive, WhileAPreparationRunsOnlyClosingTheSessionPasses)
{
    ASSERT_TRUE (commands.handleEditBridgeAction (request ("editWarpedConsolidate")).ok);

    // Another track's clip is refused too: nothing is known yet about what Live is changing.
    auto otherTrack = request ("editSelectClip", "q2");
    otherTrack.clip.trackIndex = 5;

    for (const auto& refused : { request ("editEngage", "q3"), otherTrack, request ("editCommit", "q4") })
    {
        const auto reply = commands.handleEditBridgeAction (refused);
        EXPECT_FALSE (reply.ok) << refused.cmd.text();
        EXPECT_EQ (reply.error, WarpedClipPreparation::finishPreparationText) << refused.cmd.text();
        EXPECT_EQ (reply.warpedPhase, "consolidate-dispatched") << refused.cmd.text();
        // The preparation is running in this same process and its phase is known. That makes it
        // unfinished but not uncertain, and the reply asks for it to be finished, not for the clip
        // to be checked in Live.
        EXPECT_FALSE (reply.warpedUncertain) << refused.cmd.text();
        EXPECT_EQ (reply.id, refused.id);
    }

    // Closing reaches the workflow (here the clip-hold answers, which carry no sessions).
    const auto close = commands.handleEditBridgeAction (request ("editCloseSession", "q5"));
    // This error comes from the workflow, so the close request was let through.
    EXPECT_EQ (close.error, ClipHoldAnswers::editUnavailable);

    // The status and the Apply check come before these checks.
    EXPECT_NE (commands.handleEditBridgeAction (request ("editCommitCheck", "q6")).error,
               WarpedClipPreparation::finishPreparationText);
    // Letting the close request through did not end the preparation; its transaction goes on.
    EXPECT_TRUE (warped->transaction().isActive());
}

TEST_F (WarpedWithFakeLive, AnUncertainLockRefusesOnlyTheClipsItMayCover)
{
    ASSERT_TRUE (commands.handleEditBridgeAction (request ("editWarpedConsolidate")).ok);
    restart();
    ASSERT_TRUE (warped->transaction().isUncertain());

    const auto consolidated = live.lastConsolidatedFile.getFullPathName();
    auto locked = request ("editSelectClip", "q2");
    // With the warped source cleared, the request describes an ordinary clip on the locked track
    // and beats that plays the consolidated file. It can be matched by place and shows no sign of
    // being restored.
    locked.warpedSourcePath = {};
    locked.clip.filePath = consolidated;

    const auto refused = commands.handleEditBridgeAction (locked);
    EXPECT_FALSE (refused.ok);
    EXPECT_TRUE (refused.warpedUncertain);
    EXPECT_EQ (refused.warpedPhase, "uncertain");
    EXPECT_TRUE (refused.error.startsWith ("An earlier change to this clip didn't finish."));
    // The message names the file the clip plays now, which helps the user to find and check it in
    // Live.
    EXPECT_TRUE (refused.error.contains (" current source=" + consolidated)) << refused.error;

    // A clip on another track, or later on the same track, is not the locked one.
    auto otherTrack = locked;
    otherTrack.clip.trackIndex = 3;
    auto later = locked;
    // Beats 40 to 44 do not meet the locked 8 to 12, so the track alone is not enough to refuse a
    // clip.
    later.clip.startBeats = 40.0;

    for (const auto& passes : { otherTrack, later })
        EXPECT_EQ (commands.handleEditBridgeAction (passes).error, ClipHoldAnswers::editUnavailable);

    // Without a clip of its own and without a session there is no target, so the lock refuses.
    auto engageRequest = request ("editEngage", "q3");
    // Clearing both the source and the clip takes away everything the lock could be compared with.
    // A target that cannot be ruled out is treated as covered.
    engageRequest.warpedSourcePath = {};
    engageRequest.clip = {};
    const auto engage = commands.handleEditBridgeAction (engageRequest);
    EXPECT_TRUE (engage.error.startsWith ("An earlier change to this clip didn't finish.")) << engage.error;
    EXPECT_TRUE (lockFile().exists());
}

TEST_F (WarpedWithFakeLive, ARequestShowingTheLockedClipRestoredReleasesItFirst)
{
    ASSERT_TRUE (commands.handleEditBridgeAction (request ("editWarpedConsolidate")).ok);
    restart();

    // The user undid the Consolidate in Live: the clip plays its original recording again.
    auto restored = request ("editSelectClip", "q2");
    restored.warpedSourcePath = {};
    // One call does both things: it releases the lock and then goes on to the workflow, whose
    // error comes back. The user need not send a recovery check first or repeat the request.
    const auto reply = commands.handleEditBridgeAction (restored);
    EXPECT_EQ (reply.error, ClipHoldAnswers::editUnavailable);
    EXPECT_FALSE (warped->transaction().isActive());
    EXPECT_FALSE (lockFile().exists());
    EXPECT_TRUE (warped->logFile().loadFileAsString().contains (" human-restored "));
}

TEST_F (WarpedWithFakeLive, ClearingUnfinishedChangesReleasesOnlyAnUncertainPreparation)
{
    ASSERT_TRUE (commands.handleEditBridgeAction (request ("editWarpedConsolidate")).ok);

    // A preparation still under way is not the user's to clear.
    EXPECT_FALSE (warped->releaseAfterUserCleared());
    EXPECT_TRUE (warped->transaction().isActive());
    EXPECT_TRUE (lockFile().exists());

    // The restart turns the running preparation into an uncertain one, which is the state the user
    // is allowed to clear.
    restart();
    ASSERT_TRUE (warped->transaction().isUncertain());
    EXPECT_TRUE (warped->releaseAfterUserCleared());
    EXPECT_FALSE (warped->transaction().isActive());
    EXPECT_FALSE (lockFile().exists());
    // Clearing does not depend on the clip being restored, so the log records that the user
    // decided it.
    EXPECT_TRUE (warped->logFile().loadFileAsString().contains ("cleared by the user"));

    // The clip that was locked may be worked on again.
    auto locked = request ("editSelectClip", "q2");
    locked.warpedSourcePath = {};
    // The clip still plays the consolidated file, which an uncertain lock would refuse. It passes
    // now because the lock is gone, not because the clip was restored.
    locked.clip.filePath = live.lastConsolidatedFile.getFullPathName();
    EXPECT_EQ (commands.handleEditBridgeAction (locked).error, ClipHoldAnswers::editUnavailable);
    // A second clearing finds no transaction and returns false, so the result tells the caller
    // whether anything was released.
    EXPECT_FALSE (warped->releaseAfterUserCleared());
}
