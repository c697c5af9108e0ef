// Live's group actions over the KIVO workflow: "editCommit" of three changed clips, Live's three
// "editCommitResult", the "editRevert" that follows, and an Apply with nothing changed; the
// requests come on a thread of their own, as the bridge's request thread sends them, while the
// test's thread runs the message loop.

#include "tests/edit/groupcommit/GroupCommitFixture.h"

#include "edit/EditWorkflow.h"
#include "edit/groupcommit/GroupCommitActions.h"
#include "messages/FormatMessage.h"
#include "records/ClipHistoryStore.h"
#include "records/EditRecoveryStore.h"
#include "support/FileAccess.h"

#include <optional>
#include <thread>

using namespace orvantide;
using namespace orvantide::edit;
using namespace orvantide::records;
using namespace orvtest::group;
using namespace std::chrono_literals;

namespace
{
// Adds nothing to the fixture. The empty derived type gives these tests a suite name of their own,
// and the unnamed namespace keeps it local to this source.
struct GroupActionsTest : GroupActionsFixture
{
};
} // namespace

// Follows one group through its whole life. The Apply leaves a pending record for each clip,
// Live's third answer ends the group, and the Revert then works from what was committed. The order
// matters: a Revert with no Apply before it is refused, as the next test shows.
TEST_F (GroupActionsTest, ThreeChangedClipsApplyClipByClipAndRevertLastClipFirst)
{
    // Set before any file is created and held to the end of the test. Under a umask that lets the
    // group write, the owner-only checks below can pass only if the permissions were narrowed on
    // purpose, not because the machine's umask is strict.
    const orvtest::ScopedGroupWritableUmask umask; // every file handed to Live is the user's alone
    openThreeClips (editorWithSignalCheck);
    // Halves the level of every region. Without a change the Apply would take the "nothing
    // changed" way out and list no replacements.
    changeEveryClip();

    const auto reply =
        send ([this] { return actions->handleEditGroupAction (action ("editCommit", "apply-7"), false); });
    ASSERT_TRUE (reply.ok) << reply.error;
    EXPECT_EQ (reply.id, "apply-7");
    EXPECT_EQ (reply.state, "applying");
    EXPECT_EQ (reply.message, "Applying edited clips...");
    // An ASSERT, since the rows are indexed from here on and a shorter list would be read past its
    // end.
    ASSERT_EQ (reply.replacements.size(), 3u);
    EXPECT_EQ (reply.commitPath, reply.replacements[0].commitPath);
    EXPECT_EQ (reply.editClips.size(), 3u) << "the session block";
    EXPECT_TRUE (actions->isOperationInProgress());
    EXPECT_TRUE (actions->isResultLeaseCurrent ("life-1")) << "Live's answers for the lifecycle are taken";
    EXPECT_FALSE (actions->isResultLeaseCurrent ("life-2"));

    const auto log = applyLog();
    EXPECT_TRUE (log.contains (" apply 1/3 a: ")) << log;
    EXPECT_TRUE (log.contains (" apply 2/3 b: ")) << log;
    EXPECT_TRUE (log.contains (" apply 3/3 c: ")) << log;

    // The map is keyed by track, so three entries mean a record for each of three different
    // tracks. The size is asserted first because the loop below would pass without checking
    // anything on an empty map.
    const auto pending = recordStates ("apply-7");
    ASSERT_EQ (pending.size(), 3u);

    for (const auto& [track, state] : pending)
        EXPECT_EQ (state, "pendingCommit") << "track " << track;

    // Live's three answers, one per clip, name the operation and the clip's number.
    bridge::CommandResponse answered;

    // The answers go in the order of the reply's rows. The variable holding the answer is declared
    // outside the loop, so that after it the third answer, the one that ends the group, can be
    // checked.
    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto& row = reply.replacements[i];
        EXPECT_EQ (row.dubNumber, static_cast<int> (i) + 1);
        EXPECT_EQ (row.clipName, "Take " + clipIds[i]);
        EXPECT_TRUE (orvtest::isWritableByOwnerOnly (juce::File (row.commitPath))) << row.commitPath;
        answered = send (
            [&]
            {
                // The start beats come out as 4, 8 and 12 for i = 0, 1 and 2, the places
                // openThreeClips gave clips a, b and c. The false marks an Apply's result; the
                // Revert's calls pass true.
                return actions->handleEditGroupResult (
                    result ("editCommitResult", "apply-7", row, 4.0 + 4.0 * (double) i), false);
            });
        ASSERT_TRUE (answered.ok) << answered.error;
    }

    EXPECT_EQ (answered.message, "Applied 3 clips.");
    EXPECT_EQ (answered.state, "dry");
    EXPECT_FALSE (actions->isOperationInProgress());
    EXPECT_FALSE (actions->isResultLeaseCurrent ("life-1")) << "the group ended";

    // The records are settled by a posted message. The fixture's send runs the posted messages
    // before it returns, so the states can be read at once.
    for (const auto& [track, state] : recordStates ("apply-7"))
        EXPECT_EQ (state, "committed") << "track " << track;

    EXPECT_TRUE (applyLog().contains (
        "  result " + juce::File (reply.replacements[2].commitPath).getFileName() + ": reply "));
    EXPECT_TRUE (applyLog().contains (", records+history "));
    EXPECT_TRUE (applyLog().contains ("  reply whole "));
    expectOriginalsIntact();

    // The Revert lists the last clip first.
    const auto revert =
        send ([this] { return actions->handleEditGroupAction (action ("editRevert", "revert-8"), true); });
    ASSERT_TRUE (revert.ok) << revert.error;
    EXPECT_EQ (revert.message, "Applying prepared originals...");
    ASSERT_EQ (revert.replacements.size(), 3u);
    // The rows come as c, b, a, the reverse of the Apply, so a row's index no longer equals its
    // track.
    EXPECT_EQ (revert.replacements[0].clipName, "Take c");
    EXPECT_EQ (revert.replacements[1].clipName, "Take b");
    EXPECT_EQ (revert.replacements[2].clipName, "Take a");

    for (const auto& [track, state] : recordStates ("revert-8"))
        EXPECT_EQ (state, "pendingRevert") << "track " << track;

    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto& row = revert.replacements[i];
        EXPECT_TRUE (orvtest::isWritableByOwnerOnly (juce::File (row.commitPath))) << row.commitPath;
        answered = send (
            [&]
            {
                // The index is turned round to match the reversed rows: i = 0 gives 4 + 4 * 2 =
                // 12, the start of clip c, and i = 2 gives 4, the start of clip a.
                return actions->handleEditGroupResult (
                    result ("editRevertResult", "revert-8", row, 4.0 + 4.0 * (double) (2 - i)), true);
            });
        ASSERT_TRUE (answered.ok) << answered.error;
    }

    EXPECT_EQ (answered.message, "Reverted 3 clips.");
    // The state is "dry" once the Apply is complete and "engaged" again after the Revert, the same
    // word an Apply with nothing changed answers with.
    EXPECT_EQ (answered.state, "engaged");
    expectOriginalsIntact();
}

