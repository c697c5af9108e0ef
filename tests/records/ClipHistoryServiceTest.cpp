/*
 * Follows a clip from request to recorded step and back: the service begins pending steps, an
 * answer finishes them, and a locator on the same store tells which history and step a clip stands
 * at. The tests write real WAV files, because clips are matched by their audio files as well as by
 * place, then check the service's entries and the steps loaded from the store. Order matters: a
 * step is begun before it is finished, and applied before it can be reverted.
 */
#include "records/ClipHistoryService.h"

#include "ClipHistoryFixtures.h"
#include "WavFixtures.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

namespace
{
using cliphistory::ClipLocation;
using cliphistory::StepState;
using Outcome = ClipHistoryService::Outcome;

// GoogleTest builds a new fixture for each test, so histories and request numbers don't carry
// over. Keep the member order: root needs temporary, the store needs root and the service needs
// the store, and C++ initialises members in the order they are declared.
struct ClipHistoryServiceTest : public ::testing::Test
{
    orvtest::TemporaryFolder temporary;
    juce::File root{ juce::String (temporary.path()) };
    ClipHistoryStore store{ root.getChildFile ("history") };
    ClipHistoryService service{ store };
    // Shared by the helpers and tests as the out parameter, so compare it straight after the call
    // that is expected to fail.
    juce::String error;
    // Gives each request in a test its own id, req-1, then req-2; the id returns in the step's
    // operationId, as in "req-1:a".
    int requests = 0;

    const cliphistory::Placement place = orvtest::placementAt (2, 16.0, 8.0, "Vox");

    /** A fresh audio file; frames tell files apart by size. */
    juce::String wav (const juce::String& relativePath, int frames = 4800)
    {
        // Reusing a path with another frame count replaces the file there, which is how a test
        // changes an output without the service knowing.
        const auto file = root.getChildFile (relativePath);
        orvtest::writeRampWav (file, 48000, 2, frames);
        return file.getFullPathName();
    }

    ClipHistoryRequest::Clip
    clip (const juce::String& key, const juce::String& path, const cliphistory::Placement& at)
    {
        ClipHistoryRequest::Clip clip;
        clip.key = key;
        clip.clipName = "Clip " + key;
        clip.path = path;
        clip.placement = at;
        return clip;
    }

    ClipHistoryRequest request (std::vector<ClipHistoryRequest::Clip> clips,
                                const juce::String& operation = "edit")
    {
        ClipHistoryRequest request;
        request.id = "req-" + juce::String (++requests);
        request.tool = operation == "edit" ? "melodyne" : "vocalign";
        request.operation = operation;
        request.clips = std::move (clips);
        return request;
    }

    /** One clip applied through the service: begun, then confirmed by Live playing output. */
    void applyOnce (const juce::String& key,
                    const juce::String& path,
                    const juce::String& output,
                    const cliphistory::Placement& at)
    {
        // ASSERT_TRUE returns from this helper only, so after a failure here the calling test
        // still runs on.
        ASSERT_TRUE (service.beginSteps (request ({ clip (key, path, at) }), error)) << error;
        ASSERT_TRUE (service.finishWaitingStep (key, Outcome::applied, output, error)) << error;
    }

    ClipLocation locate (const juce::String& path, const cliphistory::Placement& at)
    {
        store.reload();
        return ClipHistoryLocator (store).locate (
            { path, at.trackName, at.trackIndex, at.startBeats, at.lengthBeats });
    }

    // The list must not be empty. Copy a historyId you want to keep before beginning another step,
    // because "last" then means a different entry.
    const ClipHistoryService::Entry& lastEntry() { return service.entries().back(); }

    cliphistory::Step stepOf (const ClipHistoryService::Entry& entry)
    {
        cliphistory::History history;
        // EXPECT is used because ASSERT can't return from a function with a result. An unknown
        // step id gives a default Step, so the caller's comparisons fail without a null pointer
        // being followed. The step is returned by value because the history is local.
        EXPECT_TRUE (store.load (entry.historyId, history, error)) << error;
        const auto* step = history.findStep (entry.stepId);
        return step != nullptr ? *step : cliphistory::Step{};
    }

