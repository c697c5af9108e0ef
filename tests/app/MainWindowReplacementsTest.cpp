// Live's answers to TELVA replacements through the simulated Live side and the whole program: the
// Dub options from what discovery found, an answer that never comes (the watchdog's minute
// shortened on the window's replacement tracker), rejected results and the refusal texts. The
// rules of the watchdog and of the result wait are tested on TELVA's commands alone
// (tests/app/telva/AlignCommandsTest.cpp).

#include "LinkedWindowFixture.h"
#include "fakes/FakeLiveWorkflows.h"
#include "fakes/FakePluginDiscovery.h"
#include "live/ReplacementFinalization.h"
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

// Joins the linked window to three fakes: the discovery and editor search decide which aligner is
// found, and the workflows stand in for the TELVA and KIVO work, so a test sets what Apply does
// and then speaks as the device through send. Each test starts with a window open and a device
// linked.
struct MainWindowReplacementsTest : public orvtest::LinkedWindowFixture
{
    orvtest::TemporaryFolder audio;
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
    // Null until SetUp passes it to standIn; tests set its callbacks only after the window is
    // open.
    orvtest::FakeLiveWorkflows* fake = nullptr;

    MainWindowReplacementsTest()
        : LinkedWindowFixture ("replacement-device", "r", 10s)
    {
    }

    // The order matters: the window is opened with what standIns holds at that moment, so both
    // fakes go in first, and linking needs the open window. A failed link is fatal here, so no
    // test body runs without a device.
    void SetUp() override
    {
        useFakeDiscovery (discovery, editorSearch);
        orvtest::FakeLiveWorkflows::standIn (standIns, fake);
        openWindow();

        ASSERT_NO_FATAL_FAILURE (linkDevice());
    }

    // Names the same session and "legacy" id that the tests commit with, so the record written by
    // the fake Apply is the one read back here.
    juce::File recordFile() const { return dataRoot.recoveryFile ("s1", "legacy"); }

    /** A Guide and a Dub in session s1, and an aligned selection ready for Apply. */
    void readyForApply()
    {
        // Answers every session update at once with the list it was given and success, so setGuide
        // and setDub can complete inside send.
        fake->onSessionUpdate = [] (const orvantide::bridge::CommandRequest&,
                                    const orvantide::bridge::LiveSession& list,
                                    auto finish) { finish (list, true, "Dub set."); };
        ASSERT_TRUE ((bool) send (
            "setGuide", object ({ { "sessionId", "s1" }, { "clip", deviceClip ("Guide", 0) } }))["ok"]);
        ASSERT_TRUE ((bool) send (
            "setDub", object ({ { "sessionId", "s1" }, { "clip", deviceClip ("Dub", 1) } }))["ok"]);

        fake->guideFile = juce::File (audio.path()).getChildFile ("guide.wav");
        fake->dubFile = juce::File (audio.path()).getChildFile ("dub.wav");
        orvtest::writeShortWav (fake->guideFile);
        orvtest::writeShortWav (fake->dubFile);
        // The key is taken from the session as it stands now, so this must follow setGuide and
        // setDub. Taken earlier, it would describe a selection without these clips.
        fake->alignRun().setLastAlignedSelection (
            fake->alignSelectionKey (window->getLiveLink().bridge().currentSession()));
    }

    /** Apply prepares the Dubs as the TELVA workflow does: the record waits for Live's answer. */
    void applyPreparesDubs (int dubs)
    {
        const auto folder = juce::File (audio.path());
        const auto file = recordFile();

        // Captures copies, not references, because the callback runs on a later commit, after this
        // method has returned and its locals are gone.
        fake->onApply = [folder, file, dubs] (const AlignApplyStep& step)
        {
            const auto record =
                orvtest::writeAwaitedApplyRecord (folder, file, "legacy", step.job->operationId);

            // Fills the job completely before signalling done, since whoever waits on it may read
            // it from then on. The gate is deliberately not ended here: the operation stays busy
            // until Live answers or the watchdog gives up. The size of replacements is the Dub
            // count that the watchdog's length depends on.
            step.job->ok = true;
            step.job->record = record;
            step.job->commitPath = record.pendingPath;
            step.job->replacements.resize ((size_t) dubs);
            step.job->done.signal();
        };
    }

    // Uses EXPECT because a fatal ASSERT returns without a value, which this method can't do.
    // After a failed parse the test goes on with whatever the record then holds, and the parse
    // error is in the output.
    RecoveryRecord readRecord() const
    {
        RecoveryRecord record;
        juce::String error;
        EXPECT_EQ (RecoveryRecord::parse (recordFile(), record, error), RecoveryRecord::valid) << error;
        return record;
    }
};
} // namespace

