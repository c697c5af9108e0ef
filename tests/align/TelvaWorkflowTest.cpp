// The TELVA workflow up to the aligned Dubs, with a host of the test's own: the working audio of
// a list (its refusals as a table, the sample range, the peaks, the one Arrangement window, the
// source file of a clip), the checks before a Dub is added, and the built-in run with its stop.

#include "align/ClipSource.h"
#include "align/TelvaWorkflowFixture.h"
#include "support/MessageLoop.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace orvantide::live;
using namespace orvantide::plugins;
using namespace orvantide::records;

using namespace orvantide::align;
using namespace std::chrono_literals;

using namespace orvtest::telva;

namespace
{
//==============================================================================
// Working audio

TEST_F (TelvaWorkflowTest, TheWorkingAudioIsRefusedWithTheUsersWords)
{
    const auto guide = take ("guide.wav");
    const auto damaged = audio.getChildFile ("damaged.wav");
    // The file exists and starts like a WAV header, so it gets past the check for a missing file
    // and fails when it is read. That is what separates this row's text from the one for
    // "nowhere.wav".
    damaged.replaceWithText ("RIFF this is no audio at all");

    // One refusal per row. The Guide is the same good file throughout, so what changes the answer
    // is the Dub file or liveRate. A liveRate of 0.0 leaves no Live rate to convert to, so clips
    // with unequal rates are refused; the conversion test below has the same mismatch accepted at
    // 48000.
    struct Case
    {
        const char* name;
        juce::File dub;
        double liveRate;
        const char* text;
    };

    // A folder gets the same words as a missing file: a path that exists is not enough, it has to
    // be a file.
    const Case cases[] = {
        { "different rates",
          take ("dub-44.wav", 44100.0),
          0.0,
          "Guide and Dub use different sample rates. Convert the clips in Live, then try again." },
        { "a missing file",
          audio.getChildFile ("nowhere.wav"),
          48000.0,
          "Dub audio is missing. Consolidate the clip in Live, then add the Dub." },
        { "a damaged file",
          damaged,
          48000.0,
          "Dub audio cannot be read. Make the file readable, then add the Dub." },
        { "a folder",
          audio,
          48000.0,
          "Dub audio is missing. Consolidate the clip in Live, then add the Dub." },
    };

    for (const auto& row : cases)
    {
        const auto list = listOf (
            clipOf ("Lead", guide, 0, 0.0, 2.0), { clipOf ("Double", row.dub, 1, 0.0, 2.0) }, row.liveRate);
        juce::String error;
        EXPECT_FALSE (telva().prepareAlignWorkingAudio (list, error)) << row.name;
        EXPECT_EQ (error, row.text) << row.name;
    }
}

TEST_F (TelvaWorkflowTest, AClipAtAnotherRateIsConvertedToLivesRateAndCutToItsSampleRange)
{
    // The Dub file is 2 s at 44100 Hz, and the range starts 0.1 s in and spans 22050 samples,
    // which is half a second. At 48000 Hz that is 22050 / 44100 * 48000 = 24000 samples, the
    // length expected below. Cutting without converting would leave 22050, and converting without
    // cutting 96000.
    auto dub = clipOf ("Double", take ("dub.wav", 44100.0, 2.0), 1, 0.0, 2.0);
    dub.sampleStart = 4410.0;
    dub.sampleEnd = 4410.0 + 22050.0;
    auto guide = clipOf ("Lead", take ("guide.wav", 48000.0, 1.0), 0, 0.0, 2.0);
    guide.sampleStart = 100.0;
    guide.sampleEnd = 101.0; // at most one sample: the whole file
    const auto list = listOf (guide, { dub });

    juce::String error;
    ASSERT_TRUE (telva().prepareAlignWorkingAudio (list, error)) << error;
    EXPECT_TRUE (host.runtimeLog.contains ("\nConverting Dub from 44100 Hz to Live 48000 Hz"));
    // The Guide's range spans one sample, so it counts as no range: all of its 1 s at 48000 Hz is
    // kept instead of a file of one sample.
    EXPECT_EQ (lengthOf (telva().guideFileFor (list)), 48000);
    EXPECT_EQ (lengthOf (telva().dubFileFor (list)), 24000) << "half a second, at Live's rate";
    // Preparing also leaves a format.json in the session folder, beside making the working files.
    EXPECT_TRUE (store.sessionFolder ("s1", "life-1").getChildFile ("format.json").existsAsFile());
}

TEST_F (TelvaWorkflowTest, EveryRoleGetsSixtyFourPeaksAndAnUnreadableOneSaysWhich)
{
    // The list is not const because checkAlignWorkingFiles writes its findings into the clips:
    // confirmed, waveformPeaks and durationSeconds. It reads the working files, so
    // prepareAlignWorkingAudio has to come first.
    auto list = listOf (clipOf ("Lead", take ("guide.wav"), 0, 0.0, 2.0),
                        { clipOf ("Double", take ("dub.wav"), 1, 0.0, 2.0),
                          clipOf ("Third", take ("dub-3.wav"), 2, 0.0, 2.0) });
    juce::String error;
    ASSERT_TRUE (telva().prepareAlignWorkingAudio (list, error)) << error;
    ASSERT_TRUE (telva().checkAlignWorkingFiles (list, error)) << error;

    for (const auto* clip : { &list.guide, &list.dub, &list.extraDubs[0] })
    {
        EXPECT_TRUE (clip->confirmed);
        // This is an ASSERT because the next line indexes into the peaks; going on with an empty
        // vector would read out of bounds.
        ASSERT_EQ (clip->waveformPeaks.size(), 64u);
        EXPECT_NEAR (clip->waveformPeaks[10], 0.5f, 0.01f);
        EXPECT_NEAR (clip->durationSeconds, 1.0, 1e-6);
    }

    // Dub numbers count from 1, with list.dub as Dub 1, so number 2 is extraDubs[0], the clip
    // called "Third". Deleting its working file leaves the source take in place, which shows that
    // the check looks at the working copy.
    telva().workingAudio().dubFile (list, 2).deleteFile();
    EXPECT_FALSE (telva().checkAlignWorkingFiles (list, error));
    EXPECT_EQ (error, "Third audio cannot be read. Make the file readable, then add it with Add Dub.");
}

TEST_F (TelvaWorkflowTest, TheFilesArePaddedOntoOneArrangementWindow)
{
    // 120 bpm: a beat is half a second. The Guide starts at beat 8, the Dub at beat 4.
    const auto list = listOf (clipOf ("Lead", take ("guide.wav", 48000.0, 2.0), 0, 8.0, 4.0),
                              { clipOf ("Double", take ("dub.wav", 48000.0, 2.0), 1, 4.0, 4.0) });
    juce::String error;
    // The window pads the working files, so they have to exist before
    // ensureSharedArrangementWindow is called.
    ASSERT_TRUE (telva().prepareAlignWorkingAudio (list, error)) << error;
    ASSERT_TRUE (telva().ensureSharedArrangementWindow (list, error)) << error;

    // This is a reference into the workflow's state, not a copy: the last check of this test reads
    // the same object again and has to see applied turn false.
    const auto& window = telva().workingAudio().arrangementWindow();
    EXPECT_TRUE (window.applied);
    // The window opens at the earliest clip, the Dub at beat 4, so the Dub needs no lead. The
    // Guide starts 4 beats later, which is 2 s or 96000 samples of silence, followed by its own
    // 96000 samples. Both files end up 192000 samples long, so equal positions in them mean the
    // same moment in the Arrangement.
    EXPECT_EQ (window.dubLeadSamples, 0);
    EXPECT_EQ (window.windowSamples, 96000 + 96000);
    EXPECT_EQ (lengthOf (telva().guideFileFor (list)), window.windowSamples);
    EXPECT_EQ (lengthOf (telva().dubFileFor (list)), window.windowSamples);

    // A working file with no audio fails with the Arrangement sentence.
    writeTone (telva().dubFileFor (list), 48000.0, 0.0);
    // The window was applied a moment ago. A failed second call has to withdraw that, or later
    // steps would go on with a window that no longer fits the files.
    EXPECT_FALSE (telva().ensureSharedArrangementWindow (list, error));
    EXPECT_EQ (error,
               "TELVA could not place the Dubs on the Arrangement timeline. Set the Guide and Dubs again.");
    EXPECT_FALSE (window.applied);
}

TEST_F (TelvaWorkflowTest, SilencePaddingCoversOnlyTheMissingPartOfAWarpedClip)
{
    // before and after are the samples of silence expected ahead of and behind the clip's audio.
    struct Case
    {
        double lengthBeats, offsetBeats;
        bool warped, stretched;
        std::int64_t lengthSamples, before, after;
    };

    // 120 bpm at 48 kHz: 24,000 samples a beat.
    const Case cases[] = {
        { 4.0, 0.0, true, false, 72000, 0, 24000 },    // a beat missing at the end
        { 4.0, -1.0, true, false, 72000, 24000, 0 },   // the empty lead comes first
        { 4.0, -2.0, true, false, 72000, 24000, 0 },   // never more than is missing
        { 4.0, 0.0, false, false, 72000, 0, 0 },       // not warped
        { 4.0, 0.0, true, true, 72000, 0, 0 },         // stretched
        { 4.0, 0.0, true, false, 96000 - 1200, 0, 0 }, // 5 % of a beat: nothing
        { 4.0, 0.0, true, false, 96000 - 1201, 0, 1201 },
    };

    for (const auto& row : cases)
    {
        // A clip of 4 beats needs 4 * 24000 = 96000 samples. With 72000 there, 24000 are missing.
        // An offset of -1 beat puts those 24000 in front; -2 beats would ask for 48000 but is
        // capped at the 24000 missing. A gap of 1200 samples, 5 % of a beat, is tolerated, while
        // 1201 is filled completely and not just by the one sample over the limit.
        const auto [before, after] = silencePaddingForClip (
            row.lengthBeats, row.offsetBeats, row.warped, row.stretched, 120.0, 48000.0, row.lengthSamples);
        EXPECT_EQ (before, row.before) << row.lengthSamples << " " << row.offsetBeats;
        EXPECT_EQ (after, row.after) << row.lengthSamples << " " << row.offsetBeats;
    }
}

TEST_F (TelvaWorkflowTest, TheClipsSourceIsTheFileLivePlaysWhenItIsUsableElseItsFilePath)
{
    // The two paths name different files, so the file name alone tells which one was picked.
    auto clip = clipOf ("Double", take ("consolidated.wav"), 1, 0.0, 2.0);
    clip.liveFilePath = take ("played.wav").getFullPathName();
    EXPECT_EQ (ClipSource::sourceFileOf (clip).getFileName(), "played.wav");

    // A path in liveFilePath that leads to no file is passed over without an error, and the clip's
    // own file path is used.
    clip.liveFilePath = audio.getChildFile ("gone.wav").getFullPathName();
    EXPECT_EQ (ClipSource::sourceFileOf (clip).getFileName(), "consolidated.wav");

    clip.liveFilePath = audio.getFullPathName() + "/../audio/played.wav";
    EXPECT_EQ (ClipSource::sourceFileOf (clip), audio.getChildFile ("played.wav")) << "made canonical";

    // A path that is relative or holds a line break gives an empty File. Callers have to treat
    // that as "no file", not as a place on disk.
    EXPECT_EQ (ClipSource::canonicalFile ("relative/take.wav"), juce::File());
    EXPECT_EQ (ClipSource::canonicalFile (audio.getFullPathName() + "/a\nb.wav"), juce::File());
    EXPECT_TRUE (ClipSource::whyNotUsable (audio).isNotEmpty());
}

//==============================================================================
// Guide and Dub selection

TEST_F (TelvaWorkflowTest, ADubIsRefusedWhenItIsTheGuideAlreadyADubOrTheNinth)
{
    // All clips here share one audio file, including those in the accepted rows, so using the same
    // file is no ground for refusal. What makes a clip the same one is its index together with its
    // start.
    const auto file = take ("any.wav");
    const auto guide = clipOf ("Lead", file, 0, 8.0, 4.0);
    std::vector<orvantide::bridge::LiveClip> eight;

    for (int i = 1; i <= 8; ++i)
        eight.push_back (clipOf ("D" + juce::String (i), file, i, 8.0, 4.0));

    auto nine = eight;
    nine.push_back (clipOf ("D9", file, 9, 8.0, 4.0));

    // Keeps D1 and D2 and swaps the last entry for the clip under test. "Other" has the Guide's
    // index 0 and starts 0.04 beat after it, which still counts as the Guide. At 8.05, 0.05 beat
    // away, it is a different clip and accepted. "Again" has the index and start of D1.
    auto nearGuide = eight;
    nearGuide.resize (3);
    nearGuide.back() = clipOf ("Other", file, 0, 8.04, 4.0);
    auto atGuideEdge = nearGuide;
    atGuideEdge.back().startBeats = 8.05;
    auto repeated = nearGuide;
    repeated.back() = clipOf ("Again", file, 1, 8.0, 4.0);

    struct Case
    {
        const char* command;
        std::vector<orvantide::bridge::LiveClip> dubs;
        int clipsInRequest;
        std::optional<juce::String> refusal; // none: accepted (a preparation starts)
    };

    // Eight Dubs are accepted and nine refused, which fixes the limit from both sides. The same
    // clash is worded differently per command: addDub speaks of "this clip", while addDubs names
    // the clip, since several may be ticked at once.
    const std::vector<Case> cases = {
        { "addDub",
          nine,
          1,
          juce::String::fromUTF8 (
              "TELVA aligns up to 8 Dubs at once. Clear a Dub with ×, then add another.") },
        { "addDub", eight, 1, std::nullopt },
        { "addDub",
          nearGuide,
          1,
          juce::String ("This clip is already the Guide. Pick another clip for the Dub.") },
        { "addDub", atGuideEdge, 1, std::nullopt },
        { "addDub", repeated, 1, juce::String ("This clip is already a Dub. Pick another clip.") },
        { "addDubs", repeated, 2, juce::String ("Again is already a Dub. Untick it, then add the Dubs.") },
        { "addDubs", nearGuide, 1, juce::String ("Other is the Guide. Untick it, then add the Dubs.") },
    };

    for (const auto& row : cases)
    {
        // Every row starts from a fresh workflow, a free gate and a zero count. An accepted row
        // leaves the gate held by its preparation, which would otherwise spill over into the next
        // row.
        workflow.reset();
        gate.end ({});
        preparationsStarted = 0;
        // An empty answer means that the change was taken on and a preparation is under way. A
        // refusal comes back at once as a pair: false and the text for the user.
        const auto answer = change (row.command, listOf (guide, row.dubs));

        if (row.refusal)
        {
            ASSERT_TRUE (answer.has_value()) << row.command << " " << *row.refusal;
            EXPECT_FALSE (answer->first);
            EXPECT_EQ (answer->second, *row.refusal);
            EXPECT_FALSE (gate.isBusy());
        }
        else
        {
            // The text after << is evaluated when the expectation fails, that is when there is an
            // answer, so reading answer->second here does not touch an empty optional.
            EXPECT_FALSE (answer.has_value())
                << row.command << " " << row.dubs.size() << " " << answer->second;
            // The threads are stopped before the count and the gate are looked at, so no
            // preparation is still running during the checks. Stopping does not free the gate.
            workflow->stopThreads();
            EXPECT_EQ (preparationsStarted, 1);
            EXPECT_TRUE (gate.isBusy()) << "the preparation holds the gate until its answer";
        }
    }
}

TEST_F (TelvaWorkflowTest, AOneDubAlignerRefusesAddingDubsAndAClearLeavingTheGuideAnswersAtOnce)
{
    // The clip itself is acceptable, so the refusal comes from the chosen aligner.
    IntegrationRecord oneDub;
    oneDub.integrationId = "integration.example.one-dub";
    oneDub.name = "Solo Aligner";
    host.chosen = oneDub;
    const auto file = take ("any.wav");
    const auto guide = clipOf ("Lead", file, 0, 0.0, 4.0);

    auto answer = change ("addDubs", listOf (guide, { clipOf ("D1", file, 1, 0.0, 4.0) }));
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (answer->second,
               "Adding Dubs needs VocAlign 6 or 7. Choose it under TELVA uses on the Plug-Ins page, then add "
               "the Dub again.");

    // With the Dubs gone there is nothing to prepare: the answer is there at once, no preparation
    // starts and the gate stays free.
    auto onlyGuide = listOf (guide, {});
    answer = change ("clearDubs", onlyGuide);
    ASSERT_TRUE (answer.has_value());
    EXPECT_TRUE (answer->first);
    EXPECT_EQ (host.statuses[host.statuses.size() - 1], "Guide set. Now set a dub.");
    EXPECT_EQ (preparationsStarted, 0);
    EXPECT_FALSE (gate.isBusy());
    // Just the start of the line is compared, because the time that follows differs from run to
    // run.
    EXPECT_TRUE (host.captureLines[host.captureLines.size() - 1].startsWith ("role change clearDubs took "));
}

//==============================================================================
// The built-in run

TEST_F (TelvaBuiltInRunTest, AnAlignedRunKeepsTheSelectionAndEndsTheGate)
{
    engineCall = [] (const engine::AlignRequest& request, const BuiltInAlignAdapter::Cancel*)
    {
        juce::File (juce::String::fromUTF8 (request.dubPath.c_str()))
            .copyFileTo (juce::File (juce::String::fromUTF8 (request.outputPath.c_str())));
        engine::AlignOutcome outcome;
        outcome.state = engine::OutcomeState::aligned;
        outcome.description = "stand-in";
        return outcome;
    };
    const auto list = prepareAndTakeGate();
    const auto job = align (list);

    EXPECT_TRUE (job->ok);
    EXPECT_TRUE (job->builtIn);
    EXPECT_EQ (job->timeLimitMs.load(), 20000 + 250);
    EXPECT_FALSE (gate.isBusy());
    // The run remembers which selection it aligned by this key. The check for an empty key below
    // is needed because two empty keys would also compare equal.
    EXPECT_EQ (run.getLastAlignedSelection(), telva().alignSelectionKey (list));
    EXPECT_FALSE (run.getLastAlignedSelection().isEmpty());
    EXPECT_TRUE (host.problems.isEmpty()) << host.problems.joinIntoString ("\n");
    EXPECT_TRUE (host.runtimeLog.contains ("\nBuilt-in Dub 1: stand-in"));

    // The aligned Dub 1 can be exported without Live.
    EXPECT_TRUE (telva().exportAlignedAudio());
    EXPECT_TRUE (audioFilesIdentical (store.alignedFile(), telva().dubFileFor (list)));
    EXPECT_TRUE (host.runtimeLog.contains ("\nExported to " + store.alignedFile().getFullPathName()));
}

TEST_F (TelvaBuiltInRunTest, AScanEndingAfterAnAlignKeepsTheAlignmentWhileTheAlignerStaysChosen)
{
    engineCall = [] (const engine::AlignRequest& request, const BuiltInAlignAdapter::Cancel*)
    {
        juce::File (juce::String::fromUTF8 (request.dubPath.c_str()))
            .copyFileTo (juce::File (juce::String::fromUTF8 (request.outputPath.c_str())));
        engine::AlignOutcome outcome;
        outcome.state = engine::OutcomeState::aligned;
        return outcome;
    };
    const auto list = prepareAndTakeGate();
    ASSERT_TRUE (align (list)->ok);
    const auto aligned = run.getLastAlignedSelection();
    // The address is kept to show that the reload leaves this very adapter in place, with its
    // aligned result, instead of building a new one.
    auto* const adapter = telva().alignAdapter();

    // The plug-in scan's pass ends after the Align, with the built-in engine still chosen.
    telva().reloadAfterDiscovery (list, false);

    EXPECT_EQ (run.getLastAlignedSelection(), aligned) << "Apply would say to press Align again";
    EXPECT_EQ (telva().alignAdapter(), adapter);
    EXPECT_TRUE (telva().exportAlignedAudio()) << "the aligned Dub is still at hand";
    EXPECT_TRUE (host.problems.isEmpty()) << host.problems.joinIntoString ("\n");
}

TEST_F (TelvaWorkflowTest, AnExportWithoutAnAlignmentIsFiledAsAProblem)
{
    // No Align has run, so there is nothing to export. The refusal is filed under "EXPORT" and
    // leaves no file behind.
    EXPECT_FALSE (telva().exportAlignedAudio());
    ASSERT_EQ (host.problems.size(), 1);
    EXPECT_EQ (host.problems[0],
               "EXPORT: TELVA could not export the aligned audio. Match in VocAlign, then try Export again.");
    EXPECT_FALSE (store.alignedFile().exists());
}

TEST_F (TelvaBuiltInRunTest, AStopEndsTheRunWithItsTextAndNoProblem)
{
    // Stays busy until it is cancelled, so the run cannot finish by itself before the stop.
    // Without a cancel object the loop ends at once instead of hanging the test.
    engineCall = [] (const engine::AlignRequest&, const BuiltInAlignAdapter::Cancel* cancel)
    {
        while (cancel != nullptr && ! cancel->isCancelled())
            std::this_thread::sleep_for (5ms);
        engine::AlignOutcome outcome;
        outcome.state = engine::OutcomeState::failed;
        outcome.code = engine::OutcomeCode::cancelled;
        return outcome;
    };
    const auto list = prepareAndTakeGate();
    // The job is made here and started directly, because the stop has to come between the start
    // and the end of the run.
    auto job = std::make_shared<AlignJob>();
    telva().startAligning (list, operationId, job);
    // Still not done after 50 ms: the stop below meets a run in progress, not a finished one.
    EXPECT_FALSE (job->done.wait (50));
    job->requestStop();
    // Polls with a wait of 0 while the message loop runs. Blocking this thread on the event would
    // hold up messages that the end of the run may depend on.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([job] { return job->done.wait (0); }, 10s));

    EXPECT_FALSE (job->ok);
    EXPECT_TRUE (job->stopped);
    EXPECT_EQ (job->error, "Aligning stopped.");
    EXPECT_FALSE (gate.isBusy());
    // A stop the user asked for is no fault: its text goes to the job and the status line, and no
    // problem is filed.
    EXPECT_TRUE (host.problems.isEmpty());
    EXPECT_EQ (host.statuses[host.statuses.size() - 1], "Aligning stopped.");
}

TEST_F (TelvaBuiltInRunTest, ADubLongerThanTheEnginesMaximumIsRefusedInItsWords)
{
    // The engine itself (no stand-in): eight and a half minutes at 8 kHz.
    const auto list = prepareAndTakeGate (510.0);
    const auto job = align (list);

    EXPECT_FALSE (job->ok);
    EXPECT_TRUE (job->error.startsWith ("TELVA lines up at most 8 minutes at once")) << job->error;
    EXPECT_TRUE (host.problems[0].startsWith ("TELVA-BUILTIN: TELVA lines up at most 8 minutes"))
        << host.problems[0];
    EXPECT_FALSE (gate.isBusy());
}
} // namespace

