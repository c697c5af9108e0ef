/*
 * Draws the JUCE widgets in the colours of the theme's current palette. The palette reaches the
 * screen in two ways: applyPaletteColours copies it into JUCE's colour ids, for code that calls
 * findColour, and many drawing methods read theme.currentPalette() directly. A palette change
 * therefore needs selectPalette first and the copy second, which both the constructor and
 * darkModeSettingChanged do. Components that paint themselves can get the same palette through
 * paletteOf, which finds it by way of their look-and-feel.
 */
#include "ui/look/AbletonLookAndFeel.h"

#include "ui/look/TextRoles.h"
#include "ui/look/UiFonts.h"

#include <utility>

namespace orvantide::ui
{
namespace
{
    constexpr float cornerRadius = 2.0f;

    // A stroke is centred on its path, so the path moves in by half the thickness to keep the
    // whole line inside bounds: a line of 2 is drawn on a path 1 pixel in and covers pixels 0 to
    // 2.
    void drawRoundedOutline (juce::Graphics& g, juce::Rectangle<float> bounds, float thickness)
    {
        g.drawRoundedRectangle (bounds.reduced (thickness * 0.5f), cornerRadius, thickness);
    }

    juce::PathStrokeType roundStroke (float thickness)
    {
        return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }
} // namespace

AbletonLookAndFeel::AbletonLookAndFeel (Theme& themeToUse)
    : theme (themeToUse)
{
    // Paired with the removal in the destructor; without that the Desktop would go on calling a
    // destroyed object.
    juce::Desktop::getInstance().addDarkModeSettingListener (this);
    theme.selectPalette();
    applyPaletteColours();
}

AbletonLookAndFeel::~AbletonLookAndFeel()
{
    juce::Desktop::getInstance().removeDarkModeSettingListener (this);
}

// Listeners are told last, so that those who look up colours in response find the new ones in both
// the palette and the colour ids.
void AbletonLookAndFeel::darkModeSettingChanged()
{
    theme.selectPalette();
    applyPaletteColours();
    theme.notifyAppearanceListeners();
}

// The ids hold copies of the colours, so they keep the old palette until this runs again. A colour
// that a widget sets on itself still wins over these.
void AbletonLookAndFeel::applyPaletteColours()
{
    const auto& p = theme.currentPalette();
    const std::pair<int, juce::Colour> colours[] = {
        { juce::ResizableWindow::backgroundColourId, p.windowBackground },
        { juce::DocumentWindow::textColourId, p.textPrimary },
        { juce::Label::textColourId, p.textPrimary },
        { juce::Label::backgroundColourId, juce::Colours::transparentBlack },
        { juce::TextButton::buttonColourId, p.buttonBackground },
        { juce::TextButton::buttonOnColourId, p.selectedBackground },
        { juce::TextButton::textColourOffId, p.textPrimary },
        { juce::TextButton::textColourOnId, p.textPrimary },
        { juce::TextEditor::backgroundColourId, p.fieldBackground },
        { juce::TextEditor::textColourId, p.textPrimary },
        { juce::TextEditor::outlineColourId, p.controlOutline },
        { juce::TextEditor::focusedOutlineColourId, p.focusRing },
        { juce::TextEditor::highlightColourId, p.focusRing.withAlpha (0.28f) },
        { juce::TextEditor::highlightedTextColourId, p.textPrimary },
        { juce::ComboBox::backgroundColourId, p.fieldBackground },
        { juce::ComboBox::textColourId, p.textPrimary },
        { juce::ComboBox::outlineColourId, p.controlOutline },
        { juce::ComboBox::arrowColourId, p.textSecondary },
        { juce::PopupMenu::backgroundColourId, p.panelBackground },
        { juce::PopupMenu::textColourId, p.textPrimary },
        { juce::PopupMenu::highlightedBackgroundColourId, p.selectedBackground },
        { juce::PopupMenu::highlightedTextColourId, p.textPrimary },
        { juce::ScrollBar::backgroundColourId, p.windowBackground },
        { juce::ScrollBar::thumbColourId, p.controlOutline },
        { juce::CaretComponent::caretColourId, p.focusRing },
        { juce::HyperlinkButton::textColourId, p.textLink },
        { juce::TooltipWindow::backgroundColourId, p.panelBackground },
        { juce::TooltipWindow::textColourId, p.textPrimary },
        { juce::TooltipWindow::outlineColourId, p.borderStrong },
    };

    for (const auto& [id, colour] : colours)
        setColour (id, colour);
}

void AbletonLookAndFeel::drawScrollbar (juce::Graphics& g,
                                        juce::ScrollBar&,
                                        int x,
                                        int y,
                                        int width,
                                        int height,
                                        bool isScrollbarVertical,
                                        int thumbStartPosition,
                                        int thumbSize,
                                        bool isMouseOver,
                                        bool isMouseDown)
{
    const auto& p = theme.currentPalette();
    g.setColour (p.windowBackground);
    g.fillRect (x, y, width, height);

    // In a bar of the default width 10, a thumb 6 thick leaves 2 free on each side.
    constexpr float thickness = 6.0f;
    // Keeps the thumb easy to see in long content: a thumbSize of 10 is still drawn 32 long, from
    // the same start position.
    const auto length = (float) juce::jmax (thumbSize, 32);
    const auto thumb =
        isScrollbarVertical ? juce::Rectangle<float> (
            (float) x + ((float) width - thickness) * 0.5f, (float) thumbStartPosition, thickness, length)
                            : juce::Rectangle<float> ((float) thumbStartPosition,
                                                      (float) y + ((float) height - thickness) * 0.5f,
                                                      length,
                                                      thickness);

    g.setColour ((isMouseOver || isMouseDown) ? p.textSecondary : p.controlOutline);
    g.fillRoundedRectangle (thumb, cornerRadius);
}

int AbletonLookAndFeel::getDefaultScrollbarWidth() { return 10; }

void AbletonLookAndFeel::drawButtonBackground (juce::Graphics& g,
                                               juce::Button& button,
                                               const juce::Colour&,
                                               bool shouldDrawButtonAsHighlighted,
                                               bool shouldDrawButtonAsDown)
{
    // A button marked flat gets no fill and no outline. A button without the property reads as
    // false and is drawn in full; drawButtonText tests the same property, so the two must agree.
    if (button.getProperties()[properties::flatChrome()])
        return;

    const auto& p = theme.currentPalette();
    const auto area = button.getLocalBounds().toFloat().reduced (0.75f);

    // A disabled button shows no reaction to the mouse. Pressed is asked before hover, as both can
    // be true at once.
    if (button.isEnabled() && (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted))
    {
        g.setColour (shouldDrawButtonAsDown ? p.buttonPressedBackground : p.buttonHoverBackground);
        g.fillRect (area);
    }

    // Focus comes first, then enabled, then disabled. The true makes focus inside a child
    // component count as well.
    g.setColour (button.hasKeyboardFocus (true) ? p.primaryButtonFill
                 : button.isEnabled()           ? p.controlOutline
                                                : p.border);
    g.drawRect (area, 1.5f);
}

// JUCE measures text buttons with this font, so it has to stay the same as the one drawButtonText
// uses for buttons that aren't flat.
juce::Font AbletonLookAndFeel::getTextButtonFont (juce::TextButton&, int)
{
    return uiFont (14.0f, semiboldWeight);
}

void AbletonLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto& p = theme.currentPalette();
    const bool flat = button.getProperties()[properties::flatChrome()];