    static cliphistory::Placement moved (cliphistory::Placement at, double beats)
    {
        at.startBeats += beats;
        return at;
    }
};

// The ids default to empty, so a call that names only none or unfinished also checks that no
// history or step id came back. A found location with an empty step id means the clip stands
// before the history's first step.
void expectLocation (const ClipLocation& location,
                     ClipLocation::Outcome outcome,
                     const juce::String& historyId = {},
                     const juce::String& stepId = {})
{
    EXPECT_EQ ((int) location.outcome, (int) outcome);
    EXPECT_EQ (location.historyId, historyId);
    EXPECT_EQ (location.stepId, stepId);
}
} // namespace

// Begins an align of two clips, then an edit of one, because the clip count and the operation
// shape the step. Two clips share the request's id as groupId, while one clip has none. The align
// stores engine, tightness and guide under the rerun rule; the edit gets ask.
TEST_F (ClipHistoryServiceTest, BeginsOnePendingStepPerClipWithWhatTheRequestSays)
{
    const auto take = wav ("audio/take.wav"), source = wav ("audio/source.wav", 9600),
               guide = wav ("audio/guide.wav");
    const auto result = wav ("work/result.wav");

    auto first = clip ("a", take, place);
    first.sourcePath = source;
    first.resultPath = result;
    auto second = clip ("b", wav ("audio/other.wav"), orvtest::placementAt (3, 0.0, 4.0, "Vox 2"));
    second.sourcePath = second.path.toUpperCase(); // the same file in other letters: no restore record

    auto align = request ({ first, second }, "align");
    align.tightness = "loose";
    align.guidePath = guide;
    align.guidePlacement = orvtest::placementAt (1, 16.0, 8.0, "Guide");
    align.guideClipName = "Guide take";

    ASSERT_TRUE (service.beginSteps (align, error)) << error;
    ASSERT_EQ (service.entries().size(), 2u);
    EXPECT_NE (service.entries()[0].historyId, service.entries()[1].historyId);

    const auto& entry = service.entries()[0];
    EXPECT_EQ (entry.clipKey, "a");
    EXPECT_FALSE (entry.settled || entry.uncertain || entry.applied);
    // The entry already knows the result file the caller named, although no answer has come yet.
    EXPECT_EQ (entry.result, fileRecordOf (result));

    const auto step = stepOf (entry);
    EXPECT_EQ (step.state, StepState::pending);
    EXPECT_EQ (step.tool, "vocalign");
    EXPECT_EQ (step.operation, "align");
    EXPECT_EQ (step.operationId, align.id + ":a");
    EXPECT_EQ (step.groupId, align.id) << "two clips in one request";
    EXPECT_EQ (step.clipName, "Clip a");
    EXPECT_EQ (step.input, fileRecordOf (take));
    EXPECT_EQ (step.restore, fileRecordOf (source));
    EXPECT_EQ (step.placement, place);
    EXPECT_EQ (step.laterStepRule, cliphistory::LaterStepRule::rerun);
    EXPECT_EQ (step.rerun.engine, "vocalign");
    EXPECT_EQ (step.rerun.tightness, "loose");
    EXPECT_EQ (step.rerun.guide, fileRecordOf (guide));
    EXPECT_EQ (step.rerun.guidePlacement, align.guidePlacement);
    EXPECT_EQ (step.rerun.guideClipName, "Guide take");

    EXPECT_TRUE (stepOf (service.entries()[1]).restore.isEmpty());

    // A single-clip edit: no group, and nothing to rerun.
    ASSERT_TRUE (service.beginSteps (
        request ({ clip ("c", wav ("audio/third.wav"), orvtest::placementAt (5, 0.0, 4.0)) }), error));
    EXPECT_TRUE (stepOf (lastEntry()).groupId.isEmpty());
    EXPECT_EQ (stepOf (lastEntry()).laterStepRule, cliphistory::LaterStepRule::ask);
    EXPECT_TRUE (lastEntry().result.isEmpty());
}

