/*
 * Drives the built-in align adapter through choosing, preparing, aligning and applying, mostly
 * with a scripted engine in place of the real one. The order matters: an integration is chosen,
 * prepareDubs() takes the Guide and the Dubs, alignAll() calls the engine from worker threads and
 * keeps result files in the folder, and renderDub() copies one of them to its target. The fixture
 * owns the folder and the script, so both outlive an adapter made inside a test. Two tests let the
 * real engine work on generated audio, and others check plain helpers for worker counts, texts and
 * labels.
 */
#include "SyntheticVoice.h"
#include "TestWav.h"

#include "align/engine/BuiltInAlignAdapter.h"
#include "align/engine/Renderer.h"
#include "align/engine/SharedGuide.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace orvantide::plugins;

using orvantide::align::BuiltInAlignAdapter;
namespace align = orvantide::align;
namespace engine = orvantide::align::engine;
using Status = BuiltInAlignAdapter::DubStatus;

namespace
{
constexpr std::uint32_t rate = 22050;

/** What the stand-in engine answers for a Dub, by the Dub file's name. */
struct Scripted
{
    // The defaults describe an aligned Dub without anchors, which is what a Dub outside the script
    // gets.
    engine::OutcomeState state = engine::OutcomeState::aligned;
    std::int16_t code = 0;
    std::string message;
    std::string label;
    std::vector<std::pair<double, double>> anchors;
};

std::string fileName (const std::string& utf8Path)
{
    // The path is wrapped as UTF-8 explicitly, so that names beyond ASCII are not misread on the
    // way into the string.
    return juce::File (juce::String (juce::CharPointer_UTF8 (utf8Path.c_str()))).getFileName().toStdString();
}

/** An engine stand-in: writes a small aligned file for an aligned outcome and counts calls. */
struct ScriptedEngine
{
    // Must be filled before a run starts, because the workers read it without a lock.
    std::map<std::string, Scripted> byDubName;
    std::atomic<int> calls{ 0 };
    // Runs on the calling worker before the outcome is formed, so a test can change the adapter in
    // the middle of a run.
    std::function<void (const engine::AlignRequest&)> duringCall;

    BuiltInAlignAdapter::EngineCall call()
    {
        // The returned call keeps a pointer to this object, which must therefore outlive the
        // adapter that holds the call.
        return [this] (const engine::AlignRequest& request, const BuiltInAlignAdapter::Cancel*)
        {
            ++calls;
            if (duringCall)
                duringCall (request);
            // The workers call at the same time, so the script is only read: a Dub it does not
            // name gets the default outcome.
            const auto found = byDubName.find (fileName (request.dubPath));
            const auto scripted = found != byDubName.end() ? found->second : Scripted{};
            engine::AlignOutcome outcome;
            outcome.state = scripted.state;
            outcome.code = scripted.code;
            outcome.message = scripted.message;
            outcome.label = scripted.label;
            outcome.anchors = scripted.anchors;
            outcome.anchorCount = scripted.anchors.size();
            outcome.description = "test engine";
            // Only an aligned outcome leaves a file. Its text names the Dub, so a test can tell
            // whose result was copied later.
            if (outcome.state == engine::OutcomeState::aligned)
                orvtest::WavBytes::writeRaw (request.outputPath, "aligned " + fileName (request.dubPath));
            return outcome;
        };
    }
};

class BuiltInAlignAdapterTest : public ::testing::Test
{
protected:
    /** A one-second WAV file in the folder (or a subfolder), made once. */
    juce::File wav (const std::string& name)
    {
        const auto path = folder.path() + "/" + name;
        std::filesystem::create_directories (std::filesystem::path (path).parent_path());
        // An existing file is kept. A test can therefore write its own guide.wav or dub1.wav
        // first, and prepare() will use it.
        if (! std::filesystem::exists (path))
            orvtest::writeMonoFloatWav (path, orvtest::makeSine (rate, 220.0, 0.3, rate), rate);
        return juce::File (juce::String (juce::CharPointer_UTF8 (path.c_str())));
    }

    juce::Array<juce::File> furtherDubs (int count)
    {
        juce::Array<juce::File> dubs;
        // Numbering starts at 2 because dub1.wav is handed over separately: a count of 2 gives
        // dub2.wav and dub3.wav, and 0 gives an empty list.
        for (int i = 2; i <= count + 1; ++i)
            dubs.add (wav ("dub" + std::to_string (i) + ".wav"));
        return dubs;
    }

