/*
 * Drives a folder of clip histories through real files: a step is added as pending, a mark call
 * moves it to another state, and the result is read back by id, from the list or as raw bytes.
 * Each test has its own store, error string and temporary folder, and an empty history id given to
 * addStep comes back filled for the later calls. Order matters: an open step must be closed before
 * another can be added, and a parent must be applied before a step can start from it. Refusals are
 * checked by their message and, where files matter, by comparing bytes before and after.
 */
#include "records/ClipHistoryStore.h"

#include "ClipHistoryFixtures.h"
#include "WavFixtures.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

namespace
{
using cliphistory::StepState;

// Members are built in the order they are declared, so the temporary folder exists before the
// paths and the store derived from it, and it is destroyed after them. Moving it down would break
// that.
struct ClipHistoryStoreTest : public ::testing::Test
{
    orvtest::TemporaryFolder temporary;
    juce::File root{ juce::String (temporary.path()) };
    // The folder is named here but not created, which lets a test check that a refused first step
    // writes nothing. Tests that put files in it by hand first create it or begin a step.
    juce::File folder = root.getChildFile ("history");
    ClipHistoryStore store{ folder };
    juce::String error;
    // Numbers the input files of begin(), from in-1.wav upwards, so two steps begun in one test
    // don't share an input.
    int inputs = 0;

    /** A real audio file, so that its facts are complete. */
    cliphistory::FileRecord audio (const juce::String& name, int frames = 4800)
    {
        // Audio goes beside the history folder, so it doesn't disturb the counts of files in
        // there. The facts are captured after the file is written, because the record has to
        // describe the finished file.
        const auto file = root.getChildFile ("audio").getChildFile (name);
        orvtest::writeRampWav (file, 48000, 2, frames);
        return { file.getFullPathName(), AudioFileFacts::capture (file) };
    }

    cliphistory::NewStep newStep (const cliphistory::FileRecord& input, const juce::String& parent = {})
    {
        // An empty parent means the step starts from the clip as first recorded; otherwise it
        // names the step it continues. The placement (track index 3, start 16 beats, length 8
        // beats) is repeated in the text check of the first test, so the two must change together.
        cliphistory::NewStep step;
        step.tool = "vocalign";
        step.operation = "edit";
        step.operationId = "op:clip";
        step.clipName = "Lead";
        step.parent = parent;
        step.input = input;
        step.placement = orvtest::placementAt (3, 16.0, 8.0);
        return step;
    }

    /** Begins a step and returns its id; fails the test when refused. */
    juce::String begin (juce::String& historyId, const juce::String& parent = {})
    {
        juce::String stepId;
        // EXPECT is used because a fatal gtest assertion needs a function that returns void. The
        // history id is passed by reference: an empty one receives the id of a new history, a
        // filled one gets the step appended to that history.
        EXPECT_TRUE (store.addStep (
            historyId, newStep (audio ("in-" + juce::String (++inputs) + ".wav"), parent), stepId, error))
            << error;
        return stepId;
    }

    StepState stateOf (const juce::String& historyId, const juce::String& stepId)
    {
        cliphistory::History history;
        EXPECT_TRUE (store.load (historyId, history, error)) << error;
        const auto* step = history.findStep (stepId);
        // A missing step gives -1, which is none of the named states, so the caller's comparison
        // fails instead of a null pointer being read.
        return step != nullptr ? step->state : (StepState) -1;
    }

    juce::MemoryBlock bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }
};
} // namespace

