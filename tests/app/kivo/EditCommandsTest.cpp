// The KIVO commands answered before the KIVO workflow, called directly with a fake
// control-surface script: no window, no sockets.

#include "AnswerOnRequestThread.h"
#include "app/kivo/EditCommands.h"
#include "app/ClipHoldAnswers.h"
#include "edit/opening/ClipOpening.h"
#include "edit/EditModule.h"
#include "edit/EditWorkflow.h"
#include "fakes/FakeScriptLink.h"
#include "platform/ChildProcess.h"
#include "records/AudioFileHelpers.h"
#include "shared/EditLaneRegion.h"
#include "support/BuildPaths.h"
#include "tests/ara/TestEditorModule.h"
#include "support/JsonBuilders.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvantide::app;
using namespace orvantide::edit;
using namespace orvantide::records;
using namespace orvantide::shared;

using orvantide::app::DiagnosticsFeed;
using orvantide::app::EditCommands;
using orvantide::app::GuardedSteps;
using orvtest::object;

namespace
{
// One entry of the clips array in a tempo check. The track is fixed at 2, which the decision test
// later expects to find in the script's request.
juce::var tempoClip (const juce::String& name, double start, double length, bool steady)
{
    return object ({ { "name", name },
                     { "startBeats", start },
                     { "lengthBeats", length },
                     { "trackIndex", 2 },
                     { "steady", steady } });
}

// The smallest request the entry takes. The ids matter elsewhere: replies must carry "life-1"
// back, and the session folder of the clip opening tests is named from "life-1" and "q1".
orvantide::bridge::CommandRequest commandOf (const juce::String& cmd)
{
    orvantide::bridge::CommandRequest request;
    request.id = "q1";
    request.cmd = cmd;
    request.lifecycleId = "life-1";
    return request;
}

// The product decides the wording of a refusal: "edit" speaks as KIVO, "align" as TELVA.
orvantide::bridge::CommandRequest
tempoCheck (const juce::String& product, bool automated, juce::Array<juce::var> clips)
{
    auto request = commandOf ("editTempoCheck");
    request.tempoCheck = object ({ { "product", product }, { "automated", automated }, { "clips", clips } });
    return request;
}

// Names and track count stay void unless a test gives them, so a request can go out with tracks
// alone.
orvantide::bridge::CommandRequest
bridgesAdd (juce::Array<juce::var> tracks, juce::var names = {}, juce::var trackCount = {})
{
    auto request = commandOf ("editBridgesAdd");
    request.bridgesAdd = object ({ { "tracks", tracks }, { "names", names }, { "trackCount", trackCount } });
    return request;
}

// The fixture is itself the owner that the commands call back, so tests can count those calls and
// steer the owner's answers. Members are built in the order declared and destroyed in reverse. The
// commands hold on to the steps, the log, the script, the tempo map and the store, so they must
// stay below them, just as the module must stay below pieces.
struct EditCommandsTest : public ::testing::Test, private EditCommands::Owner
{
    orvtest::TemporaryFolder root;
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
    int bridgesAddedCalls = 0, settledCalls = 0;

    void SetUp() override
    {
        // The hold answers take the workflow's place here. A command that the entry passes on
        // therefore comes back with their fixed refusal, which shows that it got through.
        commands.useWorkflow (holds);
        commands.useEditModule (&module);
        commands.commitCommands().useOneClipCommit (pieces.oneClip, pieces.commit, pieces.claims);
    }

    juce::String log() const { return diagnostics.getRuntimeLog().copyText(); }

    void bridgesWereAdded() override { ++bridgesAddedCalls; }
    void stoppedClipsSettled() override { ++settledCalls; }
    // Reads the same gate the hold answers were given, so both see one state.
    bool isAlignOperationBusy() override { return gate.isBusy(); }
    bool isAlignRecoveryUncertain() override { return alignUncertain; }

    // Read at each call, so a test can flip it between two requests.
    bool alignUncertain = false;
};
} // namespace