    /** A chosen adapter prepared with the Guide and the given number of Dubs. */
    void prepare (BuiltInAlignAdapter& adapter, int dubs)
    {
        juce::String error;
        if (! adapter.hasIntegration())
        {
            ASSERT_TRUE (adapter.selectIntegration (align::makeBuiltInIntegration(), error)) << error;
        }
        // A failed assertion returns from this helper only, and the calling test goes on.
        ASSERT_TRUE (
            adapter.prepareDubs (wav ("guide.wav"), wav ("dub1.wav"), furtherDubs (dubs - 1), rate, error))
            << error;
    }

    juce::File resultFile (int dub, int run)
    {
        // The name holds the Dub's number and then the run's, both counted from 1, so the second
        // run's file for Dub 1 ends in 1-2.
        return juce::File (juce::String (folder.path()))
            .getChildFile ("built-in-result-" + juce::String (dub) + "-" + juce::String (run) + ".wav");
    }

    int resultFilesInFolder()
    {
        // Looks at the folder itself and not at its subfolders.
        return juce::File (juce::String (folder.path()))
            .getNumberOfChildFiles (juce::File::findFiles, "built-in-result-*.wav");
    }

    orvtest::TemporaryFolder folder;
    ScriptedEngine scripted;
};

engine::AlignOutcome failedWith (std::int16_t code, std::string message = {})
{
    engine::AlignOutcome outcome;
    outcome.state = engine::OutcomeState::failed;
    outcome.code = code;
    outcome.message = std::move (message);
    return outcome;
}
} // namespace

TEST_F (BuiltInAlignAdapterTest, PrepareRefusesInOrderAndKeepsThePreviousJob)
{
    BuiltInAlignAdapter adapter (scripted.call());
    juce::String error;

    // The files are fine here, so the refusal comes from the missing choice alone.
    EXPECT_FALSE (adapter.prepareDubs (wav ("guide.wav"), wav ("dub1.wav"), {}, rate, error));
    EXPECT_EQ (error, "Choose Built-in in TELVA uses first.");

    ASSERT_TRUE (adapter.selectIntegration (align::makeBuiltInIntegration(), error));
    // Seven further Dubs and the first make 8, the most that one job takes.
    ASSERT_TRUE (adapter.prepareDubs (wav ("guide.wav"), wav ("dub1.wav"), furtherDubs (7), rate, error))
        << error;
    EXPECT_EQ (adapter.dubCount(), 8);
    EXPECT_EQ (adapter.statusText(), "built-in 1.0.0: loaded 8 Dub(s)");

    orvtest::WavBytes::writeRaw (folder.path() + "/broken.wav", "not a wave file");
    const juce::File broken (juce::String (folder.path() + "/broken.wav"));
    const juce::File missing (juce::String (folder.path() + "/missing.wav"));
    // Each case has one fault. The first hands over 8 further Dubs, 9 in total, and the others
    // have one file that is missing or unreadable.
    const struct
    {
        juce::File guide, dub;
        int further;
        const char* error;
    } refusals[] = {
        { wav ("guide.wav"), wav ("dub1.wav"), 8, "TELVA aligns up to 8 Dubs at once." },
        { missing, wav ("dub1.wav"), 1, "The Guide audio is missing. Set the Guide again." },
        { wav ("guide.wav"), missing, 1, "A Dub's audio is missing. Add the Dubs again." },
        { wav ("guide.wav"), broken, 1, "The Dub audio couldn't be read. Your audio is safe. Add it again." },
    };
    for (const auto& refusal : refusals)
    {
        EXPECT_FALSE (
            adapter.prepareDubs (refusal.guide, refusal.dub, furtherDubs (refusal.further), rate, error));
        EXPECT_EQ (error, refusal.error);
        // The count is still that of the good job, because a refused prepare must not replace it.
        EXPECT_EQ (adapter.dubCount(), 8) << refusal.error;
    }
    // The status keeps the technical reason of the last refusal, while the error text above is
    // worded for the user.
    EXPECT_TRUE (adapter.statusText().startsWith ("built-in 1.0.0: Dub unreadable: "))
        << adapter.statusText();
}