    g.setFont (flat ? uiFont (13.0f, regularWeight) : uiFont (14.0f, semiboldWeight));
    if (flat)
        g.setColour (button.isEnabled() ? p.textSecondary : p.textDisabled);
    else
        g.setColour (button.isEnabled() ? p.textPrimary : p.textDisabled);

    // The last argument turns off the ellipsis, so a caption too long for its button isn't
    // shortened with dots; buttons need to be wide enough for their text.
    g.drawText (button.getButtonText(),
                button.getLocalBounds(),
                flat ? juce::Justification::centredLeft : juce::Justification::centred,
                false);
}

void AbletonLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // applyPaletteColours makes this id transparent, so nothing is filled unless a label sets a
    // background of its own.
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    const auto alpha = label.isEnabled() ? 1.0f : 0.5f;
    // During editing the label's text editor shows the text, and drawing it here too would put the
    // old text behind the new.
    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        // Multiplies the alpha instead of setting it, so a colour that is already translucent
        // keeps its share: 0.6 becomes 0.3 on a disabled label.
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        labelTextGlyphs (label, font, area).draw (g);
    }

    // The outline id isn't among those set in applyPaletteColours, so it comes from the label
    // itself or from JUCE's defaults.
    g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds());
}

void AbletonLookAndFeel::fillTextEditorBackground (juce::Graphics& g,
                                                   int width,
                                                   int height,
                                                   juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRect (0, 0, width, height);
}