TEST_F (EditCommandsTest, TheTempoDecisionFollowsAutomationTheScriptsReadAndSteadyClips)
{
    using Source = TempoMapSource;

    struct Case
    {
        bool automated;
        Source read;
        bool steady;
        bool ok;
        const char* state;
    };

    // Without automation the answer is one tempo, whatever the script would say. With automation a
    // map or a single tempo that was read passes as it is. The three failed reads refuse with a
    // state of their own, unless the clips are steady, when one tempo is good enough.
    const Case cases[] = {
        { false, Source::map, false, true, "one-tempo" },
        { true, Source::map, false, true, "map" },
        { true, Source::oneTempo, false, true, "one-tempo" },
        { true, Source::noScript, false, false, "refuse-tempo-change" },
        { true, Source::noScript, true, true, "one-tempo" },
        { true, Source::needsStop, false, false, "refuse-needs-stop" },
        { true, Source::needsStop, true, true, "one-tempo" },
        { true, Source::failed, false, false, "refuse-tempo-read" },
        { true, Source::failed, true, true, "one-tempo" },
    };

    for (const auto& item : cases)
    {
        script.tempoAnswer = {};
        script.tempoAnswer.source = item.read;
        // The map is filled in for each case, also where the source is not a map. A decision that
        // looked at the entries instead of the source would then publish segments and fail the
        // check below.
        script.tempoAnswer.map =
            orvedit::TempoMap::fromEntries ({ { 0.0, 0.0 }, { 4.0, 2.0 }, { 8.0, 3.5 } });
        // The fake keeps its requests across the cases, so the loop compares growth and not a
        // total.
        const auto askedBefore = script.tempoAsked().size();

        const auto reply = commands.handleEditBridgeAction (
            tempoCheck ("edit", item.automated, { tempoClip ("Vox", 2.0, 4.0, item.steady) }));

        const auto label = juce::String (item.state) + (item.automated ? " automated " : " plain ")
                           + juce::String ((int) item.read) + (item.steady ? " steady" : "");
        EXPECT_EQ (reply.ok, item.ok) << label;
        EXPECT_EQ (reply.state, item.state) << label;
        EXPECT_EQ (reply.error.isEmpty(), item.ok) << label;
        EXPECT_EQ (script.tempoAsked().size(), askedBefore + (item.automated ? 1 : 0))
            << "only automation asks";
        EXPECT_EQ (reply.tempoMap.isObject(), juce::String (item.state) == "map") << label;

        // What passes publishes its map: the script's, or none for one tempo.
        if (reply.ok)
        {
            EXPECT_EQ (tempoMap.get()->segments.empty(), juce::String (item.state) != "map") << label;
        }
    }

    // The clip starts at beat 2 and lasts 4, so it ends at beat 6, and the script is asked up to
    // beat 6 + 4 = 10. The log line below names the clips' end, 6.00, and not the beat asked for.
    const auto asked = script.tempoAsked().back();
    EXPECT_EQ (asked.toBeat, 10.0) << "4 beats past the clips' end";
    EXPECT_EQ (asked.track, 2);
    EXPECT_EQ (asked.startBeat, 2.0);
    EXPECT_TRUE (log().contains ("\nTempo for KIVO (1 clip(s) to beat 6.00): map; automated yes, steady no"))
        << log();
}

TEST_F (EditCommandsTest, ARefusalSaysWhatToDoAboutTheScript)
{
    script.tempoAnswer.source = TempoMapSource::noScript;
    // The script's state adds the sentence on what to do next. Here a restart of Live is what is
    // lacking, so the refusal names it between the cause and the closing advice.
    script.status.state = orvantide::live::scriptNeedsRestart;

    const auto kivo =
        commands.handleEditBridgeAction (tempoCheck ("edit", true, { tempoClip ("Vox", 4.0, 4.0, false) }));
    EXPECT_EQ (kivo.error,
               "Vox plays across a tempo change, and KIVO needs the Orvantide control surface in Live to "
               "keep its timing there. "
               "Restart Live once to finish installing Orvantide. Clips where the tempo stays the same work "
               "as usual.");

    script.status.state = orvantide::live::scriptConnected;
    // An empty clip name must not leave a gap in the sentence, so the text falls back to "This
    // Dub". The "align" product also swaps KIVO for TELVA.
    const auto telva =
        commands.handleEditBridgeAction (tempoCheck ("align", true, { tempoClip ("", 0.0, 4.0, false) }));
    EXPECT_TRUE (
        telva.error.startsWith ("This Dub plays across a tempo change. TELVA needs the Orvantide control "
                                "surface in Live to line it up there."))
        << telva.error;

    // With the script present but unable to read while Live plays, the advice is to stop Live and
    // not to install or restart anything.
    script.tempoAnswer.source = TempoMapSource::needsStop;
    EXPECT_EQ (
        commands.handleEditBridgeAction (tempoCheck ("align", true, { tempoClip ("Vox", 0.0, 4.0, false) }))
            .error,
        "Stop Live, then press Align again. Your Set's tempo changes, and I check it under the clip "
        "while Live is stopped.");
}

