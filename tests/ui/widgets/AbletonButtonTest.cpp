/*
 * Checks how the button looks and behaves by painting it into an off-screen image and probing
 * single pixels, and by reading back its text, state and preferred size. Painting goes through a
 * small subclass that takes hover and press as arguments, so no real mouse or window is needed.
 * Expected colours come from the fixture's palette and expected widths from the same fonts the
 * button should use, so a change of theme values does not break the tests, but a change of rule
 * does.
 */
#include "ui/widgets/AbletonButton.h"
#include "ui/look/UiFonts.h"
#include "ui/support/KitTestSupport.h"

#include <cmath>

namespace
{
/** The button's own paint routine, reachable with any hover and press state. */
struct PaintableButton : public orvantide::ui::AbletonButton
{
    using AbletonButton::AbletonButton;

    // The button needs a size first, as the image takes its width and height from it. Filling with
    // the backdrop before painting lets translucent colours mix as they would over a window. Hover
    // and press come from the arguments, while enabled is read from the button itself.
    juce::Image paintedAs (bool highlighted, bool down, juce::Colour backdrop)
    {
        juce::Image image (juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (backdrop);
        paintButton (g, highlighted, down);
        return image;
    }
};

struct AbletonButtonTest : public orvtest::DarkKitTest
{
};
} // namespace

TEST_F (AbletonButtonTest, FillAndOutlineFollowTheVariantAndTheMouse)
{
    const auto& p = palette();
    const auto backdrop = p.windowBackground;
    struct Case
    {
        orvantide::ui::ButtonVariant variant;
        bool enabled, highlighted, down;
        juce::Colour fill, outline;
    };
    // A disabled primary button ignores the hover and shows the ordinary button background at half
    // opacity, already mixed with the backdrop here because the fill is compared as it stands. A
    // quiet button has neither fill nor outline, so both columns hold the backdrop.
    const Case cases[] = {
        { orvantide::ui::ButtonVariant::primary,
          true,
          false,
          false,
          p.primaryButtonFill,
          p.primaryButtonFill },
        { orvantide::ui::ButtonVariant::primary,
          true,
          true,
          false,
          p.primaryButtonHover,
          p.primaryButtonHover },
        { orvantide::ui::ButtonVariant::primary,
          true,
          true,
          true,
          p.primaryButtonPressed,
          p.primaryButtonPressed },
        { orvantide::ui::ButtonVariant::secondary, true, false, false, p.buttonBackground, p.borderStrong },
        // Hovering a secondary button changes only its outline.
        { orvantide::ui::ButtonVariant::secondary, true, true, false, p.buttonBackground, p.controlOutline },
        { orvantide::ui::ButtonVariant::secondary,
          true,
          false,
          true,
          p.buttonPressedBackground,
          p.controlOutline },
        { orvantide::ui::ButtonVariant::primary,
          false,
          true,
          false,
          backdrop.overlaidWith (p.buttonBackground.withMultipliedAlpha (0.5f)),
          p.border },
        { orvantide::ui::ButtonVariant::quiet, true, true, true, backdrop, backdrop },
        { orvantide::ui::ButtonVariant::quiet, false, true, false, backdrop, backdrop },
    };

    for (const auto& c : cases)
    {
        PaintableButton button ("Rescan plug-ins", c.variant);
        button.setEnabled (c.enabled);
        button.setSize (160, 36);
        const auto image = button.paintedAs (c.highlighted, c.down, backdrop);
        const auto what = juce::String ((int) c.variant) + (c.enabled ? " enabled" : " disabled")
                          + (c.highlighted ? " hover" : "") + (c.down ? " down" : "");

        // In a 160 by 36 button, (6, 6) lies inside the fill, clear of the edge and the centred
        // text. (0, 18) and (80, 0) are the middles of the left and top edges, away from the
        // corners. The edges get a wider tolerance, since an outline can blend with what lies
        // beside it.
        EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (6, 6), c.fill)) << what;
        EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (0, 18), backdrop.overlaidWith (c.outline), 40))
            << what;
        EXPECT_TRUE (orvtest::closeTo (image.getPixelAt (80, 0), backdrop.overlaidWith (c.outline), 40))
            << what;
    }
}

