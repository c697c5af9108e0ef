/*
 * Drives the KIVO edit engine through whole sessions with a test editor and a Bridge side running
 * in a child process. The fixture gives each test its own lane names, a temporary folder and a
 * list of the status sentences the engine gave. openSession puts one clip on lane 0, a TestBridge
 * then publishes on that lane's region, and the tests run the message loop until a sentence or a
 * word in the region shows the result. The region is shared memory, so lane 0 is read through a
 * mapping of the test's own, which outlives the engine. The last two tests need no engine.
 */
#include "edit/EditModule.h"
#include "edit/lanes/EditBridgeStatusText.h"
#include "edit/EditWorkflow.h"
#include "ara/RenderWavWriter.h"
#include "records/AudioFileHelpers.h"
#include "platform/ChildProcess.h"

#include "tests/ara/TestEditorModule.h"
#include "edit/EditEngine.h"
#include "support/OneClipSession.h"
#include "tests/edit/TestBridgeSide.h"
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

using namespace orvantide::edit;
using namespace orvantide::records;

namespace lanes = orvantide::shared;
using namespace std::chrono_literals;

namespace
{
// Twelve characters of a new Uuid keep the named regions of tests running side by side apart; with
// a fixed name they would write into each other's lanes.
std::string uniqueBase (const char* stem)
{
    return std::string (stem) + juce::Uuid().toString().substring (0, 12).toStdString();
}

/** The Bridge side of lane 0 in a process of its own, publishing until it is killed. */
class TestBridge
{
public:
    // The region name has to be that of the lane under test, as it is the only link between the
    // child and the engine. The constructor cannot fail a test itself, so tests look at started.
    TestBridge (const std::string& regionName, bool ownRelease, bool playing)
    {
        started = child.start ({ orvtest::buildTreePath (ORV_TEST_BRIDGE_SIDE),
                                 regionName,
                                 ownRelease ? "self" : "other",
                                 "48000",
                                 playing ? "1" : "0",
                                 "60" });
    }

    // Also reached when an ASSERT ends a test early, so no child is left publishing on the region.
    ~TestBridge() { kill(); }

    void kill()
    {
        // Makes a second kill harmless: several tests kill the Bridge themselves and the
        // destructor then does it again.
        if (child.isRunning())
            child.kill();
    }

    bool started = false;

private:
    orvantide::platform::ChildProcess child;
};

/** One engine with its own lane names, a data folder for its logs, and the status sentences
    it gave, in order. Every test ends with the test editor holding nothing. */
struct EditModuleTest : public ::testing::Test
{
    // The test editor's control is shared by all tests of the process, so old failures are cleared
    // first. The lane and preview names have to be set before a session opens anything under them.
    void SetUp() override
    {
        orvtest::testEditorControl().clearFailures();
        engine.pieces().lanes.setBaseName (base);
        engine.pieces().sessionLanes.setPreviewObjectName ("Local\\" + uniqueBase ("ovedit.mtest.as2."));
        engine->setBridgeStatusCallback (
            [this] (const juce::String& text)
            {
                // The same lock guards said, countOf and forget, so a sentence may arrive on
                // another thread than the one that looks for it.
                const std::lock_guard<std::mutex> guard (textsLock);
                texts.add (text);
            });
    }

    // The engine goes first: the counts below can be zero only after it has let go of its editor
    // instances and document controllers.
    void TearDown() override
    {
        engine.reset();
        EXPECT_EQ (orvtest::testEditorFailures(), "");
        EXPECT_EQ (orvtest::testEditorControl().boundInstanceCount(), 0);
        EXPECT_EQ (orvtest::testEditorControl().documentControllerCount(), 0);
    }

    juce::File folder() const { return juce::File (temporary.path()); }

    // Matches a whole sentence including its case, not a part of one.
    bool said (const juce::String& text)
    {
        const std::lock_guard<std::mutex> guard (textsLock);
        return texts.contains (text);
    }

    int countOf (const juce::String& text)
    {
        const std::lock_guard<std::mutex> guard (textsLock);
        return static_cast<int> (std::count (texts.begin(), texts.end(), text));
    }

    // Needed before waiting for a sentence that was already given; otherwise said() would find the
    // old one and the wait would end at once.
    void forget()
    {
        const std::lock_guard<std::mutex> guard (textsLock);
        texts.clear();
    }

    /** Opens a one-second clip of the prepared WAV on lane 0 and finishes the session. */
    void openSession()
    {
        auto clip = orvtest::oneClip (folder());
        clip.startBeats = 8.0;
        // Leaves this helper when opening failed, but not the calling test, which carries on with
        // its next line.
        ASSERT_NO_FATAL_FAILURE (orvtest::openOneClip (engine.pieces(), clip));
        EXPECT_TRUE (engine->isSessionOpen());
        EXPECT_TRUE (said ("KIVO session ready. Bridge engaged."));
        EXPECT_EQ (engine->sessionLifecycleId(), "life-1");
    }

    /** Lane 0's session block as the Bridge reads it. */
    lanes::LaneSessionValues laneZero()
    {
        // Opened on the first look and kept open, so the lane can still be read after the session
        // is closed or the engine destroyed.
        if (! view.isOpen())
        {
            EXPECT_TRUE (view.open (lanes::laneRegionName (base, 0)));
        }

        lanes::LaneSessionValues values;
        EXPECT_TRUE (lanes::readLaneSession (view.view(), values, 64));
        return values;
    }

