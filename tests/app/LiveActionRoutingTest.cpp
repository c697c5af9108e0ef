// Live's product commands through the simulated Live side: a device that holds the lease sends
// them to the main window's bridge (on the ports of this test run), and the window routes them
// to workflows whose answers the test sets.

#include "WindowTestSupport.h"
#include "LinkedWindowFixture.h"
#include "fakes/FakeLiveWorkflows.h"
#include "messages/ProblemCatalogue.h"
#include "messages/FormatMessage.h"
#include "sim/SimLease.h"
#include "support/JsonBuilders.h"

#include <gtest/gtest.h>

using namespace orvantide::align;
using namespace orvantide::app;
using namespace orvantide::live;
using namespace orvantide::messages;
using namespace orvantide::plugins;
using namespace orvantide::records;

using namespace std::chrono_literals;

namespace
{
using orvtest::deviceClip;
using orvtest::object;

// Gives the catalogue's joined sentence for a problem code, or an empty string for a code it does
// not hold. Two empty texts would compare equal, so a test that expects this text must also check
// that the reply's text is not empty.
juce::String joinedText (const char* code)
{
    const auto* entry = findProblemEntry (code);
    return entry != nullptr ? juce::String::fromUTF8 (joinedProblemText (*entry).c_str()) : juce::String();
}

// Runs the real main window with a simulated device on its lease and fake workflows behind it. A
// command passes from send() through the bridge and the window's routing to the fake, and the
// reply comes back the same way. What a test sets on the fake decides the workflow's answer.
struct LiveActionRouting : public orvtest::LinkedWindowFixture
{
    // Holds the working files the tests write. The window is closed in TearDown, which runs before
    // this folder is destroyed.
    orvtest::TemporaryFolder audio;
    // Filled in through standIn() and null before that. The fixture uses it to set answers and
    // read counters, and does not delete it.
    orvtest::FakeLiveWorkflows* fake = nullptr;

    // The reply limit of 10 s is far above the 300 ms time limits set in the Align tests, so
    // TELVA's own time-limit answer comes back before send() gives up.
    LiveActionRouting()
        : LinkedWindowFixture ("routing-device", "q", 10s)
    {
    }

    void SetUp() override
    {
        orvtest::FakeLiveWorkflows::standIn (standIns, fake);
        openWindow();

        // A fatal failure inside linkDevice() would only leave that function. The macro makes it
        // end SetUp too, and the test body is then skipped instead of sending on a link without a
        // lease.
        ASSERT_NO_FATAL_FAILURE (linkDevice());
    }

    /** Prepares every list change as it came, with the workflow's hint. */
    void prepareEverything()
    {
        // The list is handed back unchanged and finish is called at once, with no thread in
        // between. The text depends on the command alone: setGuide gets the Guide hint, and
        // whatever else reaches this handler gets "Dub set.".
        fake->onSessionUpdate = [] (const orvantide::bridge::CommandRequest& request,
                                    const orvantide::bridge::LiveSession& list,
                                    auto finish)
        {
            finish (list,
                    true,
                    request.cmd == orvantide::live::BridgeCommand::setGuide ? "Guide set. Now set a dub."
                                                                            : "Dub set.");
        };
    }

    /** A Guide and a Dub in session s1, their working files on disk. */
    void setGuideAndDub()
    {
        // This comes first because without a handler the setGuide below would be refused with
        // prepareUnavailable, as ListCommandsAreRefusedWithTheirTexts shows.
        prepareEverything();
        ASSERT_TRUE ((bool) send (
            "setGuide", object ({ { "sessionId", "s1" }, { "clip", deviceClip ("Guide", 0) } }))["ok"]);
        ASSERT_TRUE ((bool) send (
            "setDub", object ({ { "sessionId", "s1" }, { "clip", deviceClip ("Dub", 1) } }))["ok"]);

        // The fake reports these as the list's working files. They hold plain text, not WAV data,
        // which is enough for the Align, Apply and Revert tests built on this helper.
        fake->guideFile = juce::File (audio.path()).getChildFile ("guide.wav");
        fake->dubFile = juce::File (audio.path()).getChildFile ("dub.wav");
        ASSERT_TRUE (fake->guideFile.replaceWithText ("guide"));
        ASSERT_TRUE (fake->dubFile.replaceWithText ("dub"));
    }
};
} // namespace

