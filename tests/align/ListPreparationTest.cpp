// A change of TELVA's Guide and Dub list without the workflow around it: the rule of which Dubs
// a command may add (a table), the answers given at once (a table), the clears, and the one
// answer of a change the job prepared.

#include "align/ListPreparation.h"
#include "align/TelvaWorkflowFixture.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace orvantide::align;
using namespace orvantide::plugins;
using namespace orvantide::records;

using namespace orvtest::telva;

namespace
{
using Clip = orvantide::bridge::LiveClip;
using List = orvantide::bridge::LiveSession;
using Answer = std::pair<bool, juce::String>;

/** The workflow's side as the preparation sees it: the aligner in use and what was asked of it. */
struct FakeOwner : public ListPreparation::Owner
{
    // Null stands for an adapter that has not been made yet.
    AlignmentEngineAdapter* adapter = nullptr;
    bool activates = true;
    juce::String activationError;
    int threadStops = 0, cleanups = 0;
    juce::StringArray aligners;

    AlignmentEngineAdapter* alignAdapter() const override { return adapter; }

    bool useChosenAligner (const IntegrationRecord& chosen, juce::String& errorOut) override
    {
        // The id is noted before the answer is given, so a refused activation is recorded too. The
        // error text is overwritten on each call, with an empty one unless a test sets it.
        aligners.add (chosen.integrationId);
        errorOut = activationError;
        return activates;
    }

    void stopAlignThread() override { ++threadStops; }
    void removeUnrecordedFiles() override { ++cleanups; }
};

class ListPreparationTest : public TelvaWorkflowTest
{
protected:
    ListPreparationTest() { owner.adapter = &host.pluginStandIn; }

    /** The command as Live's side sends it; the answer when one came at once. */
    std::optional<Answer> send (const juce::String& command, const List& candidate, double tempo = 0.0)
    {
        orvantide::bridge::CommandRequest request;
        // The ids run "r1", "r2" and so on within one test, which lets a test tell which request a
        // result belongs to.
        request.id = "r" + juce::String (++requests);
        request.cmd = command;
        request.sessionId = candidate.sessionId;
        request.tempo = tempo;
        request.clips.resize (1);

        // The callback may run during this call or much later, when a result is applied. Comparing
        // the count before and after tells the two apart: no new answer means the change went on
        // to the job.
        const auto before = answers.size();
        preparation.handleLiveSessionUpdate (request,
                                             candidate,
                                             [this] (const List& kept, bool ok, const juce::String& text)
                                             {
                                                 answers.emplace_back (ok, text);
                                                 keptLists.push_back (kept);
                                             });
        return answers.size() > before ? std::optional<Answer> (answers.back()) : std::nullopt;
    }

    /** The result of the job that ran for the last prepared change, with the audio made or not. */
    SessionUpdateResult resultOfJob (bool audioReady)
    {
        // The job is joined before the lock is taken. The job's function needs the same lock, so
        // waiting for it while holding the lock would hang.
        preparation.joinJob();
        const std::lock_guard<std::mutex> guard (jobLock);
        SessionUpdateResult result;
        EXPECT_TRUE (jobRequest.has_value()) << "the job ran";

        // Without a recorded request the result keeps an empty one. The failed expectation above
        // has then already marked the test.
        if (jobRequest.has_value())
            result.request = *jobRequest;

        // The list is the one the job was given, so the result describes the same change the
        // request asked for.
        result.list = jobList;
        result.audioReady = audioReady;
        result.filesUsable = true;
        return result;
    }

    List twoRoles()
    {
        const auto file = take ("any.wav");
        // Guide and Dub read the same file and cover the same four beats; they differ in name and
        // track, 0 and 1.
        return listOf (clipOf ("Lead", file, 0, 0.0, 4.0), { clipOf ("Double", file, 1, 0.0, 4.0) });
    }

    // Needs at least one status to have been shown, since the index is the count minus one.
    juce::String lastStatus() const { return host.statuses[host.statuses.size() - 1]; }

