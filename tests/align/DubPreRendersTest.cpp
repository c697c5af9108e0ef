// Renders of the aligner plug-in's current state made ahead of an Apply: one pass for all Dubs,
// each render kept under the Dub it was asked for, the render log, and the Apply and the export
// that move a kept render into place instead of rendering again.

#include "align/AlignRenderLog.h"
#include "align/TelvaWorkflowFixture.h"
#include "messages/FormatMessage.h"

using namespace orvtest::telva;

namespace
{
/** An aligner plug-in's adapter that renders tones: Dub n at level n / 10, or a copy of a given
    file. Its answers to a render of several Dubs may come in any order, and a Dub may fail. */
struct FakePluginAligner : public BuiltInAlignAdapter
{
    // The tests set these between calls; the fake reads them afresh each time, so a change takes
    // effect on the next render or question.
    int dubs = 1;
    bool playbackRegions = true, acceptsBackground = true, answersBackwards = false;
    // Dub numbers that answer with a failure and get no file written at all.
    std::vector<int> failing;
    // While this names an existing file, each Dub's render is a copy of it instead of a tone.
    juce::File copyOf;
    // Counts only the renders asked for one Dub at a time. If it stays at 0 after an Apply or an
    // export, the audio came from a kept render.
    int singleRenders = 0;
    // The list and the callback of a background render that was accepted but has not run yet;
    // finishBackground carries it out.
    std::vector<std::pair<int, juce::File>> pendingList;
    std::function<void (std::vector<DubRender>)> pendingDone;

    // Dub 1 peaks at 0.1, Dub 2 at 0.2 and Dub 3 at 0.3, so a tolerance of 0.01 is enough to tell
    // whose audio a file holds.
    static float levelOf (int dub) { return 0.1f * (float) dub; }

    void write (int dub, const juce::File& target) const
    {
        if (copyOf.existsAsFile())
            copyOf.copyFileTo (target);
        else
            writeTone (target, 8000.0, 1.0, levelOf (dub));
    }

    // Serves both the waiting and the background render. The files are written in the list's order
    // and only the answers are reversed, so a receiver that pairs answers with files by position
    // goes wrong, while one that goes by dubNumber does not.
    std::vector<DubRender> renderAll (const std::vector<std::pair<int, juce::File>>& list) const
    {
        std::vector<DubRender> results;

        for (const auto& [dub, file] : list)
        {
            const auto fails = std::find (failing.begin(), failing.end(), dub) != failing.end();

            if (! fails)
                write (dub, file);

            results.push_back ({ dub, ! fails, "rendered Dub " + juce::String (dub) });
        }

        if (answersBackwards)
            std::reverse (results.begin(), results.end());

        return results;
    }

    void finishBackground()
    {
        // Taking the callback out first leaves pendingDone empty while it runs, so a callback that
        // starts another render can store its own there. A render must be pending: calling an
        // empty std::function throws.
        auto done = std::exchange (pendingDone, {});
        done (renderAll (pendingList));
    }

    bool hasPlaybackRegions() const override { return playbackRegions; }
    bool hasPluginInstance() const override { return true; }
    int renderBitDepth() const override { return 16; }
    int dubCount() const override { return dubs; }
    double sessionSampleRate() const override { return 8000.0; }
    juce::String statusText() const override { return "rendered on its own"; }

    bool renderFirstDub (const juce::File& target, int, juce::String&) override
    {
        ++singleRenders;
        write (1, target);
        return true;
    }

    bool renderDub (int dub, const juce::File& target, int, juce::String&) override
    {
        ++singleRenders;
        write (dub, target);
        return true;
    }

    std::vector<DubRender> renderDubsTogether (const std::vector<std::pair<int, juce::File>>& list,
                                               int) override
    {
        return renderAll (list);
    }

