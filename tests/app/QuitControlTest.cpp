/*
 * Checks when the program may quit, restart, let go of held clips or close by itself once Live's
 * device is gone. The rules are plain functions over structs of facts, so most tests set a few
 * flags and compare the decision or its text. QuitControl adds the state between calls, namely a
 * question on screen and a wanted restart, and acts through its Owner, which the fixture plays by
 * writing down each call. The user's answer arrives later through a stored callback, so a test
 * decides when, or whether, it comes.
 */
#include "app/kivo/HeldClipRelease.h"
#include "app/QuitControl.h"

#include <gtest/gtest.h>

namespace
{
using orvantide::app::QuitControl;
using orvantide::app::QuitDecision;
using orvantide::app::QuitFacts;

// The fixture is itself the Owner that the control calls back. The control is declared last, so
// the facts, the call list and the answer slot exist before it is built and outlive it. Tests
// change facts between calls, since quitFacts() hands out their present value.
struct QuitControlTest : public ::testing::Test, public QuitControl::Owner
{
    QuitFacts facts;
    juce::StringArray calls;
    // Holds the control's callback in place of a dialog. Calling it with true means quit and
    // discard, with false keep editing.
    std::function<void (bool)> pendingAnswer;
    QuitControl control{ *this };

    QuitFacts quitFacts() override { return facts; }
    void showQuitRefusal (const juce::String& text) override { calls.add ("refused: " + text); }
    void showQuitProblem (const juce::String& text) override { calls.add ("status: " + text); }
    void markQuitRequested() override { calls.add ("quit requested"); }
    void quitApplication() override { calls.add ("quit"); }
    void askQuitQuestion (std::function<void (bool)> answered) override
    {
        calls.add ("asked");
        pendingAnswer = std::move (answered);
    }
};
} // namespace

TEST (QuitDecisionTest, TheRulesInTheirOrder)
{
    // A row gives the facts, whether the question is already on screen, and the expected kind and
    // text. Several rows set more than one flag on purpose, to show which rule is asked first.
    struct Case
    {
        QuitFacts facts;
        bool questionShown;
        QuitDecision::Kind kind;
        const char* text;
    };

    // Both flags are set, and the refusal must speak of finishing a change in Live. The finalizing
    // rule therefore comes before the busy rule, whose text would be the more general one.
    const auto finalizing = []
    {
        QuitFacts f;
        f.alignFinalizing = true;
        f.alignBusy = true;
        return f;
    }();
    // An open editing session alone would lead to a question. With TELVA busy as well the quit is
    // refused outright, so the busy rule comes before the question.
    const auto aligning = []
    {
        QuitFacts f;
        f.alignBusy = true;
        f.editSessionOrEditor = true;
        return f;
    }();
    // Busy alone refuses, but a pending replacement turns the same busy state into a grant with a
    // status text, because the wait for Live may be left.
    const auto waiting = []
    {
        QuitFacts f;
        f.alignBusy = true;
        f.replacementPending = true;
        return f;
    }();
    // These facts serve two rows. Without the question on screen the decision is to ask; with it
    // shown the quit is granted, and the unfinished edit then supplies the KIVO recovery text.
    const auto editing = []
    {
        QuitFacts f;
        f.editSessionOrEditor = true;
        f.editUnfinished = true;
        return f;
    }();
    const auto alignLeft = []
    {
        QuitFacts f;
        f.alignUnfinished = true;
        return f;
    }();
    const auto editLeft = []
    {
        QuitFacts f;
        f.editUnfinished = true;
        return f;
    }();

    const Case cases[] = {
        { finalizing,
          false,
          QuitDecision::Kind::refuse,
          "TELVA is finishing a change in Live. Quit when it is done." },
        { aligning, false, QuitDecision::Kind::refuse, "TELVA is busy. Quit when the current step is done." },
        { waiting,
          false,
          QuitDecision::Kind::grant,
          "TELVA is waiting for Live. Audio was kept; quitting now is safe. Restart Orvantide to continue." },
        { editing, false, QuitDecision::Kind::ask, "" },
        { editing,
          true,
          QuitDecision::Kind::grant,
          "KIVO recovery is uncertain. Audio was kept; quitting is safe. Restart Orvantide to continue." },
        { alignLeft,
          false,
          QuitDecision::Kind::grant,
          "TELVA recovery is uncertain. Audio was kept; quitting is safe. Restart Orvantide to continue." },
        { editLeft,
          false,
          QuitDecision::Kind::grant,
          "KIVO recovery is uncertain. Audio was kept; quitting is safe. Restart Orvantide to continue." },
        { QuitFacts{}, false, QuitDecision::Kind::grant, "" },
    };

    int row = 0;
    for (const auto& c : cases)
    {
        const auto decision = orvantide::app::decideQuit (c.facts, c.questionShown);
        EXPECT_EQ (decision.kind, c.kind) << "row " << row;
        // A refusal carries its words in menuText, the other kinds in statusText. For the row that
        // asks, the empty string therefore means that no status text is set.
        EXPECT_EQ (decision.kind == QuitDecision::Kind::refuse ? decision.menuText : decision.statusText,
                   juce::String (c.text))
            << "row " << row;
        ++row;
    }
}