    /** Whether the session state word at its offset becomes the state within 2 s: the lane's
        renderer publishes a change on its next pass. */
    bool stateBecomes (lanes::EditSessionState state)
    {
        return orvtest::runMessageLoopUntil (
            [this, state] { return stateAtOffset() == static_cast<std::uint32_t> (state); }, 2s);
    }

    /** The session state word at its offset in the region. */
    std::uint32_t stateAtOffset()
    {
        // Called for its side effect of opening the view; the values it reads are dropped.
        laneZero();
        // Reads the word at byte 212 instead of through the structure, so a change of the region's
        // layout is noticed. The Bridge is another process and relies on that place. 212 is a
        // multiple of 4, as an atomic access to a 32-bit word needs.
        return std::atomic_ref<std::uint32_t> (
                   *reinterpret_cast<std::uint32_t*> (static_cast<char*> (view.view()) + 212))
            .load();
    }

    // The order matters: the engine is built from the folder, so the temporary folder has to come
    // before it. The callback uses the lock and the list declared after the engine; they would be
    // destroyed before it, which is why TearDown resets the engine while they still live.
    orvtest::TemporaryFolder temporary;
    std::string base = uniqueBase ("/ovedit.mtest.");
    SharedTempoMap tempoMap;
    orvantide::edit::EditEngine engine{ tempoMap, folder() };
    orvantide::edit::SharedRegion view;
    std::mutex textsLock;
    juce::StringArray texts;
};
} // namespace

TEST_F (EditModuleTest, BindingWritesEveryLaneBackToIdleAndShutdownMovesTheOpenOnesOn)
{
    // Lanes 0 and 6 as an earlier run left them: engaged, of an old generation.
    orvantide::edit::SharedRegion left0, left6;
    ASSERT_TRUE (left0.open (lanes::laneRegionName (base, 0)));
    ASSERT_TRUE (left6.open (lanes::laneRegionName (base, 6)));

    for (auto* region : { &left0, &left6 })
    {
        // Generation 99 is one a new engine would not reach here, so a 0 afterwards can only come
        // from the reset.
        lanes::resetLaneHeader (region->view(), 99);
        lanes::LaneSessionValues engaged;
        engaged.generation = 99;
        engaged.engaged = 1;
        engaged.sessionState = 5;
        lanes::writeLaneSession (region->view(), engaged);
    }

    // No lane is open in this engine yet; the reset has to reach the regions by their names alone.
    engine->resetBridgeRegions();

    for (auto* region : { &left0, &left6 })
    {
        lanes::LaneSessionValues session;
        ASSERT_TRUE (lanes::readLaneSession (region->view(), session, 16));
        EXPECT_EQ (session.generation, 0u);
        EXPECT_EQ (session.engaged, 0u);
        EXPECT_EQ (session.sessionState, 0u);
    }

    juce::String error;
    // Only lane 0 is opened. The mapping of it made above stays valid and sees what the new lane
    // writes.
    ASSERT_TRUE (engine.pieces().lanes.openLanes (1, error)) << error;
    engine.pieces().lanes.startLanes (0);
    engine.pieces().lanes.renderer (0)->start();
    engine->disengage();

    lanes::LaneSessionValues session;
    ASSERT_TRUE (lanes::readLaneSession (left0.view(), session, 16));
    // The reset left generation 0, so the 1 belongs to the lane started just above.
    EXPECT_EQ (session.generation, 1u) << "the renderer stopped before the header moved on, so it stays";
    // Disengaging without a session also takes the lane's renderer away, so a pointer fetched
    // before it must not be used after.
    EXPECT_EQ (engine.pieces().lanes.renderer (0), nullptr);
}

TEST_F (EditModuleTest, TheEditorKindGivesTheHostItsSeconds)
{
    const auto prepared = folder().getChildFile ("prepared.wav");
    orvtest::writeFloatWav (prepared, 48000.0, 2, 48000, orvtest::rampSample, 24);

    struct Case
    {
        const char* editorId;
        double seconds;
    };
    // Those with seconds come first, so a value kept from the opening before would show in the
    // rows that expect 0.
    const Case cases[] = {
        { "integration.noiseworks.voiceassist.vst3", 8.0 },
        { "ara.NoiseWorks.VoiceAssistARA", 8.0 },
        { "vovious", 0.0 },
        { "integration.celemony.melodyne.vst3", 0.0 },
    };

    // A kind with seconds, then the others: each opening sets them anew.
    for (const auto& c : cases)
    {
        EditModule::SessionSpec wanted;
        wanted.requestId = "open-1";
        wanted.sourceFile = prepared;
        // The module is the test editor in every row and only the id differs, so the seconds come
        // from the id.
        wanted.editorFile = orvtest::testEditorBundle();
        wanted.editorId = c.editorId;
        // 96000 samples at 48 kHz start the clip at 2 s, and 48000 make it one second long, the
        // length of the WAV written above.
        wanted.clipStart = 96000;
        wanted.clipLength = 48000;
        wanted.sessionSampleRate = 48000.0;
        wanted.liveSampleRate = 48000.0;
        wanted.channelCount = 2;
        wanted.trackIndex = 2;
        wanted.startBeats = 8.0;

        juce::String error;
        ASSERT_TRUE (engine.pieces().openings.beginSession (wanted, error)) << c.editorId << ": " << error;
        EXPECT_EQ (engine.pieces().host.editorSeconds(), c.seconds) << c.editorId;
        // Each row opens from a closed engine, so the next opening is not a change within a
        // running session.
        engine->closeSession();
    }

    // The host keeps no negative seconds.
    engine.pieces().host.setEditorSeconds (-3.0);
    EXPECT_EQ (engine.pieces().host.editorSeconds(), 0.0);
}

