/*
 * Runs EditAraHost against the test editor to check how it waits for ARA analysis, reports that
 * wait and judges whether a clip's edit kept its notes. The fixture loads the editor, openTwoClips
 * opens clips A and B and keeps their ids, and the tests then poll an AnalysisWait or edit a
 * region through the control and read the host's answer. The control is one object shared by the
 * tests, so a stall set in one test must be taken back before the next. The classification rules
 * are also tested alone, without host or session.
 */
#include "ara/EditAraHost.h"
#include "plugins/Vst3AraFactorySource.h"

#include "TestEditorModule.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

using orvantide::ara::EditAraHost;

namespace
{
constexpr double sessionRate = 48000.0;

/** The wait for the test editor's analysis and what the host knows of a clip's edit. */
class EditAraHostAnalysisTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.registerBasicFormats();
        control.clearFailures();
        control.stallAnalysis (false);
        ASSERT_TRUE (host->loadPlugin (orvtest::testEditorBundle(), sessionRate, {})) << host->statusText();
    }

    // The host goes before the checks, because its document controller lives as long as its
    // session does. The stall is lifted first, so it reaches neither the closing of this session
    // nor the next test.
    void TearDown() override
    {
        control.stallAnalysis (false);
        host.reset();
        EXPECT_EQ (orvtest::testEditorFailures(), "");
        EXPECT_EQ (control.documentControllerCount(), 0);
    }

    // Both clips last 4800 frames (0.1 s), A from 0 and B from 9600 (0.2 s), so they never
    // overlap. ids[0] is then A and ids[1] is B. An ASSERT that fails in here leaves only this
    // helper and the calling test runs on, with ids still empty.
    void openTwoClips()
    {
        EditAraHost::MultiClipRequest request;
        request.sampleRate = sessionRate;
        request.tempo = 120.0;
        request.numerator = 4;
        request.denominator = 4;

        for (const auto* name : { "A", "B" })
        {
            const auto file = juce::File (folder.path()).getChildFile (juce::String (name) + ".wav");
            orvtest::writeFloatWav (file, sessionRate, 1, 4800, orvtest::rampSample);
            EditAraHost::ClipSpec spec;
            spec.source = file;
            spec.name = name;
            spec.projectStart = name[0] == 'A' ? 0 : 9600;
            spec.length = 4800;
            request.tracks.push_back ({ name, { spec } });
        }

        std::vector<int> trackIds;
        std::vector<std::vector<int>> clipIds;
        ASSERT_TRUE (host->openMultiClipSession (request, trackIds, clipIds)) << host->statusText();
        ids = { clipIds[0][0], clipIds[1][0] };
    }

    /** Polls as the edit engine does until the wait ends; the number of polls, or -1 past the cap. */
    int pollUntilSettled (EditAraHost::AnalysisWait& wait, int cap)
    {
        // Polls count from 1, so a wait that is over at once gives 1, and -1 can only mean that
        // the cap ran out.
        for (int poll = 1; poll <= cap; ++poll)
            if (host->pollAnalysis (wait))
                return poll;

        return -1;
    }

    orvtest::ITestAraEditorControl& control = orvtest::testEditorControl();
    orvtest::TemporaryFolder folder;
    SharedTempoMap tempoMap;
    juce::AudioFormatManager formats;
    orvantide::plugins::Vst3AraFactorySource factorySource;
    // Declared after the map, formats and factory source that its constructor takes: members are
    // built in the order of declaration, and this one is destroyed before them.
    std::unique_ptr<EditAraHost> host = std::make_unique<EditAraHost> (tempoMap, formats, factorySource);
    std::vector<int> ids;
};
} // namespace

TEST_F (EditAraHostAnalysisTest, WithoutASessionThereIsNothingToWaitFor)
{
    EditAraHost::AnalysisWait wait;
    EXPECT_TRUE (host->pollAnalysis (wait));
    EXPECT_EQ (wait.startMs, 0u) << "the wait never started";
    EXPECT_EQ (wait.polls, 0);
    EXPECT_FALSE (host->isAnalysisComplete());
    EXPECT_EQ (host->analysisStartCount(), 0u);
}