TEST_F (EditCommandsTest, BridgesGoToAtMost16IntegerTracksWithNamesOnlyWhenTheyMatch)
{
    // The two entries in "added" are what the log line counts as "2 added". The lists for skipped
    // and failed are absent and count as 0.
    script.bridgesAnswer =
        object ({ { "ok", true }, { "added", juce::Array<juce::var>{ 1, 3 } }, { "seconds", 0.25 } });

    // "x" is not an integer, so it is dropped together with the name at its position. Tracks 1,
    // "x", 3 with Bass, Keys, Vox become 1 and 3 with Bass and Vox. Dropping the track alone would
    // put Keys on track 3.
    const auto reply = commands.handleEditBridgeAction (
        bridgesAdd ({ 1, "x", 3 }, juce::Array<juce::var>{ "Bass", "Keys", "Vox" }, 6));
    EXPECT_TRUE (reply.ok);
    EXPECT_EQ (reply.state, "added");
    EXPECT_EQ (juce::JSON::toString (reply.bridges["added"], true), "[1, 3]");
    EXPECT_EQ (bridgesAddedCalls, 1);

    auto asked = script.bridgesAsked().back();
    EXPECT_EQ (asked.tracks, juce::Array<int> ({ 1, 3 }));
    EXPECT_EQ (asked.names, juce::StringArray ({ "Bass", "Vox" }));
    EXPECT_EQ (asked.trackCount, 6);
    EXPECT_TRUE (log().contains ("\nBridges for 2 track(s): 2 added, 0 skipped, 0 failed, 0.250 s")) << log();

    // Twenty tracks are cut to 16. One name for twenty tracks cannot be paired by position, so the
    // names are left out altogether and the tracks are still sent.
    juce::Array<juce::var> many;
    for (int i = 0; i < 20; ++i)
        many.add (i);

    commands.handleEditBridgeAction (bridgesAdd (many, juce::Array<juce::var>{ "One" }));
    asked = script.bridgesAsked().back();
    EXPECT_EQ (asked.tracks.size(), 16);
    EXPECT_TRUE (asked.names.isEmpty());
}

TEST_F (EditCommandsTest, WithoutAnAnswerOrATrackNoBridgeIsAdded)
{
    // No answer was set on the fake, which stands for a script that does not reply.
    const auto unanswered = commands.handleEditBridgeAction (bridgesAdd ({ 4 }));
    EXPECT_FALSE (unanswered.ok);
    EXPECT_EQ (unanswered.state, "no-script");
    EXPECT_TRUE (log().contains ("\nBridges for 1 track(s): no answer from the script"));

    // An answer that says no gives the same state as silence, but the script's own object is
    // passed on in the reply, so the caller can still read why.
    script.bridgesAnswer = object ({ { "ok", false }, { "error", "old-script" } });
    const auto old = commands.handleEditBridgeAction (bridgesAdd ({ 0 }));
    EXPECT_EQ (old.state, "no-script");
    EXPECT_EQ (old.bridges["error"].toString(), "old-script");

    // The only track is text, so the list is empty after filtering. The command then answers by
    // itself, and the script's request count must not move.
    const auto asked = script.bridgesAsked().size();
    EXPECT_EQ (commands.handleEditBridgeAction (bridgesAdd ({ "a" })).state, "no-script");
    EXPECT_EQ (script.bridgesAsked().size(), asked) << "no track asks nothing";
    EXPECT_EQ (bridgesAddedCalls, 0);
}

TEST_F (EditCommandsTest, WithoutAnEditEngineTheCommandsAreRefusedAndTheRestGoToTheWorkflow)
{
    // Takes back the module that SetUp gave, which leaves the commands as they are in a runtime
    // without an engine.
    commands.useEditModule (nullptr);

    // These requests carry no payload. The stopped settle would otherwise complain of a missing
    // operationId, so getting the engine's refusal shows that the engine is checked first.
    for (const auto* cmd : { "editTempoCheck", "editBridgesAdd", "editStoppedApplies", "editStoppedSettle" })
    {
        const auto reply = commands.handleEditBridgeAction (commandOf (cmd));
        EXPECT_FALSE (reply.ok) << cmd;
        EXPECT_EQ (reply.error, "KIVO is not available in this runtime.") << cmd;
        EXPECT_EQ (reply.cmd.text(), cmd);
        EXPECT_EQ (reply.lifecycleId, "life-1");
    }

    EXPECT_TRUE (script.tempoAsked().empty());
    // A command outside those four is passed on even without an engine, and the hold answers
    // refuse it in their own words.
    EXPECT_EQ (commands.handleEditBridgeAction (commandOf ("editOpen")).error,
               ClipHoldAnswers::editUnavailable);
}