void AbletonLookAndFeel::drawTextEditorOutline (juce::Graphics& g,
                                                int width,
                                                int height,
                                                juce::TextEditor& editor)
{
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();
    // With focus, the ring comes straight from the palette, so a focused outline colour set on a
    // single editor has no effect here; without focus, the editor's own outline colour does count.
    if (editor.hasKeyboardFocus (true))
    {
        g.setColour (theme.currentPalette().focusRing);
        drawRoundedOutline (g, bounds, 2.0f);
    }
    else
    {
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
        drawRoundedOutline (g, bounds, 1.0f);
    }
}

void AbletonLookAndFeel::drawPopupMenuItem (juce::Graphics& g,
                                            const juce::Rectangle<int>& area,
                                            bool isSeparator,
                                            bool isActive,
                                            bool isHighlighted,
                                            bool isTicked,
                                            bool hasSubMenu,
                                            const juce::String& text,
                                            const juce::String& shortcutKeyText,
                                            const juce::Drawable* icon,
                                            const juce::Colour* textColour)
{
    // Plain text items are drawn below. Separators, icons, submenus and shortcuts need parts that
    // this code doesn't draw, so they go to the base class whole.
    if (isSeparator || icon != nullptr || hasSubMenu || shortcutKeyText.isNotEmpty())
    {
        LookAndFeel_V4::drawPopupMenuItem (g,
                                           area,
                                           isSeparator,
                                           isActive,
                                           isHighlighted,
                                           isTicked,
                                           hasSubMenu,
                                           text,
                                           shortcutKeyText,
                                           icon,
                                           textColour);
        return;
    }

    auto item = area.reduced (1);
    // A disabled item gets no highlight, which would suggest that it can be chosen.
    if (isHighlighted && isActive)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (item);
    }

    const auto colour = textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId);

    // Cuts the row from both ends: 12 margin, 16 for the tick, 8 gap, and 12 on the right, so an
    // item 200 wide leaves 152 for text. The tick column is taken off for unticked items too,
    // which keeps all plain items in line. Each jmin holds the cut to the width that is left.
    auto rest = item;
    rest.removeFromLeft (juce::jmin (12, rest.getWidth()));
    const auto tickColumn = rest.removeFromLeft (juce::jmin (16, rest.getWidth()));
    rest.removeFromLeft (juce::jmin (8, rest.getWidth()));
    rest.removeFromRight (juce::jmin (12, rest.getWidth()));

    if (isTicked)
    {
        const auto centre = tickColumn.toFloat().getCentre();
        juce::Path tick;
        tick.startNewSubPath (centre.x - 5.0f, centre.y);
        tick.lineTo (centre.x - 1.5f, centre.y + 3.5f);
        tick.lineTo (centre.x + 5.0f, centre.y - 3.5f);
        g.setColour (isActive ? theme.currentPalette().textLink : colour.withMultipliedAlpha (0.5f));
        g.strokePath (tick, roundStroke (1.5f));
    }

    g.setFont (uiFont (14.0f, regularWeight));
    // Sets the alpha outright, so an active item is opaque even when the colour passed in is
    // translucent.
    g.setColour (colour.withAlpha (isActive ? 1.0f : 0.5f));
    // Limited to one line: long text is squeezed first and then shortened to fit rest.
    g.drawFittedText (text, rest, juce::Justification::centredLeft, 1);
}

