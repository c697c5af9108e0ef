// Live's answers to TELVA replacements through the simulated Live side: the Dub options, the
// watchdog that gives up an answer that never comes, the wait of a result request for the
// message thread, and rejected results. The minute of the watchdog and the result wait are
// shortened through the window's test hook.

#include "LinkedWindowFixture.h"
#include "fakes/FakeLiveWorkflows.h"
#include "fakes/FakePluginDiscovery.h"
#include "live/ReplacementFinalization.h"
#include "messages/FormatMessage.h"
#include "sim/SimLease.h"
#include "support/JsonBuilders.h"

#include <gtest/gtest.h>

#include <thread>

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

struct MainWindowReplacementsTest : public orvtest::LinkedWindowFixture
{
    orvtest::TemporaryFolder audio;
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
    orvtest::FakeLiveWorkflows* fake = nullptr;

    MainWindowReplacementsTest()
        : LinkedWindowFixture ("replacement-device", "r", 10s)
    {
    }

    void SetUp() override
    {
        openWindow();
        window->getPluginScan().useDiscoveryForTesting (discovery, editorSearch);
        auto workflows =
            std::make_unique<orvtest::FakeLiveWorkflows> (window->getSessionStore(), window->getAlignGate());
        fake = workflows.get();
        window->setLiveWorkflows (std::move (workflows));

        ASSERT_NO_FATAL_FAILURE (linkDevice());
    }

    juce::File recordFile() const { return window->getSessionStore().recoveryFile ("s1", "legacy"); }

    /** A Guide and a Dub in session s1, and an aligned selection ready for Apply. */
    void readyForApply()
    {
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
        window->getAlignCommands().run().setLastAlignedSelection (
            fake->alignSelectionKey (window->getLiveLink().bridge().currentSession()));
    }

    /** Apply prepares the Dubs as the TELVA workflow does: the record waits for Live's answer. */
    void applyPreparesDubs (int dubs)
    {
        const auto folder = juce::File (audio.path());
        const auto file = recordFile();

        fake->onApply = [folder, file, dubs] (const AlignApplyStep& step)
        {
            RecoveryRecord record;
            record.sessionId = "s1";
            record.lifecycleId = "legacy";
            record.operationId = step.job->operationId;
            record.state = RecordState::pendingCommit;
            record.preparedPath = folder.getChildFile ("prepared.wav").getFullPathName();
            record.activePath = folder.getChildFile ("dub.wav").getFullPathName();
            record.pendingPath = folder.getChildFile ("aligned.wav").getFullPathName();
            record.trackIndex = 1;
            record.startBeats = 8.0;
            record.lengthBeats = 4.0;
            orvtest::writeShortWav (juce::File (record.preparedPath));
            orvtest::writeShortWav (juce::File (record.pendingPath));
            record.prepared = AudioFileFacts::capture (juce::File (record.preparedPath));
            record.active = record.source = AudioFileFacts::capture (juce::File (record.activePath));
            record.pending = AudioFileFacts::capture (juce::File (record.pendingPath));

            juce::String error;
            EXPECT_TRUE (RecoveryRecord::write (file, record, error)) << error;

            step.job->ok = true;
            step.job->record = record;
            step.job->commitPath = record.pendingPath;
            step.job->replacements.resize ((size_t) dubs);
            step.job->done.signal();
        };
    }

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
    ASSERT_TRUE (window->getSetMemory().remember ("/Sets/Song.als", "Vox", { "Dub 1", "Dub 2" }));
    const auto asked =
        object ({ { "projectPath", "/Sets/Song.als" }, { "clip", object ({ { "track", "Vox" } }) } });

    auto reply = send ("dubOptions", asked);
    EXPECT_TRUE ((bool) reply["ok"]);
    EXPECT_EQ (reply["state"].toString(), "options");
    EXPECT_FALSE ((bool) reply["multiDubAvailable"]) << "discovery has not run";
    EXPECT_EQ ((int) reply["maxDubs"], 1);
    EXPECT_FALSE ((bool) reply["alignBuiltIn"]);
    EXPECT_FALSE (reply.hasProperty ("rememberedTracks") && reply["rememberedTracks"].size() > 0);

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

    discovery.defaults[0] = integrationids::builtInEngine;
    reply = send ("dubOptions", asked);
    EXPECT_TRUE ((bool) reply["multiDubAvailable"]);
    EXPECT_TRUE ((bool) reply["alignBuiltIn"]);
}

