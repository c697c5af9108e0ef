// Live's editor list and the Set's editor choice, over a fake of the window's state.

#include "app/kivo/SessionEditorChoice.h"
#include "messages/FormatMessage.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvantide::app;
using orvantide::messages::formatMessage;
using orvantide::plugins::IntegrationRecord;
using orvantide::plugins::IntegrationState;

namespace
{
// Drives the editor choice through callbacks that read and write plain fixture fields, so each
// test sets the window's state, sends a command and then looks at what changed. A pick passes the
// busy check and the readiness check before it changes the Set's editor, the status or the
// default, and the reply carries the list and the selected editor. The last test sends the same
// request from a second thread, where the answer depends on the message loop running. This helper
// builds one record, with the id also used as its name.
IntegrationRecord editor (const char* id, IntegrationState state, std::uint8_t product = 1)
{
    IntegrationRecord record;
    record.integrationId = id;
    record.name = id;
    record.product = product;
    record.araCapable = true;
    record.state = state;
    return record;
}

struct EditorChoiceFixture : public ::testing::Test
{
    SessionEditorChoice::ChangeFacts facts;
    // The records differ in one respect at a time: the first three in state, while the aligner is
    // ready but has product 0. The tests accept ready and supported, and refuse experimental and
    // product 0.
    std::vector<IntegrationRecord> records{ editor ("ara.ready", IntegrationState::ready),
                                            editor ("ara.supported", IntegrationState::supported),
                                            editor ("ara.experimental", IntegrationState::experimental),
                                            editor ("ara.aligner", IntegrationState::ready, 0) };
    // The default starts as the supported editor and stays so, because a request to change it is
    // only noted in the list of made defaults.
    juce::String setEditor, defaultEditor = "ara.supported";
    juce::StringArray madeDefault;
    int statusPublished = 0, listsWritten = 0;

    // The callbacks are matched by position, and the one that sets the Set's editor has the same
    // signature as the one that makes a default, so swapping those two would still compile. They
    // capture the fixture, and this member comes last so that the fields they use are built before
    // it.
    SessionEditorChoice choice{ { [this] { return facts; },
                                  [this] { return records; },
                                  [this] { return setEditor; },
                                  [this] (const juce::String& id) { setEditor = id; },
                                  [this] { ++statusPublished; },
                                  [this] { return defaultEditor; },
                                  [this] (const juce::String& id) { madeDefault.add (id); },
                                  [this] (orvantide::bridge::CommandResponse& reply)
                                  {
                                      ++listsWritten;
                                      reply.selectedEditor = setEditor;
                                  } } };

    // With the engine present and the other facts left at their defaults, the fixture starts idle
    // and a pick is allowed.
    EditorChoiceFixture() { facts.moduleExists = true; }

    // Calls the choice directly on the test's thread, so the result is complete on return and no
    // message loop is needed.
    orvantide::bridge::CommandResponse
    pick (const juce::String& cmd, const juce::String& integrationId = {}, bool makeDefault = false)
    {
        orvantide::bridge::CommandRequest request;
        request.cmd = cmd;
        request.integrationId = integrationId;
        request.makeDefault = makeDefault;
        orvantide::bridge::CommandResponse reply;
        choice.pickSessionEditor (request, reply);
        return reply;
    }
};
} // namespace

TEST_F (EditorChoiceFixture, TheListNeverChangesAnythingAndAlwaysAnswers)
{
    // The state is as busy as it can be and the request names another editor with the default flag
    // set, so a list command that fell through to the pick would show up as a refusal or a change.
    facts.sessionOpen = true;
    facts.warpedUncertain = facts.warpedActive = true;
    setEditor = "ara.ready";

    const auto reply = pick ("editEditors", "ara.supported", true);
    EXPECT_TRUE (reply.ok);
    EXPECT_EQ (listsWritten, 1);
    EXPECT_EQ (setEditor, "ara.ready");
    EXPECT_EQ (statusPublished, 0);
    EXPECT_TRUE (madeDefault.isEmpty());
}

TEST_F (EditorChoiceFixture, AReadyEditorBecomesTheSetsAndOnlyAnIdleChoiceMakesItTheDefault)
{
    // The blanks around the id are trimmed before it is looked up and stored.
    auto reply = pick ("editSelectEditor", " ara.ready ", true);
    EXPECT_TRUE (reply.ok) << reply.error;
    EXPECT_EQ (setEditor, "ara.ready");
    EXPECT_EQ (reply.selectedEditor, "ara.ready");
    EXPECT_EQ (madeDefault, juce::StringArray ({ "ara.ready" }));
    EXPECT_EQ (statusPublished, 1);

    // The default already: nothing more to save.
    EXPECT_TRUE (pick ("editSelectEditor", "ara.supported", true).ok);
    EXPECT_EQ (madeDefault.size(), 1);

    // Blanks are the default editor again, and a blank id is never made the default.
    EXPECT_TRUE (pick ("editSelectEditor", "   ", true).ok);
    EXPECT_EQ (setEditor, "");
    EXPECT_EQ (madeDefault.size(), 1);
}

TEST_F (EditorChoiceFixture, AnEditorThatIsNotReadyHereClearsTheSetsChoice)
{
    // Three ways to fail: a state that is not enough, the wrong product, and an id with no record.
    // The Set's editor is put back each time so that the clearing shows on every pass.
    for (const auto* id : { "ara.experimental", "ara.aligner", "ara.unknown" })
    {
        setEditor = "ara.ready";
        const auto reply = pick ("editSelectEditor", id, true);
        EXPECT_FALSE (reply.ok) << id;
        EXPECT_EQ (reply.error, SessionEditorChoice::notReadyText) << id;
        EXPECT_EQ (setEditor, "") << id;
        EXPECT_EQ (reply.selectedEditor, "") << id;
    }

    EXPECT_TRUE (madeDefault.isEmpty());
    // One list for each of the three picks: a refusal still sends the list, so Live can show that
    // the choice was cleared.
    EXPECT_EQ (listsWritten, 3);
}