TEST_F (BuiltInAlignAdapterTest, OnlyTheBuiltInIntegrationIsChosen)
{
    BuiltInAlignAdapter adapter;
    juce::String error;
    EXPECT_FALSE (adapter.hasIntegration());
    EXPECT_EQ (adapter.pluginIdentifier(), "");

    auto other = align::makeBuiltInIntegration();
    // The id alone is changed in an otherwise valid record, so the refusal rests on the id.
    other.integrationId = "integration.synchroarts.vocalign-7.vst3";
    EXPECT_FALSE (adapter.selectIntegration (other, error));
    EXPECT_EQ (error, "Built-in doesn't use a plug-in.");
    // A refused choice leaves the adapter as unchosen as it was.
    EXPECT_FALSE (adapter.hasIntegration());

    EXPECT_TRUE (adapter.selectIntegration (align::makeBuiltInIntegration(), error));
    EXPECT_TRUE (error.isEmpty());
    EXPECT_TRUE (adapter.hasIntegration());
    EXPECT_EQ (adapter.pluginIdentifier(), "builtin:orvantide.engine.align");

    const auto& identity = adapter.identity();
    EXPECT_EQ (identity.product, 0);
    EXPECT_EQ (identity.integrationId, "orvantide.engine.align");
    EXPECT_EQ (identity.qualifiedVersion, "1.0.0");
    EXPECT_EQ (identity.state, (std::uint8_t) IntegrationState::ready);
    EXPECT_EQ (identity.compatibility, 1);
}

TEST_F (BuiltInAlignAdapterTest, PlugInOnlyOperationsAnswerWithoutSideEffects)
{
    BuiltInAlignAdapter adapter (scripted.call());
    prepare (adapter, 2);
    // The old text shows whether a refusal really writes its reason.
    juce::String text = "old";

    EXPECT_FALSE (adapter.prepareEditor (rate, 512, text));
    EXPECT_EQ (text, "Built-in has no window to open.");
    EXPECT_FALSE (adapter.assignRolesBySessionData (nullptr, text));
    EXPECT_EQ (text, "not supported by this engine");

    const auto press = adapter.pressCaptureForDub (align::CaptureLane::dub, nullptr, 2);
    EXPECT_EQ (press.outcome, align::CaptureOutcome::unavailable);
    EXPECT_TRUE (press.text.isEmpty());
    EXPECT_EQ (adapter.pressCapture (align::CaptureLane::guide, nullptr).outcome,
               align::CaptureOutcome::unavailable);
    EXPECT_EQ (adapter.selectCaptureTarget (align::CaptureLane::guide), "not used by the built-in engine");

    bool doneCalled = false;
    EXPECT_FALSE (
        adapter.startRenderingDubs ({ { 1, wav ("t.wav") } }, 24, [&] (auto) { doneCalled = true; }));
    EXPECT_TRUE (adapter.renderDubsTogether ({ { 1, wav ("t.wav") } }, 24).empty());
    // Lets the message loop run for 20 ms, so that a completion posted for later would still be
    // noticed.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (doneCalled);

    EXPECT_FALSE (adapter.hasEditorView());
    EXPECT_EQ (adapter.pluginInstance(), nullptr);
    EXPECT_FALSE (adapter.selectGuideAndDubs());
    EXPECT_FALSE (adapter.isVocAlign7());
    EXPECT_TRUE (adapter.engineNote().isEmpty());
    EXPECT_EQ (adapter.engineState(), "ready");
    EXPECT_TRUE (adapter.canReuse (48000.0));
    EXPECT_TRUE (adapter.hasSession());
    EXPECT_TRUE (adapter.hasPluginInstance());
    EXPECT_EQ (adapter.sessionSampleRate(), (double) rate);
    EXPECT_EQ (adapter.renderBitDepth(), 32);
    // Two Dubs of one second each.
    EXPECT_NEAR (adapter.totalDubSeconds(), 2.0, 1e-9);

    EXPECT_EQ (adapter.settingsText(), "tightness=1.00");
    adapter.setTightness (0.5);
    EXPECT_EQ (adapter.settingsText(), "tightness=0.50");
    adapter.setTightness (7.0);
    // 7.0 is brought back to 1.00, the upper end of the range.
    EXPECT_EQ (adapter.settingsText(), "tightness=1.00");
    // Nothing called so far may have started the engine.
    EXPECT_EQ (scripted.calls.load(), 0);
}

TEST (BuiltInAlignAdapterWorkers, LeaveLiveItsProcessorTime)
{
    // The count follows both numbers. Eight Dubs get 1, 3 and 4 workers on 4, 8 and 16 threads,
    // while two Dubs on 16 threads get 2, as more workers than Dubs would have nothing to do. Even
    // a single thread gets one worker.
    const struct
    {
        int dubs, hardware, workers;
    } cases[] = { { 8, 4, 1 }, { 8, 16, 4 }, { 2, 16, 2 }, { 8, 8, 3 }, { 1, 1, 1 }, { 3, 2, 1 } };
    for (const auto& c : cases)
        EXPECT_EQ (BuiltInAlignAdapter::workerCountFor (c.dubs, c.hardware), c.workers)
            << c.dubs << " Dubs, " << c.hardware << " threads";
}