TEST_F (EditCommandsTest, StoppedAppliesAreReadAndSettledOnTheMessageThread)
{
    // Nothing has been recorded in this data root, so the reading succeeds with a zero count and
    // an empty list. No record is not an error.
    auto unsaved = commandOf ("editStoppedApplies");
    const auto listed = commands.handleEditBridgeAction (unsaved);
    ASSERT_TRUE (listed.ok);
    EXPECT_EQ ((int) listed.stopped["unsaved"], 0);
    EXPECT_EQ (listed.stopped["clips"].size(), 0);

    // A request that lacks a field is refused at once, naming it.
    auto settle = commandOf ("editStoppedSettle");
    // An empty operationId counts as a missing one, and clips that are text count as no clips. An
    // empty clips array would be a valid shape, so the first two rows fail for the id alone.
    const std::pair<juce::var, const char*> malformed[] = {
        { object ({ { "operationId", "" }, { "clips", juce::Array<juce::var>() } }),
          "stopped.operationId is required." },
        { object ({ { "clips", juce::Array<juce::var>() } }), "stopped.operationId is required." },
        { object ({ { "operationId", "editCommit-7" } }), "stopped.clips is required." },
        { object ({ { "operationId", "editCommit-7" }, { "clips", "back" } }), "stopped.clips is required." },
    };

    for (const auto& [stopped, error] : malformed)
    {
        settle.stopped = stopped;
        const auto refused = commands.handleEditBridgeAction (settle);
        EXPECT_FALSE (refused.ok) << error;
        EXPECT_EQ (refused.error, juce::String (error));
    }

    // The owner is told only after a request was accepted, so the four refusals above must leave
    // the count at zero.
    EXPECT_EQ (settledCalls, 0);

    // A well-formed request for an unknown operation is still accepted and the owner is still
    // told. Only the log says that no record matched. No start beat was given, so it reads as beat
    // 0 there.
    settle.stopped = object (
        { { "operationId", "editCommit-7" },
          { "clips", juce::Array<juce::var>{ object ({ { "outcome", "back" }, { "trackIndex", 9 } }) } } });
    EXPECT_TRUE (commands.handleEditBridgeAction (settle).ok);
    EXPECT_EQ (settledCalls, 1);
    EXPECT_TRUE (log().contains ("\nKIVO: settleClipRecord: no record of editCommit-7 at track 9 beat 0"))
        << log();
}

TEST_F (EditCommandsTest, TheEntrysChecksComeBeforeTheWorkflow)
{
    // With an engine, session status reaches the workflow, which refuses it in the same words.
    EXPECT_EQ (commands.handleEditBridgeAction (commandOf ("editSessionStatus")).error,
               "KIVO is not available in this runtime.");

    // Uncertain recovery must stop a clip selection at the entry. The reply keeps the lifecycle
    // id, as an answer from the workflow would.
    alignUncertain = true;
    auto open = commandOf ("editSelectClip");
    open.clip.trackIndex = 1;
    const auto refused = commands.handleEditBridgeAction (open);
    EXPECT_FALSE (refused.ok);
    EXPECT_EQ (refused.error, "TELVA recovery is uncertain. Restart Orvantide before starting KIVO work.");
    EXPECT_EQ (refused.lifecycleId, "life-1");

    // The device's tempo map id 0 makes the runtime's map one tempo; another id is only logged.
    alignUncertain = false;
    // Two tempos are published first, so that a later reset to one tempo shows both in the version
    // and in the segments.
    tempoMap.publish (orvedit::TempoMap::fromPoints ({ { 0.0, 120.0 }, { 8.0, 90.0 } }), "test");
    const auto before = tempoMap.getVersion();
    open.tempoMapIdGiven = true;
    // An id that differs from the runtime's own version. It leaves the map alone, because the
    // runtime cannot rebuild the device's map from a number; the mismatch only goes to the log.
    open.tempoMapId = before + 5;
    commands.handleEditBridgeAction (open);
    EXPECT_EQ (tempoMap.getVersion(), before);
    EXPECT_TRUE (log().contains ("\nKIVO: the device measured with tempo map " + juce::String (before + 5)));

    // Id 0 says the device measured with one tempo. The version rises by exactly one and the
    // segments are empty, so the map was published once and not cleared in place.
    open.tempoMapId = 0;
    commands.handleEditBridgeAction (open);
    EXPECT_EQ (tempoMap.getVersion(), before + 1);
    EXPECT_TRUE (tempoMap.get()->segments.empty());
}

namespace
{
/** A Bridge side publishing on one lane from a process of its own until it is killed. */
class LaneZeroBridge
{
public:
    // A constructor cannot report failure, so the outcome is kept in started, and a test must
    // check it before relying on the lane.
    explicit LaneZeroBridge (const std::string& regionName)
    {
        started = child.start (
            { orvtest::buildTreePath (ORV_TEST_BRIDGE_SIDE), regionName, "self", "48000", "0", "60" });
    }

    // Runs also when an ASSERT leaves the test early, so the process does not outlive the test
    // that needed it.
    ~LaneZeroBridge()
    {
        if (child.isRunning())
            child.kill();
    }