TEST_F (ClipHistoryStoreTest, FirstStepStartsANewHistoryFile)
{
    const auto input = audio ("take.wav");
    juce::String historyId, stepId;
    const auto before = juce::Time::currentTimeMillis();
    ASSERT_TRUE (store.addStep (historyId, newStep (input), stepId, error)) << error;

    // The pattern is h- and then groups of 8, 4, 4, 4 and 12 characters, with case respected. The
    // escaped question marks keep two of them from standing directly before a dash, which older
    // C++ rules read as a trigraph.
    EXPECT_TRUE (historyId.matchesWildcard ("h-???????\?-???\?-???\?-???\?-????????????", false))
        << historyId;
    // 2 for the prefix, 32 for the groups and 4 for the dashes between them make 38.
    EXPECT_EQ (historyId.length(), 38);
    EXPECT_TRUE (historyId.substring (2).containsOnly ("0123456789abcdef-"));
    EXPECT_EQ (stepId, "s1");

    const auto file = folder.getChildFile (historyId + ".json");
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (folder.findChildFiles (juce::File::findFiles, false, "*").size(), 1)
        << "no temporary file is left";

    const auto text = file.loadFileAsString();
    // The expected start stops at the key "time", because its value comes from the clock and
    // differs on each run.
    EXPECT_TRUE (text.startsWith (
        "{\r\n  \"format\": \"Orvantide clip history\",\r\n  \"version\": 1,\r\n  \"historyId\": \""
        + historyId
        + "\",\r\n  \"clipName\": \"Lead\",\r\n  \"placement\": {\r\n    \"trackName\": \"Vox\",\r\n"
          "    \"trackIndex\": 3,\r\n    \"startBeats\": 16.0,\r\n    \"lengthBeats\": 8.0\r\n  },\r\n"
          "  \"steps\": [\r\n    {\r\n      \"stepId\": \"s1\",\r\n      \"n\": 1,\r\n      \"tool\": "
          "\"vocalign\",\r\n"
          "      \"operation\": \"edit\",\r\n      \"operationId\": \"op:clip\",\r\n      \"time\": "))
        << text;
    EXPECT_TRUE (text.contains ("      \"state\": \"pending\",\r\n      \"parent\": \"\",\r\n      "
                                "\"input\": {\r\n        \"path\": "
                                + juce::JSON::toString (input.path)
                                + ",\r\n        \"signature\": {\r\n          \"size\": "));
    // Inside the document lines end in \r\n, but the last brace is followed by a lone \n.
    EXPECT_TRUE (text.contains ("\"laterStepRule\": \"ask\"\r\n    }\r\n  ]\r\n}\n"));
    // The text begins with a brace and \r\n, so \r is at 1 and \n at 2, and 2 equals 1 + 1. A
    // first break without \r would make the two searches disagree.
    EXPECT_EQ (text.indexOf ("\n"), text.indexOf ("\r\n") + 1) << "line breaks are \\r\\n";

    // Read as raw bytes because loading a file as text can swallow a byte-order mark. In UTF-8
    // that mark begins with 0xef.
    juce::MemoryBlock bytes = bytesOf (file);
    ASSERT_GT (bytes.getSize(), 3u);
    EXPECT_NE ((unsigned char) bytes[0], 0xef) << "no byte-order mark";

    cliphistory::History history;
    ASSERT_TRUE (store.load (historyId, history, error)) << error;
    ASSERT_EQ (history.steps.size(), 1u);
    const auto& step = history.steps[0];
    EXPECT_EQ (step.n, 1);
    EXPECT_EQ (step.state, StepState::pending);
    EXPECT_EQ (step.input, input);
    EXPECT_GE (step.time, before);
    EXPECT_EQ (history.clipName, "Lead");
    EXPECT_EQ (history.placement, step.placement);

    // There was no reload() in between, so addStep itself has to bring the list up to date.
    ASSERT_EQ (store.histories().size(), 1u) << "the list follows every save";
    EXPECT_EQ (store.histories()[0], history);
}

TEST_F (ClipHistoryStoreTest, SecondStepWhileTheFirstIsUnfinishedIsRefused)
{
    juce::String historyId;
    begin (historyId);
    const auto file = folder.getChildFile (historyId + ".json");
    const auto before = bytesOf (file);

    juce::String stepId;
    // The new step has no parent, so it doesn't build on the open one. It is refused all the same:
    // one open step blocks the whole history, not just its own branch.
    EXPECT_FALSE (store.addStep (historyId, newStep (audio ("other.wav")), stepId, error));
    EXPECT_EQ (error, "An earlier change to this clip didn't finish. Nothing was changed.");
    EXPECT_EQ (bytesOf (file), before);

    // Uncertain is open too.
    ASSERT_TRUE (store.markUncertain (historyId, "s1", error)) << error;
    EXPECT_FALSE (store.addStep (historyId, newStep (audio ("other.wav")), stepId, error));
    EXPECT_EQ (error, "An earlier change to this clip didn't finish. Nothing was changed.");
}