namespace
{
TEST_F (TelvaWorkflowTest, AfterADiscoveryRunAHeldGuideAndOneDubAreLoadedWhileTwoDubsWaitForAlign)
{
    const auto guide = clipOf ("Lead", take ("guide.wav"), 0, 0.0, 2.0);
    const auto one = listOf (guide, { clipOf ("Double", take ("dub.wav"), 1, 0.0, 2.0) });
    juce::String error;
    ASSERT_TRUE (telva().prepareAlignWorkingAudio (one, error)) << error;

    // With one Dub the reload opens a session straight away, so the adapter holds that Dub before
    // Align is pressed.
    telva().reloadAfterDiscovery (one, false);
    ASSERT_NE (telva().builtInAlignAdapter(), nullptr)
        << "the built-in engine, chosen now, replaced the plug-ins' adapter";
    EXPECT_TRUE (telva().builtInAlignAdapter()->hasSession());
    EXPECT_EQ (telva().builtInAlignAdapter()->dubCount(), 1);

    // A fresh workflow drops the adapter of the first half. Otherwise the check for a null adapter
    // below could meet the one left from the single Dub.
    workflow.reset();
    const auto two = listOf (guide,
                             { clipOf ("Double", take ("dub.wav"), 1, 0.0, 2.0),
                               clipOf ("Third", take ("dub-3.wav"), 2, 0.0, 2.0) });
    ASSERT_TRUE (telva().prepareAlignWorkingAudio (two, error)) << error;
    telva().reloadAfterDiscovery (two, false);
    EXPECT_EQ (telva().builtInAlignAdapter(), nullptr) << "nothing is loaded until Align";
    EXPECT_TRUE (host.problems.isEmpty()) << host.problems.joinIntoString ("\n");
}
} // namespace