TEST_F (GroupActionsTest, AnApplyWithNothingChangedSaysSoAndWritesNoRecord)
{
    openThreeClips (editorWithSignalCheck);

    const auto reply =
        send ([this] { return actions->handleEditGroupAction (action ("editCommit", "apply-1"), false); });
    // Having nothing to apply counts as success with a message, not as an error. The Revert below,
    // by contrast, fails when it finds nothing to take back.
    EXPECT_TRUE (reply.ok) << reply.error;
    EXPECT_EQ (reply.message, messages::formatMessage ("apply-no-changes", { { "editor", "Test Editor" } }));
    EXPECT_EQ (reply.state, "engaged");
    EXPECT_TRUE (reply.replacements.empty());
    EXPECT_TRUE (recordStates ("apply-1").empty());
    EXPECT_FALSE (actions->isOperationInProgress());

    // Nothing was applied, so nothing goes back.
    const auto revert =
        send ([this] { return actions->handleEditGroupAction (action ("editRevert", "revert-1"), true); });
    EXPECT_FALSE (revert.ok);
    EXPECT_EQ (revert.error, messages::formatMessage ("nothing-to-revert"));

    // An answer that came with nothing running, and one that stopped before any change.
    bridge::ReplacementEntry row;
    row.dubNumber = 1;
    auto stopped = result ("editCommitResult", "apply-1", row, 4.0);
    // The result helper fills in a successful answer, with the operation ok and the old clip
    // deleted. This flag must outweigh both, so the reply is an error that says no clip was
    // changed.
    stopped.stoppedBeforeChange = true;
    const auto answer = send ([&] { return actions->handleEditGroupResult (stopped, false); });
    EXPECT_FALSE (answer.ok);
    EXPECT_EQ (answer.error, "No Live clip was changed.");
}

