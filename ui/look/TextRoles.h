#pragma once

#include "ui/look/Palette.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvantide::ui
{
/** The colour role of a label's text, stored on the label so that it can be re-coloured when
    the appearance changes. */
enum class TextRole : int
{
    primary = 0,
    secondary = 1,
    muted = 2,
    success = 3,
    warning = 4,
    error = 5,
    link = 6,
    disabled = 7,
};

/** The component properties of the kit. */
namespace properties
{
    /** int: the label's TextRole. */
    const juce::Identifier& textRole();
    /** bool: the label's text may be cut with an ellipsis; its tooltip shows only while cut. */
    const juce::Identifier& ellipsizes();
    /** bool: a JUCE text button drawn without background and outline, text left-aligned. */
    const juce::Identifier& flatChrome();
} // namespace properties

/** The palette's colour of a role; any unknown role gives the primary text colour. */
juce::Colour textRoleColour (const Palette& p, TextRole role);

/** Stores the role on the component and colours its label text (transparent background), in the
    palette the component is drawn with. */
void setTextRole (juce::Component& component, TextRole role);

/** Re-colours every label below and including `root` that carries a role, depth first, each in
    the palette it is drawn with. */
void reapplyTextRoles (juce::Component& root);

/** Sets the six field colours of one text editor from the palette it is drawn with. */
void styleTextEditor (juce::TextEditor& editor);

/** Font, top-left justification, no squashing, and the role. */
void styleLabel (juce::Label& label, const juce::Font& font, TextRole role);

/** As styleLabel, but left-aligned, vertically centred and marked as ellipsizing. */
void styleEllipsizingLabel (juce::Label& label, const juce::Font& font, TextRole role);
} // namespace orvantide::ui