juce::Font AbletonLookAndFeel::getPopupMenuFont() { return uiFont (14.0f, regularWeight); }

// The unnamed parameters are JUCE's pressed state and button rectangle; the arrow is placed from
// the width instead, in step with positionComboBoxText.
void AbletonLookAndFeel::drawComboBox (juce::Graphics& g,
                                       int width,
                                       int height,
                                       bool,
                                       int,
                                       int,
                                       int,
                                       int,
                                       juce::ComboBox& box)
{
    const auto& p = theme.currentPalette();
    const auto bounds = juce::Rectangle<int> (width, height).toFloat();

    g.setColour (p.fieldBackground);
    g.fillRoundedRectangle (bounds, cornerRadius);

    if (box.hasKeyboardFocus (true))
    {
        g.setColour (p.focusRing);
        drawRoundedOutline (g, bounds, 2.0f);
    }
    else
    {
        g.setColour (box.isEnabled() ? p.controlOutline : p.borderStrong);
        drawRoundedOutline (g, bounds, 1.0f);
    }

    const auto w = (float) width;
    const auto middle = (float) height * 0.5f;
    juce::Path arrow;
    // The arrow is 8 wide and 4 high, centred on the box's middle line, with its tip 18 from the
    // right edge.
    arrow.startNewSubPath (w - 22.0f, middle - 2.0f);
    arrow.lineTo (w - 18.0f, middle + 2.0f);
    arrow.lineTo (w - 14.0f, middle - 2.0f);
    g.setColour (box.isEnabled() ? p.textSecondary : p.textDisabled);
    g.strokePath (arrow, { 1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt });
}

// Matches a Font to a carried typeface by name and style, trying the weights in rising order,
// before JUCE's own lookup gets its turn. A face that is null is skipped. One that reports no
// style is accepted on its name alone, so the lowest such weight wins. Fonts of other families
// fall through to the base class.
juce::Typeface::Ptr AbletonLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    for (int weight = regularWeight; weight <= boldWeight; ++weight)
    {
        auto face = carriedInterTypeface (weight);
        if (face != nullptr && face->getName() == font.getTypefaceName()
            && (face->getStyle().isEmpty() || face->getStyle() == font.getTypefaceStyle()))
            return face;
    }
    return LookAndFeel_V4::getTypefaceForFont (font);
}

juce::Font AbletonLookAndFeel::getComboBoxFont (juce::ComboBox&) { return uiFont (14.0f, regularWeight); }

void AbletonLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label ends 34 before the right edge, 12 short of the arrow that drawComboBox paints: in
    // a box 200 wide the text area runs from 10 to 166 and the arrow from 178 to 186. Change the
    // two together.
    label.setBounds (10, 0, box.getWidth() - 44, box.getHeight());
    label.setFont (uiFont (14.0f, regularWeight));
    // A scale of 1 stops JUCE from squeezing long text to make it fit.
    label.setMinimumHorizontalScale (1.0f);
}
// Lets a component paint in the theme's colours without holding a reference to the theme.
const Palette& paletteOf (juce::LookAndFeel& look)
{
    // Static because the function returns a reference, which would dangle if it pointed to a local
    // palette. It is built on the first call and stays dark whatever the system setting is.
    static const Palette fallback = darkPalette();
    // The cast gives null for any other look-and-feel, which then gets the fallback.
    if (auto* ours = dynamic_cast<AbletonLookAndFeel*> (&look))
        return ours->getTheme().currentPalette();
    return fallback;
}

// getLookAndFeel searches up through the parents and ends at JUCE's default, so a component that
// has no parent yet may get the dark fallback; ask again once it is in place.
const Palette& paletteOf (const juce::Component& component) { return paletteOf (component.getLookAndFeel()); }
} // namespace orvantide::ui