// The two answers for all clips differ when there are none: every clip counts as analysed, but not
// every Bridge as present. A caller that waits for analysis goes on, and one that needs a Bridge
// does not.
TEST_F (EditModuleTest, WithoutASessionTheGettersSayNothingIsHeld)
{
    EXPECT_FALSE (engine->isSessionOpen());
    EXPECT_FALSE (engine->holdsClip (2, "clip-1", 8.0));
    EXPECT_FALSE (engine->holdsClip (-1, {}, 0.0));
    EXPECT_TRUE (engine->allClipsAnalysed());
    EXPECT_EQ (engine->analysedClipCount(), 0u);
    EXPECT_TRUE (engine->trackSummaries().empty());
    EXPECT_TRUE (engine->sessionClips().empty());
    EXPECT_FALSE (engine->allBridgesPresent());
    EXPECT_FALSE (engine->hasPendingClip());
    EXPECT_EQ (engine->readBridgeStatus(), EditModule::bridgeNotSeen);
}

TEST_F (EditModuleTest, ClipLabelsNameTheTrackOnlyWhenTheClipIsNotNamedAfterIt)
{
    const auto clip = [] (const char* name, const char* track)
    {
        EditModule::ClipSpec spec;
        spec.clipName = name;
        spec.trackName = track;
        spec.startBeats = 8.0;
        spec.lengthBeats = 4.0;
        return spec;
    };

    // The clip's and the track's name are compared without case and outer spaces, so "Vocal" on
    // "vocal " is named once. Beat 8 with four beats to the bar is 8 / 4 = 2 full bars, so the
    // clip starts in bar 3.
    EXPECT_EQ (engine.pieces().session.clipLabel (clip ("Vocal", "vocal ")), "Vocal (bar 3)");
    EXPECT_EQ (engine.pieces().session.clipLabel (clip ("Take 2", "vocal")), "Take 2 (vocal, bar 3)");

    struct Case
    {
        int numerator, denominator;
        double beatsPerBar;
    };

    // Beats are quarter notes: 6/8 gives 6 * 4 / 8 = 3 and 3/1 gives 12. A signature of zeros
    // falls back to 4, and 1/16 would give 0.25 but is raised to 1, so dividing by the result is
    // possible for each row.
    for (const auto& item :
         { Case{ 4, 4, 4.0 }, Case{ 6, 8, 3.0 }, Case{ 0, 0, 4.0 }, Case{ 3, 1, 12.0 }, Case{ 1, 16, 1.0 } })
        EXPECT_EQ (SessionTracks::beatsPerBar (item.numerator, item.denominator), item.beatsPerBar)
            << item.numerator << "/" << item.denominator;
}

TEST_F (EditModuleTest, ABridgeThatGoesAndComesBackIsReportedAndTheLaneFollows)
{
    openSession();
    // A clip is found by its track and start even without an id, and 0.03 of a beat beside the
    // start still counts as the same clip. The track has to match exactly.
    EXPECT_TRUE (engine->holdsClip (2, {}, 8.03));
    EXPECT_FALSE (engine->holdsClip (3, {}, 8.0));

    TestBridge bridge (lanes::laneRegionName (base, 0), true, false);
    ASSERT_TRUE (bridge.started);
    // The session said it was engaged before any Bridge was there; this sentence is the sign that
    // one has been heard on the lane.
    ASSERT_TRUE (
        orvtest::runMessageLoopUntil ([this] { return said (EditModule::bridgeRestoredText); }, 10s));
    EXPECT_TRUE (engine->isEngaged());
    EXPECT_TRUE (engine->allBridgesPresent());
    EXPECT_TRUE (stateBecomes (lanes::EditSessionState::realtimePlayback));
    // The engine's own flag changes at once, but the region's only on the renderer's next pass, so
    // this one is waited for.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([this] { return laneZero().engaged == 1u; }, 2s));
    EXPECT_EQ (engine->readBridgeStatus(), EditModule::bridgeOfThisBuild);

    // Killed: within about a second the lane is dry and the user is told.
    forget();
    bridge.kill();
    // Taken after the kill has returned, so the limit covers the time to notice and report it, not
    // the time to end the child.
    const auto killedAt = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return said (EditModule::bridgeMissingText); }, 3s));
    // The counter is unsigned, so the difference stays right even when it wraps between the two
    // readings.
    EXPECT_LT (juce::Time::getMillisecondCounter() - killedAt, 1500u);
    EXPECT_FALSE (engine->isEngaged());
    EXPECT_TRUE (stateBecomes (lanes::EditSessionState::editing));
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([this] { return laneZero().engaged == 0u; }, 2s));

    // A new child on the same region name, as when the plug-in is loaded again: the lane recovers
    // without reopening the session.
    TestBridge restarted (lanes::laneRegionName (base, 0), true, false);
    ASSERT_TRUE (restarted.started);
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return said (EditModule::bridgeRestoredText); }, 3s));
    EXPECT_TRUE (stateBecomes (lanes::EditSessionState::realtimePlayback));
    // The list was cleared at the kill, so this covers the gap and the return: a Bridge seen once
    // is reported as missing, not as never heard.
    EXPECT_EQ (countOf (EditModule::bridgeNotHeardText), 0);

    // Listening to the original reaches the lane's flags word.
    engine->setListenOriginal (true);
    // Both calls change the same word: listening to the original sets it to 1 and making the edit
    // audible brings it back to 0.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return laneZero().sessionFlags == 1u; }, 2s));
    engine->setEditedAudible (true);
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return laneZero().sessionFlags == 0u; }, 2s));

    forget();
    engine->closeSession();
    EXPECT_TRUE (said ("KIVO session closed."));
    // Readable although the session is closed, as the test's own view keeps the region mapped.
    EXPECT_TRUE (stateBecomes (lanes::EditSessionState::idle));
}

