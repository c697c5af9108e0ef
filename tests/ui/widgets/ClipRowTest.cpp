/*
 * Checks how a clip's length is turned into text, and how a row widget shows its role caption,
 * name line, length and waveform. The fixture builds a new row for every test; the tests drive it
 * through setClip, showPending, showFailure, setPeaks and clear, then read its labels and its
 * waveform preview back. Texts and peaks arrive in separate steps: setClip changes the name line
 * and the length, while the waveform keeps its earlier state until setPeaks, a message or clear
 * changes it.
 */
#include "ui/widgets/ClipRow.h"
#include "ui/look/TextRoles.h"
#include "ui/look/UiFonts.h"
#include "ui/support/KitTestSupport.h"

#include <limits>
#include <memory>

using namespace orvantide::records;

// The expected texts need the rounding to come before the split into minutes: 59.96 rounds to 600
// tenths and reads 1:00.0, not 0:60.0. A tie goes to the even tenth, so 0.25 (2.5 tenths) gives 2
// and 1.75 (17.5 tenths) gives 18; both are exact in binary and so are true ties. Minutes do not
// roll over into hours: 7265.5 s is 121 minutes and 5.5 s.
TEST (ClipLength, IsMinutesSecondsAndTenthsRoundedHalfToEven)
{
    struct Case
    {
        double seconds;
        const char* text;
    };
    // Zero, negative, NaN and infinite lengths give dashes, but a tiny positive one such as 0.04
    // still reads as a length.
    for (const auto& c : { Case{ 65.34, "1:05.3" },
                           Case{ 59.96, "1:00.0" },
                           Case{ 0.04, "0:00.0" },
                           Case{ 0.25, "0:00.2" },
                           Case{ 1.75, "0:01.8" },
                           Case{ 9.99, "0:10.0" },
                           Case{ 600.0, "10:00.0" },
                           Case{ 7265.5, "121:05.5" },
                           Case{ 0.0, "--:--" },
                           Case{ -3.2, "--:--" },
                           Case{ std::numeric_limits<double>::quiet_NaN(), "--:--" },
                           Case{ std::numeric_limits<double>::infinity(), "--:--" } })
        EXPECT_EQ (orvantide::ui::formatClipLength (c.seconds), juce::String (c.text)) << c.seconds;
}

namespace
{
struct ClipRowTest : public orvtest::DarkKitTest
{
    // Null until SetUp has run; googletest makes a new fixture for each test, so no row state
    // carries over.
    std::unique_ptr<orvantide::ui::ClipRow> row;

    // Made after the palette is forced, as a page makes its rows in the current palette.
    void SetUp() override
    {
        DarkKitTest::SetUp();
        row = std::make_unique<orvantide::ui::ClipRow> ("Guide", "No Guide chosen");
    }

    juce::Colour nameColour() { return row->getNameLabel().findColour (juce::Label::textColourId); }
};
} // namespace

TEST_F (ClipRowTest, AFreshRowShowsItsEmptyTextWithoutLengthOverADashedWell)
{
    // The size has to be set before the bounds are read further down, since it is what triggers
    // the layout.
    row->setSize (500, row->preferredHeight());

    EXPECT_EQ (row->getState(), orvantide::ui::ClipRow::RowState::empty);
    // The role is given as "Guide" but its caption is shown in upper case.
    EXPECT_EQ (row->getRoleLabel().getText(), "GUIDE");
    EXPECT_EQ (row->getNameLabel().getText(), "No Guide chosen");
    EXPECT_EQ (row->getNameLabel().getFont(), orvantide::ui::uiLabelFont());
    EXPECT_EQ (nameColour(), palette().textSecondary);
    EXPECT_FALSE (row->getLengthLabel().isVisible());
    EXPECT_EQ (row->getWaveform().getState(), orvantide::ui::WaveformPreview::PreviewState::empty);
    EXPECT_TRUE (row->getWaveform().getMessage().isEmpty());

    // 16 + (line height + 2) + 12 + 52 + 16, the waveform filling the bottom part.
    EXPECT_EQ (row->preferredHeight(), orvantide::ui::lineHeight (orvantide::ui::uiStrongFont()) + 98);
    // The width is 500 less 16 px on each side, so 468.
    EXPECT_EQ (row->getWaveform().getBounds(),
               juce::Rectangle<int> (
                   16, 16 + orvantide::ui::lineHeight (orvantide::ui::uiStrongFont()) + 2 + 12, 468, 52));
}

// A detail goes before the name with a separator between them, and a name without a detail stands
// alone. An empty name leaves the line empty even when a detail is given.
TEST_F (ClipRowTest, TheNameLineJoinsDetailAndNameAndFallsBackToTheMessage)
{
    // The separator is not ASCII, so the joined text goes through CharPointer_UTF8; juce::String
    // expects plain char literals to be ASCII.
    struct Case
    {
        const char* name;
        const char* detail;
        juce::String shown;
    };
    const Case cases[] = {
        { "Lead vocal",
          "Track 4",
          juce::String (juce::CharPointer_UTF8 ("Track 4 \xe2\x80\x94 Lead vocal")) },
        { "Lead vocal", "", "Lead vocal" },
        { "", "Track 4", "" },
    };
    for (const auto& c : cases)
    {
        // Each case starts from the pending state, so it also proves that setClip replaces the
        // message's text, font and colour and brings the length back.
        row->showPending ("Waiting for the file");
        row->setClip (c.name, c.detail, 65.34);
        EXPECT_EQ (row->displayName(), c.shown);
        EXPECT_EQ (row->getNameLabel().getText(), c.shown);
        EXPECT_EQ (row->getTooltip(), c.shown);
        EXPECT_EQ (row->getTitle(), c.shown);
        EXPECT_EQ (row->getNameLabel().getFont(), orvantide::ui::uiStrongFont());
        EXPECT_EQ (nameColour(), palette().textPrimary);
        EXPECT_TRUE (row->getLengthLabel().isVisible());
        EXPECT_EQ (row->getLengthLabel().getText(), "1:05.3");
    }
}