TEST_F (MainWindowReplacementsTest, TheWatchdogLastsAMinutePerReplacement)
{
    readyForApply();
    applyPreparesDubs (3);

    const auto reply = send ("commit", object ({ { "sessionId", "s1" } }));
    ASSERT_EQ (reply["state"].toString(), "applying") << reply["error"].toString();
    EXPECT_EQ (window->getReplacements().lastWatchdogDelayMs(), 180000);

    // The result comes and is settled: the watchdog will find the gate idle.
    fake->onResult = [this] (const orvantide::bridge::CommandRequest& request,
                             bool,
                             orvantide::bridge::CommandResponse& result)
    {
        window->getAlignGate().end (request.operationId);
        result.ok = true;
        return true;
    };
    EXPECT_TRUE ((bool) send (
        "commitResult", object ({ { "sessionId", "s1" }, { "operationId", reply["operationId"] } }))["ok"]);
}

TEST_F (MainWindowReplacementsTest, AnAnswerThatNeverComesEndsWithRecoveryUncertain)
{
    window->getReplacements().setWaitsForTesting (40, 20000);
    readyForApply();
    applyPreparesDubs (2);

    const auto reply = send ("commit", object ({ { "sessionId", "s1" } }));
    ASSERT_EQ (reply["state"].toString(), "applying") << reply["error"].toString();
    EXPECT_EQ (window->getReplacements().lastWatchdogDelayMs(), 80);
    EXPECT_TRUE (window->getReplacements().isReplacementAwaited());

    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return ! window->getAlignGate().isBusy(); }, 5s));
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [this] { return window->getStatusBoard().getStatusText() == noConfirmationText(); }, 5s));

    const auto record = readRecord();
    EXPECT_EQ (record.state, RecordState::uncertain);
    EXPECT_TRUE (record.pendingPath.isEmpty());
    EXPECT_EQ (record.pending, AudioFileFacts{});
    EXPECT_FALSE (window->getReplacements().isReplacementAwaited());
    EXPECT_TRUE (window->getAlignCommands().isAlignRecoveryUncertain());
    EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().contains (
        "\n\nLive bridge: replacement finalization timed out; recovery was marked uncertain."));

    // Until the program restarts, TELVA changes nothing more.
    EXPECT_FALSE ((bool) send ("commit", object ({ { "sessionId", "s1" } }))["ok"]);
}

TEST_F (MainWindowReplacementsTest, AResultSettledBeforeTheWatchdogLeavesItNothingToDo)
{
    // The watchdog's time outlasts the round trips of the commit and its result under load.
    window->getReplacements().setWaitsForTesting (400, 20000);
    readyForApply();
    applyPreparesDubs (1);

    const auto runsBefore = window->getReplacements().watchdogsRun();
    const auto reply = send ("commit", object ({ { "sessionId", "s1" } }));
    ASSERT_EQ (reply["state"].toString(), "applying") << reply["error"].toString();

    // Settled as the TELVA workflow does it: the operation ends; the record is its business.
    fake->onResult = [this] (const orvantide::bridge::CommandRequest& request,
                             bool,
                             orvantide::bridge::CommandResponse& result)
    {
        window->getAlignGate().end (request.operationId);
        result.ok = true;
        return true;
    };
    ASSERT_TRUE ((bool) send (
        "commitResult", object ({ { "sessionId", "s1" }, { "operationId", reply["operationId"] } }))["ok"]);

    ASSERT_EQ (window->getReplacements().watchdogsRun(), runsBefore) << "the watchdog ran only later";
    ASSERT_TRUE (
        orvtest::runMessageLoopUntil ([&] { return window->getReplacements().watchdogsRun() > runsBefore; }));
    EXPECT_EQ (readRecord().state, RecordState::pendingCommit) << "the expiry found the gate idle";
    EXPECT_FALSE (window->getAlignCommands().isAlignRecoveryUncertain());
    EXPECT_FALSE (
        window->getDiagnostics().getRuntimeLog().copyText().contains ("replacement finalization timed out"));
    EXPECT_NE (window->getStatusBoard().getStatusText(), noConfirmationText());
}

