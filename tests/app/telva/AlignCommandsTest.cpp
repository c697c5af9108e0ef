// TELVA's commands called directly with fake workflows: no window, no sockets (the bridge server
// is made but never started).

#include "app/telva/AlignCommands.h"
#include "app/TestHooks.h"
#include "../AppTestSupport.h"
#include "../LinkedWindowFixture.h"
#include "fakes/FakeLiveWorkflows.h"
#include "fakes/FakePluginDiscovery.h"
#include "messages/ProblemCatalogue.h"

#include <gtest/gtest.h>

using namespace orvantide::app;
using namespace orvantide::live;
using namespace orvantide::messages;
using namespace orvantide::records;

using orvantide::app::AlignCommands;

namespace
{
/** This test run's ports, should the server ever bind (it is never started here). */
LiveBridgeServer::Options testRunPorts()
{
    const auto ports = testhooks::linkPorts();
    LiveBridgeServer::Options options;
    options.requestPort = ports.request;
    options.replyPort = ports.reply;
    return options;
}

struct AlignCommandsTest : public ::testing::Test, private AlignCommands::Owner
{
    orvtest::TemporaryFolder root;
    orvantide::app::GuardedSteps steps;
    orvantide::app::DiagnosticsFeed diagnostics{ steps, {} };
    orvantide::messages::StatusBoard statusBoard;
    orvantide::app::ReplacementTracker replacements{ steps };
    SessionStore store{ juce::File (root.path()) };
    AlignOperationGate gate;
    LiveBridgeServer bridge{ testRunPorts() };
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
    IntegrationChoices choices{ discovery, editorSearch };
    SetMemory setMemory{ juce::File (root.path()).getChildFile ("dub-tracks.json") };
    orvtest::FakeLiveWorkflows fake{ store, gate };
    AlignCommands commands{
        { steps, diagnostics, statusBoard, replacements, gate, store, bridge, choices, setMemory, *this }
    };
    int statusChanges = 0, workEnded = 0;

    void SetUp() override { commands.useWorkflows (fake, fake); }

    orvantide::bridge::CommandResponse serve (const juce::String& cmd,
                                              const orvantide::bridge::LiveSession& list)
    {
        orvantide::bridge::CommandRequest request;
        request.id = "r1";
        request.cmd = cmd;
        request.lifecycleId = "device-a";
        orvantide::bridge::CommandResponse reply;
        commands.serveAlignCommand (request, list, reply);
        return reply;
    }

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
    void showAlignProgress (const orvantide::panel::AlignProgressView&) override {}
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
            fake.dubFile.deleteFile();
        }

        const auto reply = serve ("align", list);
        EXPECT_FALSE (reply.ok) << item.name;
        EXPECT_EQ (reply.error, item.error) << item.name;
        EXPECT_FALSE (gate.isBusy()) << item.name;
    }
}

TEST_F (AlignCommandsTest, TheGuardsRefuseBeforeAnythingStarts)
{
    fake.warpedActive = true;
    EXPECT_EQ (serve ("align", guideAndDub()).error,
               "A warped clip is still being prepared. Wait, then try again.");
    fake.warpedActive = false;

    // A Dub record an earlier run left unsettled, which setting the Dub again could not settle:
    // the text names what settles it, and the selection may change to do that.
    fake.recordsUncertain = true;
    EXPECT_EQ (serve ("commit", guideAndDub()).error,
               "TELVA couldn't tell which audio Live plays for this Dub, so it kept every file. Put the "
               "clip back where it was in Live, or undo your changes to it, then add the Dub again.");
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
    EXPECT_FALSE (commands.checkReplacementResultLease ("device-a", error));
    EXPECT_EQ (error, juce::String::fromUTF8 (findProblemEntry ("result-not-current-edit")->whatHappened));

    replacements.awaitReplacement ("device-a");
    EXPECT_TRUE (commands.checkReplacementResultLease ("device-a", error));
    EXPECT_FALSE (commands.checkReplacementResultLease ("device-b", error));

    EXPECT_FALSE (commands.run().isStopRequested());
    commands.requestAlignStop();
    EXPECT_TRUE (commands.run().isStopRequested());
    EXPECT_EQ (fake.wakes.load(), 1);
}

TEST_F (AlignCommandsTest, ARejectedKivoResultEndsTheWaitForLive)
{
    replacements.awaitReplacement ("device-a");

    orvantide::bridge::CommandRequest request;
    request.cmd = "editCommitResult";
    commands.rejectReplacementFinalization (request, "stale");
    EXPECT_TRUE (replacements.isReplacementAwaited()) << "an unverified sender does not end the wait";
    commands.rejectReplacementFinalization (request, "stale", AlignCommands::Sender::verified);
    EXPECT_FALSE (replacements.isReplacementAwaited());
    EXPECT_FALSE (commands.run().isRecoveryMarkedUncertain()) << "KIVO's result leaves TELVA alone";
}

TEST_F (AlignCommandsTest, AnAnswerThatNeverCameForAGroupLeavesItsCurrentMemberUncertainAndEndsTheGroup)
{
    juce::String operationId, error;
    ASSERT_TRUE (gate.begin (AlignOperationGate::committing, "r1", operationId, error));

    // Dub 2 is the group's member whose answer was awaited; its record is in its Dub folder.
    const auto list = guideAndDub();
    const auto memberRecord = store.dubFolder ("s1", "d1", 2).getChildFile ("recovery.json");
    const auto prepared = memberRecord.getSiblingFile ("prepared-dub.wav");
    orvtest::writeShortWav (prepared);
    RecoveryRecord record;
    record.sessionId = "s1";
    record.lifecycleId = "d1";
    record.operationId = operationId;
    record.state = "pendingCommit";
    record.preparedPath = record.activePath = record.pendingPath = prepared.getFullPathName();
    record.prepared = record.active = record.source = record.pending = AudioFileFacts::capture (prepared);
    record.trackIndex = 2;
    record.startBeats = 8.0;
    record.lengthBeats = 4.0;
    ASSERT_TRUE (memberRecord.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (RecoveryRecord::write (memberRecord, record, error)) << error;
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
    RecoveryRecord after;
    ASSERT_EQ (RecoveryRecord::parse (memberRecord, after, error), RecoveryRecord::valid) << error;
    EXPECT_EQ (after.state, "uncertain");
    EXPECT_TRUE (after.pendingPath.isEmpty());
    EXPECT_EQ (fake.groupsEndedUncertain.load(), 1);
    EXPECT_FALSE (gate.isBusy());
    EXPECT_TRUE (commands.run().isRecoveryMarkedUncertain());
    EXPECT_FALSE (store.recoveryFile ("s1", "d1").existsAsFile()) << "Dub 1's record was not touched";
}