// wait.polls stops counting at the poll that first sees the analysis complete, and stablePolls
// counts the polls after it. If completion were first seen at poll 4, the wait would end at poll 4
// + 15 = 19 with wait.polls still 4.
TEST_F (EditAraHostAnalysisTest, TheWaitEndsFifteenPollsAfterTheAnalysisIsFirstSeenComplete)
{
    openTwoClips();
    EXPECT_FALSE (host->isAnalysisComplete()) << "the editor analyses both sources in steps";

    EditAraHost::AnalysisWait wait;
    const auto polls = pollUntilSettled (wait, 1000);
    ASSERT_GT (wait.polls, 1);
    EXPECT_EQ (polls, wait.polls + EditAraHost::stableAnalysisPolls);
    EXPECT_EQ (wait.stablePolls, EditAraHost::stableAnalysisPolls);
    EXPECT_TRUE (wait.everIncomplete);
    EXPECT_NE (wait.startMs, 0u);
    EXPECT_TRUE (host->isAnalysisComplete());
    EXPECT_EQ (host->analysisStartCount(), 2u) << "one start per source";

    host->reportAnalysisWait (wait, 21000);
    const auto status = host->statusText();
    EXPECT_TRUE (status.startsWith ("Analysis complete for Vovious after ")) << status;
    EXPECT_TRUE (status.endsWith (" ms, " + juce::String (wait.polls)
                                  + " poll(s); analysis was ever reported incomplete: yes; model updates: "
                                    "analysisStarted=2 analysisCompleted=2 sourceContentChanged=0 "
                                    "modificationChanged=0"))
        << status;

    // An analysis complete at the first poll: one poll, never incomplete, over on the 16th.
    EditAraHost::AnalysisWait again;
    EXPECT_EQ (pollUntilSettled (again, 1000), 16);
    EXPECT_EQ (again.polls, 1);
    EXPECT_FALSE (again.everIncomplete);
    host->reportAnalysisWait (again, 21000);
    EXPECT_TRUE (host->statusText().contains ("1 poll(s); analysis was ever reported incomplete: NO;"))
        << host->statusText();
}

TEST_F (EditAraHostAnalysisTest, AnAnalysisThatNeverCompletesIsReportedWithTheLimit)
{
    // Set before the session opens, so that neither source can complete its analysis first. All
    // 200 polls are then counted, and stablePolls keeps its -1, the mark of an analysis never seen
    // complete.
    control.stallAnalysis (true);
    openTwoClips();

    EditAraHost::AnalysisWait wait;
    EXPECT_EQ (pollUntilSettled (wait, 200), -1);
    EXPECT_EQ (wait.polls, 200);
    EXPECT_EQ (wait.stablePolls, -1);
    host->reportAnalysisWait (wait, 21000);
    EXPECT_EQ (host->statusText(), "Analysis did not complete within 21000 ms.");

    // Seen complete but not yet for long enough is no settled analysis either.
    EditAraHost::AnalysisWait almost;
    // Filled in by hand to reach the last state before success: 14 stable polls where 15 are
    // needed. The limit in the text is the one passed to the report, not a measured time.
    almost.startMs = 1;
    almost.polls = 3;
    almost.stablePolls = EditAraHost::stableAnalysisPolls - 1;
    host->reportAnalysisWait (almost, 15000);
    EXPECT_EQ (host->statusText(), "Analysis did not complete within 15000 ms.");
}

TEST_F (EditAraHostAnalysisTest, AnEditedClipCountsItsChangesAndNoLongerPreservesItsSource)
{
    openTwoClips();
    bool preserves = false;

    EXPECT_EQ (host->clipChangeCount (ids[0]), 0u);
    ASSERT_TRUE (host->clipPreservesSource (ids[0], preserves));
    EXPECT_TRUE (preserves);
    EXPECT_EQ (EditAraHost::classifyClipEdit (host->compareClipNotes (ids[0])), 1);

    // Region 0 belongs to clip A, the first one opened. The change count is read after
    // pumpModelUpdates, and one gain edit must count exactly once, for the edited clip alone.
    ASSERT_TRUE (control.setRegionGain (control.playbackRegionRef (0), 0.5f));
    host->pumpModelUpdates();

    EXPECT_EQ (host->clipChangeCount (ids[0]), 1u);
    EXPECT_EQ (host->clipChangeCount (ids[1]), 0u) << "the other clip was not edited";
    ASSERT_TRUE (host->clipPreservesSource (ids[0], preserves));
    EXPECT_FALSE (preserves);
    const auto state = host->compareClipNotes (ids[0]);
    EXPECT_TRUE (state.preservationAsked);
    EXPECT_FALSE (state.preservesSource);

    // An id no clip has answers as nothing at all.
    EXPECT_EQ (host->clipChangeCount (9999), 0u);
    EXPECT_FALSE (host->clipPreservesSource (9999, preserves));
    EXPECT_FALSE (host->compareClipNotes (9999).preservationAsked);
}