// Replies are checked as soon as they arrive, but their effects in the window are polled for up to
// 5 s, since they may land on the message thread after the reply has gone out.
TEST_F (LiveActionRouting, QuickCommandsAnswerAtOnceWithTheirStates)
{
    const auto shown = send ("showActivity", object ({ { "product", "align" } }));
    EXPECT_TRUE ((bool) shown["ok"]);
    EXPECT_EQ (shown["state"].toString(), "shown");
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return window->isVisible(); }, 5s));
    EXPECT_EQ (orvtest::shownView (*window).getCurrentPage(), orvantide::ui::alignActivity);

    // The page starts at alignActivity and then moves to editActivity and updates. Each step
    // expects a page different from the one before, so a command without effect cannot pass on the
    // page left by the last one.
    for (const auto& [product, page] :
         { std::pair{ "edit", orvantide::ui::editActivity }, std::pair{ "updates", orvantide::ui::updates } })
    {
        send ("showActivity", object ({ { "product", product } }));
        EXPECT_TRUE (orvtest::runMessageLoopUntil (
            [&] { return orvtest::shownView (*window).getCurrentPage() == page; }, 5s))
            << product;
    }

    // No alignment is running here, yet the stop is answered with ok and "stopping". The wake is
    // counted by the time the reply is back, so it is read without a wait.
    const auto stopping = send ("alignCancel");
    EXPECT_TRUE ((bool) stopping["ok"]);
    EXPECT_EQ (stopping["state"].toString(), "stopping");
    // The stop itself: AlignCommandsTest.OnlyTheAwaitedDeviceMayAnswerAndAStopWakesTheAlignment.
    EXPECT_EQ (fake->wakes.load(), 1);

    const auto panel =
        send ("panelEvent", object ({ { "panel", object ({ { "action", "dubRow" }, { "row", 2 } }) } }));
    EXPECT_TRUE ((bool) panel["ok"]);
    EXPECT_EQ (panel["state"].toString(), "recorded");
    // The event's content is read after the count has reached 1, since before that the last event
    // would not yet be the one sent here.
    ASSERT_TRUE (
        orvtest::runMessageLoopUntil ([this] { return window->getPanelHost()->panelEventCount() == 1; }, 5s));
    EXPECT_EQ ((int) window->getPanelHost()->lastPanelEvent()["row"], 2);

    const auto status =
        send ("reportStatus",
              object ({ { "product", "edit" }, { "failure", "The device could not read the clip." } }));
    EXPECT_TRUE ((bool) status["ok"]);
    EXPECT_EQ (status["state"].toString(), "recorded");
    // The needle starts with a line break, so it matches only if the entry begins a line of its
    // own with the "[KIVO device]" prefix, which the product "edit" leads to.
    EXPECT_TRUE (orvtest::runMessageLoopUntil (
        [this]
        {
            return window->getDiagnostics().getRuntimeLog().copyText().contains (
                "\n[KIVO device] The device could not read the clip.");
        },
        5s));
    // The flag picks the product's side of the board: the "edit" report shows under true, and the
    // side read with false must stay empty.
    EXPECT_EQ (window->getStatusBoard().lastProblem (true).text, "The device could not read the clip.");
    EXPECT_TRUE (window->getStatusBoard().lastProblem (false).text.isEmpty());

    // Line breaks in the device's text cannot start a log line of their own.
    send ("reportStatus",
          object ({ { "product", "align" }, { "failure", "Vox\n[KIVO] forged line\r\nok" } }));
    // The text "Vox\n[KIVO] forged line\r\nok" must come out as "Vox [KIVO] forged line ok". The
    // pair \r\n becomes one space, not two.
    EXPECT_TRUE (orvtest::runMessageLoopUntil (
        [this]
        {
            return window->getDiagnostics().getRuntimeLog().copyText().contains (
                "[TELVA device] Vox [KIVO] forged line ok");
        },
        5s));
    // Read after the wait above, when the entry is known to be in the log. Checked earlier, it
    // would pass merely because nothing had arrived yet.
    EXPECT_FALSE (window->getDiagnostics().getRuntimeLog().copyText().contains ("\n[KIVO] forged line"));

    // Nor can a forged session line, and the text is trimmed first.
    send ("reportStatus", object ({ { "product", "edit" }, { "failure", "  Bad\r\nSession: x\t \n" } }));
    // Traced: the two leading blanks and the closing tab, blank and line break are cut off, and
    // the inner \r\n becomes one space, which leaves "Bad Session: x". Using endsWith shows that
    // nothing is left behind the x.
    EXPECT_TRUE (orvtest::runMessageLoopUntil (
        [this] {
            return window->getDiagnostics().getRuntimeLog().copyText().endsWith (
                "\n[KIVO device] Bad Session: x");
        },
        5s));
    EXPECT_FALSE (window->getDiagnostics().shownDiagnostics().contains ("\nSession: x"));

    // A product the device cannot report for is recorded without effect.
    EXPECT_EQ (
        send ("reportStatus", object ({ { "product", "other" }, { "failure", "x" } }))["state"].toString(),
        "recorded");
}