TEST_F (MainWindowReplacementsTest, AWatchdogOfAnEarlierReplacementDoesNothing)
{
    // The watchdog's time outlasts the commit's round trip, which takes a while under load: it
    // is armed when the commit is handled and must run only after the wait ended.
    window->getReplacements().setWaitsForTesting (400, 20000);
    readyForApply();
    applyPreparesDubs (1);

    const auto runsBefore = window->getReplacements().watchdogsRun();
    const auto reply = send ("commit", object ({ { "sessionId", "s1" } }));
    ASSERT_EQ (reply["state"].toString(), "applying") << reply["error"].toString();

    // Something else ended the wait for this replacement (here: a refused KIVO result of the
    // device that holds the lease).
    orvantide::bridge::CommandRequest editResult;
    editResult.cmd = "editCommitResult";
    window->getAlignCommands().rejectReplacementFinalization (
        editResult, "lease", orvantide::app::AlignCommands::Sender::verified);
    EXPECT_FALSE (window->getReplacements().isReplacementAwaited());

    ASSERT_EQ (window->getReplacements().watchdogsRun(), runsBefore) << "the watchdog ran only later";
    ASSERT_TRUE (
        orvtest::runMessageLoopUntil ([&] { return window->getReplacements().watchdogsRun() > runsBefore; }));
    EXPECT_TRUE (window->getAlignGate().isBusy()) << "the watchdog left the operation alone";
    EXPECT_EQ (readRecord().state, RecordState::pendingCommit);
    EXPECT_FALSE (window->getAlignCommands().isAlignRecoveryUncertain());
}

TEST_F (MainWindowReplacementsTest, AResultThatCannotReachTheMessageThreadInTimeIsAbandoned)
{
    window->getReplacements().setWaitsForTesting (60000, 100);
    readyForApply();
    applyPreparesDubs (1);

    const auto applying = send ("commit", object ({ { "sessionId", "s1" } }));
    ASSERT_EQ (applying["state"].toString(), "applying") << applying["error"].toString();

    auto settled = std::make_shared<std::atomic<int>> (0);
    fake->onResult =
        [settled] (const orvantide::bridge::CommandRequest&, bool, orvantide::bridge::CommandResponse& result)
    {
        ++*settled;
        result.ok = true;
        return true;
    };

    orvantide::bridge::CommandRequest request;
    request.cmd = "commitResult";
    request.operationId = applying["operationId"].toString();
    request.lifecycleId = juce::String (device->owner());
    const auto list = window->getLiveLink().bridge().currentSession();

    // The message thread (this one) does not run while the request waits.
    orvantide::bridge::CommandResponse reply;
    std::thread waiter (
        [&]
        { window->getAlignCommands().finishReplacementResultOnMessageThread (request, list, false, reply); });
    waiter.join();

    EXPECT_FALSE (reply.ok);
    EXPECT_EQ (reply.state, "uncertain");
    EXPECT_EQ (reply.error, noConfirmationText());
    EXPECT_EQ (reply.backupPath, readRecord().preparedPath);
    EXPECT_EQ (readRecord().state, RecordState::uncertain);
    EXPECT_FALSE (window->getAlignGate().isBusy());

    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (settled->load(), 0) << "a result given up is never settled later";
}

TEST_F (MainWindowReplacementsTest, AResultStillBeingSettledSaysSo)
{
    window->getReplacements().setWaitsForTesting (60000, 100);
    auto release = std::make_shared<juce::WaitableEvent>();
    fake->onResult =
        [release] (const orvantide::bridge::CommandRequest&, bool, orvantide::bridge::CommandResponse& result)
    {
        release->wait (2000);
        result.ok = true;
        return true;
    };

    orvantide::bridge::CommandRequest request;
    request.cmd = "commitResult";
    request.operationId = "op-1";
    orvantide::bridge::CommandResponse reply;
    std::atomic<bool> answered{ false };

    std::thread waiter (
        [&]
        {
            window->getAlignCommands().finishReplacementResultOnMessageThread (request, {}, false, reply);
            answered = true;
            release->signal();
        });

    // The step starts on this thread and blocks until the waiter has answered.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return answered.load(); }, 5s));
    waiter.join();

    EXPECT_FALSE (reply.ok);
    EXPECT_EQ (reply.error, formatMessage ("action-live-still-confirming"));
}