namespace
{
TEST_F (TelvaBuiltInRunTest, AnApplyThatStopsBeforeLiveRemovesTheProtectedCopyItMade)
{
    // The stand-in engine finds nothing to change: its aligned file is the Dub as it was.
    engineCall = [] (const engine::AlignRequest& request, const BuiltInAlignAdapter::Cancel*)
    {
        juce::File (juce::String::fromUTF8 (request.dubPath.c_str()))
            .copyFileTo (juce::File (juce::String::fromUTF8 (request.outputPath.c_str())));
        engine::AlignOutcome outcome;
        outcome.state = engine::OutcomeState::aligned;
        return outcome;
    };
    auto list = prepareAndTakeGate();
    // Both flags are needed to get as far as comparing the audio. Without stateCaptured the Apply
    // stops earlier with another text, as the end of this test shows.
    list.dub.isArrangement = true;
    list.dub.stateCaptured = true;
    ASSERT_TRUE (align (list)->ok);

    // The list is captured by reference, so the change to stateCaptured further down reaches the
    // last call. Each call gets a request id and a job of its own, as separate presses of Apply
    // would.
    const auto apply = [this, &list]
    {
        AlignApplyStep step;
        step.list = list;
        step.tempo = 240.0; // a beat is a quarter second: the 1 s take fills its 4-beat clip
        step.requestId = "commit-" + juce::String (++requests);
        step.job = std::make_shared<CommitJob>();
        juce::String error;
        // The gate is taken under the same request id and operation id that the step carries,
        // before the step goes on.
        EXPECT_TRUE (
            gate.begin (AlignOperationGate::committing, step.requestId, step.job->operationId, error));
        telva().continueAlignApply (step);
        // A wait of 0 suffices: an Apply that stops before Live has finished its job by the time
        // continueAlignApply returns.
        EXPECT_TRUE (step.job->done.wait (0));
        return step.job;
    };

    auto job = apply();
    EXPECT_FALSE (job->ok);
    EXPECT_EQ (job->error,
               "This Dub already matches the Guide, so nothing needs to change. Your audio is safe.");
    // The copy was made before the audio was found to be unchanged. Left in place, it would stand
    // in the way of the next Apply, which is why the same Apply is run again below.
    EXPECT_FALSE (store.preparedDubFile ("s1", "life-1", ".wav").exists())
        << "the next Apply is not blocked by it";
    EXPECT_FALSE (store.recoveryFile ("s1", "life-1").exists());
    EXPECT_FALSE (gate.isBusy());
    EXPECT_EQ (host.statuses[host.statuses.size() - 1],
               "Apply stopped before Live changed. Your prepared Dub is safe.");

    job = apply();
    EXPECT_EQ (job->error,
               "This Dub already matches the Guide, so nothing needs to change. Your audio is safe.")
        << "the same answer again, not a protected copy in the way";

    // The aligned audio still equals the Dub, so getting this text instead of "already matches"
    // shows that the clip's identity is checked before the audio is compared.
    list.dub.stateCaptured = false;
    job = apply();
    EXPECT_EQ (job->error, "The Dub clip identity is incomplete. Add the Dub again, then press Apply.");
}
} // namespace

