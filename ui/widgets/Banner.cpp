/*
 * Lays out and paints a message box with an icon, up to three wrapped texts and an optional
 * button. setMessage and setAction set the contents and visibility, then lay out again.
 * preferredHeight and resized share wrapWidth and textHeight, so the height asked for matches the
 * layout made from it.
 */
#include "ui/widgets/Banner.h"

#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/TextRoles.h"
#include "ui/look/UiFonts.h"
#include "ui/widgets/StatusIcon.h"

namespace orvantide::ui
{
Banner::Banner()
{
    styleLabel (title, uiSubheadingFont(), TextRole::primary);
    styleLabel (body, uiBodyFont(), TextRole::secondary);
    styleLabel (detail, uiBodyFont(), TextRole::primary);
    addAndMakeVisible (title);
    addChildComponent (body);
    addChildComponent (detail);
    addChildComponent (action);
    // onAction is looked up at click time, so it can be set or replaced later; while it is empty a
    // click does nothing.
    action.onClick = [this]
    {
        if (onAction)
            onAction();
    };
}

// Leaves the banner's own size alone, so an owner that sizes it with preferredHeight has to ask
// again afterwards.
void Banner::setMessage (Tone newTone,
                         const juce::String& titleText,
                         const juce::String& bodyText,
                         const juce::String& detailText)
{
    tone = newTone;
    title.setText (titleText, juce::dontSendNotification);
    body.setText (bodyText, juce::dontSendNotification);
    detail.setText (detailText, juce::dontSendNotification);
    body.setVisible (bodyText.isNotEmpty());
    detail.setVisible (detailText.isNotEmpty());
    setTitle (titleText);
    resized();
    repaint();
}

void Banner::setAction (const juce::String& text, bool primary, const juce::String& tooltip)
{
    action.setButtonText (text);
    action.setVariant (primary ? ButtonVariant::primary : ButtonVariant::secondary);
    action.setTooltip (tooltip);
    // Must come before resized, which reserves room for the button only when it is visible.
    action.setVisible (text.isNotEmpty());
    resized();
}

int Banner::wrapWidth (int width) const
{
    // The 76 px are two 20 px insets and the 36 px icon column; a button adds its width and a 16
    // px gap. Width 600 with a button of 100 leaves 408, the same room that resized arrives at.
    const auto room = action.isVisible() ? width - 92 - action.preferredWidth() : width - 76;
    return juce::jlimit (40, 640, room);
}

int Banner::textHeight (int wrap) const
{
    auto height = measureLabelHeight (title, wrap);
    // The gaps of 4 and 8 px must equal those in resized.
    if (body.isVisible())
        height += measureLabelHeight (body, wrap) + 4;
    if (detail.isVisible())
        height += measureLabelHeight (detail, wrap) + 8;
    return height;
}

int Banner::preferredHeight (int width) const
{
    // The content is at least as high as the button (36) or the icon (20), plus 16 px above and
    // below. A 22 px title beside a button needs 36 + 32 = 68.
    return juce::jmax (textHeight (wrapWidth (width)), action.isVisible() ? 36 : 20) + 32;
}

void Banner::resized()
{
    const auto width = getWidth();
    auto innerWidth = juce::jmax (0, width - 40);
    const auto innerBottom = 16 + juce::jmax (0, getHeight() - 32);
    auto textTop = 16;

    if (action.isVisible())
    {
        const auto buttonWidth = juce::jmin (action.preferredWidth(), innerWidth);
        const auto buttonHeight = juce::jmin (36, innerBottom - 16);
        action.setBounds (width - 20 - buttonWidth, 16, buttonWidth, buttonHeight);
        innerWidth -= buttonWidth;
        innerWidth -= juce::jmin (16, innerWidth);
    }

    const auto iconColumn = juce::jmin (36, innerWidth);
    innerWidth -= iconColumn;
    const auto labelX = 20 + iconColumn;

    const auto wrap = wrapWidth (width);
    // In a very narrow banner the labels get less than the wrap width, while their heights are
    // still measured at it, as in preferredHeight.
    const auto labelWidth = juce::jmin (wrap, innerWidth);

    const auto titleHeight = measureLabelHeight (title, wrap);
    const auto bodyHeight = body.isVisible() ? measureLabelHeight (body, wrap) : 0;
    const auto detailHeight = detail.isVisible() ? measureLabelHeight (detail, wrap) : 0;
    const auto total = textHeight (wrap);
    // Text lower than the button is centred against it: a total of 22 moves down by 7.
    if (action.isVisible() && total < 36)
        textTop += (36 - total) / 2;

    auto y = textTop;
    const auto place = [&] (juce::Label& label, int height)
    {
        // A label is cut at the bottom inset, but y advances by the full height, so labels that no
        // longer fit shrink to zero height and do not overlap.
        label.setBounds (labelX, y, labelWidth, juce::jlimit (0, juce::jmax (0, innerBottom - y), height));
        y += height;
    };

    place (title, titleHeight);
    if (body.isVisible())
    {
        y += 4;
        place (body, bodyHeight);
    }
    if (detail.isVisible())
    {
        y += 8;
        place (detail, detailHeight);
    }
}

void Banner::paint (juce::Graphics& g)
{
    const auto colours = toneColours (paletteOf (*this), tone);
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (colours.fill);
    g.fillRoundedRectangle (bounds, 2.0f);
    g.setColour (colours.outline);
    g.drawRoundedRectangle (bounds.reduced (0.5f), 2.0f, 1.0f);

    // Centres the icon on the title's first line, even when the title wraps.
    const auto iconCentreY =
        (float) (title.getY() + title.getBorderSize().getTop()) + title.getFont().getHeight() * 0.5f;
    drawStatusIcon (g, tone, { 20.0f, iconCentreY - 10.0f, 20.0f, 20.0f }, colours.text);
}
} // namespace orvantide::ui