// The input file decides the parent. Playing out-1, s1's output, makes the second step s2 with
// parent s1; playing out-2 makes the third s3 with parent s2.
TEST_F (ClipHistoryServiceTest, AClipPlayingAnAppliedOutputContinuesItsHistory)
{
    const auto take = wav ("audio/take.wav");
    const auto out1 = wav ("work/out-1.wav", 4801), out2 = wav ("work/out-2.wav", 4802);
    applyOnce ("a", take, out1, place);
    const auto historyId = lastEntry().historyId;
    applyOnce ("a", out1, out2, place);

    EXPECT_EQ (lastEntry().historyId, historyId);
    EXPECT_EQ (stepOf (lastEntry()).parent, "s1");

    expectLocation (locate (out2, place), ClipLocation::Outcome::found, historyId, "s2");
    // A small drift in the start is accepted: 16.0005 still matches 16.0 but 16.002 doesn't, so
    // the limit lies between 0.0005 and 0.002 beats.
    expectLocation (locate (out2, moved (place, 0.0005)), ClipLocation::Outcome::found, historyId, "s2");
    expectLocation (locate (out2, moved (place, 0.002)),
                    ClipLocation::Outcome::none); // moved in the Arrangement

    ASSERT_TRUE (service.beginSteps (request ({ clip ("a", out2, place) }), error)) << error;
    EXPECT_EQ (stepOf (lastEntry()).parent, "s2");
    EXPECT_EQ (stepOf (lastEntry()).stepId, "s3");
}

TEST_F (ClipHistoryServiceTest, AClipBackAtItsRecordedFileStartsANewBranchThatUndoesTheOld)
{
    const auto take = wav ("audio/take.wav");
    const auto out1 = wav ("work/out-1.wav", 4801), out2 = wav ("work/out-2.wav", 4802),
               out3 = wav ("work/out-3.wav", 4803);
    applyOnce ("a", take, out1, place);
    const auto historyId = lastEntry().historyId;
    applyOnce ("a", out1, out2, place);

    // take is the input of s1 and no step's output, so the history is found but the step id is
    // empty.
    expectLocation (locate (take, place), ClipLocation::Outcome::found, historyId, "");
    expectLocation (locate (take, moved (place, 1.0)),
                    ClipLocation::Outcome::none); // the first input elsewhere: no match

    applyOnce ("a", take, out3, place);
    const auto third = stepOf (lastEntry());
    EXPECT_EQ (lastEntry().historyId, historyId);
    EXPECT_TRUE (third.parent.isEmpty());

    cliphistory::History history;
    ASSERT_TRUE (store.load (historyId, history, error));
    // The old steps stay in the list as undone. The new one is therefore third, although it has no
    // parent because it started from take again.
    EXPECT_EQ (history.steps[0].state, StepState::undone);
    EXPECT_EQ (history.steps[1].state, StepState::undone);
    EXPECT_EQ (history.steps[2].state, StepState::applied);
}

TEST_F (ClipHistoryServiceTest, AChangedOutputFileStartsANewHistoryEvenWithAnOpenStep)
{
    const auto take = wav ("audio/take.wav"), out1 = wav ("work/out-1.wav", 4801);
    applyOnce ("a", take, out1, place);
    const auto historyId = lastEntry().historyId;
    ASSERT_TRUE (service.beginSteps (request ({ clip ("a", out1, place) }), error)); // s2 stays open

    // Same path, but 7000 frames where s1 recorded 4801, so the file no longer matches that
    // output. The answer is none and not unfinished, even though s2 is open, and the next step
    // starts a new history at s1.
    wav ("work/out-1.wav", 7000); // changed outside the program
    expectLocation (locate (out1, place), ClipLocation::Outcome::none);

    ASSERT_TRUE (service.beginSteps (request ({ clip ("b", out1, place) }), error)) << error;
    EXPECT_NE (lastEntry().historyId, historyId);
    EXPECT_EQ (stepOf (lastEntry()).stepId, "s1");
}

