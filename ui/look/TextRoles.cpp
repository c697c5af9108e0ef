/*
 * Gives labels and text editors their colours from the palette they are drawn with. JUCE keeps a
 * set colour as a fixed value, so a label also stores its role as a property, from which the
 * colour can be worked out again once the palette has changed. Text editors store no role, so they
 * have to be styled again by a direct call.
 */
#include "ui/look/TextRoles.h"

#include "ui/look/AbletonLookAndFeel.h"

namespace orvantide::ui
{
namespace properties
{
    const juce::Identifier& textRole()
    {
        static const juce::Identifier id ("orvantideTextRole");
        return id;
    }

    const juce::Identifier& ellipsizes()
    {
        static const juce::Identifier id ("orvantideEllipsizes");
        return id;
    }

    const juce::Identifier& flatChrome()
    {
        static const juce::Identifier id ("flatChrome");
        return id;
    }
} // namespace properties

juce::Colour textRoleColour (const Palette& p, TextRole role)
{
    switch (role)
    {
        case TextRole::secondary:
            return p.textSecondary;
        case TextRole::muted:
            return p.textMuted;
        case TextRole::success:
            return p.successText;
        case TextRole::warning:
            return p.warningText;
        case TextRole::error:
            return p.errorText;
        case TextRole::link:
            return p.textLink;
        case TextRole::disabled:
            return p.textDisabled;
        default:
            // Primary lands here, and so does a stored number outside the enum, such as 9.
            return p.textPrimary;
    }
}

// The palette is looked up at the time of the call, through the component's look-and-feel. A label
// that inherits its look from a parent should therefore be added to that parent first, or have its
// role reapplied afterwards.
void setTextRole (juce::Component& component, TextRole role)
{
    component.getProperties().set (properties::textRole(), (int) role);
    component.setColour (juce::Label::textColourId, textRoleColour (paletteOf (component), role));
    component.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
}

void reapplyTextRoles (juce::Component& root)
{
    // Only labels are re-coloured, even if another kind of component carries the role property. A
    // label without the property keeps the colour it has.
    if (dynamic_cast<juce::Label*> (&root) != nullptr)
        if (const auto* role = root.getProperties().getVarPointer (properties::textRole()))
            root.setColour (juce::Label::textColourId,
                            textRoleColour (paletteOf (root), (TextRole) (int) *role));

    for (auto* child : root.getChildren())
        reapplyTextRoles (*child);
}

void styleTextEditor (juce::TextEditor& editor)
{
    const auto& p = paletteOf (editor);
    editor.setColour (juce::TextEditor::backgroundColourId, p.fieldBackground);
    editor.setColour (juce::TextEditor::textColourId, p.textPrimary);
    editor.setColour (juce::TextEditor::outlineColourId, p.controlOutline);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, p.focusRing);
    // The highlight is the focus ring colour at 28 percent opacity, so selected text can keep the
    // primary text colour.
    editor.setColour (juce::TextEditor::highlightColourId, p.focusRing.withAlpha (0.28f));
    editor.setColour (juce::TextEditor::highlightedTextColourId, p.textPrimary);
}

void styleLabel (juce::Label& label, const juce::Font& font, TextRole role)
{
    label.setFont (font);
    label.setJustificationType (juce::Justification::topLeft);
    // A scale of 1 stops JUCE from squeezing the text horizontally to make it fit.
    label.setMinimumHorizontalScale (1.0f);
    setTextRole (label, role);
}

void styleEllipsizingLabel (juce::Label& label, const juce::Font& font, TextRole role)
{
    label.setFont (font);
    label.setJustificationType (juce::Justification::centredLeft);
    label.setMinimumHorizontalScale (1.0f);
    label.getProperties().set (properties::ellipsizes(), true);
    setTextRole (label, role);
}
} // namespace orvantide::ui