    FakeOwner owner;
    TelvaWorkingAudio working{ store, tempoMap, analysis, {} };
    // The host stands in several places because one object plays several of the roles the
    // settlement asks for.
    ReplacementSettlement settlement{
        { host, host, host, host, run, setMemory, gate, store, bridge, working }
    };
    std::vector<Answer> answers;
    std::vector<List> keptLists;
    // Guards the two fields below, which the job's function writes and resultOfJob reads.
    std::mutex jobLock;
    std::optional<orvantide::bridge::CommandRequest> jobRequest;
    List jobList;
    // Declared last on purpose. It is built from the members above and its job writes to some of
    // them, so it has to be constructed after them and destroyed before them.
    ListPreparation preparation{
        { owner,
          host,
          host,
          host,
          run,
          gate,
          tempoMap,
          bridge,
          working,
          settlement,
          [this] (const orvantide::bridge::CommandRequest& request, const List& list, const juce::String&)
          {
              // Takes the place of the real audio work: it keeps the request and the list and
              // makes no files.
              const std::lock_guard<std::mutex> guard (jobLock);
              jobRequest = request;
              jobList = list;
          } }
    };
};
} // namespace

// Calls the rule directly, without a fixture, gate or job, because it depends on nothing but the
// request, the list and the aligner.
TEST (ListPreparationRule, TheDubsACommandBringsAreCheckedAgainstTheAlignerTheGuideAndEachOther)
{
    IntegrationRecord solo;
    solo.integrationId = "integration.example.one-dub";
    solo.name = "Solo Aligner";
    const std::optional<IntegrationRecord> builtIn = makeBuiltInIntegration();
    const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("any.wav");
    const auto clip = [&file] (const char* name, int track, double start)
    { return clipOf (name, file, track, start, 4.0); };

    // The Guide sits on track 0 at beat 8. Rows that place a clip there again, or give it this
    // clip's id, test what counts as the same clip.
    const auto guide = clip ("Lead", 0, 8.0);
    auto guideIdElsewhere = clip ("Elsewhere", 5, 0.0);
    guideIdElsewhere.clipId = guide.clipId;
    // Two clips without an id on no track, at one place: never the same by their place.
    auto looseGuide = clip ("Loose Lead", -1, 8.0);
    auto looseDub = clip ("Loose", -1, 8.0);
    looseGuide.clipId = looseDub.clipId = {};

    // One more than the limit of 8, each on its own track, so that no two of them clash by place
    // and the count alone causes the refusal.
    std::vector<Clip> nine;

    for (int i = 1; i <= 9; ++i)
        nine.push_back (clip ("D", i, 0.0));

    struct Case
    {
        const char* name;
        const char* command;
        std::optional<IntegrationRecord> aligner;
        Clip guide;
        std::vector<Clip> dubs;
        // How many Dubs at the end of the list the command brings. With three Dubs and a count of
        // 2, the first was there before: "Lead again" lies exactly where the Guide does and still
        // causes no refusal.
        int clipsInRequest;
        juce::String refusal; // empty: the Dubs may be added
    };

    // Two of the rows fix the edge of what counts as one place. On track 2, starts of 0.0 and 0.04
    // beat are the same clip and are refused, while 0.0 and 0.05 are two clips and pass. The
    // expected texts are compared whole, so a reworded message has to be changed here as well.
    const std::vector<Case> cases = {
        { "an aligner of one Dub adds none",
          "addDub",
          solo,
          guide,
          { clip ("A", 1, 0.0), clip ("B", 2, 0.0) },
          1,
          "Adding Dubs needs VocAlign 6 or 7. Choose it under TELVA uses on the Plug-Ins page, then add the "
          "Dub "
          "again." },
        { "an aligner of one Dub keeps no extra Dub",
          "setDub",
          solo,
          guide,
          { clip ("A", 1, 0.0), clip ("B", 2, 0.0) },
          1,
          juce::String::fromUTF8 (
              "Solo Aligner lines up one Dub. Clear the extra Dubs with ×, then switch.") },
        { "without an aligner the text names a plug-in",
          "setDub",
          std::nullopt,
          guide,
          { clip ("A", 1, 0.0), clip ("B", 2, 0.0) },
          1,
          juce::String::fromUTF8 (
              "This plug-in lines up one Dub. Clear the extra Dubs with ×, then switch.") },
        { "a ninth Dub",
          "setDub",
          builtIn,
          guide,
          nine,
          1,
          juce::String::fromUTF8 (
              "TELVA aligns up to 8 Dubs at once. Clear a Dub with ×, then add another.") },
        { "the Guide's clip id is the Guide wherever the clip sits",
          "addDub",
          builtIn,
          guide,
          { clip ("A", 1, 0.0), guideIdElsewhere },
          1,
          "This clip is already the Guide. Pick another clip for the Dub." },
        { "clips on no track are never the same by their place",
          "addDub",
          builtIn,
          looseGuide,
          { clip ("A", 1, 0.0), looseDub },
          1,
          {} },
        { "only the Dubs the command brings are checked",
          "setDubs",
          builtIn,
          guide,
          { clip ("Lead again", 0, 8.0), clip ("A", 1, 0.0), clip ("B", 2, 0.0) },
          2,
          {} },
        { "a Dub the command brings twice, 0.04 beat apart",
          "setDubs",
          builtIn,
          guide,
          { clip ("A", 1, 0.0), clip ("B", 2, 0.0), clip ("B again", 2, 0.04) },
          2,
          "B again is already a Dub. Untick it, then add the Dubs." },
        { "a Dub 0.05 beat from another is another clip",
          "setDubs",
          builtIn,
          guide,
          { clip ("A", 1, 0.0), clip ("B", 2, 0.0), clip ("B later", 2, 0.05) },
          2,
          {} },
    };

    for (const auto& row : cases)
    {
        List list;
        list.hasGuide = true;
        list.guide = row.guide;
        list.hasDub = true;
        // The list keeps its first Dub apart from the extra ones, so a row's Dubs are split here.
        // Each row needs at least one, as front is not defined for an empty vector.
        list.dub = row.dubs.front();
        list.extraDubs.assign (row.dubs.begin() + 1, row.dubs.end());

        orvantide::bridge::CommandRequest request;
        request.cmd = row.command;
        request.clips.resize ((size_t) row.clipsInRequest);

        juce::String refusal;
        // An empty refusal in the table means that the rule must say yes. The answer and the text
        // are checked separately, so a yes that still leaves a message behind fails too.
        EXPECT_EQ (ListPreparation::checkDubCanBeAdded (request, list, row.aligner, refusal),
                   row.refusal.isEmpty())
            << row.name;
        EXPECT_EQ (refusal, row.refusal) << row.name;
    }
}

