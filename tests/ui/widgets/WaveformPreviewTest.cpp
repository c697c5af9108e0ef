/*
 * Checks how a waveform preview scales and colours its peaks, and what state, message and peaks
 * each call leaves behind. The paint tests draw the preview on magenta and compare pixels with the
 * palette. setPeaks leads to the peaks state, or to the failed state when the analysis is not
 * valid, while showMessage and clear drop the peaks. The last test only reads state, so it makes
 * its own preview and needs no fixture.
 */
#include "ui/widgets/WaveformPreview.h"
#include "ui/support/KitTestSupport.h"

using namespace orvantide::records;

namespace
{
// The same level in every column gives a flat band, so a single x tells the height of the whole
// waveform. count must not be negative, as the cast would turn it into a huge length.
AudioAnalysis constantPeaks (float level, int count = AudioAnalysis::columnCount)
{
    AudioAnalysis analysis;
    analysis.valid = true;
    analysis.maximums.assign ((std::size_t) count, level);
    analysis.minimums.assign ((std::size_t) count, -level);
    return analysis;
}

struct WaveformPreviewPaint : public orvtest::DarkKitTest
{
    orvantide::ui::WaveformPreview preview;
    // 52 px high: the drawing area is 50 px, the centre line at y = 26 and half = 25.
    void SetUp() override
    {
        DarkKitTest::SetUp();
        preview.setSize (240, 52);
    }

    // Each call paints afresh; an image taken earlier does not follow later changes to the
    // preview.
    juce::Image painted() { return orvtest::paintedOn (preview, juce::Colours::magenta); }
};
} // namespace

TEST_F (WaveformPreviewPaint, QuietPeaksAreScaledAgainstTheFloorSoSilenceStaysFlat)
{
    struct Case
    {
        float level;
        int filledAbove; // rows above the centre line that must be filled
        int emptyAbove;  // a row above the centre line that must stay the well
    };
    // 0.9 / max(peak, 0.08) of half the height: 0.04 fills about 11 px, 0.5 about 22 px, 0 nothing.
    for (const auto& c : { Case{ 0.04f, 8, 15 }, Case{ 0.5f, 20, 24 }, Case{ 0.0f, 0, 3 } })
    {
        // Level 0.04 is below the floor: 0.04 * 0.9 / 0.08 * 25 = 11.25 px, between the filled row
        // 8 and the empty row 15. Level 0.5 is its own peak: 0.9 * 25 = 22.5 px, between rows 20
        // and 24.
        preview.setPeaks (constantPeaks (c.level));
        const auto image = painted();
        const auto x = 120;
        // Starts two rows above the centre line; for silence the limit is 0, so no row is expected
        // to be filled.
        for (int dy = 2; dy <= c.filledAbove; ++dy)
            EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (x, 26 - dy), palette().waveformDimmed))
                << "level " << c.level << " row " << dy;
        EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (x, 26 - c.emptyAbove), palette().insetBackground))
            << "level " << c.level;
        EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (x, 26 + c.emptyAbove), palette().insetBackground))
            << "level " << c.level << " below";
    }
}

TEST_F (WaveformPreviewPaint, AnEmphasisedWaveformUsesTheStrongColourAndASolidOutline)
{
    preview.setPeaks (constantPeaks (0.5f));
    preview.setEmphasised (true);
    const auto image = painted();

    EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (120, 20), palette().waveform));
    // All 200 pixels have to match, as a dashed outline would leave gaps in the count.
    EXPECT_EQ (orvtest::countClose (image, { 10, 0, 200, 1 }, palette().border), 200) << "solid top outline";
}