TEST_F (ClipHistoryStoreTest, HistoriesAreReadBackAfterARestart)
{
    juce::String historyId;
    begin (historyId);
    ASSERT_TRUE (store.markApplied (historyId, "s1", audio ("out-1.wav"), error)) << error;
    const auto second = begin (historyId, "s1");
    EXPECT_EQ (second, "s2");

    // A second store on the same folder stands in for a restart. It shares nothing with the first
    // but the files, so what it finds must have been saved.
    ClipHistoryStore restarted (folder);
    EXPECT_TRUE (restarted.histories().empty()) << "nothing is listed before the first reload";
    restarted.reload();
    ASSERT_EQ (restarted.histories().size(), 1u);
    EXPECT_EQ (restarted.histories()[0], store.histories()[0]);

    juce::String stepId;
    // s2 is still pending, as the first store left it. Closing it as not applied frees the history
    // for another step, and s1 is still applied and can serve as its parent.
    ASSERT_TRUE (restarted.markNotApplied (historyId, "s2", {}, error)) << error;
    ASSERT_TRUE (restarted.addStep (historyId, newStep (audio ("again.wav"), "s1"), stepId, error)) << error;
    // s2 keeps its id although it was not applied, so the new step becomes s3.
    EXPECT_EQ (stepId, "s3");
}

TEST_F (ClipHistoryStoreTest, UnreadableFilesAreSkippedAndNeverChanged)
{
    juce::String goodId;
    begin (goodId);
    ASSERT_TRUE (store.markApplied (goodId, "s1", audio ("out.wav"), error)) << error;

    // The document itself is valid. What is wrong is its id, which doesn't match the file name
    // h-renamed it is stored under below.
    auto foreign = orvtest::twoStepHistory();
    foreign.historyId = "h-other";

    // Three kinds of damage: JSON that breaks off, a version other than 1, and an id that differs
    // from the file name.
    const std::pair<const char*, juce::String> damaged[] = {
        { "h-broken.json", "{\"format\": \"Orvantide clip history\", \"vers" },
        { "h-refused.json",
          orvtest::documentText (orvtest::twoStepHistory()).replace ("\"version\": 1", "\"version\": 2") },
        { "h-renamed.json", orvtest::documentText (foreign) },
    };

    // The flags and the null line ending write the text as it stands, without a byte-order mark or
    // changed line breaks.
    for (const auto& [name, text] : damaged)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (text, false, false, nullptr));

    std::vector<juce::MemoryBlock> before;
    for (const auto& entry : damaged)
        before.push_back (bytesOf (folder.getChildFile (entry.first)));

    store.reload();
    ASSERT_EQ (store.histories().size(), 1u);
    EXPECT_EQ (store.histories()[0].historyId, goodId);

    // Reading and changing both have to load the file first, so a file that can't be read stops
    // them alike, before anything is written over it.
    for (const auto* id : { "h-broken", "h-refused" })
    {
        cliphistory::History history;
        EXPECT_FALSE (store.load (id, history, error));
        EXPECT_EQ (error, "The clip history could not be read. Nothing was changed.");

        juce::String historyId (id), stepId;
        EXPECT_FALSE (store.addStep (historyId, newStep (audio ("x.wav")), stepId, error));
        EXPECT_EQ (error, "The clip history could not be read. Nothing was changed.");
        EXPECT_FALSE (store.markApplied (id, "s2", audio ("y.wav"), error));
    }

    cliphistory::History history;
    EXPECT_FALSE (store.load ("h-renamed", history, error)) << "its id is h-other";
    EXPECT_EQ (error, "The clip history could not be read. Nothing was changed.");

    // The call succeeds although three files can't be read, since those are passed over. The test
    // function accepts any step, so a store that did reach into them would show up in the byte
    // comparison below. The good history has no open step to change.
    EXPECT_TRUE (store.markOpenStepsNotApplied ([] (const cliphistory::Step&) { return true; }, error));

    for (size_t i = 0; i < std::size (damaged); ++i)
        EXPECT_EQ (bytesOf (folder.getChildFile (damaged[i].first)), before[i]) << damaged[i].first;
}