// Each row starts from a state in which the change would go through and breaks one thing. The
// answer then has to come during the call, with the right text, and without keeping the gate or
// starting the job.
TEST_F (ListPreparationTest, AChangeThatCannotGoOnIsAnsweredAtOnceAndEndsWhatItBegan)
{
    struct Case
    {
        const char* name;
        // Runs after the common reset, so it has to state just what differs from a working setup.
        std::function<void()> setUp;
        juce::String answer;
        juce::String problem; // the problem filed, empty for none
    };

    const juce::String busy = "TELVA is busy. Wait for the current operation to finish, then try again.";
    const juce::String editorOpen = "Close the VocAlign editor before setting a new Guide or Dub.";
    const juce::String unavailable = "The selected TELVA integration is not available.";

    const std::vector<Case> cases = {
        { "the program goes away", [this] { host.shuttingDown = true; }, "TELVA is shutting down.", {} },
        { "the aligner's editor is open",
          [this] { host.editorVisible = true; },
          editorOpen,
          "VOCALIGN-BUSY: " + editorOpen },
        { "another operation holds the gate",
          [this]
          {
              // The gate is taken by an alignment under its own id, as if one were running when
              // the change arrives.
              juce::String id, error;
              EXPECT_TRUE (gate.begin (AlignOperationGate::aligning, "align-1", id, error)) << error;
          },
          busy,
          "WORKFLOW-BUSY: " + busy },
        { "no aligner is chosen", [this] { host.chosen.reset(); }, unavailable, {} },
        { "no adapter was made yet", [this] { owner.adapter = nullptr; }, unavailable, {} },
        { "the aligner cannot be activated",
          [this] { owner.activates = false; },
          "The selected TELVA integration could not be activated.",
          {} },
        { "the aligner says why it cannot be activated",
          [this]
          {
              // A reason given by the aligner replaces the general sentence of the row before,
              // which leaves the error text empty.
              owner.activates = false;
              owner.activationError = "The aligner's licence ran out.";
          },
          "The aligner's licence ran out.",
          {} },
    };

    const auto list = twoRoles();

    for (const auto& row : cases)
    {
        // Undoes whatever the row before has set. Logs and problems are emptied too, so that the
        // checks below see this row's entries alone.
        host.shuttingDown = host.editorVisible = false;
        host.chosen = makeBuiltInIntegration();
        host.problems.clear();
        host.captureLines.clear();
        owner = {};
        // Resetting the owner has also cleared its adapter, and without one each later row would
        // be answered as not available.
        owner.adapter = &host.pluginStandIn;
        // Releases what the busy row took. If the gate stayed held, the rows after it would be
        // refused as busy and not for their own reason.
        gate.end ({});
        row.setUp();
        // Compared again after the call. In the busy row it is true and must stay true, because a
        // refused change may not release a gate that another operation holds; in the other rows it
        // must be free again.
        const auto gateHeldBefore = gate.isBusy();

        const auto answer = send ("setDub", list);

        ASSERT_TRUE (answer.has_value()) << row.name;
        EXPECT_FALSE (answer->first) << row.name;
        EXPECT_EQ (answer->second, row.answer) << row.name;
        EXPECT_EQ (host.problems.joinIntoString ("\n"), row.problem) << row.name;
        EXPECT_EQ (gate.isBusy(), gateHeldBefore) << row.name;
        // Has to hold before the last line is read by its index. Just the start of that line is
        // compared, since a measured time follows it.
        ASSERT_FALSE (host.captureLines.isEmpty()) << row.name;
        EXPECT_TRUE (host.captureLines[host.captureLines.size() - 1].startsWith ("role change setDub took "))
            << row.name;
    }

    // Joining first makes sure a job that was started by mistake has finished and left its trace.
    // After that the field can be read without the lock.
    preparation.joinJob();
    EXPECT_FALSE (jobRequest.has_value()) << "no change started the job";
}