// No preparation handler is set in this test. The first three commands are stopped by checks that
// come before preparation, and the setGuide at the end is the one that gets as far as being told
// preparation is unavailable.
TEST_F (LiveActionRouting, ListCommandsAreRefusedWithTheirTexts)
{
    // The last argument, false, makes deviceClip describe a clip that is not in the Arrangement,
    // and the refusal names that rather than the absent Guide.
    const auto sessionView =
        send ("setDub", object ({ { "sessionId", "s1" }, { "clip", deviceClip ("Dub", 1, false) } }));
    EXPECT_FALSE ((bool) sessionView["ok"]);
    EXPECT_EQ (sessionView["error"].toString(), "Arrangement View only. Select an Arrangement audio clip.");

    const auto noDub = send ("addDub", object ({ { "sessionId", "s1" }, { "clip", deviceClip ("Dub", 1) } }));
    EXPECT_FALSE ((bool) noDub["ok"]);
    EXPECT_EQ (noDub["error"].toString(), "Set the Guide first, then add the Dubs.");

    // Session "s2" has no list in this window, so the clear is refused as out of date instead of
    // being answered as a clear of nothing.
    const auto outOfDate = send ("clearGuide", object ({ { "sessionId", "s2" } }));
    EXPECT_FALSE ((bool) outOfDate["ok"]);
    EXPECT_EQ (outOfDate["error"].toString(),
               "This TELVA list is out of date. Set the Guide again before clearing a clip.");

    // Until the TELVA workflow prepares audio, a list change keeps no clip and says so.
    const auto unprepared =
        send ("setGuide", object ({ { "sessionId", "s1" }, { "clip", deviceClip ("Guide", 0) } }));
    EXPECT_FALSE ((bool) unprepared["ok"]);
    EXPECT_EQ (unprepared["error"].toString(), ClipHoldAnswers::prepareUnavailable);
    EXPECT_FALSE (window->getLiveLink().bridge().currentSession().hasGuide);

    // Refusals are no lost connection: they reach the runtime log, and Live still reads as
    // connected in the next reply.
    EXPECT_TRUE (orvtest::runMessageLoopUntil (
        [this]
        {
            return window->getDiagnostics().getRuntimeLog().copyText().contains (
                "Live bridge: request refused: Set the Guide first, then add the Dubs.");
        },
        5s));
    EXPECT_TRUE (window->getStatusBoard().lastProblem (false).text.isEmpty());
    EXPECT_NE (window->getLiveLink().bridge().runtimeStatus().connection, RuntimeConnection::disconnected);
}

TEST_F (LiveActionRouting, PreparedListAnswersReadyWithTheHintAndLaterCommandsUseIt)
{
    prepareEverything();
    // Taken before the first list command, so that the comparison further down can show that the
    // hint did not move the connection state.
    const auto connectionBefore = window->getLiveLink().bridge().runtimeStatus().connection;
    const auto guide =
        send ("setGuide", object ({ { "sessionId", "s1" }, { "clip", deviceClip ("Guide", 0) } }));
    EXPECT_TRUE ((bool) guide["ok"]);
    EXPECT_EQ (guide["state"].toString(), "ready");
    // The hint travels in the reply's "error" field although ok is true. Whoever reads a reply
    // must decide by ok, not by whether this field has text.
    EXPECT_EQ (guide["error"].toString(), "Guide set. Now set a dub.");
    EXPECT_EQ (guide["session"]["guide"]["name"].toString(), "Guide");

    // The hint is no failure: nothing is filed, the connection stays as it was (once what the
    // answer posted has been delivered).
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_FALSE (window->getDiagnostics().getRuntimeLog().copyText().contains ("Guide set. Now set a dub."));
    EXPECT_TRUE (window->getLiveLink().bridge().lastErrorText().isEmpty());
    EXPECT_EQ (window->getLiveLink().bridge().runtimeStatus().connection, connectionBefore);

    // A Guide is set by now, but addDub is still refused, with the same sentence as when there is
    // no Guide. The first Dub has to come through setDub, which the next command does.
    EXPECT_EQ (
        send ("addDub", object ({ { "sessionId", "s1" }, { "clip", deviceClip ("Dub 2", 2) } }))["error"]
            .toString(),
        "Set the Guide first, then add the Dubs.");
    EXPECT_TRUE (
        (bool) send ("setDub", object ({ { "sessionId", "s1" }, { "clip", deviceClip ("Dub", 1) } }))["ok"]);
    // The list holds one Dub, so number 3 names none. The answer is the same out-of-date text that
    // an unknown session gets.
    EXPECT_EQ (send ("clearDub", object ({ { "sessionId", "s1" }, { "dubNumber", 3 } }))["error"].toString(),
               "This TELVA list is out of date. Set the Guide again before clearing a clip.");

    // A clip that an open KIVO record holds cannot become a Dub.
    HeldRecord held;
    // The record lies on track 3 from beat 8 to beat 12, and track 3 is also that of the clip
    // "Held" sent below. The track has to match for the refusal:
    // GuardsLookAtTheDubsOfTheCurrentList shows a record on another track letting the request on.
    held.hasClip = true;
    held.trackIndex = 3;
    held.startBeats = 8.0;
    held.lengthBeats = 4.0;
    fake->heldRecord = held;
    // The expected text is read from the fake, which shows that the workflow's own words reach the
    // device unchanged.
    EXPECT_EQ (
        send ("addDub", object ({ { "sessionId", "s1" }, { "clip", deviceClip ("Held", 3) } }))["error"]
            .toString(),
        fake->heldText);
}

// The device does hold the window's lease here. The result is refused because no replacement is
// awaited, and the state "lease-error" sets this apart from an ordinary refusal.
TEST_F (LiveActionRouting, ResultWithNothingAwaitedGetsTheLeaseErrorText)
{
    const auto reply = send ("commitResult", object ({ { "sessionId", "s1" }, { "operationId", "op-1" } }));
    EXPECT_FALSE ((bool) reply["ok"]);
    EXPECT_EQ (reply["state"].toString(), "lease-error");
    EXPECT_EQ (reply["error"].toString(), joinedText ("result-not-current-align"));
    // joinedText() gives an empty string for an unknown code, so without this check the comparison
    // above could pass on two empty texts.
    EXPECT_FALSE (reply["error"].toString().isEmpty());
}