TEST_F (ClipRowTest, WaitingAndFailureTextsTakeTheNameLineAndTheWaveformState)
{
    struct Case
    {
        bool failure;
        orvantide::ui::ClipRow::RowState row;
        orvantide::ui::WaveformPreview::PreviewState wave;
        juce::Colour colour;
    };
    // The colours are read from the palette inside the test body, after SetUp, so they belong to
    // the palette the row was made in.
    for (const auto& c : { Case{ false,
                                 orvantide::ui::ClipRow::RowState::pending,
                                 orvantide::ui::WaveformPreview::PreviewState::pending,
                                 palette().textSecondary },
                           Case{ true,
                                 orvantide::ui::ClipRow::RowState::failed,
                                 orvantide::ui::WaveformPreview::PreviewState::failed,
                                 palette().errorText } })
    {
        // Starting from a clip means that a strong font, a visible length or an old tooltip left
        // behind would be caught below.
        row->setClip ("Take", {}, 3.0);
        if (c.failure)
            row->showFailure ("The file could not be read");
        else
            row->showPending ("Waiting for Live");

        const auto text = c.failure ? "The file could not be read" : "Waiting for Live";
        EXPECT_EQ (row->getState(), c.row);
        EXPECT_EQ (row->getNameLabel().getText(), text);
        EXPECT_EQ (row->getTooltip(), text);
        EXPECT_EQ (row->getNameLabel().getFont(), orvantide::ui::uiLabelFont());
        EXPECT_EQ (nameColour(), c.colour);
        EXPECT_FALSE (row->getLengthLabel().isVisible());
        EXPECT_EQ (row->getWaveform().getState(), c.wave);
    }
}

TEST_F (ClipRowTest, SetClipLeavesTheWaveformUntilPeaksArriveAndClearEmptiesEverything)
{
    AudioAnalysis analysis;
    // An analysis that is not valid would put the preview in its failed state instead of showing
    // peaks.
    analysis.valid = true;
    analysis.maximums.assign (480, 0.5f);
    analysis.minimums.assign (480, -0.5f);

    row->showPending ("Waiting");
    row->setClip ("Take", {}, 12.0);
    // The clip is already named here, but its peaks are not known yet, so the waveform still shows
    // that it is waiting.
    EXPECT_EQ (row->getWaveform().getState(), orvantide::ui::WaveformPreview::PreviewState::pending);

    row->setPeaks (std::move (analysis));
    EXPECT_EQ (row->getWaveform().getState(), orvantide::ui::WaveformPreview::PreviewState::peaks);
    EXPECT_EQ (row->getWaveform().getMaximums().size(), 480u);

    row->setWaveformEmphasis (true);
    EXPECT_TRUE (row->getWaveform().isEmphasised());

    row->clear();
    EXPECT_EQ (row->getState(), orvantide::ui::ClipRow::RowState::empty);
    EXPECT_EQ (row->getNameLabel().getText(), "No Guide chosen");
    // The empty text is only shown on the name line; it does not become a tooltip.
    EXPECT_TRUE (row->getTooltip().isEmpty());
    EXPECT_EQ (row->getWaveform().getState(), orvantide::ui::WaveformPreview::PreviewState::empty);
    EXPECT_TRUE (row->getWaveform().getMaximums().empty());
}

TEST_F (ClipRowTest, CaptionsOfDifferentRolesLineUpAndTheLengthSitsAtTheRightEnd)
{
    // A caption of another length: the name labels line up only if the caption column does not
    // depend on its own text.
    orvantide::ui::ClipRow dub ("Dub", "No Dub chosen");
    for (auto* r : { row.get(), &dub })
    {
        r->setClip ("Take", {}, 65.34);
        r->setSize (600, r->preferredHeight());
    }

    EXPECT_EQ (row->getNameLabel().getX(), dub.getNameLabel().getX());
    EXPECT_EQ (row->getRoleLabel().getX(), 16);
    EXPECT_EQ (row->getLengthLabel().getRight(), 600 - 16);
    // The name stops 12 px before the length, so a long name cannot run into it.
    EXPECT_EQ (row->getNameLabel().getRight() + 12, row->getLengthLabel().getX());
    EXPECT_TRUE (row->getNameLabel().getProperties().contains (orvantide::ui::properties::textRole()));
    // The casts give the braced list a single element type, as the two getters return different
    // classes.
    for (juce::Component* child :
         { (juce::Component*) &row->getNameLabel(), (juce::Component*) &row->getWaveform() })
    {
        // Both flags start as true, so the check passes only if the child really turned them off.
        // JUCE then passes over the child in hit testing, and a click on it reaches the row.
        bool self = true, children = true;
        child->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self || children);
    }
}