    // Accepting writes no file yet, which lets a test look at the state in between. A refusal
    // stores nothing and never calls done.
    bool startRenderingDubs (const std::vector<std::pair<int, juce::File>>& list,
                             int,
                             std::function<void (std::vector<DubRender>)> done) override
    {
        if (! acceptsBackground)
            return false;

        pendingList = list;
        pendingDone = std::move (done);
        return true;
    }
};

/** The level of a mono tone file: its largest sample. */
float peakOf (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    // No level lies near -1, so a missing or unreadable file fails the comparison instead of
    // passing for a silent one.
    if (reader == nullptr)
        return -1.0f;

    juce::AudioBuffer<float> buffer (1, (int) reader->lengthInSamples);
    reader->read (&buffer, 0, (int) reader->lengthInSamples, 0, true, false);
    return buffer.getMagnitude (0, 0, buffer.getNumSamples());
}

class DubPreRendersTest : public TelvaWorkflowTest
{
protected:
    FakePluginAligner aligner;

    // The host gets a pointer to the fixture's own fake, so what a test sets on aligner later also
    // reaches the workflow.
    DubPreRendersTest() { host.plugin = &aligner; }

    // Lets the workflow create its adapter from a record and checks that it got the fake. A failed
    // ASSERT here leaves only this helper, not the test that called it.
    void usePluginAligner()
    {
        IntegrationRecord record;
        record.integrationId = "test-aligner";
        record.name = "Test aligner";
        telva().createAlignAdapter (record);
        ASSERT_EQ (telva().alignAdapter(), &aligner);
    }

    juce::String renderLog() const
    {
        // Without carriage returns, the tests can search for "\n" before an entry whichever line
        // ends the log was written with.
        return AlignRenderLog::fileIn (store.root()).loadFileAsString().removeCharacters ("\r");
    }

    // The tests look into this folder itself, because an empty files() alone would not show that
    // the audio has gone from the disk.
    juce::File rendersFolder() const { return store.root().getChildFile ("renders-together"); }

    /** One Dub ready for Apply with the plug-in aligner. */
    orvantide::bridge::LiveSession preparedOneDub()
    {
        auto list = listOf (clipOf ("Lead", take ("guide.wav", 8000.0), 0, 0.0, 4.0),
                            { clipOf ("Double", take ("dub.wav", 8000.0), 1, 0.0, 4.0) },
                            8000.0);
        list.dub.isArrangement = list.dub.stateCaptured = true;
        juce::String error;
        EXPECT_TRUE (telva().prepareAlignWorkingAudio (list, error)) << error;
        usePluginAligner();
        return list;
    }