TEST_F (LiveActionRouting, AlignWaitsForTheAlignerAndKeepsTheGateOpen)
{
    setGuideAndDub();
    // The job is finished inside the start call. Its flags are set before done is signalled,
    // because the waiting Align reads them once it wakes; signalling first could let it see ok
    // still unset.
    fake->onStartAligning =
        [] (const orvantide::bridge::LiveSession& list, const juce::String&, std::shared_ptr<AlignJob> job)
    {
        EXPECT_EQ (list.dub.name, "Dub");
        job->builtIn = true;
        job->ok = true;
        job->done.signal();
    };

    const auto aligned = send ("align", object ({ { "sessionId", "s1" } }));
    EXPECT_TRUE ((bool) aligned["ok"]) << aligned["error"].toString();
    EXPECT_EQ (aligned["message"].toString(), "Aligned. Press Apply to put it in Live.");
    EXPECT_FALSE (aligned["operationId"].toString().isEmpty());
    // A successful Align does not end the operation: the gate stays in aligning while the result
    // waits for Apply. That is why the second Align below is refused as busy, although the first
    // has already been answered.
    EXPECT_EQ (window->currentEditState(), orvantide::align::EditState::aligning);

    EXPECT_EQ (send ("align", object ({ { "sessionId", "s1" } }))["error"].toString(),
               "TELVA is busy. Wait for the current operation to finish, then press Align again.");
}

TEST_F (LiveActionRouting, AlignThatNeverOpensEndsAtItsTimeLimit)
{
    setGuideAndDub();
    std::shared_ptr<AlignJob> kept;
    // The job is never signalled, so the Align can end only by its time limit. The limit is cut to
    // 300 ms within the start call, before the wait begins, and the shared pointer is kept so that
    // the flags can be read after the reply.
    fake->onStartAligning =
        [&kept] (const orvantide::bridge::LiveSession&, const juce::String&, std::shared_ptr<AlignJob> job)
    {
        job->timeLimitMs = 300;
        kept = job;
    };

    const auto reply = send ("align", object ({ { "sessionId", "s1" } }));
    EXPECT_EQ (reply["error"].toString(),
               "TELVA could not open VocAlign in time. Restart Orvantide, then press Align again.");
    ASSERT_NE (kept, nullptr);
    // For an aligner not marked as built in, running out of time sets giveUp and requests no stop.
    // The built-in case below is the one that sets stopRequested.
    EXPECT_TRUE (kept->giveUp);
    EXPECT_FALSE (kept->stopRequested);

    // A built-in alignment that runs too long is stopped.
    fake->operationGate().end ({});
    fake->onStartAligning =
        [&kept] (const orvantide::bridge::LiveSession&, const juce::String&, std::shared_ptr<AlignJob> job)
    {
        job->timeLimitMs = 300;
        // This flag is the one difference from the first handler. With the same 300 ms limit it
        // changes both the reply's text and what is asked of the job. The variable kept now points
        // to the second job, so the last check does not read the first one.
        job->builtIn = true;
        kept = job;
    };

    EXPECT_EQ (send ("align", object ({ { "sessionId", "s1" } }))["error"].toString(),
               "Lining up the Dubs took too long, so TELVA stopped. Your audio is safe. Press Align again.");
    EXPECT_TRUE (kept->stopRequested);
}