TEST_F (QuitControlTest, AnOpenKivoSessionAsksAndKeepEditingCancelsTheRestart)
{
    facts.editSessionOrEditor = true;

    // False means the program is not quitting yet. The wish to restart is kept meanwhile, so that
    // a yes could still lead to a restart.
    EXPECT_FALSE (control.requestRestart());
    EXPECT_TRUE (control.isQuestionShown());
    EXPECT_TRUE (control.restartRequested) << "the restart waits on the answer";
    EXPECT_EQ (calls, juce::StringArray ({ "asked" }));

    pendingAnswer (false); // "Keep editing"
    EXPECT_FALSE (control.isQuestionShown());
    EXPECT_FALSE (control.restartRequested);

    EXPECT_FALSE (control.requestQuit()) << "a later quit asks again";
    EXPECT_EQ (calls.size(), 2);
    EXPECT_EQ (calls[1], "asked");

    // The question is still open from the call above, and a second request counts as the answer:
    // no third "asked", but the quit is marked and carried out.
    EXPECT_TRUE (control.requestQuit()) << "a second quit while the question shows quits at once";
    EXPECT_TRUE (calls.contains ("quit requested"));
    EXPECT_EQ (calls.strings.getLast(), "quit");
}

TEST_F (QuitControlTest, ASessionOpenedOrClosedMeanwhileMakesTheNextQuitAskAgain)
{
    facts.editSessionOrEditor = true;
    control.requestQuit();
    ASSERT_TRUE (control.isQuestionShown());

    // A new clip opened while the question was on screen: its edits are not given up unasked.
    control.forgetQuestion();
    // Without forgetQuestion() this second request would count as a confirmation and quit, as in
    // the test before. Forgetting makes it a first request again.
    EXPECT_FALSE (control.requestQuit());
    EXPECT_EQ (calls, juce::StringArray ({ "asked", "asked" }));
    EXPECT_FALSE (calls.contains ("quit"));
}

TEST_F (QuitControlTest, QuitAndDiscardQuitsAndABusyGateRefusesWithoutAQuestion)
{
    facts.editSessionOrEditor = true;
    control.requestQuit();
    pendingAnswer (true);
    EXPECT_EQ (calls.strings.getLast(), "quit");
    EXPECT_TRUE (control.isQuestionShown()) << "answered with Quit and Discard";

    QuitControlTest::calls.clear();
    // A second control starts with no question of its own, whereas the fixture's control still
    // counts its question as shown. The session flag is still set too, so the refusal shows that a
    // busy TELVA outranks the question.
    QuitControl second (*this);
    facts.alignBusy = true;
    second.restartRequested = false;
    EXPECT_FALSE (second.requestRestart());
    EXPECT_FALSE (second.restartRequested);
    EXPECT_EQ (calls, juce::StringArray ({ "refused: TELVA is busy. Quit when the current step is done." }));
}

TEST_F (QuitControlTest, AnAnswerAfterTheControlIsGoneDoesNothing)
{
    std::function<void (bool)> answer;
    {
        QuitControl shortLived (*this);
        facts.editSessionOrEditor = true;
        shortLived.requestQuit();
        // The callback is copied out so that it outlives the control, which is destroyed at the
        // end of this scope.
        answer = pendingAnswer;
    }
    // Removes the "asked" entry, so any entry found afterwards can come only from the late answer.
    calls.clear();
    answer (true);
    EXPECT_TRUE (calls.isEmpty());
}

TEST (HeldClipReleaseTest, AReleaseWaitsForRunningWork)
{
    using orvantide::app::ReleaseFacts;
    // Starts from default facts, applies one change and returns the refusal text. An empty text
    // means that the release may go ahead.
    const auto with = [] (auto change)
    {
        ReleaseFacts facts;
        change (facts);
        return orvantide::app::releaseRefusal (facts);
    };

    const juce::String running = "An operation is running. Let it finish, then clear unfinished changes.";
    EXPECT_EQ (with ([] (ReleaseFacts& f) { f.alignBusy = true; }), running);
    // A pending replacement blocks a release although it allows a quit: in the quit rules above
    // the same flag turns a refusal into a grant.
    EXPECT_EQ (with ([] (ReleaseFacts& f) { f.replacementPending = true; }), running);
    EXPECT_EQ (with ([] (ReleaseFacts& f) { f.alignFinalizing = true; }), running);
    EXPECT_EQ (with ([] (ReleaseFacts& f) { f.warpedActive = true; }),
               "A clip is being prepared. Let it finish, then clear unfinished changes.");
    EXPECT_EQ (with (
                   [] (ReleaseFacts& f)
                   {
                       f.warpedActive = true;
                       f.warpedUncertain = true;
                   }),
               "")
        << "an uncertain preparation is what the user clears";
    EXPECT_EQ (with ([] (ReleaseFacts& f) { f.editCommitRunning = true; }),
               "KIVO is committing or reverting. Let it finish, then clear unfinished changes.");
    EXPECT_EQ (with ([] (ReleaseFacts&) {}), "");

    // With nothing to list the text is empty. The extra entry begins with its own line break, so
    // it can be appended directly to a sentence.
    EXPECT_EQ (orvantide::app::heldClipsListText ({}, false), "");
    EXPECT_EQ (orvantide::app::heldClipsListText ({}, true),
               "\n- An KIVO result in this session could not be recorded");
}