    // Builds a step whose operation has already begun at the gate. The gate must be free at this
    // point, so an earlier step has to have ended, either through the Apply itself or through
    // gate.end.
    AlignApplyStep applyStep (const orvantide::bridge::LiveSession& list)
    {
        AlignApplyStep step;
        step.list = list;
        step.tempo = 240.0; // a beat is a quarter second: the 1 s take fills its 4-beat clip
        step.requestId = "commit-" + juce::String (++requests);
        step.job = std::make_shared<CommitJob>();
        juce::String error;
        EXPECT_TRUE (
            gate.begin (AlignOperationGate::committing, step.requestId, step.job->operationId, error));
        return step;
    }
};

// Dub 2 fails and the answers come as 3, 2, 1. Both the file name and the peak are checked, since
// a right name could still hold another Dub's audio.
TEST_F (DubPreRendersTest, AllDubsRenderInOnePassAndEachRenderIsKeptUnderTheDubItWasAskedFor)
{
    usePluginAligner();
    aligner.dubs = 3;
    aligner.failing = { 2 };
    aligner.answersBackwards = true; // the answers' order says nothing about their Dubs

    telva().preRenders().renderDubsTogetherNow (telva().alignAdapter(), false, 3);

    const auto& kept = telva().preRenders().files();
    ASSERT_EQ (kept.size(), 2u);
    EXPECT_EQ (kept.at (1).getFileName(), "dub-1.wav");
    EXPECT_EQ (kept.at (3).getFileName(), "dub-3.wav");
    EXPECT_NEAR (peakOf (kept.at (1)), FakePluginAligner::levelOf (1), 0.01f) << "Dub 1's own audio";
    EXPECT_NEAR (peakOf (kept.at (3)), FakePluginAligner::levelOf (3), 0.01f);
    EXPECT_FALSE (rendersFolder().getChildFile ("dub-2.wav").exists()) << "a failed render leaves no file";
    // The count sets successful renders against those asked for, and the line break before it pins
    // the entry to the start of a line.
    EXPECT_TRUE (renderLog().contains ("\nRendered 2 of 3 Dubs together in ")) << renderLog();
    EXPECT_FALSE (renderLog().contains ("kept answering")) << "the program waited for it";
    EXPECT_TRUE (host.statuses.contains ("Rendering current VocAlign state..."));

    // A render numbered from 0 names no Dub of the list: nothing is taken for the wrong Dub.
    struct ZeroBased : public FakePluginAligner
    {
        std::vector<DubRender> renderDubsTogether (const std::vector<std::pair<int, juce::File>>& list,
                                                   int) override
        {
            auto results = renderAll (list);
            // The files are written as Dubs 1 and 2, but the answers now say 0 and 1. Answer 0
            // matches no Dub asked for; answer 1 matches dub-1.wav, which does hold Dub 1. Nothing
            // vouches for dub-2.wav, so it has to go.
            for (auto& result : results)
                --result.dubNumber;
            return results;
        }
    } zeroBased;
    zeroBased.dubs = 2;
    telva().preRenders().renderDubsTogetherNow (&zeroBased, false, 2);
    ASSERT_EQ (telva().preRenders().files().size(), 1u) << "the earlier renders were discarded first";
    EXPECT_EQ (telva().preRenders().files().at (1).getFileName(), "dub-1.wav");
    EXPECT_NEAR (peakOf (telva().preRenders().files().at (1)), FakePluginAligner::levelOf (1), 0.01f)
        << "Dub 2's audio never stands for Dub 1";
    EXPECT_FALSE (rendersFolder().getChildFile ("dub-2.wav").exists());
    // The second pass asks for Dubs 1 and 2 only, so overwriting files would leave dub-3.wav from
    // the first pass behind. Its absence shows that the old renders were really deleted.
    EXPECT_FALSE (rendersFolder().getChildFile ("dub-3.wav").exists()) << "the earlier render went";
}

TEST_F (DubPreRendersTest, NothingIsRenderedAheadWithTheBuiltInEngineOneDubAtOnceOrNoPlaybackRegions)
{
    struct Case
    {
        const char* name;
        bool builtIn, regions;
        int dubs;
    };

    usePluginAligner();

    for (const auto& c : { Case{ "built-in engine", true, true, 3 },
                           Case{ "one Dub", false, true, 1 },
                           Case{ "no playback regions", false, false, 3 } })
    {
        aligner.playbackRegions = c.regions;
        aligner.dubs = c.dubs;
        telva().preRenders().renderDubsTogetherNow (telva().alignAdapter(), c.builtIn, c.dubs);

        // The one-Dub case is left out because a background start does take a single Dub, as the
        // next test shows; only the waiting render skips it.
        if (c.builtIn || ! c.regions)
        {
            EXPECT_FALSE (
                telva().preRenders().startPreRenderingDubs (telva().alignAdapter(), c.builtIn, c.dubs, {}))
                << c.name;
        }

        // The cases share one store, so anything an earlier case left behind would show up here
        // too.
        EXPECT_TRUE (telva().preRenders().files().empty()) << c.name;
        EXPECT_FALSE (rendersFolder().exists()) << c.name;
        EXPECT_FALSE (AlignRenderLog::fileIn (store.root()).exists()) << c.name;
    }
}

TEST_F (DubPreRendersTest, ABackgroundRenderKeepsItsDubsAndRunsItsCompletionOrCleansUpWhenTheWindowWent)
{
    usePluginAligner();
    int completions = 0;

    // True means only that the render is under way; the fake does the work in finishBackground.
    ASSERT_TRUE (telva().preRenders().startPreRenderingDubs (
        telva().alignAdapter(), false, 1, [&] { ++completions; }));
    EXPECT_TRUE (telva().preRenders().isRunning());
    EXPECT_EQ (host.preRendersStarted, 1) << "the capture steps wait from now";
    aligner.finishBackground();
    EXPECT_FALSE (telva().preRenders().isRunning());
    // Each start notice needs its end notice, or the capture steps would go on waiting.
    EXPECT_EQ (host.preRendersEnded, 1);
    EXPECT_EQ (completions, 1);
    ASSERT_EQ (telva().preRenders().files().size(), 1u);
    EXPECT_TRUE (renderLog().contains ("\nRendered 1 of 1 Dub in ")) << renderLog();
    EXPECT_TRUE (renderLog().contains (" ms while Orvantide kept answering\n")) << renderLog();

    // The window closes while the next one runs: its files go, and its completion still runs.
    aligner.dubs = 2;
    ASSERT_TRUE (telva().preRenders().startPreRenderingDubs (
        telva().alignAdapter(), false, 2, [&] { ++completions; }));
    EXPECT_TRUE (telva().preRenders().files().empty()) << "a new render discards the earlier one";
    host.alive->store (false);
    aligner.finishBackground();
    // One completion came from the first render and one from this. Whoever waits for the
    // completion must hear of the end even when the renders are thrown away.
    EXPECT_EQ (completions, 2);
    EXPECT_EQ (rendersFolder().findChildFiles (juce::File::findFiles, false).size(), 0);
    EXPECT_TRUE (telva().preRenders().files().empty());

    // A refused start leaves nothing behind.
    host.alive->store (true);
    aligner.acceptsBackground = false;
    EXPECT_FALSE (telva().preRenders().startPreRenderingDubs (
        telva().alignAdapter(), false, 2, [&] { ++completions; }));
    EXPECT_EQ (rendersFolder().findChildFiles (juce::File::findFiles, false).size(), 0);
    // Still 2: a refused start answers with false and does not run the completion, so the caller
    // has to carry on by itself.
    EXPECT_EQ (completions, 2);
}

TEST_F (DubPreRendersTest, AnApplyWaitsForTheRenderAheadAndMovesItIntoPlaceInsteadOfRenderingAgain)
{
    const auto list = preparedOneDub();
    const auto step = applyStep (list);

    // Nothing was rendered ahead in this test, so the Apply starts the background render itself
    // and returns with its job still open.
    telva().continueAlignApply (step);
    EXPECT_FALSE (step.job->done.wait (0)) << "the preparation waits for the render";
    aligner.finishBackground();
    // A wait of 0 only polls, so this holds only if the rest of the Apply was done by the time
    // finishBackground returned.
    ASSERT_TRUE (step.job->done.wait (0));
    ASSERT_TRUE (step.job->ok) << step.job->error;

    EXPECT_EQ (aligner.singleRenders, 0) << "the kept render was used";
    EXPECT_NEAR (peakOf (juce::File (step.job->commitPath)), FakePluginAligner::levelOf (1), 0.01f);
    EXPECT_TRUE (telva().preRenders().files().empty());
    EXPECT_EQ (rendersFolder().findChildFiles (juce::File::findFiles, false).size(), 0)
        << "moved, not copied";
    EXPECT_TRUE (host.runtimeLog.contains ("\nrendered Dub 1"));
    EXPECT_TRUE (renderLog().contains ("\nrendered Dub 1\n(rendered before the checks)\n")) << renderLog();
    EXPECT_TRUE (renderLog().contains ("\nCommit preparation ms: queued=")) << renderLog();

    // With the window gone by the end of the render, the Apply ends in its shutting-down words.
    gate.end (step.job->operationId);
    // The first operation was ended just above so that applyStep can begin another one at the
    // gate.
    const auto second = applyStep (list);
    telva().continueAlignApply (second);
    // The window goes after the render was started, so it is the render's completion that has to
    // notice it and finish the job. Otherwise a waiter on done would never wake.
    host.alive->store (false);
    aligner.finishBackground();
    ASSERT_TRUE (second.job->done.wait (0));
    EXPECT_FALSE (second.job->ok);
    EXPECT_EQ (second.job->error, "TELVA is shutting down. No Live change was made.");
}

TEST_F (DubPreRendersTest, TheExportMovesAKeptRenderOfDubOneIntoItsFile)
{
    usePluginAligner();
    aligner.dubs = 2;
    // Dub 2 answers first, so an export that simply took the first answer would write a peak of
    // 0.2 instead of 0.1.
    aligner.answersBackwards = true;
    telva().preRenders().renderDubsTogetherNow (telva().alignAdapter(), false, 2);

    ASSERT_TRUE (telva().exportAlignedAudio());

    EXPECT_EQ (aligner.singleRenders, 0);
    EXPECT_NEAR (peakOf (store.alignedFile()), FakePluginAligner::levelOf (1), 0.01f) << "Dub 1, not Dub 2";
    EXPECT_TRUE (renderLog().contains ("\nrendered Dub 1\n(rendered together with the other Dubs)\n"))
        << renderLog();
    EXPECT_EQ (telva().preRenders().files().count (2), 1u) << "Dub 2's render waits for its Apply";
}

TEST_F (DubPreRendersTest, APlugInAlignerThatIsBusyOrCameBackUnchangedStopsTheApplyInItsWords)
{
    struct Case
    {
        const char* name;
        bool busy, captureFailed, assignmentsRefused;
        juce::String text;
    };

    // The third case sets captureFailed as well, so it also shows that refused assignments take
    // precedence over the general words for an unchanged Dub.
    const Case cases[] = {
        { "still at work",
          true,
          false,
          false,
          "VocAlign is still lining up this Dub. Wait until it has finished, then press Apply again." },
        { "capture gave up",
          false,
          true,
          false,
          orvantide::messages::formatMessage ("dub-unchanged", { { "clip", "Dub 1" } }) },
        { "assignments refused",
          false,
          true,
          true,
          juce::String (juce::CharPointer_UTF8 (
              "VocAlign 7 did not take the track assignments. In VocAlign, set the Guide\xe2\x80\x99s menu "
              "to Set "
              "as Guide and each Dub\xe2\x80\x99s to Dub track (Guide); VocAlign then aligns them.")) },
        { "not aligned yet",
          false,
          false,
          false,
          "VocAlign has not changed this Dub yet. Wait until VocAlign has finished, then press Apply "
          "again." },
    };

    const auto list = preparedOneDub();
    // With the background render refused, each Apply ends within continueAlignApply, so its result
    // can be checked straight after the call.
    aligner.acceptsBackground = false;
    aligner.copyOf = telva().dubFileFor (list); // the aligner gives the Dub back as it was

    for (const auto& c : cases)
    {
        // The rendered audio is the same unchanged Dub in each case, so these three flags alone
        // decide which words appear.
        host.alignerBusy = c.busy;
        host.captureGaveUp = c.captureFailed;
        host.assignmentsRefused = c.assignmentsRefused;
        const auto step = applyStep (list);
        telva().continueAlignApply (step);
        ASSERT_TRUE (step.job->done.wait (0)) << c.name;
        EXPECT_FALSE (step.job->ok) << c.name;
        EXPECT_EQ (step.job->error, c.text) << c.name;
        // The loop relies on this as well: with the gate still held, begin in the next applyStep
        // would fail.
        EXPECT_FALSE (gate.isBusy()) << c.name;
        EXPECT_FALSE (store.recoveryFile ("s1", "life-1").exists()) << c.name;
        EXPECT_FALSE (store.preparedDubFile ("s1", "life-1", ".wav").exists())
            << c.name << ": the next Apply may go on";
    }
}
} // namespace