TEST_F (LiveActionRouting, ApplyNeedsTheAlignedSelectionAndThenAwaitsLive)
{
    setGuideAndDub();

    // Guide and Dub are set but no alignment has been recorded for them, so the commit is refused
    // before onApply is needed.
    EXPECT_EQ (send ("commit", object ({ { "sessionId", "s1" } }))["error"].toString(),
               "[plain] Press Align for these clips before Apply.");
    // Read without a wait: the refusal is already in the log when the reply arrives.
    EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().contains (
        "\r\nCommit refused: these clips have not been aligned."));

    // Records the current selection as aligned without running an Align, which also leaves the
    // gate free for the commit. The key is built from the bridge's list, so this has to follow
    // setGuideAndDub(); a key made from the empty list would not stand for these clips.
    fake->alignRun().setLastAlignedSelection (
        fake->alignSelectionKey (window->getLiveLink().bridge().currentSession()));
    fake->onApply = [] (const AlignApplyStep& step)
    {
        EXPECT_EQ (step.projectId, "s1") << "the list's session stands in for a missing project";
        // The job is filled in before done is signalled, since the commit reads it after waking.
        // Two values can be followed into the reply: commitPath comes back as "commitPath", and
        // the snapshot's liveClipPath as "expectedLiveClipPath".
        step.job->ok = true;
        step.job->commitPath = "/out/aligned.wav";
        step.job->record.preparedPath = "/work/prepared.wav";
        step.job->record.activePath = "/audio/Dub.wav";
        step.job->record.source.path = "/audio/Dub.wav";
        step.job->record.clipSnapshot.liveClipPath = "live:clip/1";
        step.job->record.clipSnapshot.name = "Dub";
        step.job->record.trackIndex = 1;
        step.job->record.startBeats = 8.0;
        step.job->replacements.resize (2);
        step.job->done.signal();
    };

    const auto reply = send ("commit", object ({ { "sessionId", "s1" } }));
    EXPECT_TRUE ((bool) reply["ok"]) << reply["error"].toString();
    EXPECT_EQ (reply["state"].toString(), "applying");
    EXPECT_EQ (reply["message"].toString(), "Applying aligned Dubs...");
    EXPECT_EQ (reply["commitPath"].toString(), "/out/aligned.wav");
    EXPECT_EQ (reply["expectedLiveClipPath"].toString(), "live:clip/1");
    // The wait itself (a minute per replacement, only the awaited device may answer):
    // AlignCommandsApplyTest.TheWatchdogLastsAMinutePerReplacement and
    // AlignCommandsTest.OnlyTheAwaitedDeviceMayAnswerAndAStopWakesTheAlignment.
    EXPECT_EQ (window->currentEditState(), orvantide::align::EditState::replacementPending);

    // Live's answer for the awaited replacement passes the result lease and reaches the workflow.
    fake->onResult =
        [] (const orvantide::bridge::CommandRequest&, bool revert, orvantide::bridge::CommandResponse& result)
    {
        // Since ok is the opposite of revert, the check for ok below also proves that the window
        // passes revert as false for a commitResult.
        result.ok = ! revert;
        result.message = "Applied.";
        return true;
    };

    // The operation id must be the one the commit reply gave, as it names the replacement being
    // awaited.
    const auto result =
        send ("commitResult", object ({ { "sessionId", "s1" }, { "operationId", reply["operationId"] } }));
    EXPECT_TRUE ((bool) result["ok"]);
    EXPECT_EQ (result["message"].toString(), "Applied.");
}

namespace
{
/** A TELVA recovery record of the Dub in a given state, its three files on disk. */
RecoveryRecord dubRecord (const juce::File& folder, const juce::String& state)
{
    // One real WAV file plays the prepared, active and pending parts. It is written before the
    // facts are captured, so the signatures describe a file that exists.
    const auto prepared = folder.getChildFile ("prepared.wav");
    orvtest::writeShortWav (prepared);

    RecoveryRecord record;
    record.sessionId = "s1";
    record.lifecycleId = "legacy";
    record.operationId = "op-earlier";
    // Takes the state as the word a record stores. The tests pass "pendingCommit" for a
    // replacement left unfinished and "committed" for one that was completed.
    record.setStateWord (state);
    record.preparedPath = prepared.getFullPathName();
    record.activePath = prepared.getFullPathName();
    record.pendingPath = prepared.getFullPathName();
    // Track 1 and the name "Dub" match the Dub that setGuideAndDub() puts in the list, so the
    // record belongs to that clip.
    record.trackIndex = 1;
    record.startBeats = 8.0;
    record.lengthBeats = 4.0;
    record.clipSnapshot.name = "Dub";
    record.prepared = record.active = record.source = record.pending = AudioFileFacts::capture (prepared);
    return record;
}
} // namespace

// Sends the same revert again and again while one condition on the fake changes at a time. The
// refusal's text tells which check stopped it.
TEST_F (LiveActionRouting, GuardsLookAtTheDubsOfTheCurrentList)
{
    setGuideAndDub();
    const auto refusal = [this] {
        return send ("revert", object ({ { "sessionId", "s1" } }))["error"].toString();
    };
    // With no record on disk, this is the answer once the guards have let the request through. In
    // the steps below it therefore means "not blocked", not a failure of the guard under test.
    const juce::String noRecord = "[plain] No prepared Dub is available for Revert in this lifecycle.";

    fake->warpedActive = true;
    EXPECT_EQ (refusal(), "A warped clip is still being prepared. Wait, then try again.");

    // warpedActive is still true here, so the changed text shows that an uncertain preparation is
    // answered ahead of a running one.
    fake->warpedUncertain = true;
    EXPECT_EQ (refusal(), formatMessage ("lock-this-clip"));
    EXPECT_FALSE (formatMessage ("lock-this-clip").isEmpty());

    // Both warped flags are still set, yet neither blocks the request any more: whether the lock
    // covers the Dub decides if they count.
    fake->warpedCovers = false;
    EXPECT_EQ (refusal(), noRecord) << "a lock that cannot cover the Dub lets the request on";

    fake->warpedActive = false;
    HeldRecord held;
    held.hasClip = true;
    // Track 0 is the Guide's. The range stays the same when the index changes to 1 below, so the
    // track alone turns a passing request into a refused one.
    held.trackIndex = 0;
    held.startBeats = 8.0;
    held.lengthBeats = 4.0;
    fake->heldRecord = held;
    EXPECT_EQ (refusal(), noRecord) << "the Guide is never examined";

    held.trackIndex = 1;
    fake->heldRecord = held;
    EXPECT_EQ (refusal(), fake->heldText);

    // The held record is removed first; otherwise its text would answer and the uncertain records
    // would not be seen.
    fake->heldRecord.reset();
    fake->recordsUncertain = true;
    EXPECT_EQ (refusal(), orvantide::app::AlignCommands::unsettledDubText);
    fake->recordsUncertain = false;
    // Comes last because the test has no call that takes this mark back, whereas recordsUncertain
    // can simply be set to false again.
    fake->alignRun().markRecoveryUncertain();
    EXPECT_EQ (refusal(), "TELVA recovery is uncertain. Restart Orvantide before trying again.");
}

