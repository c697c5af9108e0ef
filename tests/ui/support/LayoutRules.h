#pragma once

#include "ui/look/AbletonLookAndFeel.h"
#include "ui/look/UiFonts.h"
#include "ui/widgets/AbletonButton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace orvtest
{
/** The characters of a text other than blanks, in order. */
inline juce::String inkOf (const juce::String& text) { return text.removeCharacters (" \t\r\n"); }

/** The characters a glyph arrangement draws other than blanks, in order. */
inline juce::String inkOf (juce::GlyphArrangement& glyphs)
{
    juce::String out;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (! glyphs.getGlyph (i).isWhitespace())
            out << juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    return inkOf (out);
}

/** Whether a label draws all of its text: the label is laid out as its look-and-feel draws it
    (the program's look word-wraps, JUCE's own fits the text into as many lines as the height
    holds), inside its border, and nothing may be dropped for an ellipsis. */
inline bool showsWholeText (const juce::Label& label)
{
    const auto text = label.getText();
    if (text.isEmpty())
        return true;
    const auto font = label.getLookAndFeel().getLabelFont (const_cast<juce::Label&> (label));
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    if (area.getWidth() <= 0 || area.getHeight() <= 0)
        return false;
    juce::GlyphArrangement glyphs;
    if (dynamic_cast<orvantide::ui::AbletonLookAndFeel*> (&label.getLookAndFeel()) != nullptr)
        glyphs = orvantide::ui::labelTextGlyphs (label, font, area);
    else
        glyphs.addFittedText (font,
                              text,
                              (float) area.getX(),
                              (float) area.getY(),
                              (float) area.getWidth(),
                              (float) area.getHeight(),
                              label.getJustificationType(),
                              juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                              label.getMinimumHorizontalScale());
    return inkOf (glyphs) == inkOf (text);
}

/** Whether a link draws all of its text on its one line (JUCE keeps a pixel free at each
    side), in the font it was given (JUCE does not tell a link's font). */
inline bool showsWholeText (const juce::HyperlinkButton& link, const juce::Font& font)
{
    const auto text = link.getButtonText();
    return text.isEmpty() || font.getStringWidthFloat (text) <= (float) link.getWidth() - 2.0f;
}

struct LayoutRuleOptions
{
    /** Labels that cut names on purpose (showing the full name as a tooltip). */
    std::function<bool (const juce::Label&)> allowEllipsis;
    /** The font a link was given; the pages' links use the label font unless told. */
    std::function<juce::Font (const juce::HyperlinkButton&)> linkFont;
};

/** The texts that visible labels, links and buttons under `root` cut (each named with its
    component's text), as a person would see the window at its size. */
inline juce::StringArray cutTexts (juce::Component& root, const LayoutRuleOptions& options = {})
{
    const auto& allowEllipsis = options.allowEllipsis;
    const auto linkFont = [&options] (const juce::HyperlinkButton& link)
    { return options.linkFont ? options.linkFont (link) : orvantide::ui::uiLabelFont(); };
    juce::StringArray cut;
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c)
    {
        if (! c.isVisible() || c.getWidth() <= 0 || c.getHeight() <= 0)
            return;
        if (auto* label = dynamic_cast<juce::Label*> (&c))
        {
            if (! showsWholeText (*label) && ! (allowEllipsis && allowEllipsis (*label)))
                cut.add ("label \"" + label->getText() + "\" in " + label->getBounds().toString());
        }
        else if (auto* link = dynamic_cast<juce::HyperlinkButton*> (&c))
        {
            if (! showsWholeText (*link, linkFont (*link)))
                cut.add ("link \"" + link->getButtonText() + "\" in " + link->getBounds().toString());
        }
        else if (auto* button = dynamic_cast<orvantide::ui::AbletonButton*> (&c))
        {
            if (button->preferredWidth() > button->getWidth())
                cut.add ("button \"" + button->getButtonText() + "\" in " + button->getBounds().toString());
        }
        for (auto* child : c.getChildren())
            walk (*child);
    };
    walk (root);
    return cut;
}
} // namespace orvtest