TEST_F (ClipHistoryServiceTest, AStandingStepOfAnOpenHistoryIsUnfinished)
{
    const auto take = wav ("audio/take.wav"), out1 = wav ("work/out-1.wav", 4801);
    applyOnce ("a", take, out1, place);
    ASSERT_TRUE (service.beginSteps (request ({ clip ("a", out1, place) }), error));

    // The clip stands at s1's output while s2 is still pending. Until s2 is answered, another step
    // on this clip is refused, and the message starts with the clip's name.
    expectLocation (locate (out1, place), ClipLocation::Outcome::unfinished);
    EXPECT_FALSE (service.beginSteps (request ({ clip ("a", out1, place) }), error));
    EXPECT_EQ (error, "Clip a: a change to this clip didn't finish. Check it in Live first.");
}

TEST_F (ClipHistoryServiceTest, ACopyLiveMadeIsFoundByNameAndAudio)
{
    const auto take = wav ("audio/take.wav"), out1 = wav ("work/out-1.wav", 4801);
    applyOnce ("a", take, out1, place);
    const auto historyId = lastEntry().historyId;

    // Both the folder and the letter case differ from work/out-1.wav, so the path can't match; the
    // file name without regard to case, and the audio, must do it. Place still counts: half a beat
    // away finds nothing.
    const auto copied = root.getChildFile ("Live Project/Samples/Processed/OUT-1.wav");
    ASSERT_TRUE (copied.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (out1).copyFileTo (copied));

    expectLocation (locate (copied.getFullPathName(), place), ClipLocation::Outcome::found, historyId, "s1");
    expectLocation (locate (copied.getFullPathName(), moved (place, 0.5)), ClipLocation::Outcome::none);

    // After a revert the clip plays the revert copy, and stands where the step started.
    const auto revertCopy = wav ("work/reverted.wav", 4805);
    ASSERT_TRUE (service.revertAppliedStep ("a", revertCopy, error)) << error;
    const auto copiedRevert = root.getChildFile ("Live Project/Samples/Processed/reverted.wav");
    ASSERT_TRUE (juce::File (revertCopy).copyFileTo (copiedRevert));
    expectLocation (
        locate (copiedRevert.getFullPathName(), place), ClipLocation::Outcome::found, historyId, "");
}

TEST_F (ClipHistoryServiceTest, TrackNameThenTrackIndexDecideBetweenTwoHistories)
{
    const auto shared = wav ("work/shared.wav", 4801);
    const auto vox = orvtest::placementAt (1, 16.0, 8.0, "Vox"),
               vox2 = orvtest::placementAt (2, 16.0, 8.0, "Vox 2");
    // Both histories end in the same file at the same start and length, so only the track can
    // separate them. "Vox 2" picks the second by name. "Bass" fits neither name, so index 2 picks
    // the second, and index 7 leaves no match.
    applyOnce ("a", wav ("audio/a.wav"), shared, vox);
    const auto first = lastEntry().historyId;
    applyOnce ("b", wav ("audio/b.wav", 4700), shared, vox2);
    const auto second = lastEntry().historyId;

    expectLocation (locate (shared, vox2), ClipLocation::Outcome::found, second, "s1");
    expectLocation (locate (shared, vox), ClipLocation::Outcome::found, first, "s1");

    // Same names: the index decides; neither: a new history.
    expectLocation (locate (shared, orvtest::placementAt (2, 16.0, 8.0, "Bass")),
                    ClipLocation::Outcome::found,
                    second,
                    "s1");
    expectLocation (locate (shared, orvtest::placementAt (7, 16.0, 8.0, "Bass")),
                    ClipLocation::Outcome::none);
}