    bool started = false;

private:
    orvantide::platform::ChildProcess child;
};

/** The commands over the engine's workflow with the clip opening, the test editor chosen. */
struct ClipOpeningCommandsTest : public EditCommandsTest
{
    void SetUp() override
    {
        // The base goes first, because it installs the hold answers as the workflow. The last line
        // here replaces them with the real one; in the other order the selections would be
        // refused.
        EditCommandsTest::SetUp();
        // The test editor's failure list is reached through a shared function, so it is emptied
        // here. Otherwise TearDown could blame this test for an earlier one's failures.
        orvtest::testEditorControl().clearFailures();
        // Both shared names come from this fixture's random base, so two test runs at once do not
        // meet on the same lanes. The preview name drops the leading slash and takes the "Local\"
        // prefix instead.
        pieces.lanes.setBaseName (base);
        pieces.sessionLanes.setPreviewObjectName ("Local\\" + base.substr (1) + ".pv");
        workflow.useClipOpening (&opening);
        commands.useWorkflow (workflow);
    }

    void TearDown() override
    {
        // Closing comes before the check, so failures the editor notes while it is being shut down
        // count as well.
        module.closeSession();
        EXPECT_EQ (orvtest::testEditorFailures(), "");
    }

    /** Answers on a request thread of its own while this thread runs the message loop. */
    orvantide::bridge::CommandResponse send (const orvantide::bridge::CommandRequest& request)
    {
        return orvtest::answerOnRequestThread (commands, request);
    }

    // A request that passes unless a test changes it. Beat 8 and 2 beats at 120 bpm are second 4
    // and a length of 1 second. No sample window is set, and the source path may name a file that
    // the test has not written.
    orvantide::bridge::CommandRequest selectClip (int bridgeCount)
    {
        auto request = commandOf ("editSelectClip");
        request.sessionId = "set-1";
        request.editBridgeCount = bridgeCount;
        request.sampleRate = 48000.0;
        request.liveSampleRate = 48000.0;
        request.tempo = 120.0;
        request.gainDisplay = "0 dB";
        request.clip.name = "Vocal";
        request.clip.track = "Lead";
        request.clip.trackIndex = 0;
        request.clip.startBeats = 8.0;
        request.clip.lengthBeats = 2.0;
        request.clip.sampleRate = 48000.0;
        request.clip.filePath = source.getFullPathName();
        return request;
    }

    // Built from the same session, lifecycle and request ids that selectClip sends. If one side
    // changes, the checks on prepared.wav would look in the wrong folder.
    juce::File sessionFolder() const { return store.editSessionFolder ("set-1", "life-1", "q1"); }

    std::optional<orvantide::plugins::IntegrationRecord> testEditor() const
    {
        orvantide::plugins::IntegrationRecord editor;
        editor.name = "Test Editor";
        editor.integrationId = "vovious";
        editor.path = orvtest::testEditorBundle().getFullPathName();
        return editor;
    }

    // Twelve characters of a fresh Uuid keep the name short and different for each test.
    std::string base = "/ovedit.ctest." + juce::Uuid().toString().substring (0, 12).toStdString();
    // Only the path is made here. Tests that need the file create its folder and write it
    // themselves.
    juce::File source = juce::File (root.path()).getChildFile ("Samples").getChildFile ("vocal.wav");
    // The opening's lambda reads this at each request, so a test can take the editor away between
    // two sends.
    bool editorChosen = true;
    EditWorkflow workflow{ module, pieces.commit, holds };
    // It refers to the module, pieces, store and tempo map of the fixture, and its lambdas use the
    // fixture too, so it belongs after them. Discovery counts as finished, so a missing editor is
    // final and not something to wait for.
    ClipOpening opening{ { .engine = module,
                           .openings = pieces.openings,
                           .host = pieces.host,
                           .store = store,
                           .tempoMap = tempoMap,
                           .chosenEditor = [this] { return editorChosen ? testEditor() : std::nullopt; },
                           .discoveryFinished = [] { return true; },
                           .log = [this] (const juce::String& line)
                           { diagnostics.appendRuntimeLog (line); } } };
};
} // namespace

TEST_F (ClipOpeningCommandsTest, TheBridgeCountAndTheEditorAreCheckedBeforeAnyFileIsTouched)
{
    struct Case
    {
        int bridges;
        bool editor;
        const char* error;
    };

    // Zero and a negative count both read as no Bridge, and two read as duplicates. The last row
    // has the one Bridge that is needed, so its refusal can come only from the missing editor.
    const Case cases[] = {
        { 0, true, "Add Orvantide KIVO Bridge to the selected track, then try again." },
        { -1, true, "Add Orvantide KIVO Bridge to the selected track, then try again." },
        { 2, true, "Remove duplicate KIVO Bridges. Keep exactly one Bridge on the selected track." },
        { 1, false, "KIVO didn't find an ARA editor on this computer." },
    };

    for (const auto& item : cases)
    {
        editorChosen = item.editor;
        // The source file is not written in this test. If the copy were tried before these checks,
        // the reply would speak of a snapshot instead.
        const auto reply = send (selectClip (item.bridges));
        EXPECT_FALSE (reply.ok) << item.bridges;
        EXPECT_TRUE (reply.error.startsWith (item.error)) << reply.error;
        EXPECT_FALSE (sessionFolder().exists()) << "nothing written for " << item.bridges;
        EXPECT_FALSE (module.isSessionOpen());
    }
}