TEST_F (MainWindowReplacementsTest, DubOptionsComeFromTheAlignerDiscoveryFound)
{
    // An earlier run remembered the Set's Dub tracks in the data root.
    ASSERT_TRUE (SetMemory (dataRoot.root().getChildFile ("dub-tracks.json"))
                     .remember ("/Sets/Song.als", "Vox", { "Dub 1", "Dub 2" }));
    // The path and track repeat the ones remembered above, so a missing list in the first reply
    // can't come from a wrong key.
    const auto asked =
        object ({ { "projectPath", "/Sets/Song.als" }, { "clip", object ({ { "track", "Vox" } }) } });

    // Before discovery has found an aligner the request still succeeds, but with one Dub and no
    // remembered tracks. The last check accepts either a missing property or an empty list.
    auto reply = send ("dubOptions", asked);
    EXPECT_TRUE ((bool) reply["ok"]);
    EXPECT_EQ (reply["state"].toString(), "options");
    EXPECT_FALSE ((bool) reply["multiDubAvailable"]) << "discovery has not run";
    EXPECT_EQ ((int) reply["maxDubs"], 1);
    EXPECT_FALSE ((bool) reply["alignBuiltIn"]);
    EXPECT_FALSE (reply.hasProperty ("rememberedTracks") && reply["rememberedTracks"].size() > 0);

    // The same question is asked again after VocAlign 7 is reported ready: the limit rises from 1
    // to 8, and both remembered tracks now come back in their stored order.
    discovery.finishRunWith ({ orvtest::installedIntegration (
        integrationids::vocAlign7, 0, IntegrationState::ready, "VocAlign 7") });
    reply = send ("dubOptions", asked);
    EXPECT_EQ (reply["state"].toString(), "options");
    EXPECT_TRUE ((bool) reply["multiDubAvailable"]);
    EXPECT_EQ ((int) reply["maxDubs"], 8);
    EXPECT_FALSE ((bool) reply["alignBuiltIn"]);
    ASSERT_TRUE (reply["rememberedTracks"].isArray());
    EXPECT_EQ (reply["rememberedTracks"].size(), 2);
    EXPECT_EQ (reply["rememberedTracks"][1].toString(), "Dub 2");

    // Only the default changes, with no second discovery run, so the next reply shows that the
    // choice is read afresh for each request. Several Dubs stay available with the built-in
    // engine.
    discovery.defaults[0] = integrationids::builtInEngine;
    reply = send ("dubOptions", asked);
    EXPECT_TRUE ((bool) reply["multiDubAvailable"]);
    EXPECT_TRUE ((bool) reply["alignBuiltIn"]);
}

namespace
{
/** The awaited replacement's watchdog minute is 40 ms. */
struct ReplacementsWithAShortWatchdog : public MainWindowReplacementsTest
{
    void SetUp() override
    {
        // Must be set before the base SetUp, which opens the window with these waits. Set
        // afterwards, the test would sit through the full minute.
        standIns.replacementWaits = MainWindowStandIns::ReplacementWaits{ 40, 20000 };
        MainWindowReplacementsTest::SetUp();
    }
};
} // namespace

TEST_F (ReplacementsWithAShortWatchdog, AnAnswerThatNeverComesEndsWithRecoveryUncertain)
{
    readyForApply();
    applyPreparesDubs (2);

    const auto reply = send ("commit", object ({ { "sessionId", "s1" } }));
    ASSERT_EQ (reply["state"].toString(), "applying") << reply["error"].toString();
    // The watchdog's length (a minute per replacement, here 2 x 40 ms):
    // AlignCommandsApplyTest.TheWatchdogLastsAMinutePerReplacement.
    EXPECT_EQ (window->currentEditState(), EditState::replacementPending);

    // The gate and the status text are awaited separately, so the test assumes no order between
    // them. Five seconds leaves ample room over the 80 ms that two replacements take.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return ! fake->operationGate().isBusy(); }, 5s));
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [this] { return window->getStatusBoard().getStatusText() == noConfirmationText(); }, 5s));

    // Giving up keeps the record but clears its pending file and facts. The state on disk and the
    // state the window reports must agree on uncertain.
    const auto record = readRecord();
    EXPECT_EQ (record.state, RecordState::uncertain);
    EXPECT_TRUE (record.pendingPath.isEmpty());
    EXPECT_EQ (record.pending, AudioFileFacts{});
    EXPECT_EQ (window->currentEditState(), EditState::uncertain);
    EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().contains (
        "\n\nLive bridge: replacement finalization timed out; recovery was marked uncertain."));

    // Live's answer is no longer awaited: a late one is refused as not current.
    const auto late =
        send ("commitResult", object ({ { "sessionId", "s1" }, { "operationId", reply["operationId"] } }));
    EXPECT_FALSE ((bool) late["ok"]);
    EXPECT_EQ (late["state"].toString(), "lease-error");

    // Until the program restarts, TELVA changes nothing more.
    EXPECT_FALSE ((bool) send ("commit", object ({ { "sessionId", "s1" } }))["ok"]);
}