TEST_F (WaveformPreviewPaint, AnUnreadableAnalysisShowsTheFailureInErrorTextInADashedWell)
{
    // Readable peaks go in first, so the check for no waveform proves that the failure drops them.
    preview.setPeaks (constantPeaks (0.5f));
    auto unreadable = constantPeaks (0.5f);
    // The columns still hold good levels; the flag alone makes the analysis unreadable.
    unreadable.valid = false;
    preview.setPeaks (std::move (unreadable));

    EXPECT_EQ (preview.getState(), orvantide::ui::WaveformPreview::PreviewState::failed);
    EXPECT_EQ (preview.getMessage(), "Audio could not be read");

    const auto image = painted();
    const juce::Rectangle<int> topEdge (10, 0, 200, 1);
    // Dashes and gaps are counted apart, each over 40 of the 200 pixels, so the test does not
    // depend on where a dash starts.
    EXPECT_GT (orvtest::countClose (image, topEdge, palette().borderStrong), 40) << "dashes";
    EXPECT_GT (orvtest::countClose (image, topEdge, palette().insetBackground, 12), 40) << "gaps";
    // Smoothed glyph edges blend with the well, so only a few pixels need to come close to the
    // text colour.
    EXPECT_GT (orvtest::countClose (image, { 12, 1, 216, 50 }, palette().errorText, 24), 5) << "message text";
    EXPECT_EQ (orvtest::countClose (image, { 12, 1, 216, 50 }, palette().waveformDimmed, 0), 0)
        << "no waveform";
}

TEST_F (WaveformPreviewPaint, WithoutPeaksOrMessageTheWellShowsACentreLine)
{
    preview.showMessage (orvantide::ui::WaveformPreview::PreviewState::pending, {});
    const auto image = painted();
    // The line leaves 12 px free on each side: 240 - 24 = 216 px.
    EXPECT_EQ (orvtest::countClose (image, { 12, 26, 216, 1 }, palette().borderStrong), 216);
    EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (120, 20), palette().insetBackground));
}

TEST_F (WaveformPreviewPaint, ATooSmallWellPaintsOnlyItselfAndItsOutline)
{
    // With those side gaps, a width of 25 leaves 1 px, and a height of 3 leaves 1 px inside the
    // outline: too little for a text or a waveform.
    for (const auto size : { juce::Point<int> (25, 52), juce::Point<int> (240, 3) })
    {
        preview.setSize (size.x, size.y);
        for (const auto& message : { juce::String(), juce::String ("Waiting for the file") })
        {
            preview.showMessage (orvantide::ui::WaveformPreview::PreviewState::pending, message);
            const auto image = painted();
            // Leaves out the outline and the corners; at 240 by 3 this is still a row of 234
            // pixels to check.
            const auto inner = preview.getLocalBounds().reduced (3, 1);
            EXPECT_EQ (orvtest::countClose (image, inner, palette().insetBackground, 0),
                       inner.getWidth() * inner.getHeight())
                << size.x << "x" << size.y << " '" << message << "'";
        }
        preview.setPeaks (constantPeaks (0.5f));
        const auto image = painted();
        const auto inner = preview.getLocalBounds().reduced (3, 1);
        EXPECT_EQ (orvtest::countClose (image, inner, palette().insetBackground, 0),
                   inner.getWidth() * inner.getHeight());
    }
}

TEST (WaveformPreview, ClearAndMessagesDropThePeaksAndReadablePeaksKeepTheMessage)
{
    orvantide::ui::WaveformPreview preview;
    preview.showMessage (orvantide::ui::WaveformPreview::PreviewState::pending, "Waiting");
    preview.setPeaks (constantPeaks (0.3f));
    EXPECT_EQ (preview.getState(), orvantide::ui::WaveformPreview::PreviewState::peaks);
    // Readable peaks change the state but leave the earlier message in place.
    EXPECT_EQ (preview.getMessage(), "Waiting");
    EXPECT_EQ (preview.getMaximums().size(), (std::size_t) AudioAnalysis::columnCount);

    preview.showMessage (orvantide::ui::WaveformPreview::PreviewState::failed, "Gone");
    EXPECT_TRUE (preview.getMaximums().empty() && preview.getMinimums().empty());
    EXPECT_EQ (preview.getState(), orvantide::ui::WaveformPreview::PreviewState::failed);

    // Peaks are put back so that clear has something to drop.
    preview.setPeaks (constantPeaks (0.3f));
    preview.clear();
    EXPECT_EQ (preview.getState(), orvantide::ui::WaveformPreview::PreviewState::empty);
    EXPECT_TRUE (preview.getMessage().isEmpty());
    EXPECT_TRUE (preview.getMaximums().empty());
}