TEST_F (ClipOpeningCommandsTest, OneClipWithOneBridgeOpensEngagedFromItsPreparedCopy)
{
    source.getParentDirectory().createDirectory();
    // Two seconds of stereo for a clip of one second. The copy must hold the whole file, while the
    // session's clip length must follow the clip.
    orvtest::writeFloatWav (source, 48000.0, 2, 96000, orvtest::rampSample, 24);
    // The lane name uses the base given to pieces.lanes in SetUp, so the engine and the other
    // process meet on lane 0. Without that process there is no Bridge to engage.
    LaneZeroBridge bridge (orvantide::shared::laneRegionName (base, 0));
    ASSERT_TRUE (bridge.started);

    const auto reply = send (selectClip (1));
    ASSERT_TRUE (reply.ok) << reply.error;
    EXPECT_EQ (reply.message, "Ready to edit in Test Editor. Bridge engaged.");
    EXPECT_EQ (reply.state, "engaged");
    EXPECT_EQ (reply.clipName, "Vocal");
    EXPECT_EQ (reply.trackIndex, 0);
    EXPECT_EQ (reply.startBeats, 8.0);

    const auto prepared = sessionFolder().getChildFile ("prepared.wav");
    EXPECT_TRUE (prepared.existsAsFile());
    EXPECT_TRUE (audioFilesIdentical (prepared, source)) << "the whole file without a window";
    EXPECT_TRUE (module.isSessionOpen());
    EXPECT_EQ (module.sessionSpec().sourceFile, prepared);
    // 8 beats x 0.5 s x 48000 = 192000 samples. The length is 2 beats x 0.5 s x 48000 = 48000,
    // although the file holds 96000.
    EXPECT_EQ (module.sessionSpec().clipStart, 192000) << "beat 8 at 120 bpm and 48 kHz";
    EXPECT_EQ (module.sessionSpec().clipLength, 48000);
    EXPECT_EQ (module.sessionSpec().channelCount, 2);
}

TEST_F (ClipOpeningCommandsTest, AMissingOrRelativeSourceIsRefusedAndTheEngineStaysClosed)
{
    // An empty path, a relative one and a full one that leads nowhere. The Bridge count and the
    // editor are in order, so the refusal comes from the copying step.
    for (const auto* path : { "", "Samples/vocal.wav", "/no/such/folder/vocal.wav" })
    {
        auto request = selectClip (1);
        request.clip.filePath = path;
        const auto reply = send (request);
        EXPECT_FALSE (reply.ok) << path;
        EXPECT_EQ (reply.error,
                   "KIVO could not snapshot the selected clip. Consolidate the clip in Live, then try again.")
            << path;
        EXPECT_FALSE (module.isSessionOpen());
    }
}

TEST (ClipVolumeText, DecibelTextsBecomeLinearGains)
{
    struct Case
    {
        const char* text;
        float gain;
    };

    // The gain is 10^(dB / 20): -6.02 gives 0.5 and -20 gives 0.1. At -100 it is 0.00001, which is
    // 0 within the tolerance. The unit's case and outer spaces do not matter. Text without a
    // readable number, such as "loud", leaves the clip at 1.0.
    const Case cases[] = { { "0 dB", 1.0f },    { "-6.02 dB", 0.5f }, { "+6.02DB", 2.0f },
                           { "-100 dB", 0.0f }, { "-inf dB", 1.0f },  { "", 1.0f },
                           { "loud", 1.0f },    { " -20 db ", 0.1f } };

    for (const auto& item : cases)
        EXPECT_NEAR (ClipOpening::gainFromDisplayText (item.text), item.gain, 1.0e-3f) << item.text;
}

