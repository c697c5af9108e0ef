#pragma once

#include "panel/Block.h"
#include "panel/PageInput.h"
#include "panel/PanelPage.h"
#include "panel/PanelText.h"
#include "panel/PanelTheme.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace orvantide::panel
{
/** The line height for a text size: size x 1.366, rounded. */
float lineHeightFor (float size);

/** The text style presets of the panel pages, coloured from the theme. */
TextStyle titleStyle (const PanelTheme& theme);
TextStyle headingStyle (const PanelTheme& theme);
TextStyle sectionLabelStyle (const PanelTheme& theme);
TextStyle bodyStyle (const PanelTheme& theme);
TextStyle leadStyle (const PanelTheme& theme);
TextStyle smallStyle (const PanelTheme& theme);

/** A style of a size, line height, weight and colour. */
TextStyle textStyle (float size, float lineHeight, int weight, juce::uint32 colour, bool centred = false);

/** A name of at most 26 characters as it is; a longer one as its first 25 characters, less
    trailing blanks, and "…". */
juce::String shortName (const juce::String& name);

/** The context every page builder works in, and the small makers that both panels' pages
    use. A page is built from nothing on every change; the makers return new Blocks for the
    caller to add, and set the page's first-wins fields. [message thread] */
class PageBuilder
{
public:
    /** toast: the current view's toast text. */
    PageBuilder (const PageInput& input, PanelPage& page, juce::String toast = {});

    const PanelTheme& theme;
    const PageInput& input;
    PanelPage& page;
    juce::String toast;

    std::unique_ptr<Block>
    makeText (const juce::String& markup, const TextStyle& style, bool explanation = false);

    /** A lead paragraph; while explanations are short only its first sentence. The first
        paragraph of a page gives the page's summary. */
    std::unique_ptr<Block> makeParagraph (const juce::String& markup, bool centred);

    /** A spinner and a text; strong ones use the lead style and give the summary. */
    std::unique_ptr<Block> makeBusyLine (const juce::String& markup, bool strong);

    std::unique_ptr<Block> makeSmallText (const juce::String& markup, bool shownWhenShort, bool centred);
    std::unique_ptr<Block> makeSectionLabel (const juce::String& text);

    /** A section: a stack whose first child is its label; the caller adds the options. */
    std::unique_ptr<Block> addSection (const juce::String& label);

    /** The first enabled primary button of a page becomes its default action. While Live is
        out of touch, buttons that change the edit are disabled. */
    std::unique_ptr<Block> makeButton (ButtonStyle style,
                                       const juce::String& label,
                                       const juce::String& action,
                                       const juce::String& arg = {},
                                       bool enabled = true);

    std::unique_ptr<Block> makeClipCard (juce::uint32 colour,
                                         const juce::String& title,
                                         const juce::String& line3,
                                         const juce::String& line2);

    /** A problem or notice: the page then needs the user. */
    std::unique_ptr<Block> makeTitledText (const juce::String& title, const juce::String& text);

    /** Appends a warning box holding one titled text. */
    Block& addTitledTextBox (Block& parent, const juce::String& title, const juce::String& text);

    std::unique_ptr<Block> makeOption (bool radio,
                                       bool checked,
                                       const juce::String& title,
                                       const juce::String& description,
                                       const juce::String& action,
                                       const juce::String& arg);

    /** A drop-down row; while it is the open menu, its items become the page's overlay. */
    std::unique_ptr<Block> addMenuRow (const juce::String& label,
                                       const juce::String& menuId,
                                       const juce::String& value,
                                       const juce::String& hoverId,
                                       std::vector<MenuItem> items);

    /** A step strip; the current step (or the last when all are done) names the page's step. */
    std::unique_ptr<Block>
    makeStepTracker (const juce::StringArray& labels, int current, bool framed, bool allDone);

    /** The local note, else the toast, as a note Block; nothing when both are empty. */
    std::unique_ptr<Block> makeNote();

    std::unique_ptr<Block> makePair (std::unique_ptr<Block> left, std::unique_ptr<Block> right);

    /** A waveform strip, hidden from squeeze level 2; the waves are taken only when there is
        one per clip. */
    std::unique_ptr<Block> makeWaveform (int count,
                                         juce::uint32 colour,
                                         float height,
                                         bool showPlayhead,
                                         const TransportSample& playhead,
                                         const std::vector<PanelWave>& waves);

    /** A centred icon, title and text; the title gives the summary. */
    std::unique_ptr<Block> makeDoneHeader (int icon, const juce::String& title, const juce::String& text);

private:
    void setSummaryOnce (const juce::String& text);
};
} // namespace orvantide::panel