TEST (BuiltInAlignAdapterTexts, SayWhatHappenedToWhichDub)
{
    // Both outcomes are unchanged and differ in their label alone, which picks between "couldn't
    // be lined up" and "more than 2 s away".
    engine::AlignOutcome unchanged;
    unchanged.state = engine::OutcomeState::unchanged;
    unchanged.label = "rejected_low_confidence";
    auto outOfReach = unchanged;
    outOfReach.label = "rejected_offset_beyond_band";

    // A job of one Dub says "The Dub" even when a name is given. With several, the name is used,
    // or the number when the name is empty, as in "Dub 2". For failures the code picks the
    // sentence, and code 5 also looks at the message to tell too long, differing rates and too
    // short apart; other messages get the general text.
    const struct
    {
        int dub, count;
        engine::AlignOutcome outcome;
        const char* name;
        const char* text;
    } cases[] = {
        { 1,
          1,
          unchanged,
          "Lead",
          "The Dub couldn't be lined up with the Guide, so it was left as it was. Your audio is safe." },
        { 2,
          3,
          unchanged,
          "Lead",
          "Lead couldn't be lined up with the Guide, so it was left as it was. Your audio is safe. Untick it "
          "on the "
          "TELVA panel, then press Align again." },
        { 2,
          3,
          unchanged,
          "",
          "Dub 2 couldn't be lined up with the Guide, so it was left as it was. Your audio is safe. Untick "
          "it on the "
          "TELVA panel, then press Align again." },
        { 1,
          1,
          outOfReach,
          "Lead",
          "The Dub is more than 2 s away from its Guide, so it was left as it was. Your audio is safe. "
          "Move it closer in Live, then press Align again." },
        { 2,
          3,
          outOfReach,
          "Harmony",
          "Harmony is more than 2 s away from its Guide, so it was left as it was. Your audio is safe. "
          "Move it closer in Live, then press Align again." },
        { 1,
          1,
          failedWith (3),
          "",
          "The Dub couldn't be read. Your audio is safe. Add it again, then press Align." },
        { 1,
          1,
          failedWith (5, "input is longer than the qualified maximum"),
          "",
          "TELVA lines up at most 8 minutes at once, and the Guide and the Dub span more than that. Your "
          "audio is "
          "safe. Choose clips closer together." },
        { 4,
          5,
          failedWith (5, "guide and dub sample rates differ; the engine never resamples"),
          "",
          "The Guide and Dub 4 use different sample rates. Your audio is safe. Convert the clips in Live, "
          "then try "
          "again." },
        { 1,
          1,
          failedWith (5, "audio shorter than one analysis window"),
          "",
          "The Dub is too short to line up. Your audio is safe." },
        { 1,
          2,
          failedWith (5, "input has no audio"),
          "Take 1",
          "Take 1 couldn't be aligned. Your audio is safe. Press Align again." },
        { 1,
          1,
          failedWith (7, "write failed"),
          "",
          "The Dub couldn't be saved. Your audio is safe. Check that the disk has space, then press Align "
          "again." },
        { 1, 1, failedWith (8, "cancelled"), "", "Aligning stopped." },
        { 1,
          1,
          failedWith (10, "as many alignments as allowed are running"),
          "",
          "The Dub couldn't be aligned. Your audio is safe. Press Align again." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (BuiltInAlignAdapter::userTextFor (c.dub, c.count, c.outcome, c.name), c.text);

    // A name is returned only if it points to one Dub. "Lead" stands twice, so index 0 gives an
    // empty string, as do the empty name at 3 and index 9 past the end. userTextFor() then falls
    // back to the Dub's number.
    const std::vector<juce::String> names{ "Lead", "Lead", "Harmony", "" };
    EXPECT_EQ (BuiltInAlignAdapter::uniqueNameFor (names, 0), "");
    EXPECT_EQ (BuiltInAlignAdapter::uniqueNameFor (names, 2), "Harmony");
    EXPECT_EQ (BuiltInAlignAdapter::uniqueNameFor (names, 3), "");
    EXPECT_EQ (BuiltInAlignAdapter::uniqueNameFor (names, 9), "");
}

TEST_F (BuiltInAlignAdapterTest, ARunCancelledBeforeItStartsStopsEveryDub)
{
    BuiltInAlignAdapter adapter (scripted.call());
    prepare (adapter, 3);

    // The token is made and cancelled before the run, and alignAll() must pick up this one instead
    // of starting with a fresh one.
    align::requestCancel (adapter.newCancel());
    const auto results = adapter.alignAll();

    ASSERT_EQ (results.size(), 3u);
    for (std::size_t i = 0; i < results.size(); ++i)
    {
        // Results are in Dub order, and Dub numbers count from 1 while the vector counts from 0.
        EXPECT_EQ (results[i].dubNumber, (int) i + 1);
        EXPECT_EQ (results[i].status, Status::stopped);
        EXPECT_EQ (results[i].text, "Aligning stopped.");
    }
    EXPECT_EQ (scripted.calls.load(), 0);
    EXPECT_EQ (resultFilesInFolder(), 0);
}

TEST_F (BuiltInAlignAdapterTest, ARunTurnsOutcomesIntoResultsAndApplyCopiesTheAlignedFile)
{
    // The anchors are pairs of seconds, and first minus second is the shift: 0, +50 and -30 ms for
    // these three.
    scripted.byDubName["dub1.wav"] = {
        engine::OutcomeState::aligned, 0, "", "", { { 0.2, 0.2 }, { 0.5, 0.45 }, { 0.8, 0.83 } }
    };
    scripted.byDubName["dub2.wav"] = {
        engine::OutcomeState::unchanged, 0, "", "rejected_low_confidence", {}
    };
    // Also an unchanged outcome, but its label means that the Dub was in time already, so it must
    // be reported as a success.
    scripted.byDubName["dub3.wav"] = { engine::OutcomeState::unchanged, 0, "", "no_correction_needed", {} };
    scripted.byDubName["dub4.wav"] = { engine::OutcomeState::failed, 7, "write failed on x", "", {} };

    BuiltInAlignAdapter adapter (scripted.call());
    juce::String error;
    ASSERT_TRUE (adapter.selectIntegration (align::makeBuiltInIntegration(), error));
    // The two refusals depend on the stage: before prepare there is no Dub 1, and after it Dub 1
    // exists but has no result.
    EXPECT_FALSE (adapter.renderDub (1, wav ("target.wav"), 24, error));
    EXPECT_EQ (error, "There is no Dub 1 to apply.");
    prepare (adapter, 4);
    EXPECT_FALSE (adapter.renderDub (1, wav ("target.wav"), 24, error));
    EXPECT_EQ (error, "Press Align for these clips before Apply.");
    EXPECT_TRUE (adapter.results().dubs.empty());

    // Entry 0 names Dub 1. The result texts below use these names because the job has several
    // Dubs.
    adapter.dubNames = { "Lead", "Harmony", "Double", "Ad-lib" };
    // The two callbacks below can arrive from several workers at once, so what they collect is
    // guarded. The order of the starts is open, and just their number is checked.
    std::mutex seenLock;
    std::vector<int> started;
    std::map<int, bool> finished;
    adapter.onDubStarted = [&] (int index, int count)
    {
        const std::lock_guard<std::mutex> guard (seenLock);
        EXPECT_EQ (count, 4);
        started.push_back (index);
    };
    adapter.onDubFinished = [&] (int index, int, bool aligned)
    {
        const std::lock_guard<std::mutex> guard (seenLock);
        finished[index] = aligned;
    };

    const auto results = adapter.alignAll();
    ASSERT_EQ (results.size(), 4u);
    EXPECT_EQ (started.size(), 4u);
    // Keys are Dub indices from 0. Dub 3 at index 2 reports true although its file was not
    // changed.
    EXPECT_EQ (finished, (std::map<int, bool>{ { 0, true }, { 1, false }, { 2, true }, { 3, false } }));

    EXPECT_EQ (results[0].status, Status::aligned);
    EXPECT_TRUE (results[0].text.isEmpty());
    EXPECT_EQ (results[0].note, "test engine; anchors 3");
    // The largest shift by size: 0.5 - 0.45 s is 50 ms, against 30 ms the other way for the last
    // anchor.
    EXPECT_FLOAT_EQ (results[0].maxShiftMs, 50.0f);
    ASSERT_EQ (results[0].marks.size(), 2u); // the 0 ms anchor leaves no mark
    // A mark holds the anchor's first time in seconds and the shift in milliseconds, with the sign
    // kept.
    EXPECT_FLOAT_EQ (results[0].marks[0].first, 0.5f);
    EXPECT_NEAR (results[0].marks[0].second, 50.0f, 1e-3);
    EXPECT_NEAR (results[0].marks[1].second, -30.0f, 1e-3);

    EXPECT_EQ (results[1].status, Status::leftAsItWas);
    EXPECT_EQ (results[1].note, "test engine; anchors 0 rejected_low_confidence");
    EXPECT_EQ (results[1].text,
               "Harmony couldn't be lined up with the Guide, so it was left as it was. Your audio "
               "is safe. Untick it on the TELVA panel, then press Align again.");

    // Already in time: a success whose aligned file is the Dub itself.
    EXPECT_EQ (results[2].status, Status::aligned);
    EXPECT_EQ (results[2].text,
               "Double already matches the Guide, so nothing needs to change. Your audio is safe.");
    // No aligned file came from the engine for this Dub, so the adapter must have put a copy of
    // the Dub in its place, byte for byte.
    EXPECT_EQ (orvtest::readBytes (resultFile (3, 1).getFullPathName().toStdString()),
               orvtest::readBytes (wav ("dub3.wav").getFullPathName().toStdString()));

    EXPECT_EQ (results[3].status, Status::failed);
    // The failure code and the engine's message go to the note, apart from the text for the user.
    EXPECT_EQ (results[3].note, "test engine; failure 7 write failed on x");

    const auto listed = adapter.results();
    EXPECT_EQ (listed.guideFile, wav ("guide.wav"));
    ASSERT_EQ (listed.dubs.size(), 4u);
    EXPECT_EQ (listed.dubs[0].resultFile, resultFile (1, 1));
    // A Dub that was left as it was, or that failed, lists an empty file, so just Dubs 1 and 3
    // have one on disk.
    EXPECT_EQ (listed.dubs[1].resultFile, juce::File());
    EXPECT_EQ (listed.dubs[3].resultFile, juce::File());
    EXPECT_EQ (resultFilesInFolder(), 2);
    // The status counts every Dub the run handled, not just the two that have a result.
    EXPECT_EQ (adapter.statusText(), "built-in 1.0.0: aligned 4 Dub(s)");

    const auto target = juce::File (juce::String (folder.path())).getChildFile ("applied.wav");
    EXPECT_TRUE (adapter.renderDub (1, target, 24, error)) << error;
    EXPECT_EQ (target.loadFileAsString(), "aligned dub1.wav");
    EXPECT_TRUE (adapter.renderFirstDub (target, 24, error));
    EXPECT_FALSE (adapter.renderDub (2, target, 24, error));
    // Applying a Dub without a result repeats the text its Align gave.
    EXPECT_EQ (error, results[1].text);
    // 0 and 5 lie directly outside the valid Dub numbers 1 to 4.
    for (int wrong : { 0, 5 })
    {
        EXPECT_FALSE (adapter.renderDub (wrong, target, 24, error));
        EXPECT_EQ (error, "There is no Dub " + juce::String (wrong) + " to apply.");
    }

    // A result can vanish between Align and Apply. The Dub still counts as aligned, so the failed
    // copy must be reported here.
    resultFile (1, 1).deleteFile();
    EXPECT_FALSE (adapter.renderDub (1, target, 24, error));
    EXPECT_EQ (error,
               "The aligned Dub couldn't be saved. Your audio is safe. Check that the disk has space, then "
               "press Align again.");
}

TEST_F (BuiltInAlignAdapterTest, AOneDubTextNeverAsksToUntick)
{
    scripted.byDubName["dub1.wav"] = {
        engine::OutcomeState::unchanged, 0, "", "rejected_too_few_anchors", {}
    };
    BuiltInAlignAdapter adapter (scripted.call());
    prepare (adapter, 1);
    // The name is set to show that a job of one Dub ignores it.
    adapter.dubNames = { "Lead" };

    const auto results = adapter.alignAll();
    ASSERT_EQ (results.size(), 1u);
    EXPECT_EQ (results[0].text,
               "The Dub couldn't be lined up with the Guide, so it was left as it was. Your audio is safe.");
}

TEST_F (BuiltInAlignAdapterTest, ANewPrepareOrAResetDeletesTheResultFiles)
{
    BuiltInAlignAdapter adapter (scripted.call());
    prepare (adapter, 2);
    adapter.alignAll();
    adapter.alignAll();
    EXPECT_EQ (resultFilesInFolder(), 2); // the second run replaced the first run's files
    EXPECT_TRUE (resultFile (1, 2).existsAsFile());
    // No run of this adapter made this file, but its name fits the pattern, and the next prepare
    // clears it along with the adapter's own results.
    resultFile (7, 3).replaceWithText ("left over from an earlier session");

    prepare (adapter, 2);
    EXPECT_EQ (resultFilesInFolder(), 0);
    EXPECT_TRUE (adapter.results().dubs.empty());

    adapter.alignAll();
    EXPECT_EQ (resultFilesInFolder(), 2);
    adapter.resetSession();
    EXPECT_EQ (resultFilesInFolder(), 0);
    EXPECT_EQ (adapter.dubCount(), 0);
    EXPECT_FALSE (adapter.hasSession());
    EXPECT_EQ (adapter.statusText(), "built-in 1.0.0: idle");
    // Deleting goes by the result files' name pattern, so the source audio in the same folder
    // stays.
    EXPECT_TRUE (wav ("dub1.wav").existsAsFile());

    {
        // The inner scope ends this adapter while its results exist, which shows that the
        // destructor removes them too.
        BuiltInAlignAdapter other (scripted.call());
        prepare (other, 2);
        other.alignAll();
        EXPECT_EQ (resultFilesInFolder(), 2);
    }
    EXPECT_EQ (resultFilesInFolder(), 0);
}

TEST_F (BuiltInAlignAdapterTest, ARunWhoseJobWasReplacedKeepsNothing)
{
    BuiltInAlignAdapter adapter (scripted.call());
    prepare (adapter, 1);
    std::atomic<bool> replaced{ false };
    scripted.duringCall = [&] (const engine::AlignRequest&)
    {
        // exchange() returns the old value, so the first call alone swaps the job and any later
        // one returns here.
        if (replaced.exchange (true))
            return;
        juce::String error;
        // The new job's audio lies in a subfolder, while the count below looks at the old job's
        // folder, where the outdated run must leave nothing.
        EXPECT_TRUE (adapter.prepareDubs (wav ("other/guide.wav"), wav ("other/dub1.wav"), {}, rate, error));
    };

    const auto results = adapter.alignAll();
    ASSERT_EQ (results.size(), 1u);
    // The caller still gets the outcome of its own run, but the adapter does not store it, since
    // it now belongs to a job that is gone.
    EXPECT_EQ (results[0].status, Status::aligned);
    EXPECT_EQ (resultFilesInFolder(), 0);
    EXPECT_TRUE (adapter.results().dubs.empty());
    EXPECT_EQ (adapter.statusText(), "built-in 1.0.0: loaded 1 Dub(s)");
}

TEST_F (BuiltInAlignAdapterTest, LinesUpRealDubsWithTheEngine)
{
    // The files are written under the names that prepare() asks for, and wav() keeps existing
    // files, so the engine gets these voices and not the sine.
    const auto voice = orvtest::makeVoice ({ (double) rate, 6.0, 11, 0.3, 1e-4 });
    orvtest::Performance performance;
    performance.changeStart = 2.5;
    performance.changeEnd = 4.0;
    orvtest::writeMonoFloatWav (folder.path() + "/guide.wav", voice, rate);
    orvtest::writeMonoFloatWav (
        folder.path() + "/dub1.wav", orvtest::performed (voice, rate, performance), rate);
    orvtest::writeMonoFloatWav (
        folder.path() + "/dub2.wav", orvtest::makeVoice ({ (double) rate, 6.0, 12, 0.3, 1e-4 }), rate);

    // Without a call passed in, the adapter uses the real engine.
    BuiltInAlignAdapter adapter;
    prepare (adapter, 2);
    const auto results = adapter.alignAll();

    ASSERT_EQ (results.size(), 2u);
    EXPECT_EQ (results[0].status, Status::aligned) << results[0].note;
    EXPECT_TRUE (results[0].note.startsWith (juce::String (engine::describe_engine()) + "; anchors "))
        << results[0].note;
    EXPECT_NEAR (
        results[0].maxShiftMs, 155.0f, 15.0f); // 80 ms late, then 75 ms more after the slower passage
    EXPECT_FALSE (results[0].marks.empty());
    // The aligned Dub must have as many frames as the Guide's voice.
    EXPECT_EQ (engine::read_wav (resultFile (1, 1).getFullPathName().toStdString()).frames,
               (std::int64_t) voice.size());

    // The second Dub comes from another voice, made with 12 in place of 11, so there is no match
    // to find and no file is kept.
    EXPECT_EQ (results[1].status, Status::leftAsItWas) << results[1].note;
    EXPECT_FALSE (resultFile (2, 1).exists());
}

// An Align of 8 Dubs analyses the Guide once: every Dub's request carries the run's shared Guide
// analysis and its worker's buffers, and the next run analyses the Guide anew (it may have
// changed in between).
TEST_F (BuiltInAlignAdapterTest, AnAlignOfEightDubsAnalysesTheGuideOnce)
{
    std::mutex lock;
    std::vector<std::shared_ptr<engine::SharedGuide>> guides;
    std::set<engine::AnalysisBuffers*> buffers;
    // The call records what each request carries and then hands it to the real engine. Workers
    // enter it at the same time, so the lock covers the recording but not the alignment.
    BuiltInAlignAdapter adapter (
        [&] (const engine::AlignRequest& request, const BuiltInAlignAdapter::Cancel* token)
        {
            {
                const std::lock_guard<std::mutex> guard (lock);
                guides.push_back (request.sharedGuide);
                buffers.insert (request.buffers);
            }
            return engine::align (request, token, nullptr);
        });
    prepare (adapter, 8);

    const auto results = adapter.alignAll();
    ASSERT_EQ (results.size(), 8u);
    ASSERT_EQ (guides.size(), 8u);
    ASSERT_NE (guides.front(), nullptr);
    EXPECT_EQ (guides.front()->path(), wav ("guide.wav").getFullPathName().toStdString());
    // One analysis for eight requests, even though several workers may ask for it at the same
    // moment.
    EXPECT_EQ (guides.front()->timesAnalysed(), 1);
    for (const auto& guide : guides)
        EXPECT_EQ (guide, guides.front());
    EXPECT_EQ (buffers.count (nullptr), 0u);
    // Buffers belong to a worker and not to a Dub, so there are at most as many different ones as
    // workers, and none may be null.
    EXPECT_LE ((int) buffers.size(),
               BuiltInAlignAdapter::workerCountFor (8, (int) std::thread::hardware_concurrency()));

    adapter.alignAll();
    ASSERT_EQ (guides.size(), 16u);
    // The vector still holds the first run's Guide, so its address cannot have been reused and
    // different pointers do mean different objects.
    EXPECT_NE (guides.back(), guides.front());
    EXPECT_EQ (guides.back()->timesAnalysed(), 1);
}

TEST (BuiltInIntegration, StandsForTheEngineInTheLists)
{
    const auto record = align::makeBuiltInIntegration();
    EXPECT_EQ (record.description.name, "Built-in");
    EXPECT_EQ (record.description.manufacturerName, "Orvantide");
    EXPECT_EQ (record.description.version, "1.0.0");
    EXPECT_EQ (record.description.fileOrIdentifier, "builtin:orvantide.engine.align");
    EXPECT_EQ (record.name, "Built-in");
    EXPECT_EQ (record.manufacturer, "Orvantide");
    EXPECT_EQ (record.integrationId, "orvantide.engine.align");
    EXPECT_EQ (record.qualifiedVersion, "1.0.0");
    EXPECT_EQ (record.product, 0);
    EXPECT_EQ (record.state, IntegrationState::ready);
    EXPECT_EQ (record.compatibility, IntegrationCompatibility::compatible);
    EXPECT_TRUE (record.launchVisible);
    EXPECT_FALSE (record.araCapable);
    EXPECT_TRUE (record.path.isEmpty());
    EXPECT_FALSE (record.loadValidationPermitted);

    // The two parts are compared trimmed and without regard to case: " vox " and "VOX" are the
    // same, and the second is shown. Otherwise the second follows in brackets and the first keeps
    // its own spaces, as in " Take  (Vox)". An empty part leaves the other one alone.
    const struct
    {
        const char *first, *second, *label;
    } labels[] = { { "", "Vox", "Vox" },
                   { " vox ", "VOX", "VOX" },
                   { "Take 3", "Vox", "Take 3 (Vox)" },
                   { "Take 3", "", "Take 3" },
                   { " Take ", "Vox", " Take  (Vox)" } };
    for (const auto& l : labels)
        EXPECT_EQ (align::combineLabel (l.first, l.second), l.label);

    for (const char* id : { "integration.synchroarts.vocalign-pro.vst3",
                            "integration.synchroarts.vocalign-standard.vst3",
                            "integration.synchroarts.vocalign-7.vst3",
                            "integration.waves.sync-vx.ara",
                            "orvantide.engine.align" })
    {
        EXPECT_TRUE (align::isKnownAlignEngineId (id)) << id;
        EXPECT_TRUE (align::takesSeveralDubs (id)) << id;
    }
    // Ids must match exactly: a capital letter, a trailing space or a missing ending makes an id
    // unknown, and an unknown engine takes one Dub at a time.
    for (const char* id : { "",
                            "Orvantide.engine.align",
                            "orvantide.engine.align ",
                            "integration.waves.sync-vx",
                            "integration.example.one-dub" })
    {
        EXPECT_FALSE (align::isKnownAlignEngineId (id)) << id;
        EXPECT_FALSE (align::takesSeveralDubs (id)) << id;
    }
}
