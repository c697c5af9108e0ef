/*
 * Draws single controls into small images through the look's own drawing methods and samples
 * pixels to see what was painted. The fixture forces the dark appearance, hands its palette to the
 * look and supplies a magenta surface, so a sample that still reads magenta was left untouched.
 * Samples are compared with palette colours within a tolerance, or counted over a rectangle where
 * a thin shape such as a tick or text has no predictable pixel.
 */
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/TextRoles.h"
#include "ui/support/KitTestSupport.h"

namespace
{
struct LookAndFeelDrawing : public orvtest::DarkKitTest
{
    // Must stay above the look, which takes it by reference: members are built in the order they
    // are declared and destroyed in reverse.
    orvantide::ui::Theme theme;
    orvantide::ui::AbletonLookAndFeel look{ theme };
    const juce::Colour backdrop = juce::Colours::magenta;

    // The look was made before the appearance was forced: give it the forced palette.
    void SetUp() override
    {
        DarkKitTest::SetUp();
        theme.selectPalette();
        look.applyPaletteColours();
    }

    // The callback receives a surface already filled with the backdrop and draws in image
    // coordinates from 0, 0.
    template <typename Draw>
    juce::Image drawn (int width, int height, Draw&& draw)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        g.fillAll (backdrop);
        draw (g);
        return image;
    }
};
} // namespace

TEST_F (LookAndFeelDrawing, TextButtonsAreFilledOnlyOnHoverOrPressAndFlatOnesNotAtAll)
{
    struct Case
    {
        bool enabled, flat, highlighted, down;
        juce::Colour centre, edge;
    };
    const auto& p = palette();
    // The rows also fix which state wins: pressed beats hovered in the third, disabled cancels
    // both and weakens the outline in the fourth, and flat suppresses fill and outline in the
    // last.
    const Case cases[] = {
        { true, false, false, false, backdrop, p.controlOutline },
        { true, false, true, false, p.buttonHoverBackground, p.controlOutline },
        { true, false, true, true, p.buttonPressedBackground, p.controlOutline },
        { false, false, true, true, backdrop, p.border },
        { true, true, true, true, backdrop, backdrop },
    };
    for (const auto& c : cases)
    {
        juce::TextButton button ("Browse");
        button.setSize (120, 30);
        button.setEnabled (c.enabled);
        if (c.flat)
            button.getProperties().set (orvantide::ui::properties::flatChrome(), true);

        // Red is passed as the button's colour but expected nowhere, so the look must take its
        // fill from the palette instead of this argument.
        const auto image =
            drawn (120,
                   30,
                   [&] (juce::Graphics& g)
                   { look.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down); });
        EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (10, 15), c.centre))
            << c.enabled << c.flat << c.highlighted << c.down;
        // One pixel from the left edge, where the outline runs. The wider tolerance of 40 allows
        // for an edge pixel blended with its neighbours.
        EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (1, 15), c.edge, 40))
            << c.enabled << c.flat << c.highlighted << c.down;
    }
}

TEST_F (LookAndFeelDrawing, TheScrollbarThumbIsAtLeast32PixelsAndLightensUnderTheMouse)
{
    juce::ScrollBar bar (true);
    for (const auto over : { false, true })
    {
        // The thumb is given as 8 px long, starting at 50 on a 200 px track. Raised to the minimum
        // of 32 it covers 50 to 82, so the samples at 52 and 79 hit it and the one at 90 hits the
        // track.
        const auto image = drawn (10,
                                  200,
                                  [&] (juce::Graphics& g)
                                  { look.drawScrollbar (g, bar, 0, 0, 10, 200, true, 50, 8, over, false); });
        const auto thumb = over ? palette().textSecondary : palette().controlOutline;
        EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (5, 52), thumb)) << over;
        EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (5, 79), thumb)) << "32 px long, not 8";
        EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (5, 90), palette().windowBackground));
        // A thumb 6 px thick centred in 10 px covers x from 2 to 8, so x = 1 must show the track.
        EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (1, 60), palette().windowBackground))
            << "6 px thick, centred";
    }
}

TEST_F (LookAndFeelDrawing, ComboBoxesAndPopupItemsUseTheFieldAndMenuColours)
{
    juce::ComboBox box;
    box.setSize (200, 30);
    // Disabled on purpose: the outline sampled at the top row has its own colour in this state.
    box.setEnabled (false);
    const auto boxImage =
        drawn (200, 30, [&] (juce::Graphics& g) { look.drawComboBox (g, 200, 30, false, 0, 0, 0, 0, box); });
    EXPECT_TRUE (orvtest::closeTo (boxImage.getPixelAt (40, 15), palette().fieldBackground));
    EXPECT_TRUE (orvtest::closeTo (boxImage.getPixelAt (40, 0), palette().borderStrong))
        << "disabled outline";

    juce::Label text;
    look.positionComboBoxText (box, text);
    // The text starts 10 px in and ends at 166 of 200, which leaves 34 px at the right for the
    // arrow.
    EXPECT_EQ (text.getBounds(), juce::Rectangle<int> (10, 0, 156, 30));
    // A scale of 1 keeps JUCE from squeezing long text horizontally.
    EXPECT_EQ (text.getMinimumHorizontalScale(), 1.0f);

    // A ticked, highlighted item: the highlight fills the item, the tick sits in its column.
    const auto item = drawn (
        200,
        24,
        [&] (juce::Graphics& g)
        {
            // The flags after the area read: not a separator, active, highlighted, ticked, no
            // submenu.
            look.drawPopupMenuItem (
                g, { 0, 0, 200, 24 }, false, true, true, true, false, "Built-in", {}, nullptr, nullptr);
        });
    // Sampled far right and near the top, clear of the tick and the short item text.
    EXPECT_TRUE (orvtest::closeTo (item.getPixelAt (150, 3), palette().selectedBackground));
    EXPECT_TRUE (orvtest::closeTo (item.getPixelAt (0, 3), backdrop)) << "inset by 1 px";
    EXPECT_GT (orvtest::countClose (item, { 13, 6, 16, 12 }, palette().textLink, 40), 3) << "the tick";

    // With shortcut text the whole item is LookAndFeel_V4's, which also draws the shortcut at the right.
    const auto withShortcut = drawn (200,
                                     24,
                                     [&] (juce::Graphics& g)
                                     {
                                         look.drawPopupMenuItem (g,
                                                                 { 0, 0, 200, 24 },
                                                                 false,
                                                                 true,
                                                                 false,
                                                                 false,
                                                                 false,
                                                                 "Built-in",
                                                                 "Ctrl+B",
                                                                 nullptr,
                                                                 nullptr);
                                     });
    // Counts pixels near the text colour in the right-hand 46 px, since the exact glyph pixels
    // depend on the font.
    EXPECT_GT (orvtest::countClose (withShortcut, { 150, 4, 46, 16 }, palette().textPrimary, 60), 3);
    // The same rectangle without a shortcut holds none, so the pixels counted above can't come
    // from the item's name.
    EXPECT_EQ (orvtest::countClose (item, { 150, 4, 46, 16 }, palette().textPrimary, 60), 0);
}