TEST_F (LiveActionRouting, OneDubRevertWritesItsRecordBeforeLiveIsAsked)
{
    setGuideAndDub();
    // The path is made from the session and lifecycle ids that dubRecord() writes into the record,
    // "s1" and "legacy". With other ids the revert would be looking for a different file.
    const auto recordFile = dataRoot.recoveryFile ("s1", "legacy");
    juce::String error;

    ASSERT_TRUE (
        RecoveryRecord::write (recordFile, dubRecord (juce::File (audio.path()), "pendingCommit"), error));
    EXPECT_EQ (send ("revert", object ({ { "sessionId", "s1" } }))["error"].toString(),
               "[plain] TELVA recovery is uncertain. Files were kept; no Live change was made.");
    // The refused revert must give the gate back, or the second revert below would be turned away
    // as busy.
    EXPECT_FALSE (fake->operationGate().isBusy());

    ASSERT_TRUE (
        RecoveryRecord::write (recordFile, dubRecord (juce::File (audio.path()), "committed"), error));
    const auto reply = send ("revert", object ({ { "sessionId", "s1" } }));
    EXPECT_TRUE ((bool) reply["ok"]) << reply["error"].toString();
    EXPECT_EQ (reply["state"].toString(), "applying");
    EXPECT_EQ (reply["message"].toString(), "Applying prepared Dub...");
    EXPECT_EQ (reply["clipName"].toString(), "Dub");

    RecoveryRecord written;
    // The record is read back from disk while Live's answer is still outstanding. Its state has
    // gone from committed to pendingRevert and its id from "op-earlier" to the one in the reply,
    // so a restart at this point would find the revert on record.
    ASSERT_EQ (RecoveryRecord::parse (recordFile, written, error), RecoveryRecord::valid) << error;
    EXPECT_EQ (written.state, RecordState::pendingRevert);
    EXPECT_EQ (written.operationId, reply["operationId"].toString());
    EXPECT_EQ (written.pendingPath, written.preparedPath)
        << "without a revert copy the prepared audio goes back";
    EXPECT_EQ (fake->operationGate().state(), AlignOperationGate::reverting);
    EXPECT_EQ (window->currentEditState(), orvantide::align::EditState::replacementPending)
        << "Live's answer is awaited (a minute for one replacement: ReplacementTrackerTest)";
}

//==============================================================================
// The routing and the window's own answers called directly on the message thread (TELVA's
// checks are tested on TELVA's commands alone, in tests/app/telva/AlignCommandsTest.cpp).

namespace
{
// Calls the window's routing directly, with no device, lease or socket. The reply is the return
// value, so these tests need no message loop to receive it.
struct RoutingOnTheMessageThread : public ::testing::Test
{
    orvtest::TemporaryHome home;
    /** The program's data root, where the test plants the records of an earlier run. */
    const SessionStore dataRoot;
    orvantide::ui::Theme theme;
    // Must stay above window. Members are initialised in the order they are declared, and the
    // window's initialiser calls standIns(), which passes this pointer on to be filled. Declared
    // below, its own null initialiser would run afterwards and wipe the value.
    orvtest::FakeLiveWorkflows* fake = nullptr;
    std::unique_ptr<MainWindow> window = std::make_unique<MainWindow> ("Orvantide", theme, standIns());

    MainWindowStandIns standIns()
    {
        MainWindowStandIns made;
        orvtest::FakeLiveWorkflows::standIn (made, fake);
        return made;
    }

    // The request is taken by value, so setting its command and id does not touch the caller's
    // copy. The list passed on is an empty one, so commands that need clips must call
    // handleLiveBridgeAction() themselves.
    orvantide::bridge::CommandResponse route (const juce::String& command,
                                              orvantide::bridge::CommandRequest request = {})
    {
        request.cmd = command;
        request.id = "direct";
        return window->handleLiveBridgeAction (request, {});
    }
};
} // namespace

TEST_F (RoutingOnTheMessageThread, UnknownActionsAndShutdown)
{
    EXPECT_EQ (route ("frobnicate").error, "Unknown action: frobnicate");

    window->shutdownServices();

    // The four come from different routes: a quick command, a TELVA operation, a result from Live
    // and a KIVO command. After shutdown they get the same sentence, whichever workflow they would
    // have gone to.
    for (const auto* command : { "showActivity", "align", "commitResult", "editCommit" })
    {
        const auto reply = route (command);
        EXPECT_FALSE (reply.ok) << command;
        EXPECT_EQ (reply.error, "TELVA is shutting down. No Live change was made.") << command;
    }
}