TEST (ClipOfAlignSession, OnlyTheGuideOrFirstDubOfThatSessionOnItsTrackIsATake)
{
    // The guide has no clip id and can be matched only by its start, while the dub has one. The
    // table can thus test both ways of recognising a clip.
    orvantide::bridge::LiveSession session;
    session.sessionId = "s1";
    session.hasGuide = true;
    session.guide.trackIndex = 1;
    session.guide.startBeats = 4.0;
    session.hasDub = true;
    session.dub.trackIndex = 2;
    session.dub.startBeats = 16.0;
    session.dub.clipId = "dub-a";

    struct Case
    {
        const char* sessionId;
        int track;
        const char* clipId;
        double start;
        bool take;
    };

    // The session and the track must match first: the dub's id and start on track 3 are not
    // enough. Then either the id or a near start will do. Start 4.04 matches the guide at 4.0 and
    // 4.2 does not, while "dub-a" at beat 30 matches although the dub starts at 16.
    const Case cases[] = {
        { "s1", 1, "", 4.04, true },  { "s1", 1, "", 4.2, false },       { "s1", 2, "dub-a", 30.0, true },
        { "s1", 2, "", 30.0, false }, { "s1", 1, "", 30.0, false },      { "s2", 1, "", 4.0, false },
        { "s1", -1, "", 4.0, false }, { "s1", 3, "dub-a", 16.0, false },
    };

    for (const auto& item : cases)
    {
        juce::String text;
        EXPECT_EQ (
            ClipOpening::clipIsAlignTake (session, item.sessionId, item.track, item.clipId, item.start, text),
            item.take)
            << item.track << " " << item.clipId << " " << item.start;
        // The text is filled in only for a take, so a caller gets no wording for a clip that is
        // free to use.
        EXPECT_EQ (text.isNotEmpty(), item.take);
    }

    // Two clips without ids are not the same clip: an empty id never matches an empty id.
    session.guide.clipId = "";
    juce::String text;
    // Beat 9 is far from the guide's beat 4, so only a match of the two empty ids could make this
    // true.
    EXPECT_FALSE (ClipOpening::clipIsAlignTake (session, "s1", 1, "", 9.0, text));
}

#if ! JUCE_WINDOWS
TEST_F (ClipOpeningCommandsTest, TheWorkingCopyIsNeverWrittenThroughALink)
{
    source.getParentDirectory().createDirectory();
    orvtest::writeFloatWav (source, 48000.0, 1, 48000, orvtest::rampSample, 24);
    // The text in this file is the witness: if the copy followed the link, it would be overwritten
    // with audio.
    const auto outside = juce::File (root.path()).getChildFile ("outside.wav");
    ASSERT_TRUE (outside.replaceWithText ("not audio"));

    // A link where prepared.wav belongs is replaced by the copy; the file it named stays.
    const auto prepared = sessionFolder().getChildFile ("prepared.wav");
    // The folder has to exist before a link can be placed in it, so the test makes it ahead of the
    // opening.
    ASSERT_TRUE (sessionFolder().createDirectory());
    ASSERT_TRUE (outside.createSymbolicLink (prepared, true));
    ASSERT_TRUE (send (selectClip (1)).ok);
    EXPECT_FALSE (prepared.isSymbolicLink());
    EXPECT_TRUE (audioFilesIdentical (prepared, source));
    EXPECT_EQ (outside.loadFileAsString(), "not audio");
    // Ends the session that uses prepared.wav before its folder is deleted and replaced below.
    module.closeSession();

    // A session folder that is a link is refused before anything is written through it.
    const auto elsewhere = juce::File (root.path()).getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory());
    // The real folder must go first, because the link takes its exact path.
    ASSERT_TRUE (sessionFolder().deleteRecursively());
    ASSERT_TRUE (elsewhere.createSymbolicLink (sessionFolder(), true));
    const auto refused = send (selectClip (1));
    EXPECT_FALSE (refused.ok);
    EXPECT_EQ (refused.error,
               "KIVO could not snapshot the selected clip. Consolidate the clip in Live, then try again.");
    // The refusal alone would not show that nothing was written. The link's target is checked
    // directly, since a late refusal could leave a copy there.
    EXPECT_FALSE (elsewhere.getChildFile ("prepared.wav").exists());
    EXPECT_FALSE (module.isSessionOpen());
}
#endif

TEST_F (ClipOpeningCommandsTest, LivesSampleWindowIsCutOutAndAnUnreadableSourceIsNamed)
{
    source.getParentDirectory().createDirectory();
    orvtest::writeFloatWav (source, 48000.0, 1, 48000, orvtest::rampSample, 24);

    auto request = selectClip (1);
    // The window runs from sample 1000 to 25000, so the prepared file holds 24000 samples of the
    // 48000 in the source.
    request.clip.sampleStart = 1000.0;
    request.clip.sampleEnd = 25000.0;
    ASSERT_TRUE (send (request).ok);
    EXPECT_EQ (readAudioFileInfo (sessionFolder().getChildFile ("prepared.wav")).lengthInSamples, 24000);
    module.closeSession();

    // A source that is not audio cannot be copied; the window decides which sentence.
    ASSERT_TRUE (source.replaceWithText ("not audio"));
    // The request still has its window, so the failure is reported as one of extracting a region.
    EXPECT_EQ (
        send (request).error,
        "KIVO could not extract the audible clip region. Consolidate the clip in Live, then try again.");
    // An end of 0 is not after the start of 1000, so there is no window and the whole file would
    // be copied. The same bad source now gets the snapshot sentence.
    request.clip.sampleEnd = 0.0;
    EXPECT_EQ (send (request).error,
               "KIVO could not snapshot the selected clip. Consolidate the clip in Live, then try again.");
    EXPECT_FALSE (module.isSessionOpen());
}