TEST_F (EditModuleTest, ABridgeOfAnotherBuildHoldsTheLaneDryUntilOneOfThisBuildPublishes)
{
    openSession();

    // The false makes the child publish as another release on the lane of the open session.
    TestBridge other (lanes::laneRegionName (base, 0), false, false);
    ASSERT_TRUE (other.started);
    ASSERT_TRUE (
        orvtest::runMessageLoopUntil ([this] { return said (EditModule::bridgeNeedsUpdateText); }, 10s));
    EXPECT_TRUE (engine->isBridgeDryLocked());
    // The call gives no error, so a caller has to ask isEngaged afterwards to learn that it was
    // refused.
    engine->setEngaged (true);
    EXPECT_FALSE (engine->isEngaged()) << "engaging is refused meanwhile";
    EXPECT_TRUE (stateBecomes (lanes::EditSessionState::editing));
    EXPECT_EQ (engine->readBridgeStatus(), EditModule::bridgeOfAnotherBuild);

    juce::String error;
    ASSERT_TRUE (engine->showEditor (error)) << error;
    // Opening the editor is still allowed while the lane is locked; just the sentence changes.
    EXPECT_TRUE (said ("Editor open. KIVO Bridge needs an update."));

    // The old child is ended before the new one starts, so the two never publish on one lane
    // together.
    other.kill();
    TestBridge own (lanes::laneRegionName (base, 0), true, false);
    ASSERT_TRUE (own.started);
    ASSERT_TRUE (
        orvtest::runMessageLoopUntil ([this] { return said (EditModule::bridgeRestoredText); }, 10s));
    // The lock goes by itself and the lane is engaged again with no call from the test.
    EXPECT_FALSE (engine->isBridgeDryLocked());
    EXPECT_TRUE (engine->isEngaged());
}

TEST_F (EditModuleTest, NoBridgeAtAllIsReportedOnceAfterFourSeconds)
{
    // The watch's looks at times of the test's choosing, counted from either side of the
    // session's start (the engine's own 30 ms looks run beside them on the real clock).
    const auto beforeOpening = juce::Time::currentTimeMillis();
    openSession();
    const auto afterOpening = juce::Time::currentTimeMillis();

    // Counted from before the opening, so the session is at most 3500 ms old at this look, however
    // long the opening took.
    engine->checkBridgesAt (beforeOpening + 3500);
    // The sentence would arrive as a posted message. Running the queue first makes the count of 0
    // mean that none was sent.
    EXPECT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (countOf (EditModule::bridgeNotHeardText), 0);

    // Counted from after the opening, so the session is at least one millisecond past the limit at
    // this look.
    engine->checkBridgesAt (afterOpening + EditModule::notHeardAfterMs + 1);
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return said (EditModule::bridgeNotHeardText); }, 3s));

    // Later looks say it no more.
    engine->checkBridgesAt (afterOpening + EditModule::notHeardAfterMs + 300);
    engine->checkBridgesAt (afterOpening + EditModule::notHeardAfterMs + 5000);
    EXPECT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (countOf (EditModule::bridgeNotHeardText), 1);
}

TEST_F (EditModuleTest, WhileLiveIsStoppedTheEditorsPlaybackReachesThePreviewAndItsLog)
{
    openSession();
    juce::String error;
    ASSERT_TRUE (engine->showEditor (error)) << error;
    EXPECT_TRUE (engine->isEditorOpen());

    // Started as not playing, which is how the engine learns that Live is stopped. The preview is
    // for that state.
    TestBridge bridge (lanes::laneRegionName (base, 0), true, false);
    ASSERT_TRUE (bridge.started);

    const auto log = folder().getChildFile ("diagnostics").getChildFile ("preview.log");
    // The log is read anew on each turn, as the line is written only after some of the editor's
    // playback has gone through.
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [&] { return log.loadFileAsString().contains ("stopped lane=0 chunks="); }, 8s))
        << "no preview line";
    const auto line = juce::StringArray::fromLines (log.loadFileAsString())[0];
    // Checks the line's shape and leaves the measured values open: a time of two digits each, the
    // lane, the counts, and a peak with four places after the point.
    EXPECT_TRUE (line.matchesWildcard ("??:??:?? stopped lane=0 chunks=* audible=* lastPeak=*.????", false))
        << line;
}