TEST_F (AbletonButtonTest, AQuietButtonUnderlinesItselfOnlyWhileEnabledAndHovered)
{
    const auto backdrop = palette().windowBackground;
    for (const auto enabled : { true, false })
    {
        PaintableButton button ("Show details", orvantide::ui::ButtonVariant::quiet);
        button.setEnabled (enabled);
        button.setSize (160, 36);
        const auto font = orvantide::ui::uiStrongFont();
        // 18 is the vertical centre of the 36 px button; half the ascent below it is roughly the
        // baseline, and the line sits 2 px lower. An ascent of 13 gives 6.5 + 18 + 2 = 26.5, so
        // the probe starts at row 26.
        const auto underlineTop = (int) std::floor (font.getAscent() * 0.5f + 18.0f + 2.0f);
        const auto image = button.paintedAs (true, false, backdrop);

        // The 1 px line may straddle two pixel rows; one of them is then mostly covered.
        const juce::Rectangle<int> underTheText (70, underlineTop, 20, 2);
        // The probe covers 20 * 2 = 40 pixels around the middle of the text. A line that fills one
        // row leaves at most 20 of them like the backdrop; without a line all 40 must match.
        const auto untouched = orvtest::countClose (image, underTheText, backdrop, 8);
        EXPECT_EQ (enabled ? untouched <= 20 : untouched == 40, true) << (enabled ? "enabled" : "disabled");
    }
}

TEST_F (AbletonButtonTest, BusyDisablesShowsTheBusyTextAndLeavingRestoresTheButton)
{
    orvantide::ui::AbletonButton button ("Rescan");

    button.setBusy (true, {});
    EXPECT_TRUE (button.isBusy());
    EXPECT_FALSE (button.isEnabled());
    EXPECT_EQ (button.getButtonText(), "Rescan") << "an empty busy text keeps the own text";

    // Called while already busy: only the shown text may change. If this call saved the current
    // text as the button's own, a later change of busy text would be what comes back at the end.
    button.setBusy (true, "Scanning plug-ins");
    EXPECT_EQ (button.getButtonText(), "Scanning plug-ins");

    button.setBusy (false);
    EXPECT_FALSE (button.isBusy());
    EXPECT_TRUE (button.isEnabled());
    EXPECT_EQ (button.getButtonText(), "Rescan");
}

TEST_F (AbletonButtonTest, TheSpinnerTurnsWhileBusy)
{
    orvantide::ui::AbletonButton button ("Rescan");
    button.setBusy (true, "Scanning");
    // The spinner advances through callbacks on the message thread, so the loop has to run for a
    // while; without it the angle would stay at its start. The button is never painted here, so
    // turning must not depend on painting.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    EXPECT_GT (button.getSpinnerAngle(), 0.0f);
    EXPECT_LE (button.getSpinnerAngle(), juce::MathConstants<float>::twoPi);
}

TEST_F (AbletonButtonTest, PreferredSizesKeepABusyButtonFromJumpingInWidth)
{
    const auto strong = orvantide::ui::uiStrongFont();
    const auto compactFont = orvantide::ui::uiBodyStrongFont();
    const auto width = [] (const juce::Font& font, const juce::String& text)
    { return font.getStringWidthFloat (text); };

    struct Case
    {
        orvantide::ui::ButtonVariant variant;
        bool compact;
        int inset;
        int height;
    };
    // The inset is added on both sides of the text, rounded up first: a text 112.3 px wide with an
    // inset of 16 needs 113 + 32 = 145. Compact also switches to the smaller font, so measuring
    // with the wrong one would give another width.
    for (const auto& c : { Case{ orvantide::ui::ButtonVariant::secondary, false, 16, 36 },
                           Case{ orvantide::ui::ButtonVariant::primary, true, 12, 32 },
                           Case{ orvantide::ui::ButtonVariant::quiet, false, 8, 36 } })
    {
        orvantide::ui::AbletonButton button ("Check for updates", c.variant);
        button.setCompact (c.compact);
        const auto& font = c.compact ? compactFont : strong;
        EXPECT_EQ (button.preferredWidth(),
                   (int) std::ceil (width (font, "Check for updates")) + 2 * c.inset);
        EXPECT_EQ (button.preferredHeight(), c.height);
    }

    orvantide::ui::AbletonButton button ("Check for updates");
    // The width is the larger of the own text and the busy text with its spinner, so a short busy
    // text does not shrink the button.
    button.setBusy (true, "Checking");
    EXPECT_EQ (button.preferredWidth(), (int) std::ceil (width (strong, "Check for updates")) + 32)
        << "saved text is longer";
    button.setBusy (true, "Checking for updates on the server");
    // The spinner takes 20 px, added before rounding: 210.4 + 20 becomes 231, and the insets make
    // it 263.
    EXPECT_EQ (button.preferredWidth(),
               (int) std::ceil (width (strong, "Checking for updates on the server") + 20.0f) + 32)
        << "busy text plus spinner is longer";
}