TEST_F (ClipHistoryServiceTest, AConsolidatedFileAtTheHistorysPlaceStartsANewHistory)
{
    ASSERT_TRUE (
        service.beginSteps (request ({ clip ("a", wav ("audio/take.wav"), place) }), error)); // open step

    // These two share name and length in frames, so the folder makes the difference: at the open
    // step's place the one under Consolidate gives none, the one under Recorded gives unfinished.
    const auto consolidated = wav ("Project/Samples/Processed/Consolidate/Vox 0001.wav", 5000);
    const auto elsewhere = wav ("Project/Samples/Recorded/Vox 0001.wav", 5000);

    expectLocation (locate (consolidated, place), ClipLocation::Outcome::none);
    expectLocation (locate (consolidated, orvtest::placementAt (2, 16.0, 8.0, "")),
                    ClipLocation::Outcome::none);
    expectLocation (locate (elsewhere, place), ClipLocation::Outcome::unfinished);
    // The track name is still the default "Vox", so index 3 instead of 2 is what rules this place
    // out.
    expectLocation (locate (elsewhere, orvtest::placementAt (3, 16.0, 8.0)),
                    ClipLocation::Outcome::none); // another track

    ASSERT_TRUE (service.beginSteps (request ({ clip ("b", consolidated, place) }), error)) << error;
    EXPECT_EQ (stepOf (lastEntry()).stepId, "s1");
}

TEST_F (ClipHistoryServiceTest, TheSecondClipOfAnApplyInTheSameHistoryIsRefused)
{
    const auto out1 = wav ("work/out-1.wav", 4801);
    applyOnce ("a", wav ("audio/take.wav"), out1, place);

    const auto beforeCount = service.entries().size();
    auto twin = clip ("b", out1, place);
    twin.clipName = "Backing";
    // Both clips play out-1 at the same place and so lead to the same history. The first begins
    // s2, the twin then meets that open step and is refused, and the whole request fails. Only the
    // first clip leaves an entry, already settled as not applied.
    EXPECT_FALSE (service.beginSteps (request ({ clip ("a", out1, place), twin }), error));
    EXPECT_EQ (error, "Backing: a change to this clip didn't finish. Check it in Live first.");

    ASSERT_EQ (service.entries().size(), beforeCount + 1);
    EXPECT_TRUE (lastEntry().settled);
    EXPECT_EQ (stepOf (lastEntry()).state, StepState::notApplied) << "the first clip's step is given up";
}

TEST_F (ClipHistoryServiceTest, AStepThatCannotBeSavedRefusesTheApply)
{
    // missing.wav is never written, so its facts can't be recorded; the request fails without
    // leaving an entry.
    EXPECT_FALSE (service.beginSteps (
        request ({ clip ("a", root.getChildFile ("missing.wav").getFullPathName(), place) }), error));
    EXPECT_EQ (error,
               "Clip a: its history couldn't be saved (The clip's file could not be read. Nothing was "
               "changed.). Nothing in Live changed.");
    EXPECT_TRUE (service.entries().empty());
}

TEST_F (ClipHistoryServiceTest, LiveAnswersReachTheirSteps)
{
    const auto result = wav ("work/result.wav", 4900);
    auto first = clip ("a", wav ("audio/a.wav"), place);
    first.resultPath = result;
    ASSERT_TRUE (service.beginSteps (request ({ first }), error));

    EXPECT_FALSE (service.finishWaitingStep ("never", Outcome::applied, result, error));
    EXPECT_EQ (error, "That clip has no TELVA step waiting.");

    ASSERT_TRUE (service.finishWaitingStep ("a", Outcome::uncertain, {}, error)) << error;
    EXPECT_TRUE (lastEntry().uncertain);
    EXPECT_EQ (stepOf (lastEntry()).state, StepState::uncertain);

    // This call returns true but changes nothing; only the applied answer below moves the step out
    // of uncertain.
    EXPECT_TRUE (service.finishWaitingStep ("a", Outcome::notApplied, {}, error))
        << "an uncertain entry waits for applied";
    EXPECT_EQ (stepOf (lastEntry()).state, StepState::uncertain);

    ASSERT_TRUE (service.finishWaitingStep ("a", Outcome::applied, result, error)) << error;
    EXPECT_EQ (stepOf (lastEntry()).state, StepState::applied);
    EXPECT_TRUE (lastEntry().applied);
    EXPECT_FALSE (lastEntry().uncertain);

    // Once applied, the entry no longer waits, so repeating the answer fails just as an unknown
    // key does.
    EXPECT_FALSE (service.finishWaitingStep ("a", Outcome::applied, result, error));
    EXPECT_EQ (error, "That clip has no TELVA step waiting.");

    // Not applied: the step keeps the result file the caller named.
    auto second = clip ("b", wav ("audio/b.wav", 4700), orvtest::placementAt (4, 0.0, 2.0));
    second.resultPath = result;
    ASSERT_TRUE (service.beginSteps (request ({ second }), error));
    ASSERT_TRUE (service.finishWaitingStep ("b", Outcome::notApplied, {}, error));
    EXPECT_EQ (stepOf (lastEntry()).state, StepState::notApplied);
    EXPECT_EQ (stepOf (lastEntry()).output, fileRecordOf (result));
}