TEST_F (RoutingOnTheMessageThread, UndoBoundaryOnlyAfterAKivoChange)
{
    struct Case
    {
        const char* command;
        bool ok;
        const char* commitPath;
        int replacements;
        int boundaries;
    };

    // A boundary needs a successful editCommit or editRevert that changes something, shown by a
    // commit path or at least one replacement. Row two succeeds with neither and counts 0; row
    // three has no path but one replacement and counts 1; the last row has a path, but its command
    // is no change.
    const Case cases[] = {
        { "editCommit", true, "/out/c.wav", 0, 1 },
        { "editCommit", true, "", 0, 0 },
        { "editRevert", true, "", 1, 1 },
        { "editCommit", false, "/out/c.wav", 0, 0 },
        { "editOpenEditor", true, "/out/c.wav", 0, 0 },
    };

    for (const auto& c : cases)
    {
        // Reset for each row, so that the expected number is that row's own count and not a
        // running total.
        fake->undoBoundaries = 0;
        fake->onEditAction = [&c] (const orvantide::bridge::CommandRequest& request)
        {
            orvantide::bridge::CommandResponse reply;
            reply.ok = c.ok;
            reply.cmd = request.cmd;
            reply.commitPath = c.commitPath;
            reply.replacements.resize ((size_t) c.replacements);
            return reply;
        };

        const auto reply = route (c.command);
        EXPECT_EQ (reply.ok, c.ok);
        EXPECT_EQ (fake->undoBoundaries.load(), c.boundaries) << c.command << " " << c.commitPath;
    }

    fake->onEditAction = nullptr;
    EXPECT_EQ (route ("editSelectClip").error, ClipHoldAnswers::editUnavailable);
}

TEST_F (RoutingOnTheMessageThread, AlignOnTheMessageThreadRunsAtOnce)
{
    EXPECT_EQ (window->currentEditState(), orvantide::align::EditState::idle);

    // Until the TELVA workflow exists the Align is refused and the gate is free again: the
    // panels read TELVA as idle.
    orvantide::bridge::LiveSession list;
    list.sessionId = "s1";
    // The list is built by hand rather than through setGuide and setDub, since
    // handleLiveBridgeAction() judges the list it is given.
    list.hasGuide = list.hasDub = true;
    fake->guideFile = juce::File (home.folder.path()).getChildFile ("g.wav");
    fake->dubFile = juce::File (home.folder.path()).getChildFile ("d.wav");
    ASSERT_TRUE (fake->guideFile.replaceWithText ("g") && fake->dubFile.replaceWithText ("d"));

    orvantide::bridge::CommandRequest request;
    request.cmd = "align";
    request.id = "a1";
    const auto reply = window->handleLiveBridgeAction (request, list);
    EXPECT_EQ (reply.error, ClipHoldAnswers::alignUnavailable);
    EXPECT_EQ (window->currentEditState(), orvantide::align::EditState::idle);

    // The files still exist, but the fake now calls the audio unusable, and this is answered
    // before the Align reaches the unavailable workflow.
    fake->audioUsable = false;
    EXPECT_EQ (window->handleLiveBridgeAction (request, list).error,
               "The Guide and Dub must use the same sample rate as Live.");

    // audioUsable is still false, so getting the text about the selection shows that a missing Dub
    // is found before the audio is judged.
    list.hasDub = false;
    EXPECT_EQ (window->handleLiveBridgeAction (request, list).error,
               "Set the Guide and add a Dub on the TELVA panel, then press Align.");
    request.cmd = "commit";
    EXPECT_EQ (window->handleLiveBridgeAction (request, list).error,
               "[plain] Set the Guide and add a Dub on the TELVA panel first.");
}

TEST_F (RoutingOnTheMessageThread, TelvaStateForThePanels)
{
    auto& gate = fake->operationGate();
    using orvantide::align::EditState;
    const std::pair<AlignOperationGate::State, EditState> states[] = {
        { AlignOperationGate::preparing, EditState::preparing },
        { AlignOperationGate::aligning, EditState::aligning },
        { AlignOperationGate::committing, EditState::committing },
        { AlignOperationGate::reverting, EditState::reverting },
    };

    for (const auto& [gateState, editState] : states)
    {
        // The gate admits one operation at a time. begin() hands out a token, and end() with that
        // token frees the gate so that the next state in the table can begin.
        juce::String token, error;
        ASSERT_TRUE (gate.begin (gateState, "op", token, error)) << error;
        EXPECT_EQ (window->currentEditState(), editState);
        gate.end (token);
    }

    // The gate is free again by now, so the uncertain state comes from the records alone and not
    // from a running operation.
    fake->recordsUncertain = true;
    EXPECT_EQ (window->currentEditState(), orvantide::align::EditState::uncertain);
    fake->recordsUncertain = false;
    fake->alignRun().markRecoveryUncertain();
    EXPECT_EQ (window->currentEditState(), orvantide::align::EditState::uncertain);
    EXPECT_TRUE (window->hasUnfinishedWork());
}