TEST_F (GroupActionsTest, AnApplyComparesTheTempoEachClipOpenedUnderWithLivesTempoNow)
{
    EXPECT_TRUE (GroupCommitActions::isGroupCommand ("editCommit"));
    EXPECT_TRUE (GroupCommitActions::isGroupCommand ("editRevertResult"));
    EXPECT_FALSE (GroupCommitActions::isGroupCommand ("editSelectClips"));

    openThreeClips (editorWithSignalCheck);
    changeEveryClip();
    juce::String text;
    // Starts the group on the engine directly rather than through the "editCommit" action, so that
    // the tempo comparison can be called by itself, several times, while one Apply is under way.
    ASSERT_TRUE (engine.pieces().group.startGroupApply ("apply-2", text)) << text;

    // One row of the table: whether the request calls the tempo automated, what the fake script
    // answers, the clip name expected back (empty when no clip's tempo moved) and the text
    // expected in the runtime log.
    struct Case
    {
        bool automated;
        orvantide::shared::TempoMapSource source; // what the script reads
        double bpm;
        juce::String moved;
        juce::String logged;
    };

    using Source = orvantide::shared::TempoMapSource;
    // Every clip opened at 120. In the first row the script's 0 differs from that, yet no clip is
    // named, since the tempo is not automated. In the third row the script's 100 counts although
    // the request says 120, and the first clip, "Take a", is named.
    const Case cases[] = {
        { false, Source::oneTempo, 0.0, "", "" }, // one tempo at open and now: nothing to compare
        { true, Source::noScript, 0.0, "", "compare the tempo with what the clips opened under: no-script." },
        { true, Source::oneTempo, 100.0, "Take a", "" }, // Live plays slower now
        { true, Source::oneTempo, 120.0, "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpm);
        // Log lines are appended, so without this an earlier row's line could satisfy a later row.
        runtimeLog.clear();
        script.tempoAnswer = {};
        script.tempoAnswer.source = c.source;
        script.tempoAnswer.bpm = c.bpm;
        auto request = action ("editCommit", "apply-2");
        request.tempoNowGiven = true;
        request.tempoNow = 120.0;
        request.tempoAutomated = c.automated;
        juce::String moved;
        std::atomic<bool> done{ false };
        // Repeats the pattern of the fixture's send, which can't be used here because it takes a
        // request returning a CommandResponse, while this call returns a string.
        std::thread thread (
            [&]
            {
                moved = actions->editClipWhoseTempoMoved (request);
                done = true;
            });
        orvtest::runMessageLoopUntil ([&] { return done.load(); }, 10s);
        // The result is written on the other thread before the done flag is set, and is read here
        // only after the join.
        thread.join();
        EXPECT_EQ (moved, c.moved);
        EXPECT_TRUE (runtimeLog.contains (c.logged)) << runtimeLog;
    }

    // The group was started by hand and no answer from Live will end it, so the test has to cancel
    // it before the engine is torn down.
    engine.pieces().group.cancelGroupCommit ("test");
}

namespace
{
/** The group actions with a clip history, over a file-lane session (TELVA inside KIVO) of two
    Dub tracks and a Guide, each Dub given an aligned file. */
struct AlignedDubsApplyTest : GroupActionsFixture
{
    void SetUp() override
    {
        // Must come first: the base makes the engine whose pieces the services below refer to. The
        // base's own actions object, which has no clip history, is then replaced by one that has.
        GroupActionsFixture::SetUp();
        actions = std::make_unique<GroupCommitActions> (
            GroupCommitActions::Services{ *engine,
                                          engine.pieces().group,
                                          engine.pieces().fileLanes,
                                          engine.pieces().claims,
                                          journal(),
                                          folder().getChildFile ("diagnostics"),
                                          [this] (const juce::String& line) { runtimeLog << line; },
                                          {},
                                          [this] { return &history; },
                                          &tempoMap,
                                          [] { return juce::String ("Test Editor"); },
                                          &script });
    }

    // Runs the opening steps in their required order: check, prepare, begin, finish. The aligned
    // files are handed over last, once the session is known to be a file-lane one. The Guide sits
    // on track 0 and the Dubs on tracks 1 and 2, the numbers the loop at the end uses.
    void openAlignedDubs()
    {
        EditModule::MultiSessionSpec spec;
        spec.sessionId = "set";
        spec.requestId = "open-2";
        spec.lifecycleId = "life-1";
        spec.projectId = "project-1";
        spec.tempo = 120.0;
        spec.sampleRate = 48000.0;
        spec.liveSampleRate = 48000.0;
        spec.signatureNumerator = 4;
        spec.signatureDenominator = 4;
        spec.fileLanes = true;
        spec.guideClips = { clip ("g", 0, 4.0) };
        spec.clips = { clip ("a", 1, 4.0), clip ("b", 2, 4.0) };

        juce::String error;
        ASSERT_TRUE (engine.pieces().openings.checkSessionRequest (spec, error)) << error;
        std::vector<EditModule::PreparedClip> prepared;
        ASSERT_TRUE (engine.pieces().openings.prepareClipsAtLiveRate (prepared, error)) << error;
        ASSERT_TRUE (engine.pieces().openings.beginMultiSession (prepared, error)) << error;
        ASSERT_TRUE (engine.pieces().openings.finishMultiSession (error)) << error;
        ASSERT_TRUE (engine->isFileLaneSession());

        for (const int track : { 1, 2 })
        {
            const auto aligned = folder().getChildFile ("aligned-" + juce::String (track) + ".wav");
            // 384000 frames at 48000 Hz are 8 seconds, longer than the one-second clip the file
            // stands in for.
            orvtest::writeFloatWav (aligned, 48000.0, 2, 384000, orvtest::rampSample, 24);
            ASSERT_TRUE (engine.pieces().fileLanes.useAlignedDub (track, aligned, 0, error)) << error;
        }
    }

    juce::File historyFolder() const { return folder().getChildFile ("history"); }

    // Built before SetUp runs, which works because the base's members exist by then and folder()
    // makes the temporary folder on first use. The store is declared before the service that is
    // constructed from it; keep that order.
    records::ClipHistoryStore store{ historyFolder() };
    records::ClipHistoryService history{ store };
};
} // namespace

TEST_F (AlignedDubsApplyTest, TheApplyOfAlignedDubsIsAnAlignStepWithTheGuideAndEachDubsAlignedFile)
{
    // A failed ASSERT inside the helper leaves only the helper, so the wrapper is needed to stop
    // the test as well.
    ASSERT_NO_FATAL_FAILURE (openAlignedDubs());

    const auto reply =
        send ([this] { return actions->handleEditGroupAction (action ("editCommit", "apply-9"), false); });
    ASSERT_TRUE (reply.ok) << reply.error;
    // Two rows for three clips: the Guide is not replaced. The history already holds both entries
    // here, before Live has answered, while the records checked at the end are still pending.
    ASSERT_EQ (reply.replacements.size(), 2u);
    ASSERT_EQ (history.entries().size(), 2u);

    for (const auto& entry : history.entries())
    {
        cliphistory::History kept;
        juce::String error;
        ASSERT_TRUE (store.load (entry.historyId, kept, error)) << error;
        const auto* step = kept.findStep (entry.stepId);
        ASSERT_NE (step, nullptr);
        EXPECT_EQ (step->tool, "align");
        EXPECT_EQ (step->operation, "align");
        // A prefix check, so the step's id may carry more after the id of the group's operation.
        EXPECT_TRUE (step->operationId.startsWith ("apply-9")) << step->operationId;
        EXPECT_FALSE (step->rerun.guide.path.isEmpty()) << "the Guide the Dubs were aligned to";
        EXPECT_TRUE (entry.result.path.contains ("aligned-"))
            << "the Dub's aligned file: " << entry.result.path;
    }

    for (const auto& [track, state] : recordStates ("apply-9"))
        EXPECT_EQ (state, "pendingCommit") << "track " << track;
}

TEST_F (AlignedDubsApplyTest, AHistoryThatCannotBeSavedStopsTheApplyBeforeLiveOrAnyRecord)
{
    ASSERT_NO_FATAL_FAILURE (openAlignedDubs());
    ASSERT_TRUE (historyFolder().getParentDirectory().createDirectory());
    // Puts a plain file where the history folder belongs, so nothing can be saved beneath that
    // path. The session is already open by now, which leaves the Apply as the step that meets the
    // failure.
    ASSERT_TRUE (historyFolder().replaceWithText ("not a folder"));

    const auto reply =
        send ([this] { return actions->handleEditGroupAction (action ("editCommit", "apply-10"), false); });
    EXPECT_FALSE (reply.ok);
    EXPECT_TRUE (reply.replacements.empty());
    EXPECT_TRUE (recordStates ("apply-10").empty()) << "no record of an Apply Live never saw";
    EXPECT_TRUE (runtimeLog.contains ("\nKIVO: ")) << runtimeLog;
}
