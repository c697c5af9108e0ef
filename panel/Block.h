#pragma once

#include "panel/PanelText.h"
#include "panel/PanelWave.h"
#include "panel/TransportSample.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace orvantide::panel
{
/** What a Block shows; the numbers are fixed. */
enum class BlockKind : int
{
    stack = 0,       // children top to bottom, gap apart
    card = 1,        // filled box around children
    box = 2,         // filled and outlined box
    warningBox = 3,  // box in warning colours
    doneNote = 4,    // success box with a tick and text
    promptBox = 5,   // box with less vertical padding
    roomyCard = 6,   // filled box with large vertical padding
    stepTracker = 7, // strip of numbered steps
    text = 8,        // text, full width or maxWidth centred
    clipCard = 9,    // swatch, title, line2; chip, close, tag, badge and line3 on the right
    waveform = 10,   // the clips' waveform strip
    button = 11,
    pair = 12,    // first two children side by side
    tickRow = 13, // tick box, swatch, title; link, line3, mini waveform or badge on the right
    menuRow = 14, // menuLabel and a framed drop-down box
    menu = 15,    // framed list of items
    progressBar = 16,
    busyLine = 17,     // spinner and text
    doneHeader = 18,   // centred icon, title (text) and detail
    list = 19,         // children's texts numbered or with chevrons
    option = 20,       // radio or tick box, title and detail
    note = 21,         // text in an inset box (warning box when badge is 3)
    labelLine = 22,    // text and a link at the right end
    spacer = 23,       // empty space of height gap
    titledText = 24,   // warning mark, title and detail
    compareSwitch = 25 // "Edited" / "Original" segments
};

constexpr int blockKindCount = 26;

/** The word of a kind ("stack", "clipCard" ...). */
const char* blockKindName (BlockKind kind);

/** The look of a button Block; the numbers are fixed. */
enum class ButtonStyle : int
{
    primary = 0,       // 52 high (44 at squeeze level 3), primary colours, bold label
    secondary = 1,     // 44 high, control fill, outlined
    small = 2,         // 32 high
    textOnly = 3,      // the label as text only, as wide as the text
    primaryCompact = 4 // 46 high
};

/** One entry of a menu Block. */
struct MenuItem
{
    juce::String label;
    /** Shown at the right end in the secondary colour. */
    juce::String detail;
    juce::String action;
    juce::String arg;
    /** A tick before the label. */
    bool checked = false;
    bool separatorBefore = false;
    bool dimmed = false;
    /** A heading line, never clickable. */
    bool heading = false;
    /** A second line under the label. */
    juce::String note;
    /** Shown instead of the label when not empty. */
    PanelText richText;
};

/** One element of a panel page. Page builders fill the fields their kind uses and leave the
    rest at their defaults; the panel content writes the layout results. A Block owns its
    children. [message thread] */
struct Block
{
    Block() = default;
    explicit Block (BlockKind k)
        : kind (k)
    {
    }
    Block (const Block&) = delete;
    Block& operator= (const Block&) = delete;

    /** Appends an owned child and returns it. */
    Block& add (std::unique_ptr<Block> child);

    // General.
    BlockKind kind = BlockKind::stack;
    std::vector<std::unique_ptr<Block>> children;
    /** Space between children of a stacking kind; a spacer's height. */
    float gap = 0.0f;
    /** Extra space above this Block in a stack; not applied to the first shown child. */
    float spaceBefore = 0.0f;

    // Texts.
    PanelText text;
    PanelText detail;
    PanelText title;
    /** A clip card's second text after its title. */
    PanelText line2;
    /** A clip card's or tick row's right-hand text (a time or a count). */
    PanelText line3;
    PanelText badgeText;
    PanelText tagText;

    // Visibility.
    /** Hidden while explanations are short or the page is squeezed. */
    bool explanation = false;
    bool hideFromLevel2 = false;
    bool hideFromLevel3 = false;
    int minLevel = 0;
    int maxLevel = 99;

    // Width and layout.
    /** A text Block narrower than the panel, centred; 0 = full width. */
    float maxWidth = 0.0f;
    bool fitToText = false;
    bool centred = false;
    /** A list drawn with chevrons instead of numbers. */
    bool chevrons = false;

    // Row parts.
    bool hasSwatch = false;
    juce::uint32 swatch = 0;
    bool checked = false;
    /** The tick cannot change; a click offers whyNot. */
    bool locked = false;
    /** Drawn as a radio button instead of a tick box. */
    bool radio = false;
    juce::String link;
    juce::String linkAction;
    juce::String linkArg;
    /** A close mark at the right end. */
    juce::String closeAction;
    juce::String closeArg;
    juce::String chip;
    juce::String chipAction;
    /** 0 none, 2 success look, 3 warning look, other values neutral. */
    int badge = 0;
    juce::String badgeAction;
    juce::String badgeArg;
    /** 1 success, 3 warning, other values secondary. */
    int tagTone = 0;
    /** Explanation id shown while the mouse rests on the badge or the menu box. */
    juce::String hoverId;
    /** Explanation id offered when a locked tick is clicked. */
    juce::String whyNot;
    /** The unshortened title, kept when the title had to be cut. */
    juce::String fullTitle;
    juce::String tooltip;
    /** A text whose width stays free at a tick row's right end, so rows line up. */
    juce::String linkSpace;

    // Waveform.
    int waveCount = 1;
    std::vector<PanelWave> waves;
    float height = 40.0f;
    bool showPlayhead = false;
    TransportSample playhead;
    /** Where the playhead stands (0..1 of the strip) and whether that is known; kept up to date
        by the panel content from the panel state. */
    double playheadPosition = 0.0;
    bool playheadKnown = false;
    /** Marks the painter draws on the wave (fractions of its width). */
    std::vector<double> marks;
    /** A small 84 px waveform inside a tick row. */
    bool hasWave = false;
    bool waveAsBadge = false;

    // Action.
    juce::String label;
    juce::String action;
    juce::String arg;
    bool enabled = true;
    /** A ButtonStyle for buttons; for a busy line 2 means quieter colours. */
    int style = 0;

    // Menu row.
    juce::String menuLabel{ "EDITOR" };
    juce::String menuValue;
    juce::String menuNote;
    bool menuOpen = false;
    std::vector<MenuItem> items;

    // Steps.
    juce::StringArray steps;
    int currentStep = 0;
    bool currentFramed = false;
    bool allDone = false;

    // Progress bar: fraction 0..1, or negative for a bar that creeps with time.
    juce::uint32 barColour = 0;
    double fraction = -1.0;
    double startDelay = 0.0;
    double timeConstant = 1.8;
    /** Seconds on the panel clock; negative = none. */
    double phaseStart = -1.0;

    // Done header: 0 none, 1 animated tick, 2 still icon.
    int icon = 0;

    // Layout results, written by the panel content.
    float x = 0.0f, y = 0.0f, width = 0.0f, layoutHeight = 0.0f;
    float balancedWidth = 0.0f;
    /** A row's second text as plain text, and the row's texts as the builder made them, so
        that every layout shortens from the whole texts. */
    juce::String detailPlain;
    bool originalsKept = false;
    PanelText originalTitle, originalLine2, originalLine3;
    /** The title is shown shortened with an ellipsis. */
    bool titleShortened = false;

    juce::Rectangle<float> box() const { return { x, y, width, layoutHeight }; }
    bool hasArea() const { return width > 0.0f && layoutHeight > 0.0f; }
};

/** The filled share (0..1) of a progress bar: its fraction, or for a negative fraction a
    share that creeps toward 0.92 from the bar's phase start (panel clock, seconds), or from
    the screen's start less the bar's delay. */
double progressBarShare (const Block& bar, double panelNow, double sinceScreenChange);

/** Whether a Block shows at a squeeze level (0 roomy .. 3 most squeezed); short explanations
    count as at least level 1. */
bool isBlockShown (const Block& block, int level, bool shortExplanations);
} // namespace orvantide::panel
