/*
 * Checks how one clip row is filled from what is known of its clip: whether it exists, whether its
 * working file is on disk, whether its audio was confirmed and whether the file can be read. Each
 * case gets a new row but shares the fixture's analysis cache, and the row's state and text are
 * compared after a single call.
 */
#include "app/telva/AlignClipRows.h"

#include "tests/ara/TestEditorModule.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using orvantide::app::alignclips::fillAlignClipRow;
using orvantide::ui::ClipRow;

namespace
{
struct AlignClipRowsTest : public ::testing::Test
{
    orvtest::TemporaryFolder temporary;
    orvantide::records::AudioAnalysisCache analyses;

    juce::File file (const char* name) const { return juce::File (temporary.path()).getChildFile (name); }

    /** A clip as the list holds it once its working audio was prepared, or before. */
    static orvantide::bridge::LiveClip clip (const juce::String& name, bool confirmed)
    {
        orvantide::bridge::LiveClip c;
        c.name = name;
        c.track = "Harmonies";
        c.confirmed = confirmed;
        return c;
    }
};
} // namespace

TEST_F (AlignClipRowsTest, EachRowSaysHowFarItsWorkingAudioGot)
{
    const auto working = file ("dub.wav");
    // 72000 samples at 48000 per second last 1.5 seconds, which is the "0:01.5" expected of the
    // ready rows.
    orvtest::writeFloatWav (working, 48000.0, 1, 72000, orvtest::rampSample);
    const auto unreadable = file ("broken.wav");
    ASSERT_TRUE (unreadable.replaceWithText ("RIFF not really a wave file"));

    struct Case
    {
        const char* what;
        bool present;
        juce::String clipName;
        bool confirmed;
        juce::File workingFile;
        ClipRow::RowState state;
        juce::String shown;
    };
    // The cases show which condition wins. An absent role gives an empty row even with a good
    // file, and a file not yet on disk reads as a transfer, not a failure. A clip without a name
    // falls back to the file's name without its extension, here "dub".
    const Case cases[] = {
        { "no such role", false, "Take 3", true, working, ClipRow::RowState::empty, "" },
        { "copy not made yet",
          true,
          "Take 3",
          true,
          file ("dub-2/dub.wav"),
          ClipRow::RowState::pending,
          "Transferring audio from Live" },
        { "waveform not read yet",
          true,
          "Take 3",
          false,
          working,
          ClipRow::RowState::pending,
          "Preparing confirmed audio" },
        { "ready",
          true,
          "Take 3",
          true,
          working,
          ClipRow::RowState::clip,
          juce::String::fromUTF8 ("Harmonies \xe2\x80\x94 Take 3") },
        { "ready, clip without a name",
          true,
          "",
          true,
          working,
          ClipRow::RowState::clip,
          juce::String::fromUTF8 ("Harmonies \xe2\x80\x94 dub") },
        { "unreadable copy",
          true,
          "Take 3",
          true,
          unreadable,
          ClipRow::RowState::failed,
          "Dub audio cannot be read. Make the file readable, then press Set Dub." },
    };

    for (const auto& c : cases)
    {
        ClipRow row ("Dub", "No Dub clip yet");
        // Gives the row an earlier state, so the case that expects an empty row proves that
        // filling clears old text and does not merely leave a new row alone.
        row.showPending ("left from before");
        fillAlignClipRow (row, "Dub", c.present, clip (c.clipName, c.confirmed), c.workingFile, analyses);

        EXPECT_EQ (row.getState(), c.state) << c.what;
        EXPECT_EQ (row.displayName(), c.shown) << c.what;

        if (c.state == ClipRow::RowState::clip)
        {
            EXPECT_EQ (row.getLengthLabel().getText(), "0:01.5") << c.what;
            // No message loop runs between the fill and this check, so the peaks must be in the
            // row when the call returns.
            EXPECT_TRUE (row.getWaveform().getState() == orvantide::ui::WaveformPreview::PreviewState::peaks)
                << c.what;
        }
    }
}