TEST_F (EditModuleTest, AnApplyThatRendersThroughTheEditorWaitsForLiveAndMakesTheLaneDryOnceVerified)
{
    juce::String message;
    orvantide::edit::EditCommitController::RenderRequest request;
    // Without a session the refusal comes before anything starts, so the action message still says
    // idle.
    EXPECT_FALSE (engine.pieces().oneClip.startApply ("apply-0", request, message));
    EXPECT_EQ (message, "Choose a clip on the KIVO panel first.");
    EXPECT_EQ (engine->lastActionMessage(), "Idle.");

    openSession();
    TestBridge bridge (lanes::laneRegionName (base, 0), true, false);
    // Waited for, so that the lane is engaged before the Apply and its going dry later is a real
    // change.
    ASSERT_TRUE (
        orvtest::runMessageLoopUntil ([this] { return said (EditModule::bridgeRestoredText); }, 10s));
    EXPECT_TRUE (engine->hasPendingClip()) << "nothing applied yet";

    engine->setCommitFolder (folder().getChildFile ("session"));
    ASSERT_TRUE (engine.pieces().oneClip.startApply ("apply-1", request, message)) << message;
    // The render goes into a folder of its own below the session's, and the caller learns the
    // file's name only from the request.
    EXPECT_EQ (request.outputFile.getParentDirectory(),
               folder().getChildFile ("session").getChildFile ("committed"));
    EXPECT_TRUE (request.outputFile.getFileName().matchesWildcard ("edited-*-*.wav", false));
    // The wildcard would accept stamps of any length; comparing lengths also fixes the width of
    // the date and time.
    EXPECT_EQ (request.outputFile.getFileName().length(),
               juce::String ("edited-20261227-014500.wav").length());
    EXPECT_EQ (request.length, 48000);
    // The render is finished at this point, but the state stays at committing until Live's answer
    // is handled.
    EXPECT_TRUE (stateBecomes (lanes::EditSessionState::committing));
    EXPECT_EQ (engine->lastActionMessage(), "Applying to Live.");

    // The test plays Live's part here: the answer names the file just asked for and a clip from 2
    // s to 3 s at 48 kHz, the place of the session's clip.
    orvantide::edit::EditCommitController::LiveAnswer answer;
    answer.ok = true;
    answer.path = request.outputFile.getFullPathName();
    answer.start = 96000;
    answer.length = 48000;
    answer.warpOff = true;
    answer.oldClipDeleted = true;
    ASSERT_TRUE (engine.pieces().oneClip.handleCommitResult ("apply-1", answer, message)) << message;
    // The lane goes dry only now, after the answer was accepted, so a refused one would not take
    // the edit away from the ear.
    EXPECT_FALSE (engine->isEngaged());
    EXPECT_TRUE (stateBecomes (lanes::EditSessionState::committed));
    EXPECT_EQ (engine->lastActionMessage(), "Applied.");

    // An editor that reported its analysis start is trusted to say nothing changed since.
    const bool reports = engine.pieces().host.analysisStartCount() != 0;
    // Holds for either kind of editor: one that reported counts as applied without changes, and
    // one that never reported stays pending because nobody can tell.
    EXPECT_EQ (engine->hasPendingClip(), ! reports);

    // A repeated answer is refused with the catalogue's words and logged with the reason.
    EXPECT_FALSE (engine.pieces().oneClip.handleCommitResult ("apply-1", answer, message));
    // The words shown to the user are left to the catalogue, so the exact reason is looked for in
    // the log.
    EXPECT_TRUE (folder()
                     .getChildFile ("diagnostics")
                     .getChildFile ("edit-apply.log")
                     .loadFileAsString()
                     .contains ("status: Unexpected Commit result for apply-1; ignored."));

    // A Revert goes the same way as an Apply, a request and then an answer, under an id of its
    // own. It fills the same request object again, so the Apply's file name is gone after this
    // line.
    ASSERT_TRUE (engine.pieces().oneClip.startRevert ("revert-1", request, message)) << message;
    EXPECT_TRUE (request.outputFile.getFileName().startsWith ("reverted-"));
    // The rest of the answer is kept from the Apply, as the clip's place and length are the same.
    answer.path = request.outputFile.getFullPathName();
    ASSERT_TRUE (engine.pieces().oneClip.handleCommitResult ("revert-1", answer, message)) << message;
    EXPECT_TRUE (engine->isEngaged()) << "a verified Revert engages the Bridges again";
    EXPECT_TRUE (stateBecomes (lanes::EditSessionState::realtimePlayback));
    EXPECT_TRUE (engine->hasPendingClip()) << "a reverted clip counts as changed";
}

TEST_F (EditModuleTest, AnApplyWhoseRenderHoldsSamplesThatAreNotNumbersLeavesNoFileAndTheSourceAsItWas)
{
    openSession();
    const auto prepared = folder().getChildFile ("prepared.wav");
    // The whole file is kept in memory, so the comparison at the end covers its header as well as
    // its samples.
    juce::MemoryBlock before;
    ASSERT_TRUE (prepared.loadFileAsData (before));

    // The clip lies at 2 s to 3 s of the editor's time line; one block of it comes out with a NaN.
    auto& control = orvtest::testEditorControl();
    control.setRenderFault (orvtest::renderFault::nonFinite, 2.5, 2.6, 1);
    engine->setCommitFolder (folder().getChildFile ("session"));

    juce::String message;
    orvantide::edit::EditCommitController::RenderRequest request;
    // Fails in this call and not in a later answer: the render runs inside startApply.
    EXPECT_FALSE (engine.pieces().oneClip.startApply ("apply-1", request, message));
    // Cleared right after the call and before any check, because the control is shared and a fault
    // left on would spoil the renders of later tests.
    control.setRenderFault (orvtest::renderFault::none, 0.0, 0.0, 0);

    // Two texts with two jobs: the host says why the render failed, and the commit controller says
    // what that means for Live and the source.
    EXPECT_EQ (engine.pieces().host.statusText(), orvantide::ara::RenderWavWriter::nonFiniteRenderText);
    EXPECT_EQ (engine.pieces().commit.status(),
               "Render failed. Live was not touched and the prepared source is intact.");
    EXPECT_TRUE (folder()
                     .getChildFile ("session")
                     .getChildFile ("committed")
                     .findChildFiles (juce::File::findFiles, false)
                     .isEmpty())
        << "no Apply file, not even the empty one the Apply claimed";
    juce::MemoryBlock after;
    ASSERT_TRUE (prepared.loadFileAsData (after));
    EXPECT_EQ (after, before);
    // A failed Apply leaves the clip pending, so the user can try again.
    EXPECT_TRUE (engine->hasPendingClip());
}