TEST_F (MainWindowReplacementsTest, ARejectedResultMarksRecoveryUncertain)
{
    readyForApply();
    applyPreparesDubs (1);

    const auto applying = send ("commit", object ({ { "sessionId", "s1" } }));
    ASSERT_EQ (applying["state"].toString(), "applying") << applying["error"].toString();

    using Sender = orvantide::app::AlignCommands::Sender;
    orvantide::bridge::CommandRequest result;
    result.cmd = "commitResult";
    result.operationId = "op-someone-else";
    window->getAlignCommands().rejectReplacementFinalization (result, "not this operation", Sender::verified);
    EXPECT_TRUE (window->getAlignGate().isBusy()) << "a result for another operation changes nothing";

    result.operationId = applying["operationId"].toString();
    window->getAlignCommands().rejectReplacementFinalization (result, "forged", Sender::unverified);
    EXPECT_TRUE (window->getAlignGate().isBusy()) << "an unverified sender changes nothing";
    EXPECT_EQ (readRecord().state, RecordState::pendingCommit);
    EXPECT_FALSE (window->getAlignCommands().isAlignRecoveryUncertain());
    EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().contains (
        "\n\nLive bridge: a commitResult from an unverified sender was refused; nothing was changed. "
        "forged"));

    // The same result over the wire with a stale runtime lifecycle id: refused, nothing changed.
    const auto stale =
        orvsim::deviceRequestText ("commitResult",
                                   "stale-1",
                                   "lifecycle-of-an-earlier-run",
                                   device->owner(),
                                   object ({ { "operationId", result.operationId }, { "sessionId", "s1" } }));
    ASSERT_TRUE (liveSide.send (ports.request, orvsim::request::plain (stale)));
    const auto refused = liveSide.waitForId ("stale-1", 5s);
    ASSERT_TRUE (refused.has_value());
    EXPECT_FALSE ((bool) (*refused)["ok"]);
    EXPECT_TRUE (window->getAlignGate().isBusy());
    EXPECT_EQ (readRecord().state, RecordState::pendingCommit);

    window->getAlignCommands().rejectReplacementFinalization (
        result, "the runtime lifecycle id is stale", Sender::verified);
    EXPECT_FALSE (window->getAlignGate().isBusy());
    EXPECT_EQ (readRecord().state, RecordState::uncertain);
    EXPECT_TRUE (window->getAlignCommands().isAlignRecoveryUncertain());

    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [this]
        {
            return window->getStatusBoard().getStatusText()
                   == "TELVA recovery is uncertain. Audio was kept; restart Orvantide before trying again.";
        },
        5s));
    EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().contains (
        "\n\nLive bridge: replacement finalization was rejected. the runtime lifecycle id is stale"));
}

TEST_F (MainWindowReplacementsTest, AnApplyWhosePreparationTimedOutIsReported)
{
    window->getAlignCommands().commitPreparationTimedOut();
    EXPECT_EQ (window->getStatusBoard().getStatusText(),
               "Apply timed out. Audio was kept; restart Orvantide before trying again.");
    EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().endsWith (
        "\n\nLive bridge: commit preparation timed out; recovery was marked uncertain."));
}

TEST_F (MainWindowReplacementsTest, TelvaRefusalsNameTheAlignerInUseAndKivoTextsPassUnchanged)
{
    readyForApply();
    // A failed preparation closes its operation, as the TELVA workflow does.
    fake->onApply = [this] (const AlignApplyStep& step)
    {
        window->getAlignGate().end (step.job->operationId);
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

    EXPECT_TRUE (send ("commit", object ({ { "sessionId", "s1" } }))["error"].toString().endsWith (
        "Match in VocAlign, then press Apply again."));

    discovery.finishRunWith ({ orvtest::installedIntegration (
        integrationids::syncVx, 0, IntegrationState::supported, "Sync Vx") });
    discovery.defaults[0] = integrationids::syncVx;

    const auto worded = send ("commit", object ({ { "sessionId", "s1" } }))["error"].toString();
    EXPECT_TRUE (worded.endsWith ("Check the Dub in Sync Vx, then press Apply again.")) << worded;
    EXPECT_EQ (send ("editSelectClip")["error"].toString(), "Match in VocAlign, then press Apply again.");

    discovery.defaults[0] = integrationids::builtInEngine;
    EXPECT_TRUE (send ("commit", object ({ { "sessionId", "s1" } }))["error"].toString().endsWith (
        "Press Align, then Apply again."));
}