TEST_F (ClipHistoryServiceTest, RevertTakesBackEveryAppliedStepNewestFirst)
{
    const auto out1 = wav ("work/out-1.wav", 4801), out2 = wav ("work/out-2.wav", 4802);
    applyOnce ("a", wav ("audio/take.wav"), out1, place);
    applyOnce ("a", out1, out2, place);

    const auto copy = wav ("work/reverted.wav", 4810);
    // One call takes back both s1 and s2 and records the same copy on each, which leaves nothing
    // applied for a second revert.
    ASSERT_TRUE (service.revertAppliedStep ("a", copy, error)) << error;

    for (const auto& entry : service.entries())
    {
        EXPECT_FALSE (entry.applied);
        EXPECT_EQ (stepOf (entry).state, StepState::reverted);
        EXPECT_EQ (stepOf (entry).revertCopy, fileRecordOf (copy));
    }

    EXPECT_FALSE (service.revertAppliedStep ("a", copy, error));
    EXPECT_EQ (error, "That clip has no applied TELVA step.");
}

TEST_F (ClipHistoryServiceTest, SettlingOpenEntriesMarksThemNotApplied)
{
    ASSERT_TRUE (service.beginSteps (
        request ({ clip ("a", wav ("audio/a.wav"), place),
                   clip ("b", wav ("audio/b.wav", 4700), orvtest::placementAt (5, 0.0, 2.0)) }),
        error));
    ASSERT_TRUE (service.finishWaitingStep ("a", Outcome::applied, wav ("work/out.wav", 4801), error));

    // Only b is still unanswered here, so it alone becomes notApplied; a keeps its applied state.
    service.settleOpenEntries();
    EXPECT_EQ (stepOf (service.entries()[0]).state, StepState::applied);
    EXPECT_EQ (stepOf (service.entries()[1]).state, StepState::notApplied);
    EXPECT_TRUE (service.entries()[1].settled);
}

TEST_F (ClipHistoryServiceTest, AnUnreadableHistoryIsNotSeenAndStaysUntouched)
{
    const auto out1 = wav ("work/out-1.wav", 4801);
    applyOnce ("a", wav ("audio/take.wav"), out1, place);
    const auto historyId = lastEntry().historyId;
    const auto file = store.folder().getChildFile (historyId + ".json");
    // The text stays valid JSON but loses its "steps" key, so it can't be read as a history.
    // Passing nullptr below leaves line endings alone, which lets the final check compare the file
    // with this text exactly.
    const auto damaged = file.loadFileAsString().replace ("\"steps\"", "\"stepz\"");
    ASSERT_TRUE (file.replaceWithText (damaged, false, false, nullptr));

    // With a readable history this clip would continue as s2; instead it starts a new one at s1,
    // and the damaged file is not overwritten.
    ASSERT_TRUE (service.beginSteps (request ({ clip ("a", out1, place) }), error)) << error;
    EXPECT_NE (lastEntry().historyId, historyId);
    EXPECT_EQ (stepOf (lastEntry()).stepId, "s1");
    EXPECT_EQ (file.loadFileAsString(), damaged);
}