namespace
{
using orvantide::app::QuitAfterCloseFacts;
using orvantide::live::LeaseSnapshot;
using orvantide::live::LeaseStage;

/** The program after Live's device went away, with nothing else holding it. */
QuitAfterCloseFacts idleAfterTheDeviceLeft()
{
    QuitAfterCloseFacts facts;
    facts.lease.stage = LeaseStage::expired;
    facts.leaseEverHeld = true;
    facts.unfinishedWork = [] { return false; };
    return facts;
}

// Builds a whole new snapshot, so a row that uses it replaces the stage and the owner together.
// Without a second argument the owner is empty.
LeaseSnapshot leaseIn (LeaseStage stage, const juce::String& owner = {})
{
    LeaseSnapshot lease;
    lease.stage = stage;
    lease.owner = owner;
    return lease;
}
} // namespace

TEST (QuitAfterClose, EachConditionAloneKeepsTheProgramRunning)
{
    struct Case
    {
        const char* name;
        std::function<void (QuitAfterCloseFacts&)> change;
        bool quits;
    };

    // Every row starts from the idle facts and alters one thing, so a wrong result points at that
    // condition. Two rows are easy to miss: an expired lease that still names "device-1" counts as
    // held, and a missing unfinished-work check counts as no unfinished work, so the program
    // quits.
    const Case cases[] = {
        { "nothing holds it", [] (QuitAfterCloseFacts&) {}, true },
        { "shutting down already", [] (QuitAfterCloseFacts& f) { f.shuttingDown = true; }, false },
        { "no device ever held the lease", [] (QuitAfterCloseFacts& f) { f.leaseEverHeld = false; }, false },
        { "waiting for a claim",
          [] (QuitAfterCloseFacts& f) { f.lease = leaseIn (LeaseStage::waitingForClaim); },
          false },
        { "the device holds the lease",
          [] (QuitAfterCloseFacts& f) { f.lease = leaseIn (LeaseStage::lossDetection, "device-1"); },
          false },
        { "in reconnect grace",
          [] (QuitAfterCloseFacts& f) { f.lease = leaseIn (LeaseStage::reconnectGrace, "device-1"); },
          false },
        { "expired with an owner still named",
          [] (QuitAfterCloseFacts& f) { f.lease = leaseIn (LeaseStage::expired, "device-1"); },
          false },
        { "the main window shows", [] (QuitAfterCloseFacts& f) { f.mainWindowVisible = true; }, false },
        { "the log window shows", [] (QuitAfterCloseFacts& f) { f.logWindowVisible = true; }, false },
        { "a replacement is awaited", [] (QuitAfterCloseFacts& f) { f.replacementAwaited = true; }, false },
        { "TELVA is at work", [] (QuitAfterCloseFacts& f) { f.alignBusy = true; }, false },
        { "the aligner's editor shows",
          [] (QuitAfterCloseFacts& f) { f.alignerEditorVisible = true; },
          false },
        { "a KIVO session or editor is open",
          [] (QuitAfterCloseFacts& f) { f.editSessionOrEditor = true; },
          false },
        { "work is left unfinished",
          [] (QuitAfterCloseFacts& f) { f.unfinishedWork = [] { return true; }; },
          false },
        { "no unfinished-work check at all",
          [] (QuitAfterCloseFacts& f) { f.unfinishedWork = nullptr; },
          true },
    };

    for (const auto& c : cases)
    {
        // Built anew for each row, so that a change made by one row cannot hold the program in the
        // next.
        auto facts = idleAfterTheDeviceLeft();
        c.change (facts);
        EXPECT_EQ (orvantide::app::isIdleForQuitAfterClose (facts), c.quits) << c.name;
    }
}

TEST (QuitAfterClose, TheRecordsOnDiskAreReadOnlyWhenNothingElseHoldsTheProgram)
{
    // Counts the calls of the unfinished-work check, which stands for the costly look at the disk.
    // Both refusals, by window and by lease, must leave it at 0; only when they are lifted does
    // the check run, once.
    int reads = 0;
    auto facts = idleAfterTheDeviceLeft();
    facts.unfinishedWork = [&reads]
    {
        ++reads;
        return false;
    };

    facts.mainWindowVisible = true;
    EXPECT_FALSE (orvantide::app::isIdleForQuitAfterClose (facts));
    facts.mainWindowVisible = false;
    facts.lease = leaseIn (LeaseStage::lossDetection, "device-1");
    EXPECT_FALSE (orvantide::app::isIdleForQuitAfterClose (facts));
    EXPECT_EQ (reads, 0);

    facts.lease = leaseIn (LeaseStage::expired);
    EXPECT_TRUE (orvantide::app::isIdleForQuitAfterClose (facts));
    EXPECT_EQ (reads, 1);
}