TEST_F (ClipHistoryStoreTest, ReloadReadsJsonFilesOfAnyLetterCaseOnly)
{
    auto upper = orvtest::twoStepHistory();
    upper.historyId = "h-upper";
    auto plain = orvtest::twoStepHistory();
    plain.historyId = "H-plain";
    // This also creates the history folder above it, which the files below need.
    ASSERT_TRUE (folder.getChildFile ("data").createDirectory());

    ASSERT_TRUE (folder.getChildFile ("h-upper.JSON")
                     .replaceWithText (orvtest::documentText (upper), false, false, nullptr));
    ASSERT_TRUE (folder.getChildFile ("H-plain.json")
                     .replaceWithText (orvtest::documentText (plain), false, false, nullptr));
    // The name contains .json but doesn't end in it, as with a temporary file left by an
    // interrupted save.
    ASSERT_TRUE (folder.getChildFile ("h-x.json.tmp-3fa9")
                     .replaceWithText (orvtest::documentText (plain), false, false, nullptr));
    // The search doesn't go down into subfolders, so this file must not add a third history.
    ASSERT_TRUE (folder.getChildFile ("data/h-sub.json")
                     .replaceWithText (orvtest::documentText (plain), false, false, nullptr));

    store.reload();
    ASSERT_EQ (store.histories().size(), 2u);
    EXPECT_EQ (store.histories()[0].historyId, "H-plain") << "sorted by path ignoring case";
    EXPECT_EQ (store.histories()[1].historyId, "h-upper");
}

TEST_F (ClipHistoryStoreTest, ApplyingANewBranchUndoesTheOldOne)
{
    juce::String historyId;
    begin (historyId);
    ASSERT_TRUE (store.markApplied (historyId, "s1", audio ("out-1.wav"), error)) << error;
    begin (historyId, "s1");
    ASSERT_TRUE (store.markApplied (historyId, "s2", audio ("out-2.wav"), error)) << error;

    // A step from the clip as first recorded: a branch beside s1.
    auto fresh = newStep (audio ("take-again.wav"));
    fresh.clipName = "Lead (new)";
    fresh.placement = orvtest::placementAt (4, 32.0, 8.0, "Vox 2");
    juce::String stepId;
    // With an empty parent, s3 starts a branch of its own while s1 and s2 are applied. That is
    // allowed because neither of them is open.
    ASSERT_TRUE (store.addStep (historyId, fresh, stepId, error)) << error;
    ASSERT_TRUE (store.markApplied (historyId, stepId, audio ("out-3.wav"), error)) << error;

    // s1 and s2 were applied one upon the other, but s3 descends from neither. Applying it
    // therefore turns both to undone, and s3 is the one left applied.
    EXPECT_EQ (stateOf (historyId, "s1"), StepState::undone);
    EXPECT_EQ (stateOf (historyId, "s2"), StepState::undone);
    EXPECT_EQ (stateOf (historyId, "s3"), StepState::applied);

    cliphistory::History history;
    ASSERT_TRUE (store.load (historyId, history, error));
    EXPECT_EQ (history.placement, fresh.placement) << "the applied step's place becomes the history's";
    EXPECT_EQ (history.clipName, "Lead (new)");
}

TEST_F (ClipHistoryStoreTest, StateChangesOnlyFromTheirStates)
{
    juce::String historyId;
    begin (historyId);

    // The refused calls come first and must leave s1 pending, or markUncertain below would fail.
    // An empty output and an unknown step give the same message as a wrong state.
    EXPECT_FALSE (store.markApplied (historyId, "s1", {}, error)) << "an empty output";
    EXPECT_EQ (error, "That step is not waiting for Live.");
    EXPECT_FALSE (store.markApplied (historyId, "s9", audio ("o.wav"), error));
    EXPECT_EQ (error, "That step is not waiting for Live.");
    EXPECT_FALSE (store.markReverted (historyId, "s1", audio ("r.wav"), error));
    EXPECT_EQ (error, "That step is not applied.");

    ASSERT_TRUE (store.markUncertain (historyId, "s1", error)) << error;
    EXPECT_FALSE (store.markUncertain (historyId, "s1", error));
    EXPECT_EQ (error, "That step is not waiting for Live.");
    // markNotApplied takes a pending step, not an uncertain one. The uncertain one can still be
    // marked applied, as the end of this test shows.
    EXPECT_FALSE (store.markNotApplied (historyId, "s1", {}, error)) << "an uncertain step stays open";
    EXPECT_EQ (error, "That step is not waiting for Live.");
    EXPECT_EQ (stateOf (historyId, "s1"), StepState::uncertain);

    ASSERT_TRUE (store.markApplied (historyId, "s1", audio ("o.wav"), error)) << error;
    EXPECT_EQ (stateOf (historyId, "s1"), StepState::applied);
}