// The answers are 0 when preservation was not asked, 1 when the source is preserved whatever the
// notes say, 2 when the notes kept their number and places, and 3 otherwise. Pitch plays no part:
// 100 cents still gives 2. The cases at 1.99 ms and 5 ms lie on either side of the move limit.
TEST (ClipEditClassification, FollowsThePreservationAnswerThenTheNotes)
{
    struct Case
    {
        const char* name;
        EditAraHost::ClipEditState state;
        int expected;
    };

    const Case cases[] = {
        { "nothing asked", { false, true, true, 3, 3, 0.0, 0.0 }, 0 },
        { "source preserved", { true, true, true, 3, 4, 1.0, 0.0 }, 1 },
        { "notes kept, one transposed", { true, false, true, 3, 3, 0.0, 100.0 }, 2 },
        { "a move just under 2 ms", { true, false, true, 3, 3, 0.00199, 0.0 }, 2 },
        { "a note moved by 5 ms", { true, false, true, 3, 3, 0.005, 0.0 }, 3 },
        { "one note more", { true, false, true, 3, 4, 0.0, 0.0 }, 3 },
        { "no notes compared", { true, false, false, 0, 0, 0.0, 0.0 }, 3 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditAraHost::classifyClipEdit (c.state), c.expected) << c.name;
}

TEST_F (EditAraHostAnalysisTest, ClosingMidAnalysisDestroysEverythingInOrder)
{
    openTwoClips();
    EditAraHost::AnalysisWait wait;
    // A first poll that already ended the wait would make this a test of closing after the
    // analysis, so the test stops here if it does.
    ASSERT_FALSE (host->pollAnalysis (wait));
    ASSERT_FALSE (host->isAnalysisComplete()) << "the analysis is under way";

    host->closeSession();
    EXPECT_EQ (orvtest::testEditorFailures(), "");
    EXPECT_EQ (control.modelObjectCount(), 0);
    EXPECT_EQ (control.boundInstanceCount(), 0);

    // The wait has nothing left to wait for.
    EXPECT_TRUE (host->pollAnalysis (wait));
}

TEST_F (EditAraHostAnalysisTest, TheNotesOfAnEditedClipTellKeptFromMoved)
{
    openTwoClips();
    EditAraHost::AnalysisWait wait;
    ASSERT_GT (pollUntilSettled (wait, 1000), 0);

    const auto before = host->compareClipNotes (ids[0]);
    EXPECT_TRUE (before.notesCompared);
    EXPECT_EQ (before.sourceNoteCount, 4) << "a note every 20 ms of the 100 ms clip";
    EXPECT_EQ (EditAraHost::classifyClipEdit (before), 1) << "unedited, the source is preserved";

    // shift and cents are the edit handed to the editor, move and pitch the largest differences
    // the host must then find against the source.
    struct Case
    {
        const char* name;
        double shift;
        double cents;
        double move;
        double pitch;
        int classification;
    };

    const Case cases[] = {
        { "notes kept", 0.0, 0.0, 0.0, 0.0, 2 },
        { "transposed by 100 cents", 0.0, 100.0, 0.0, 100.0, 2 },
        { "moved by 5 ms", 0.005, 0.0, 0.005, 0.0, 3 },
    };

    // The edits do not add up: the third case expects 0 cents although the second transposed by
    // 100. The first case shifts nothing, yet the source no longer counts as preserved, so its
    // result of 2 comes from comparing the notes.
    for (const auto& c : cases)
    {
        ASSERT_TRUE (control.editRegionNotes (control.playbackRegionRef (0), c.shift, c.cents));
        const auto state = host->compareClipNotes (ids[0]);
        EXPECT_TRUE (state.preservationAsked && ! state.preservesSource && state.notesCompared) << c.name;
        EXPECT_EQ (state.modificationNoteCount, state.sourceNoteCount) << c.name;
        EXPECT_NEAR (state.largestMoveSeconds, c.move, 1e-9) << c.name;
        EXPECT_NEAR (state.largestPitchCents, c.pitch, 1e-3) << c.name;
        EXPECT_EQ (EditAraHost::classifyClipEdit (state), c.classification) << c.name;
    }

    // Two clips: a source, a modification and a region each, two sequences, one context; no reader left.
    EXPECT_EQ (control.modelObjectCount(), 9);
}