TEST_F (EditModuleTest, TheWorkflowAnswersTheMainWindowsChecksFromTheEngineAndHandsTheRestOn)
{
    struct Rest final : orvantide::edit::IEditWorkflow
    {
        orvantide::bridge::CommandResponse
        handleEditBridgeAction (const orvantide::bridge::CommandRequest& request) override
        {
            ++actions;
            orvantide::bridge::CommandResponse reply;
            reply.cmd = request.cmd;
            reply.error = "not here yet";
            return reply;
        }
        bool isWarpedPreparationActive() override { return false; }
        bool isWarpedPreparationUncertain() override { return false; }
        bool warpedLockMayCoverClip (int, double, double) override { return true; }
        bool findHeldRecordForClip (int, double, double, HeldRecord&) override { return false; }
        juce::String describeHeldClip (const HeldRecord&) override { return {}; }
        bool editGroupLeftUncertain() override { return false; }
        bool isEditSessionOpen() override { return true; }
        bool isEditSessionOfSeveralClips() override { return true; }
        bool editSessionHoldsClip (int, const juce::String&, double) override { return true; }
        orvantide::bridge::LiveClip editSessionClip() override { return {}; }
        bool isEditAlignRunning() override { return false; }
        void markEditClipsChanged (const std::vector<std::pair<int, double>>&) override {}
        bool bringEditorToFront() override { return true; }
        int actions = 0;
    } rest;

    orvantide::edit::EditWorkflow workflow (*engine, engine.pieces().commit, rest);
    // The rest claims an open session and an editor in front; both come back false, so the engine
    // was asked.
    EXPECT_FALSE (workflow.isEditSessionOpen());
    EXPECT_FALSE (workflow.bringEditorToFront());

    openSession();
    EXPECT_TRUE (workflow.isEditSessionOpen());
    EXPECT_FALSE (workflow.isEditSessionOfSeveralClips());
    EXPECT_TRUE (workflow.editSessionHoldsClip (2, {}, 8.0));
    // One beat beside the start is another clip, unlike the 0.03 of a beat that is still accepted
    // elsewhere.
    EXPECT_FALSE (workflow.editSessionHoldsClip (2, {}, 9.0));
    const auto clip = workflow.editSessionClip();
    EXPECT_EQ (clip.name, "Vocal");
    EXPECT_EQ (clip.trackIndex, 2);
    EXPECT_EQ (clip.lifecycleId, "life-1");

    orvantide::bridge::CommandRequest request;
    request.cmd = "editCommit";
    EXPECT_EQ (workflow.handleEditBridgeAction (request).error, "not here yet");
    // Only the command itself was handed on; the questions before it did not go through the action
    // handler.
    EXPECT_EQ (rest.actions, 1);
}

// Two things must both hold before a file is swept: this engine noted it as its own render, and it
// is older than 10 minutes. Each file here tests one combination, and the one that meets both is
// deleted.
TEST_F (EditModuleTest, TheWorkFolderLosesOnlyWindowRendersThisEngineMadeAndLeftBehind)
{
    const auto work = folder().getChildFile ("work");
    ASSERT_TRUE (work.createDirectory());
    const auto old = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (11);

    const auto made = work.getChildFile ("edited-20261227-010000-part.wav");
    const auto planted = work.getChildFile ("edited-20261227-010001-part.wav");
    const auto recent = work.getChildFile ("edited-20261227-010002-part.wav");

    for (const auto& file : { made, planted, recent })
        ASSERT_TRUE (file.replaceWithText ("part"));

    // Set after writing, since writing gives a file the present time. Eleven minutes put it just
    // past the limit.
    ASSERT_TRUE (made.setLastModificationTime (old));
    ASSERT_TRUE (planted.setLastModificationTime (old));
    // Noted before the folder is set, as the sweep runs inside setWorkFolder.
    engine.pieces().folders.noteWindowRender (made);
    engine.pieces().folders.noteWindowRender (recent);

    engine->setWorkFolder (work);
    EXPECT_FALSE (made.exists());
    EXPECT_TRUE (planted.exists()) << "a file the program did not make is never swept by its name";
    EXPECT_TRUE (recent.exists()) << "younger than 10 minutes";
    EXPECT_EQ (engine.pieces().commit.workingFolder(), work);

    engine->setCommitFolder (folder().getChildFile ("session"));
    // The commit folder takes over from the work folder once it is set.
    EXPECT_EQ (engine.pieces().commit.workingFolder(),
               folder().getChildFile ("session").getChildFile ("committed"));
}

