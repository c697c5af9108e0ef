// TELVA inside a KIVO session against the real window and its KIVO engine: Live's side opens a
// Guide and two Dub tracks as file lanes through "editSelectClips", the run starts by itself,
// the built-in engine lines up both Dubs into aligned files of the session.
#include "KivoLinkedWindowFixture.h"

#include "panel/PanelHost.h"

#include "support/MessageLoop.h"
#include "tests/align/SyntheticVoice.h"

#include <gtest/gtest.h>

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;

namespace
{
constexpr double rate = 48000.0;
constexpr double clipSeconds = 4.0; // 8 beats at 120 bpm

bool writeMono (const juce::File& file, const std::vector<float>& samples)
{
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto* stream = new juce::FileOutputStream (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream, rate, 1, 24, {}, 0));

    if (writer == nullptr)
    {
        delete stream;
        return false;
    }

    const float* channels[] = { samples.data() };
    return writer->writeFromFloatArrays (channels, 1, static_cast<int> (samples.size()));
}

/** The real window with its KIVO engine, a simulated device holding the lease, a test Bridge on
    each of the two Dub lanes, and Live's side as the orv-live-sim tool. */
struct EditAlignLinkTest : public orvtest::KivoLinkedWindowFixture
{
    EditAlignLinkTest()
        : KivoLinkedWindowFixture ("align-kivo-device", "k", 20s, 2, "/ovedit.ctest.")
    {
    }

    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE (openLinkedWindow());
        ASSERT_NO_FATAL_FAILURE (startLanes());

        // The Guide, and a Dub that sings it again 80 ms late with one passage slower.
        const auto voice = orvtest::makeVoice ({ rate, clipSeconds, 21, 0.3, 1e-4 });
        orvtest::Performance late;
        late.offsetSeconds = 0.08;
        late.changeStart = 1.6;
        late.changeEnd = 2.6;
        ASSERT_TRUE (writeMono (guideWav, voice));
        ASSERT_TRUE (writeMono (dubWav, orvtest::performed (voice, rate, late)));
    }

    /** Runs "orv-live-sim edit-clips" with the arguments and the Dub file; its reply. */
    juce::var sim (std::vector<std::string> arguments) { return editClips (std::move (arguments), dubWav); }

    juce::var openWithGuide (const char* dubTracks)
    {
        return sim ({ "--tracks",
                      dubTracks,
                      "--length",
                      "8",
                      "--guide",
                      "0",
                      "--guide-file",
                      guideWav.getFullPathName().toStdString(),
                      // A Set of its own, so its session folders are never another test's.
                      "--session",
                      session });
    }

    juce::String runtimeLog() { return window->getDiagnostics().getRuntimeLog().copyText(); }

    /** The TELVA-in-KIVO run as the KIVO panel shows it. */
    orvantide::panel::EditAlignState shownRun() const { return panelHost()->getOwner()->editAlignState(); }

    orvtest::TemporaryFolder audio;
    juce::File guideWav = juce::File (audio.path()).getChildFile ("guide.wav");
    juce::File dubWav = juce::File (audio.path()).getChildFile ("dub.wav");
    std::string session = "sim-align-" + juce::Uuid().toString().substring (0, 8).toStdString();
};
} // namespace