TEST_F (ListPreparationTest, AClearIsAnsweredAtOnceAndSaysWhatTheListStillNeeds)
{
    // An earlier alignment is made up here, so that the checks can tell a value the clear has
    // reset from one that was empty all along.
    run.setLastAlignedSelection ("aligned before");
    working.arrangementWindow().applied = true;
    working.arrangementWindow().windowSamples = 48000;

    // The only Dub goes and the Guide stays: the aligner lets go of its clips.
    auto list = twoRoles();
    // The flag alone takes the Dub away; the clip's data stays in the list.
    list.hasDub = false;
    auto answer = send ("clearDub", list);

    ASSERT_TRUE (answer.has_value());
    EXPECT_TRUE (answer->first);
    EXPECT_TRUE (keptLists.back().hasGuide);
    EXPECT_EQ (lastStatus(), "Guide set. Now set a dub.");
    EXPECT_EQ (owner.threadStops, 1) << "a clear stops a running alignment";
    EXPECT_TRUE (run.getLastAlignedSelection().isEmpty());
    EXPECT_FALSE (working.arrangementWindow().applied);
    EXPECT_EQ (working.arrangementWindow().windowSamples, 0);
    EXPECT_TRUE (host.captureLines.joinIntoString ("\n").contains ("session after clearing a role: "));
    EXPECT_FALSE (gate.isBusy());
    // With no Dub left there is nothing to prepare, so the audio is not marked as stale. The
    // second half of this test, where a Guide and a Dub remain, expects the opposite.
    EXPECT_FALSE (preparation.isWorkingAudioStale());

    // A Dub goes and a Guide and a Dub stay: the working audio is made again before the next Align.
    run.setLastAlignedSelection ("aligned before");
    // The command name says several Dubs, but what counts is the list that comes with it: it still
    // has a Guide and a Dub.
    answer = send ("clearDubs", twoRoles());

    ASSERT_TRUE (answer.has_value());
    EXPECT_TRUE (answer->first);
    EXPECT_EQ (lastStatus(), "Dub cleared.");
    EXPECT_TRUE (run.getLastAlignedSelection().isEmpty());
    EXPECT_TRUE (preparation.isWorkingAudioStale());
    EXPECT_FALSE (gate.isBusy());

    // The mark stays until the preparation is told that the audio was made again; the clear itself
    // does not remake it.
    preparation.workingAudioRemade();
    EXPECT_FALSE (preparation.isWorkingAudioStale());
    preparation.joinJob();
    EXPECT_FALSE (jobRequest.has_value()) << "a clear needs no job";
}