TEST_F (RoutingOnTheMessageThread, HeldClipsComeFromTheKivoJournal)
{
    // A clip an earlier run left unfinished, read from the journal itself.
    const auto journal = dataRoot.editSessionsFolder();
    const auto prepared = juce::File (home.folder.path()).getChildFile ("prepared.wav");
    ASSERT_NO_FATAL_FAILURE (orvtest::writeUnfinishedKivoRecord (journal, prepared));
    // The window was made before this record was written, so a true answer shows that the journal
    // is read when the question is asked, not just once at start.
    EXPECT_TRUE (window->hasUnfinishedWork());

    // Which clips it holds for TELVA: AlignCommandsTest.HeldClipsComeFromTheKivoJournal; that a
    // held clip cannot become a Dub over the wire:
    // LiveActionRouting.PreparedListAnswersReadyWithTheHintAndLaterCommandsUseIt.

    // Cleared by the user: only the warped-preparation lock is left, which alone is no work.
    juce::File released;
    juce::String error;
    ASSERT_TRUE (EditRecoveryStore::releaseRecords (journal, juce::Time::getCurrentTime(), released, error))
        << error;
    ASSERT_TRUE (journal.getChildFile (EditRecoveryStore::warpedLockName).replaceWithText ("{}"));
    EXPECT_FALSE (window->hasUnfinishedWork());
    // The journal is the same as for the false answer just above, so the uncertain group alone is
    // enough to count as unfinished work.
    fake->groupUncertain = true;
    EXPECT_TRUE (window->hasUnfinishedWork());
}

TEST_F (RoutingOnTheMessageThread, ClipRangesNotInLiveReachTheWorkflow)
{
    orvantide::bridge::CommandRequest request;
    window->copyClipRanges (request);
    // A request without ranges leaves the workflow's list empty. The second request must arrive in
    // the same order, and its 0.0 is kept as a value like any other.
    EXPECT_TRUE (fake->changedRanges.empty());
    request.notInLive = { { 1, 4.0 }, { 3, 0.0 } };
    window->copyClipRanges (request);
    EXPECT_EQ (fake->changedRanges, (std::vector<std::pair<int, double>>{ { 1, 4.0 }, { 3, 0.0 } }));
}

TEST (AlignProgressRelay, FirstFinishedDubSetsThePace)
{
    // Two Dubs give the valid indexes 0 and 1. The calls with 7 and -1 fall outside and must
    // change nothing, which the states { waiting, failed } confirm: Dub 0 has not started and Dub
    // 1 has failed.
    AlignProgress progress (juce::StringArray ("Dub 1", "Dub 2"));
    progress.dubStarted (1);
    progress.dubStarted (7);
    const auto startedAt = juce::Time::getMillisecondCounterHiRes();
    // Waits until the clock has visibly moved on since the start. Without this the Dub could
    // finish within the same reading, and its pace would be 0.
    ASSERT_TRUE (
        orvtest::waitUntil ([startedAt] { return juce::Time::getMillisecondCounterHiRes() > startedAt; }));
    progress.dubFinished (1, false);
    progress.dubFinished (-1, true);

    const auto view = progress.copy();
    EXPECT_EQ (view.states, (std::vector<int>{ AlignProgress::waiting, AlignProgress::failed }));
    // The Dub that finished here had failed, so a failure sets the pace as well as a success does.
    EXPECT_GT (view.paceSeconds, 0.0);

    const auto pace = view.paceSeconds;
    progress.dubStarted (0);
    progress.dubFinished (0, true);
    // Dub 0 finishes after another length of time, yet the pace must stay what Dub 1 made it. An
    // exact comparison is right because the value is kept, not worked out again.
    EXPECT_EQ (progress.copy().paceSeconds, pace);
    EXPECT_EQ (progress.copy().states[0], AlignProgress::finished);
}

TEST_F (LiveActionRouting, KivoCommandsPassTheEntrysChecksBeforeTheWorkflow)
{
    // This window has no edit engine, so even session status is refused with the plain sentence.
    const auto status = send ("editSessionStatus");
    EXPECT_FALSE ((bool) status["ok"]);
    EXPECT_EQ (status["error"].toString(), "KIVO is not available in this runtime.");

    // While a TELVA operation runs, a clip-changing KIVO command never reaches the workflow.
    int reached = 0;
    // Counts the calls that get through, so the test can tell a command stopped on the way from
    // one the workflow itself refused.
    fake->onEditAction = [&reached] (const orvantide::bridge::CommandRequest& request)
    {
        ++reached;
        orvantide::bridge::CommandResponse reply;
        reply.cmd = request.cmd;
        reply.ok = true;
        return reply;
    };

    juce::String token, error;
    // Opens the gate directly, as a running Align would hold it, without needing a Guide, a Dub or
    // a job.
    ASSERT_TRUE (fake->operationGate().begin (AlignOperationGate::State::aligning, "op-1", token, error))
        << error;
    const auto refused = send ("editSelectClip", object ({ { "clip", deviceClip ("Vox", 2) } }));
    EXPECT_FALSE ((bool) refused["ok"]);
    EXPECT_EQ (refused["error"].toString(), "Finish the current TELVA operation before starting KIVO work.");

    EXPECT_EQ (reached, 0);

    // With the gate freed, the same command for the same clip goes through. The open gate was
    // therefore the sole reason for the refusal, and the count of 1 shows that the refused command
    // was not kept and run later.
    fake->operationGate().end (token);
    EXPECT_TRUE ((bool) send ("editSelectClip", object ({ { "clip", deviceClip ("Vox", 2) } }))["ok"]);
    EXPECT_EQ (reached, 1);
}