namespace
{
TEST_F (TelvaWorkflowTest, AlignedAudioGoesIntoARealLiveProjectsMediaFolderOnly)
{
    // The fallback folder. Getting it back unchanged means that no Live Project was accepted for
    // the Set.
    const auto own = juce::File (folder.path()).getChildFile ("own");
    const auto project = juce::File (folder.path()).getChildFile ("Song Project");
    const auto set = project.getChildFile ("Song.als");
    ASSERT_TRUE (project.createDirectory().wasOk());
    set.replaceWithText ("set");

    EXPECT_EQ (telva().commitAudioFolder ({}, own), own) << "an unsaved Set";
    EXPECT_EQ (telva().commitAudioFolder ("Song.als", own), own) << "a relative path";
    EXPECT_EQ (telva().commitAudioFolder (set.getFullPathName(), own), own)
        << "no Live Project around the Set";

    // This folder is what turns a plain folder into a Live Project. The Set's path was refused a
    // moment ago and is accepted once the folder exists.
    ASSERT_TRUE (project.getChildFile ("Ableton Project Info").createDirectory().wasOk());
    const auto media = project.getChildFile ("Samples").getChildFile ("Imported");
    // The detour through ".." has to be resolved first, so that the result equals the plain media
    // path. The call also creates Samples/Imported, which did not exist before.
    EXPECT_EQ (telva().commitAudioFolder (project.getFullPathName() + "/../Song Project/Song.als", own),
               media);
    EXPECT_TRUE (media.isDirectory());
    EXPECT_TRUE (
        host.runtimeLog.contains ("\nTELVA: committed audio goes to the Live Project's media folder."));

#if ! JUCE_WINDOWS
    // A Samples folder that is a link leads somewhere else: nothing is written through it.
    const auto elsewhere = juce::File (folder.path()).getChildFile ("elsewhere");
    ASSERT_TRUE (elsewhere.createDirectory().wasOk());
    // The real Samples folder was made by the call above and has to go before a link can take its
    // name.
    ASSERT_TRUE (project.getChildFile ("Samples").deleteRecursively());
    ASSERT_TRUE (elsewhere.createSymbolicLink (project.getChildFile ("Samples"), true));
    EXPECT_EQ (telva().commitAudioFolder (set.getFullPathName(), own), own);
    // Checking the returned folder is not enough: creating Imported before noticing the link would
    // already have written outside the project.
    EXPECT_FALSE (elsewhere.getChildFile ("Imported").exists());
#endif
}
} // namespace