// Which rejected results change what, called on TELVA's commands:
// AlignCommandsApplyTest.ARejectedResultMarksRecoveryUncertainOnlyFromAVerifiedSenderOfTheOperation.
TEST_F (MainWindowReplacementsTest, AResultOverTheWireWithAStaleLifecycleIdChangesNothing)
{
    readyForApply();
    // One Dub and the unshortened watchdog, so the operation can't time out while the stale result
    // is being refused.
    applyPreparesDubs (1);

    const auto applying = send ("commit", object ({ { "sessionId", "s1" } }));
    ASSERT_EQ (applying["state"].toString(), "applying") << applying["error"].toString();

    // The result with a stale runtime lifecycle id: refused, nothing changed.
    const auto stale = orvsim::deviceRequestText (
        "commitResult",
        "stale-1",
        "lifecycle-of-an-earlier-run",
        device->owner(),
        object ({ { "operationId", applying["operationId"].toString() }, { "sessionId", "s1" } }));
    // Sent as raw text instead of through send, because only the lifecycle id may be wrong: the
    // owner, session and operation id are the real ones. The refusal can therefore come from
    // nothing but that id.
    ASSERT_TRUE (liveSide.send (ports.request, orvsim::request::plain (stale)));
    const auto refused = liveSide.waitForId ("stale-1", 5s);
    ASSERT_TRUE (refused.has_value());
    EXPECT_FALSE ((bool) (*refused)["ok"]);
    // The busy gate, the record on disk and the edit state are each checked, since a refused
    // result must leave the operation waiting for its real answer.
    EXPECT_TRUE (fake->operationGate().isBusy());
    EXPECT_EQ (readRecord().state, RecordState::pendingCommit);
    EXPECT_EQ (window->currentEditState(), EditState::replacementPending);
    EXPECT_TRUE (orvtest::runMessageLoopUntil (
        [this]
        {
            return window->getDiagnostics().getRuntimeLog().copyText().contains (
                "\n\nLive bridge: a commitResult from an unverified sender was refused; nothing was "
                "changed. ");
        },
        5s));
}

TEST_F (MainWindowReplacementsTest, TelvaRefusalsNameTheAlignerInUseAndKivoTextsPassUnchanged)
{
    readyForApply();
    // A failed preparation closes its operation, as the TELVA workflow does.
    fake->onApply = [this] (const AlignApplyStep& step)
    {
        // Without this the gate would stay busy, and the second and third commit below would meet
        // it instead of the refusal text under test.
        fake->operationGate().end (step.job->operationId);
        step.job->error = "Match in VocAlign, then press Apply again.";
        step.job->done.signal();
    };
    fake->onEditAction = [] (const orvantide::bridge::CommandRequest& request)
    {
        orvantide::bridge::CommandResponse reply;
        reply.cmd = request.cmd;
        reply.error = "Match in VocAlign, then press Apply again.";
        return reply;
    };

    // No aligner has been discovered yet, so the text keeps the name VocAlign. Only the ending is
    // compared, which leaves room for words put in front.
    EXPECT_TRUE (send ("commit", object ({ { "sessionId", "s1" } }))["error"].toString().endsWith (
        "Match in VocAlign, then press Apply again."));

    discovery.finishRunWith ({ orvtest::installedIntegration (
        integrationids::syncVx, 0, IntegrationState::supported, "Sync Vx") });
    // With Sync Vx as the default, the same error from the fake is reworded on its way out: "Match
    // in VocAlign" becomes "Check the Dub in Sync Vx". The KIVO reply to editSelectClip carries
    // the identical text and must come through untouched.
    discovery.defaults[0] = integrationids::syncVx;

    const auto worded = send ("commit", object ({ { "sessionId", "s1" } }))["error"].toString();
    EXPECT_TRUE (worded.endsWith ("Check the Dub in Sync Vx, then press Apply again.")) << worded;
    EXPECT_EQ (send ("editSelectClip")["error"].toString(), "Match in VocAlign, then press Apply again.");

    // The built-in engine has no other program to go to, so the whole instruction is replaced, not
    // just the name in it.
    discovery.defaults[0] = integrationids::builtInEngine;
    EXPECT_TRUE (send ("commit", object ({ { "sessionId", "s1" } }))["error"].toString().endsWith (
        "Press Align, then Apply again."));
}