TEST_F (EditModuleTest, DestroyingTheEngineWithAnOpenSessionClosesItWithoutASentence)
{
    openSession();
    // Drops the sentences of the opening, so the list holds only what comes from here on.
    forget();
    engine->setCompareBefore (true);
    EXPECT_TRUE (engine->isEngaged()) << "comparing is for file lanes only";
    // This look also opens the test's view while the region is still there, which the check after
    // the engine's end depends on.
    EXPECT_TRUE (stateBecomes (lanes::EditSessionState::realtimePlayback));
    engine.reset();
    // Read without the lock, which is fine once the engine is gone and no callback can run.
    EXPECT_EQ (texts.size(), 0) << texts.joinIntoString ("|");
    // Idle has to be in the region although no renderer is left to publish it: a Bridge that is
    // still loaded reads it there.
    EXPECT_TRUE (stateBecomes (lanes::EditSessionState::idle));
}

TEST_F (EditModuleTest, AClipAtAnotherRateIsConvertedIntoTheSessionFolderAndPlacedByItsBeats)
{
    const auto prepared = folder().getChildFile ("prepared.wav");
    orvtest::writeFloatWav (prepared, 44100.0, 1, 44100, orvtest::rampSample, 24);
    const auto session = folder().getChildFile ("session");
    engine->setCommitFolder (session);

    EditModule::SessionSpec wanted;
    // The slash cannot stand in a file name, so the id "open/2" becomes "open2" in the names
    // below.
    wanted.requestId = "open/2";
    wanted.sourceFile = prepared;
    wanted.editorFile = orvtest::testEditorBundle();
    wanted.sessionSampleRate = 44100.0;
    wanted.liveSampleRate = 48000.0;
    wanted.channelCount = 1;
    wanted.trackIndex = 0;
    // The place is given in beats and no samples are set, so the engine has to work them out at
    // Live's rate, not at the file's.
    wanted.startBeats = 8.0;
    wanted.lengthBeats = 2.0;
    wanted.tempo = 120.0;

    // The second opening uses the same request id. The first converted file is still there, so the
    // new one gets "-2" instead of writing over it.
    for (const auto* name : { "session-host-rate-open2.wav", "session-host-rate-open2-2.wav" })
    {
        forget();
        juce::String error;
        // The second turn opens over a session that was not closed.
        ASSERT_TRUE (engine.pieces().openings.beginSession (wanted, error)) << error;
        EXPECT_TRUE (session.getChildFile (name).existsAsFile()) << name;
        EXPECT_TRUE (
            said ("Converting KIVO clip from 44100 Hz to Live 48000 Hz (Live's rate from the Orvantide "
                  "device)."));

        const auto opened = engine->sessionSpec();
        EXPECT_EQ (opened.sourceFile, session.getChildFile (name));
        EXPECT_EQ (opened.sessionSampleRate, 48000.0);
        EXPECT_EQ (opened.clipStart, 192000) << "beat 8 at 120 bpm and 48 kHz";
        // Two beats at 120 bpm last one second, 48000 samples at 48 kHz, although the file itself
        // holds 44100.
        EXPECT_EQ (opened.clipLength, 48000);
    }

    EXPECT_EQ (readAudioFileInfo (prepared).sampleRate, 44100.0) << "the working copy stays as it was";
    engine->closeSession();
}

TEST_F (EditModuleTest, TheSessionsSmallActionsAreAnsweredByTheEngine)
{
    // Gives empty replies to everything, so a text or a state in the checks below can only come
    // from the engine's side.
    struct Nothing final : orvantide::edit::IEditWorkflow
    {
        orvantide::bridge::CommandResponse
        handleEditBridgeAction (const orvantide::bridge::CommandRequest&) override
        {
            return {};
        }
        bool isWarpedPreparationActive() override { return false; }
        bool isWarpedPreparationUncertain() override { return false; }
        bool warpedLockMayCoverClip (int, double, double) override { return false; }
        bool findHeldRecordForClip (int, double, double, HeldRecord&) override { return false; }
        juce::String describeHeldClip (const HeldRecord&) override { return {}; }
        bool editGroupLeftUncertain() override { return false; }
        bool isEditSessionOpen() override { return false; }
        bool isEditSessionOfSeveralClips() override { return false; }
        bool editSessionHoldsClip (int, const juce::String&, double) override { return false; }
        orvantide::bridge::LiveClip editSessionClip() override { return {}; }
        bool isEditAlignRunning() override { return false; }
        void markEditClipsChanged (const std::vector<std::pair<int, double>>&) override {}
        bool bringEditorToFront() override { return false; }
    } rest;

    int closedCalls = 0;
    // The last argument is called when a session is closed by a command, which lets the
    // surrounding program follow.
    orvantide::edit::EditWorkflow workflow (
        *engine, engine.pieces().commit, rest, [&closedCalls] { ++closedCalls; });
    // Without a second argument the request has no "on" at all, which is different from "on" being
    // false: the first toggles, the second switches off.
    const auto ask = [&workflow] (const char* cmd, std::optional<bool> on = {})
    {
        orvantide::bridge::CommandRequest request;
        request.cmd = cmd;
        request.onGiven = on.has_value();
        request.on = on.value_or (false);
        return workflow.handleEditBridgeAction (request);
    };

    EXPECT_EQ (ask ("editEngage").error, "Edit a clip before engaging the Bridge.");
    EXPECT_EQ (ask ("editOpenEditor").error, "Choose a clip on the KIVO panel first.");
    EXPECT_EQ (ask ("editOriginal").error,
               "Edit a clip first. Then you can switch between the edit and the original.");
    auto status = ask ("editSessionStatus");
    EXPECT_FALSE (status.ok);
    EXPECT_EQ (status.error, "Choose clips on the KIVO panel first.");
    // The state is filled in even when the reply is an error, so a panel can show it without a
    // session.
    EXPECT_EQ (status.state, "dry");
    // The check passes with no session open: there is no edit that could stand in its way.
    EXPECT_TRUE (ask ("editCommitCheck").ok);
    EXPECT_EQ (ask ("editCommitCheck").state, "ok");

    openSession();
    // The session starts engaged, so the explicit false is a real change, and the two toggles
    // after it begin from dry.
    auto reply = ask ("editEngage", false);
    EXPECT_TRUE (reply.ok);
    EXPECT_EQ (reply.message, "KIVO Bridge dry.");
    EXPECT_EQ (reply.state, "dry");
    EXPECT_EQ (ask ("editEngage").state, "engaged") << "without \"on\" it toggles";
    EXPECT_EQ (ask ("editEngage").state, "dry");
    // Sets engaged again for the steps below: the sentence and state of opening the editor depend
    // on it.
    EXPECT_EQ (ask ("editEngage", true).message, "KIVO Bridge engaged.");

    EXPECT_EQ (ask ("editOriginal").state, "original");
    EXPECT_TRUE (engine->isListeningToOriginal());
    EXPECT_EQ (ask ("editOriginal", false).state, "edited");
    // An open session is not enough here: the status is about sets of clips, so a single one gets
    // the same error as none.
    EXPECT_EQ (ask ("editSessionStatus").error, "Choose clips on the KIVO panel first.") << "a single clip";

    reply = ask ("editOpenEditor");
    EXPECT_TRUE (reply.ok) << reply.error;
    EXPECT_EQ (reply.message, "Editor open. Bridge engaged.");
    EXPECT_EQ (reply.state, "engaged");
    EXPECT_TRUE (engine->isEditorOpen());

    reply = ask ("editCloseSession");
    EXPECT_TRUE (reply.ok);
    EXPECT_EQ (reply.message, "Editing stopped.");
    EXPECT_FALSE (engine->isSessionOpen());
    // Called once for the one close command; no other step above counted.
    EXPECT_EQ (closedCalls, 1);
}