TEST_F (EditAlignLinkTest, AFileLaneOpenRunsTelvaAndEachDubGetsItsAlignedFile)
{
    const auto opened = openWithGuide ("1,2");
    ASSERT_TRUE ((bool) opened["ok"]) << juce::JSON::toString (opened);
    EXPECT_EQ (opened["message"].toString(), "Ready to align.");
    EXPECT_EQ (opened["state"].toString(), "engaged");
    ASSERT_EQ (opened["editTracks"].size(), 2);
    EXPECT_EQ (opened["editTracks"][0]["trackIndex"], juce::var (1));
    EXPECT_EQ (opened["editTracks"][1]["trackIndex"], juce::var (2));

    // Files play the Dubs (which files each lane plays, and that no editor is loaded, is held
    // by SessionOpeningTest): both Bridges play the session.
    EXPECT_TRUE (laneEngaged (0));
    EXPECT_TRUE (laneEngaged (1));

    // The open started the run; it holds the TELVA gate until its result is taken.
    EXPECT_TRUE (runtimeLog().contains ("\nTELVA in KIVO: lining up 2 Dub track(s) to Track 1."))
        << runtimeLog();
    ASSERT_TRUE (
        orvtest::runMessageLoopUntil ([&] { return shownRun().phase != 1u && ! telvaBusy(); }, 120s));

    const auto state = shownRun();
    ASSERT_EQ (state.phase, 2u) << state.error;
    EXPECT_EQ (state.secondText, "Guide") << "the Guide's clip";
    ASSERT_EQ (state.dubRows.size(), 2u);

    for (std::size_t i = 0; i < 2; ++i)
    {
        const auto& row = state.dubRows[i];
        EXPECT_EQ (row.state, 2) << row.name << ": " << row.statusText;
        // 80 ms late, and 50 ms more after the slower second (at 0.95 of the Guide's pace).
        EXPECT_NEAR (row.movedByMs, 130.0f, 15.0f) << row.name;
        const juce::File aligned (row.alignedWaveform.filePath);
        ASSERT_TRUE (aligned.existsAsFile()) << row.name;
        EXPECT_EQ (aligned.getParentDirectory().getFileName(), "align") << aligned.getFullPathName();
        EXPECT_TRUE (aligned.isAChildOf (dataRoot.editSessionsFolder())) << aligned.getFullPathName();
        EXPECT_TRUE (runtimeLog().contains ("\nTELVA in KIVO: " + row.name + " moved up to "
                                            + juce::String (std::lround (row.movedByMs)) + " ms"))
            << runtimeLog();
    }

    // Closing the session ends the run.
    const auto closed = send ("editCloseSession");
    EXPECT_TRUE ((bool) closed["ok"]) << juce::JSON::toString (closed);
    EXPECT_EQ (shownRun().phase, 0u);
    EXPECT_FALSE (telvaBusy());
}

TEST_F (EditAlignLinkTest, AFileLaneRequestWhoseGuideIsADubTrackOpensNothingAndStartsNoRun)
{
    const auto refused = openWithGuide ("0,1");
    EXPECT_FALSE ((bool) refused["ok"]) << juce::JSON::toString (refused);
    EXPECT_EQ (refused["error"].toString(), "The Guide's own track can't be a Dub. Untick it.");
    EXPECT_TRUE (kivoHoldsNoClip());
    EXPECT_FALSE (telvaBusy());
    EXPECT_FALSE (runtimeLog().contains ("\nTELVA in KIVO: lining up"));
}

namespace
{
/** The window's TELVA-in-KIVO runs call an engine that works until the run is cancelled. */
struct EditAlignWithAWaitingEngine : public EditAlignLinkTest
{
    std::shared_ptr<std::atomic<int>> started = std::make_shared<std::atomic<int>> (0);
    std::shared_ptr<std::atomic<int>> ended = std::make_shared<std::atomic<int>> (0);

    void SetUp() override
    {
        standIns.editAlignEngineCall = [started = started, ended = ended] (const auto&, const auto* cancel)
        {
            ++*started;

            while (cancel != nullptr && ! cancel->isCancelled())
                std::this_thread::sleep_for (2ms);

            ++*ended;

            orvantide::align::engine::AlignOutcome outcome;
            outcome.code = orvantide::align::engine::OutcomeCode::cancelled;
            return outcome;
        };
        EditAlignLinkTest::SetUp();
    }
};
} // namespace

TEST_F (EditAlignWithAWaitingEngine, TheRunHoldsTheTelvaGateUntilItEndsAndShutdownJoinsIt)
{
    const auto opened = openWithGuide ("1,2");
    ASSERT_TRUE ((bool) opened["ok"]) << juce::JSON::toString (opened);
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return started->load() > 0; }, 30s));

    EXPECT_EQ (telvaState(), orvantide::align::EditState::aligning);
    EXPECT_EQ (shownRun().phase, 1u);

    // At shutdown the cancel reaches the engine and the worker is joined before the window is
    // gone (the gate it frees: EditAlignControlTest).
    device->stopRenewing();
    window.reset();
    EXPECT_EQ (ended->load(), started->load());
}