TEST (EditCommandsReleasableHistoryStep, EditStepsAndStepsAtAHeldClipAreReleased)
{
    HeldRecord held;
    held.hasClip = true;
    held.trackIndex = 5;
    held.startBeats = 32.0;
    // It has a start beat but hasClip stays unset. The last check uses a step at that same beat 8
    // to show that the beat alone does not count.
    HeldRecord placeless;
    placeless.startBeats = 8.0;

    const auto stepAt = [] (const char* operation, double startBeats)
    {
        cliphistory::Step step;
        step.operation = operation;
        step.placement.startBeats = startBeats;
        step.placement.trackIndex = 1; // the track is not compared
        return step;
    };

    // An edit step is released even with nothing held. An align step needs a held clip at its
    // beat: 32.0009 is close enough to 32, and 32.002 is not. The list is searched to its end,
    // since the matching item comes second.
    EXPECT_TRUE (orvantide::app::EditCommands::releasableHistoryStep (stepAt ("edit", 100.0), {}));
    EXPECT_TRUE (
        orvantide::app::EditCommands::releasableHistoryStep (stepAt ("align", 32.0009), { placeless, held }));
    EXPECT_FALSE (orvantide::app::EditCommands::releasableHistoryStep (stepAt ("align", 32.002), { held }));
    EXPECT_FALSE (orvantide::app::EditCommands::releasableHistoryStep (stepAt ("align", 8.0), { placeless }))
        << "an item without a clip place";
}

TEST_F (EditCommandsTest, TheClipHistoriesLiveInTheDataRoot)
{
    auto& histories = commands.clipHistoryStore();
    EXPECT_EQ (histories.folder(), store.historyFolder());
    EXPECT_EQ (&commands.clipHistoryStore(), &histories) << "made once";

    // Addresses are compared, because a second service would keep entries of its own. After the
    // drop the service is asked for again, and not used through the earlier pointer.
    auto* service = &commands.clipHistoryService();
    EXPECT_EQ (&commands.clipHistoryService(), service);
    commands.dropClipHistoryService();
    EXPECT_TRUE (commands.clipHistoryService().entries().empty());
}

//==============================================================================
// Live's Consolidate

TEST_F (EditCommandsTest, AConsolidateFileCountsAsNewFromTwoSecondsBeforeTheDispatch)
{
    // Before a dispatch is remembered there is no folder to look in, and the answer is no instead
    // of an error.
    EXPECT_FALSE (commands.consolidateFolderHasNewFile()) << "no Set remembered";

    const auto setFile = juce::File (root.path()).getChildFile ("Sets/Song/Song.als");
    ASSERT_TRUE (setFile.create().wasOk());
    // Taken once and used for each file time below, so the offsets are exact however long the test
    // runs.
    const auto dispatch = juce::Time::currentTimeMillis();
    commands.rememberConsolidateDispatch (setFile.getFullPathName(), dispatch);
    EXPECT_FALSE (commands.consolidateFolderHasNewFile()) << "no Consolidate folder";

    // The folder is found from the Set file's own place, so it has to lie beside Song.als.
    const auto folder = setFile.getSiblingFile ("Samples/Processed/Consolidate");
    const auto written = folder.getChildFile ("Vox Consolidate.wav");
    ASSERT_TRUE (written.create().wasOk());

    // Offsets in milliseconds from the dispatch. One second early still counts as new and three
    // seconds early does not, which puts the two-second limit between them.
    const std::vector<std::pair<juce::int64, bool>> cases{ { -3000, false }, { -1000, true }, { 0, true } };
    for (const auto& [offsetMs, isNew] : cases)
    {
        // The time is set outright, since the file was really written after the dispatch and would
        // count as new in each case.
        ASSERT_TRUE (written.setLastModificationTime (juce::Time (dispatch + offsetMs)));
        EXPECT_EQ (commands.consolidateFolderHasNewFile(), isNew) << offsetMs;
    }

    // Only files directly in the folder count.
    ASSERT_TRUE (written.setLastModificationTime (juce::Time (dispatch - 3000)));
    // This file is newer than the dispatch, and the one directly in the folder has just been aged
    // past the limit. A search that went into subfolders would answer yes.
    ASSERT_TRUE (folder.getChildFile ("deeper/new.wav").create().wasOk());
    EXPECT_FALSE (commands.consolidateFolderHasNewFile());

    commands.rememberConsolidateDispatch (setFile.getSiblingFile ("Gone.als").getFullPathName(), dispatch);
    EXPECT_FALSE (commands.consolidateFolderHasNewFile()) << "the Set file must exist";
}