// The sentences are the only thing read here, so their wording is part of the contract. A track's
// name in front of one counts only when several tracks are edited: the same "Lead: KIVO Bridge
// missing." sentence means missing with multiTrack true and nothing with it false.
TEST (EditBridgeStatusText, SaysWhatTheLiveLinkIsToHearOfEachBridgeSentence)
{
    using orvantide::edit::EditBridgeStatusText;

    struct Case
    {
        const char* text;
        bool multiTrack, missing, restored, fullState;
    };

    for (const auto& item : {
             Case{ EditModule::bridgeMissingText, false, true, false, false },
             Case{ EditModule::bridgeRestoredText, false, false, true, false },
             Case{ EditModule::bridgeNeedsUpdateText, false, false, false, true },
             Case{ EditModule::bridgeNotHeardText, false, false, false, true },
             Case{ "Lead: KIVO Bridge missing. That track plays the original audio.",
                   false,
                   false,
                   false,
                   false },
             Case{ "Lead: KIVO Bridge missing. That track plays the original audio.",
                   true,
                   true,
                   false,
                   false },
             Case{ "Lead: KIVO Bridge restored.", true, false, true, false },
             Case{ "KIVO session ready. Bridge engaged.", false, false, false, false },
         })
    {
        const auto meaning = EditBridgeStatusText::read (item.text, item.multiTrack);
        EXPECT_EQ (meaning.missing, item.missing) << item.text;
        EXPECT_EQ (meaning.restored, item.restored) << item.text;
        EXPECT_EQ (meaning.wantsFullState, item.fullState) << item.text;
    }
}

TEST (EditorsReportingChanges, EditorsAreRememberedOncePerLineAndReadBackTrimmed)
{
    orvtest::TemporaryFolder temporary;
    // The folder "data" does not exist yet, so the first editor remembered has to create it too.
    const auto file =
        juce::File (temporary.path()).getChildFile ("data").getChildFile ("editors-reporting-changes.txt");

    {
        orvantide::edit::EditorsReportingChanges editors (file);
        EXPECT_FALSE (editors.contains ("/plugins/B.vst3"));
        editors.remember ("/plugins/B.vst3");
        editors.remember ("/plugins/A.vst3");
        // Already remembered, so this must not add a second line.
        editors.remember ("/plugins/B.vst3");
        EXPECT_TRUE (editors.contains ("/plugins/A.vst3"));
    }

    // The lines are in alphabetical order and not in the order of the calls, and each one, the
    // last included, ends with a carriage return and a line feed.
    EXPECT_EQ (file.loadFileAsString(), "/plugins/A.vst3\r\n/plugins/B.vst3\r\n");

    // Written as a hand-edited file might look: spaces around a path and an empty line, neither of
    // which may hide an entry.
    ASSERT_TRUE (file.replaceWithText ("  /plugins/C.vst3  \r\n\r\n/plugins/A.vst3\r\n"));
    orvantide::edit::EditorsReportingChanges again (file);
    EXPECT_TRUE (again.contains ("/plugins/C.vst3"));
    // Remembered by the first object but no longer in the file, and the file is what decides.
    EXPECT_FALSE (again.contains ("/plugins/B.vst3"));
}