TEST_F (EditorChoiceFixture, AChangeWhileBusyIsRefusedWithTheFirstReasonThatApplies)
{
    // Each case sets its facts on top of an idle state. An empty error means that the text is not
    // compared whole, only searched for the clip's name.
    struct Case
    {
        const char* label;
        std::function<void (SessionEditorChoice::ChangeFacts&)> busy;
        juce::String error;
    };

    const Case cases[] = {
        { "a clip open",
          [] (auto& f)
          {
              // All three reasons are set at once, and the expected text is the one for the open
              // clip, so that reason is looked at before the warped ones.
              f.sessionOpen = true;
              f.warpedActive = f.warpedUncertain = true;
              f.openEditorName = "Test Editor";
          },
          formatMessage ("editor-pick-editing", { { "editor", "Test Editor" } }) },
        { "a clip open in an editor without a name",
          [] (auto& f) { f.sessionOpen = true; },
          formatMessage ("editor-pick-editing", { { "editor", "the editor" } }) },
        { "an unfinished Consolidate",
          [] (auto& f)
          {
              f.warpedActive = f.warpedUncertain = true;
              f.warpedLock.clipName = "Vox";
              f.warpedLock.trackName = "Lead";
              f.warpedLock.trackIndex = 2;
              f.warpedLock.startBeats = 8.0;
              f.warpedLock.timeSigNumerator = 4;
              f.warpedLock.timeSigDenominator = 4;
          },
          {} },
        { "an unknown clip",
          [] (auto& f) { f.warpedActive = f.warpedUncertain = true; },
          formatMessage ("editor-pick-held", { { "other", "another clip" } }) },
        { "a preparation under way",
          [] (auto& f) { f.warpedActive = true; },
          formatMessage ("editor-pick-working") },
        { "an Apply",
          [] (auto& f) { f.operationInProgress = true; },
          formatMessage ("editor-pick-applying") },
        { "no engine", [] (auto& f) { f.moduleExists = false; }, formatMessage ("editor-pick-applying") },
    };

    for (const auto& item : cases)
    {
        // The reset drops what the previous case set. The engine flag has to be raised again
        // before the case runs, so that only the last case is without an engine.
        facts = {};
        facts.moduleExists = true;
        item.busy (facts);
        // The current editor must differ from the one picked below, because picking the current
        // one again is not refused while busy.
        setEditor = "ara.supported";

        const auto reply = pick ("editSelectEditor", "ara.ready", true);
        EXPECT_FALSE (reply.ok) << item.label;
        EXPECT_EQ (setEditor, "ara.supported") << item.label;
        // A brace left in the text would mean that a placeholder in the message was never filled.
        EXPECT_FALSE (reply.error.contains ("{")) << item.label << ": " << reply.error;

        if (item.error.isNotEmpty())
            EXPECT_EQ (reply.error, item.error) << item.label;
        else
            EXPECT_TRUE (reply.error.contains ("Vox")) << reply.error;
    }

    EXPECT_TRUE (madeDefault.isEmpty());
    EXPECT_EQ (statusPublished, 0);
}

TEST_F (EditorChoiceFixture, TheSetsOwnEditorIsStillCheckedWhileAClipIsOpen)
{
    // Picking the editor the Set already has changes nothing, so the open clip does not refuse it.
    // The default flag is still ignored, because the state is not idle.
    facts.sessionOpen = true;
    setEditor = "ara.ready";

    const auto reply = pick ("editSelectEditor", "ara.ready", true);
    EXPECT_TRUE (reply.ok) << reply.error;
    EXPECT_TRUE (madeDefault.isEmpty());

    // The readiness check still runs here, and its failure clears the choice even with a clip
    // open.
    setEditor = "ara.experimental";
    const auto unready = pick ("editSelectEditor", "ara.experimental");
    EXPECT_EQ (unready.error, SessionEditorChoice::notReadyText);
    EXPECT_EQ (setEditor, "");
}

TEST_F (EditorChoiceFixture, ARequestThreadGetsTheMessageThreadsAnswerOrTheTimeOutText)
{
    orvantide::bridge::CommandRequest request;
    request.cmd = "editSelectEditor";
    request.integrationId = "ara.ready";

    orvantide::bridge::CommandResponse answered;
    // The flag is atomic because the worker sets it while this thread polls it; the reply itself
    // is read only after the join.
    std::atomic<bool> done{ false };
    std::thread worker (
        [&]
        {
            choice.answer (request, answered);
            done = true;
        });
    // This thread is the message thread, so its loop has to run while the worker waits, or the
    // worker would get the time-out text.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE (answered.ok) << answered.error;
    EXPECT_EQ (answered.selectedEditor, "ara.ready");

    // The message thread does not answer in time: the request thread's own reply says so, and the
    // late step still changes the Set's editor when it runs.
    request.integrationId = "ara.supported";
    orvantide::bridge::CommandResponse late;
    late.id = "q9";
    choice.useAnswerLimit (200); // the program's limit would say the same after 5 s
    std::thread waiting ([&] { choice.answer (request, late); });
    // Joining without running the loop keeps the step queued, so the 200 ms limit passes. The
    // reply keeps its own id, and the Set's editor is still the earlier one.
    waiting.join();
    EXPECT_FALSE (late.ok);
    EXPECT_EQ (late.error, SessionEditorChoice::timedOutText);
    EXPECT_EQ (late.id, "q9");
    EXPECT_EQ (setEditor, "ara.ready");

    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return setEditor == "ara.supported"; }));
}