TEST_F (ClipHistoryStoreTest, AStepWithAnAppliedChildIsNotRevertedOnItsOwn)
{
    juce::String historyId;
    begin (historyId);
    ASSERT_TRUE (store.markApplied (historyId, "s1", audio ("out-1.wav"), error)) << error;
    begin (historyId, "s1");
    ASSERT_TRUE (store.markApplied (historyId, "s2", audio ("out-2.wav"), error)) << error;

    EXPECT_FALSE (store.markReverted (historyId, "s1", audio ("r1.wav"), error));
    EXPECT_EQ (error, "A later step was made from this one, so it can't be reverted on its own.");

    const auto copy = audio ("r2.wav");
    // Reverting goes from the newest step back: once s2 is reverted, s1 has no applied child left
    // and can follow.
    ASSERT_TRUE (store.markReverted (historyId, "s2", copy, error)) << error;
    ASSERT_TRUE (store.markReverted (historyId, "s1", audio ("r1.wav"), error)) << error;

    cliphistory::History history;
    ASSERT_TRUE (store.load (historyId, history, error));
    EXPECT_EQ (history.steps[1].state, StepState::reverted);
    EXPECT_EQ (history.steps[1].revertCopy, copy);
}

TEST_F (ClipHistoryStoreTest, AddStepRefusals)
{
    juce::String historyId, stepId;
    // The facts are captured from a path that doesn't exist, so the record has a path but
    // describes no readable file.
    cliphistory::NewStep missing =
        newStep ({ "/no/such/file.wav", AudioFileFacts::capture (juce::File ("/no/such/file.wav")) });
    EXPECT_FALSE (store.addStep (historyId, missing, stepId, error));
    EXPECT_EQ (error, "The clip's file could not be read. Nothing was changed.");
    EXPECT_TRUE (historyId.isEmpty());
    // The store creates its folder when it first saves, not when it is constructed, so a refusal
    // before that leaves no folder behind.
    EXPECT_FALSE (folder.exists()) << "nothing was written";

    begin (historyId);
    EXPECT_FALSE (store.addStep (historyId, newStep (audio ("b.wav"), "s1"), stepId, error))
        << "s1 is pending";
    // s1 has to be closed first. While it was open, the refusal could come from the open step and
    // the parent check would not be seen.
    ASSERT_TRUE (store.markNotApplied (historyId, "s1", {}, error)) << error;
    EXPECT_FALSE (store.addStep (historyId, newStep (audio ("b.wav"), "s1"), stepId, error));
    EXPECT_EQ (error, "The step this change starts from is not applied. Nothing was changed.");
    EXPECT_FALSE (store.addStep (historyId, newStep (audio ("b.wav"), "s7"), stepId, error));
    EXPECT_EQ (error, "The step this change starts from is not applied. Nothing was changed.");

    // A filled id must belong to a stored history; addStep starts a new one for an empty id and
    // doesn't create one under a name it is given.
    juce::String unknownId ("h-unknown");
    EXPECT_FALSE (store.addStep (unknownId, newStep (audio ("b.wav")), stepId, error));
    EXPECT_EQ (error, "That clip history is not on this computer.");

    cliphistory::History history;
    // A slash is not allowed in an id, and such an id gets the same message as a history that
    // isn't there.
    EXPECT_FALSE (store.load ("../escape", history, error));
    EXPECT_EQ (error, "That clip history is not on this computer.");
}

TEST_F (ClipHistoryStoreTest, ANewStepNeverTakesAnIdThatIsAlreadyThere)
{
    // A history from a file whose ids do not follow the count: one applied step called "s2".
    auto history = orvtest::twoStepHistory();
    history.historyId = "h-gaps";
    history.steps.erase (history.steps.begin());
    // The step left over named s1 as its parent, which has just been erased, and a parent that
    // isn't in the document makes it unreadable. An applied step also needs an output.
    history.steps[0].stepId = "s2";
    history.steps[0].parent = {};
    history.steps[0].state = StepState::applied;
    history.steps[0].output = orvtest::madeUpFileRecord ("/audio/out.wav");
    ASSERT_TRUE (store.save (history, error)) << error;

    juce::String historyId ("h-gaps"), stepId;
    ASSERT_TRUE (store.addStep (historyId, newStep (audio ("next.wav"), "s2"), stepId, error)) << error;
    // One step is present, so counting would give s2, which is taken; the next free id is s3. Its
    // n still follows the count and is 2.
    EXPECT_EQ (stepId, "s3");

    cliphistory::History read;
    ASSERT_TRUE (store.load ("h-gaps", read, error)) << "the saved file is still readable: " << error;
    EXPECT_EQ (read.steps[1].n, 2);
}

