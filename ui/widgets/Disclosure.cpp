/*
 * Keeps a header button and a body label in step with one expanded flag. A click goes through
 * toggle and code through setExpanded; both end in applyState, which rewrites the header text,
 * decides whether the body shows and lays out again. Nothing here changes the component's own
 * size, so its owner has to read preferredHeight after a change and set the bounds.
 */
#include "ui/widgets/Disclosure.h"

#include "ui/look/TextRoles.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/UiFonts.h"

#include <cmath>

namespace orvantide::ui
{
namespace
{
    // Both arrows must end in two spaces: paintButton tells the state by the arrow and takes the
    // title from behind the first double space.
    const juce::String collapsedArrow (juce::CharPointer_UTF8 ("\xe2\x96\xb8  "));
    const juce::String expandedArrow (juce::CharPointer_UTF8 ("\xe2\x96\xbe  "));
} // namespace

void Disclosure::Header::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto& palette = paletteOf (*this);
    const auto expanded = getButtonText().startsWith (expandedArrow);
    const auto colour = ! isEnabled() ? palette.textDisabled
                        : highlighted ? palette.textPrimary
                                      : palette.textSecondary;
    const auto font = uiBodyFont();
    const auto centreY = (float) getHeight() * 0.5f;

    juce::Path arrow;
    if (expanded)
        arrow.addTriangle (1.0f, centreY - 2.5f, 9.0f, centreY - 2.5f, 5.0f, centreY + 2.5f);
    else
        arrow.addTriangle (2.5f, centreY - 4.0f, 2.5f, centreY + 4.0f, 7.5f, centreY);
    g.setColour (colour);
    g.fillPath (arrow);

    g.setFont (font);
    g.drawText (getButtonText().fromFirstOccurrenceOf ("  ", false, false),
                getLocalBounds().withTrimmedLeft (14),
                juce::Justification::centredLeft,
                true);

    if (hasKeyboardFocus (false))
    {
        g.setColour (palette.focusRing);
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.0f), 2.0f, 2.0f);
    }
}

Disclosure::Disclosure (const juce::String& title)
    : heading (title)
{
    header.getProperties().set (properties::flatChrome(), true);
    header.setWantsKeyboardFocus (true);
    header.setMouseClickGrabsKeyboardFocus (false);
    header.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    header.onClick = [this] { toggle(); };
    addAndMakeVisible (header);

    styleLabel (body, uiMonoFont(), TextRole::secondary);
    body.setJustificationType (juce::Justification::topLeft);
    addChildComponent (body);
    applyState();
}

int Disclosure::preferredHeight() const
{
    if (! expanded)
        return 28;
    if (fixedBodyHeight >= 0)
        return fixedBodyHeight + 40;
    // Three lines at a line height of 14 give 3 * 17 + 44 = 95.
    const auto lines = juce::jmax (1, juce::StringArray::fromLines (body.getText()).size());
    return lines * (lineHeight (body.getFont()) + 3) + 44;
}

void Disclosure::setExpanded (bool shouldBeExpanded)
{
    expanded = shouldBeExpanded;
    applyState();
}

void Disclosure::setFixedBodyHeight (int height)
{
    fixedBodyHeight = height;
    applyState();
}

void Disclosure::setBodyText (const juce::String& text)
{
    body.setText (text, juce::dontSendNotification);
    applyState();
}

void Disclosure::refreshAppearance()
{
    // Only the body stores a colour role; the header looks its colours up at each paint, so a
    // repaint is enough for it.
    setTextRole (body, TextRole::secondary);
    repaint();
}

void Disclosure::toggle()
{
    expanded = ! expanded;
    applyState();
    // Called last, so the callback already sees the new state and preferredHeight.
    if (onToggle)
        onToggle();
}

void Disclosure::applyState()
{
    header.setButtonText ((expanded ? expandedArrow : collapsedArrow) + heading);
    body.setVisible (expanded && fixedBodyHeight < 0 && body.getText().isNotEmpty());
    // Called directly because a new text or state can move the body without any change of size,
    // which alone would not trigger a layout.
    resized();
}

void Disclosure::resized()
{
    const auto width = getWidth();
    const auto headerHeight = juce::jmin (28, getHeight());
    // The arrow is drawn in a 14-px column of its own; the title follows it.
    const auto textWidth = 14 + (int) std::ceil (uiBodyFont().getStringWidthFloat (heading)) + 8;
    // The header is only as wide as its title, so clicks to the right of it do not toggle.
    header.setBounds (0, 0, juce::jmin (width, textWidth), headerHeight);
    if (expanded && fixedBodyHeight < 0)
    {
        const auto rest = getHeight() - headerHeight;
        // When space is short the gap gives way last: at a height of 35 the 7 px below the header
        // are all gap and the body gets 0.
        const auto gap = juce::jmin (12, juce::jmax (0, rest));
        body.setBounds (0, headerHeight + gap, width, juce::jmax (0, rest - gap));
    }
}
} // namespace orvantide::ui