namespace
{
TEST_F (TelvaBuiltInRunTest, AGroupApplyThatStopsAtOneDubUndoesTheCopiesItMade)
{
    // Dub 1 is moved; Dub 2 comes back as it was, so it stops the group.
    engineCall = [] (const engine::AlignRequest& request, const BuiltInAlignAdapter::Cancel*)
    {
        // The two Dubs are told apart by the folder of their working file: the one in a folder
        // starting with "dub-" is copied unchanged, the other gets a newly written tone that
        // differs from its source. So Dub 1 passes and has its copies made before Dub 2 stops the
        // group.
        const juce::File dub (juce::String::fromUTF8 (request.dubPath.c_str()));
        const juce::File output (juce::String::fromUTF8 (request.outputPath.c_str()));

        if (dub.getParentDirectory().getFileName().startsWith ("dub-"))
            dub.copyFileTo (output);
        else
            writeTone (output, 8000.0, 1.0, 0.3f);

        engine::AlignOutcome outcome;
        outcome.state = engine::OutcomeState::aligned;
        return outcome;
    };

    // Clips and Live share 8000 Hz, so nothing is converted. At the tempo of 240 used below, 4
    // beats last 1 s, the length of the tone written for Dub 1.
    auto list = listOf (clipOf ("Lead", take ("guide.wav", 8000.0), 0, 0.0, 4.0),
                        { clipOf ("Double", take ("dub.wav", 8000.0), 1, 0.0, 4.0),
                          clipOf ("Third", take ("dub-3.wav", 8000.0), 2, 0.0, 4.0) },
                        8000.0);

    for (auto* clip : { &list.dub, &list.extraDubs[0] })
        clip->isArrangement = clip->stateCaptured = true;

    // The order matters: working audio, then the shared window over it, then the adapter and its
    // integration, and last the gate, which the Align run gives back when it ends.
    juce::String error;
    ASSERT_TRUE (telva().prepareAlignWorkingAudio (list, error)) << error;
    ASSERT_TRUE (telva().ensureSharedArrangementWindow (list, error)) << error;
    ASSERT_TRUE (telva().createAlignAdapter (makeBuiltInIntegration()));
    telva().alignAdapter()->selectIntegration (makeBuiltInIntegration(), error);
    ASSERT_TRUE (gate.begin (AlignOperationGate::aligning, "align-1", operationId, error));
    ASSERT_TRUE (align (list)->ok);

    AlignApplyStep step;
    step.list = list;
    step.tempo = 240.0;
    step.requestId = "commit-1";
    step.job = std::make_shared<CommitJob>();
    // This can succeed because the Align above has released the gate; one operation holds it at a
    // time.
    ASSERT_TRUE (gate.begin (AlignOperationGate::committing, step.requestId, step.job->operationId, error));
    telva().continueAlignApply (step);

    EXPECT_FALSE (step.job->ok);
    // In a group the reason is preceded by the name of the Dub that caused it, since the text
    // itself just says "This Dub".
    EXPECT_EQ (step.job->error,
               "Third: This Dub already matches the Guide, so nothing needs to change. Your audio is safe.");
    EXPECT_FALSE (gate.isBusy());

    // The searches go through subfolders too, so they find the files of either Dub wherever they
    // lie in the session. Dub 1 was fine by itself, yet its copies have to go as well: a group is
    // applied as a whole or not at all.
    const auto session = store.sessionFolder ("s1", "life-1");
    EXPECT_TRUE (session.findChildFiles (juce::File::findFiles, true, "prepared-dub*").isEmpty())
        << "the protected copies made for the group are gone";
    EXPECT_TRUE (session.findChildFiles (juce::File::findFiles, true, "aligned-*").isEmpty());
    EXPECT_TRUE (session.findChildFiles (juce::File::findFiles, true, "recovery.json").isEmpty());
    EXPECT_FALSE (session.getChildFile ("group.json").exists());
}
} // namespace

namespace
{
TEST_F (TelvaBuiltInRunTest, ADubThatAlreadyMatchesTheGuideIsAlignedInTheEnginesWordsNotAProblem)
{
    engineCall = [] (const engine::AlignRequest&, const BuiltInAlignAdapter::Cancel*)
    {
        engine::AlignOutcome outcome;
        outcome.state = engine::OutcomeState::unchanged;
        outcome.label = "no_correction_needed";
        return outcome;
    };
    const auto job = align (prepareAndTakeGate());

    EXPECT_TRUE (job->ok);
    EXPECT_TRUE (job->error.isEmpty());
    EXPECT_TRUE (host.problems.isEmpty()) << host.problems.joinIntoString ("\n");
    // The outcome reaches the user as a status, while the job's error stays empty and no problem
    // is filed.
    EXPECT_TRUE (host.statuses[host.statuses.size() - 1].contains ("already matches the Guide"))
        << host.statuses[host.statuses.size() - 1];
    EXPECT_FALSE (gate.isBusy());
}
} // namespace