TEST_F (ClipHistoryStoreTest, OpenStepsTheTestAcceptsBecomeNotApplied)
{
    juce::String ids[3];
    const char* const operations[] = { "edit", "align", "other" };

    for (int i = 0; i < 3; ++i)
    {
        // Each id starts empty, so this makes three separate histories with one pending step each.
        // The operation is changed through load and save because newStep() always sets "edit".
        begin (ids[i]);
        cliphistory::History history;
        ASSERT_TRUE (store.load (ids[i], history, error));
        history.steps[0].operation = operations[i];
        ASSERT_TRUE (store.save (history, error));
    }

    // One history is made uncertain so that both kinds of open step are covered. The bytes are
    // taken afterwards, as this call saves too.
    ASSERT_TRUE (store.markUncertain (ids[1], "s1", error));

    std::vector<juce::MemoryBlock> before;
    for (const auto& id : ids)
        before.push_back (bytesOf (folder.getChildFile (id + ".json")));

    // A test function that accepts nothing still causes a reload, but no file is written.
    EXPECT_TRUE (store.markOpenStepsNotApplied ([] (const cliphistory::Step&) { return false; }, error));
    EXPECT_EQ (store.histories().size(), 3u) << "reloaded";

    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (bytesOf (folder.getChildFile (ids[i] + ".json")), before[(size_t) i]) << "nothing saved";

    EXPECT_TRUE (store.markOpenStepsNotApplied (
        [] (const cliphistory::Step& step) { return step.operation == "align" || step.operation == "edit"; },
        error));
    EXPECT_EQ (stateOf (ids[0], "s1"), StepState::notApplied);
    EXPECT_EQ (stateOf (ids[1], "s1"), StepState::notApplied) << "an uncertain step too";
    EXPECT_EQ (stateOf (ids[2], "s1"), StepState::pending);
    // The step is open but its operation is "other", so it isn't accepted and its file stays as it
    // was.
    EXPECT_EQ (bytesOf (folder.getChildFile (ids[2] + ".json")), before[2]);
}

TEST_F (ClipHistoryStoreTest, AFailedPutInPlaceLeavesTheTemporaryFileBesideTheTarget)
{
    // A folder where the file should be: the replace cannot happen.
    const auto target = folder.getChildFile ("h-blocked.json");
    ASSERT_TRUE (target.createDirectory());
    // Something inside the folder shows afterwards that the failed replace didn't clear it away.
    ASSERT_TRUE (target.getChildFile ("inside.txt").replaceWithText ("x"));

    const char bytes[] = "{}\n";
    // The length is 3, so the terminating zero of the array is not written.
    EXPECT_FALSE (writeHistoryFileAtomically (target, bytes, 3, error));
    EXPECT_EQ (error, "Could not put the history in place.");
    EXPECT_TRUE (target.getChildFile ("inside.txt").existsAsFile());

    const auto leftovers = folder.findChildFiles (juce::File::findFiles, false, "h-blocked.json.tmp-*");
    ASSERT_EQ (leftovers.size(), 1);
    EXPECT_TRUE (leftovers[0]
                     .getFileName()
                     .fromFirstOccurrenceOf (".tmp-", false, false)
                     .containsOnly ("0123456789abcdef"));
    // The temporary file already holds the full content, because it is written before the replace
    // is tried. Its name is the target's name with .tmp- and lower-case hex digits added.
    EXPECT_EQ (leftovers[0].loadFileAsString(), "{}\n");

    // Neither the folder named like a history nor the temporary file counts as one.
    store.reload();
    EXPECT_TRUE (store.histories().empty());

    // A plain file stands where the parent folder should be, so the folder can't be made and the
    // failure has its own message.
    const auto blockedParent = root.getChildFile ("plain-file");
    ASSERT_TRUE (blockedParent.replaceWithText ("x"));
    EXPECT_FALSE (writeHistoryFileAtomically (blockedParent.getChildFile ("h-1.json"), bytes, 3, error));
    EXPECT_EQ (error, "The history folder is not writable.");
}