TEST_F (ListPreparationTest, APreparedChangeIsAnsweredOnceByTheResultOfItsOwnRequest)
{
    const auto list = twoRoles();

    // No answer during the call means the change was accepted for preparation. From here on the
    // gate stays held until a result with the same request id is applied.
    EXPECT_FALSE (send ("setDub", list, 96.0).has_value()) << "the job's result answers";
    EXPECT_TRUE (gate.isBusy()) << "the preparation holds the gate until its answer";
    EXPECT_EQ (owner.aligners, juce::StringArray ({ "orvantide.engine.align" }));
    EXPECT_EQ (owner.cleanups, 1) << "files no record names go before new ones are made";
    EXPECT_EQ (preparation.deviceTempo(), 96.0);
    EXPECT_TRUE (
        host.runtimeLog.contains ("\nGuide: Lead on \"Lead track\" @ 0.00 beats, 4.00 beats long [any.wav]"))
        << host.runtimeLog;

    // The job itself has finished, but its result is marked as having no audio, which is the
    // failing way out.
    const auto failed = resultOfJob (false);
    EXPECT_EQ (failed.request.id, "r1");

    // The result of another request changes nothing.
    auto stranger = failed;
    stranger.request.id = "another";
    preparation.applyPreparedAlignSession (stranger);
    EXPECT_TRUE (answers.empty());
    EXPECT_TRUE (gate.isBusy());

    preparation.applyPreparedAlignSession (failed);
    ASSERT_EQ (answers.size(), 1u);
    EXPECT_FALSE (answers[0].first);
    EXPECT_EQ (
        host.problems.joinIntoString ("\n"),
        "AUDIO-IMPORT: TELVA could not read the clip audio. Consolidate the clip in Live, then try again.");
    // A failed preparation must free the gate as well, or the next change in this test would be
    // refused as busy.
    EXPECT_FALSE (gate.isBusy());

    // The change was answered: its result again is no second answer.
    preparation.applyPreparedAlignSession (failed);
    EXPECT_EQ (answers.size(), 1u);

    // The next change, its audio made, keeps its list.
    EXPECT_FALSE (send ("setDub", list).has_value());
    preparation.applyPreparedAlignSession (resultOfJob (true));
    ASSERT_EQ (answers.size(), 2u);
    EXPECT_TRUE (answers[1].first) << answers[1].second;
    // The callback receives the list that is kept, and after a success it has both roles.
    EXPECT_TRUE (keptLists.back().hasGuide && keptLists.back().hasDub);
    EXPECT_EQ (lastStatus(), "Guide and dub loaded. Ready to align.");
    EXPECT_FALSE (gate.isBusy());
}
