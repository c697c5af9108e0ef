/*
 * Draws the Bridge's window from a view model and works out its own height. A new model goes
 * through setModel, which lays the window out again only when something visible has changed and
 * then tells the owner that another height may be needed. One function, layoutFor, computes all
 * rectangles, both for measuring and for the real layout, and the paint methods only fill what it
 * placed. Measuring and painting must therefore use the same fonts, labels and paddings. Colours
 * are looked up at each paint, so a change of appearance needs no new layout.
 */
#include "bridge-plugin/EditBridgeView.h"

#include "shared/PrivacySanitizer.h"
#include "ui/BuildSettings.h"
#include "ui/look/UiFonts.h"

#include <cmath>

using namespace orvantide::shared;

namespace orvantide::bridge
{
namespace
{
    constexpr int margin = 20;
    constexpr int headerTop = 16;
    constexpr int headerHeight = 30;
    // Comes to 16 + 30 + 15 = 61, which leaves 17 pixels down to the first block at 78.
    constexpr int separatorY = headerTop + headerHeight + 15;
    constexpr int firstBlockTop = 78;
    constexpr int chainInset = 16;
    constexpr int chipHeight = 24;
    constexpr int chipGap = 6;
    constexpr int chipRowStep = 30;
    constexpr int detailRowHeight = 20;
    constexpr int twoColumnWidth = 640;
    constexpr float corner = 4.0f;
    constexpr const char* bridgeChipLabel = "KIVO Bridge";
    constexpr const char* disclosureLabel = "Technical details";

    // The model's strings are UTF-8, and the explicit conversion keeps characters beyond ASCII
    // intact.
    juce::String text (const std::string& utf8)
    {
        return juce::String::fromUTF8 (utf8.data(), (int) utf8.size());
    }

    juce::Font titleFont() { return ui::uiFont (17.0f, ui::semiboldWeight); }
    juce::Font headlineFont() { return ui::uiFont (15.0f, ui::semiboldWeight); }
    juce::Font bodyFont() { return ui::uiFont (14.0f, ui::regularWeight); }
    juce::Font bridgeChipFont() { return ui::uiFont (14.0f, ui::semiboldWeight); }
    juce::Font smallFont() { return ui::uiFont (13.0f, ui::regularWeight); }
    juce::Font buttonFont() { return ui::uiFont (13.0f, ui::semiboldWeight); }
    juce::Font sectionTitleFont() { return ui::uiFont (11.0f, ui::boldWeight, 0.12f); }

    // Used for measuring as well as drawing, so the text breaks into the same lines in both.
    juce::AttributedString styled (const std::string& utf8, const juce::Font& font, juce::Colour colour)
    {
        juce::AttributedString string;
        string.setWordWrap (juce::AttributedString::byWord);
        string.setJustification (juce::Justification::topLeft);
        string.append (text (utf8), font, colour);
        return string;
    }

    /** The height of the text wrapped to the width; 0 for no text. */
    int wrappedHeight (const std::string& utf8, const juce::Font& font, int width)
    {
        if (utf8.empty() || width <= 0)
            return 0;

        juce::TextLayout wrapped;
        wrapped.createLayout (styled (utf8, font, juce::Colours::black), (float) width);
        // Rounded up, so that a fraction of a pixel does not let the following block overlap the
        // last line.
        return (int) std::ceil (wrapped.getHeight());
    }

    void drawWrapped (juce::Graphics& g,
                      const std::string& utf8,
                      const juce::Font& font,
                      juce::Colour colour,
                      juce::Rectangle<int> area)
    {
        // Blocks the model does not have keep an empty rectangle in the layout, so callers may
        // draw them without a test of their own.
        if (utf8.empty() || area.isEmpty())
            return;

        juce::TextLayout wrapped;
        wrapped.createLayout (styled (utf8, font, colour), (float) area.getWidth());
        wrapped.draw (g, area.toFloat());
    }

    int textWidth (const juce::String& label, const juce::Font& font)
    {
        return (int) std::ceil (font.getStringWidthFloat (label));
    }

    /** The text and dot colours of a status row's tone. */
    std::pair<juce::Colour, juce::Colour> toneColours (RowTone tone, const BridgeViewPalette& p)
    {
        // Has no default, so the compiler can point out a tone added later. Neutral and busy rows
        // leave the switch and get the muted colour for both text and dot.
        switch (tone)
        {
            case RowTone::good:
                return { p[16], p[17] };
            case RowTone::updateNeeded:
            case RowTone::problem:
                return { p[20], p[21] };
            case RowTone::neutral:
            case RowTone::busy:
                break;
        }

        return { p[7], p[7] };
    }

    // The open and closed marks are drawn as small triangles rather than as the characters
    // "\u25BE" and "\u25B8", which the carried faces lack; the label follows two spaces later.
    constexpr int disclosureMarkWidth = 9;

    juce::String disclosureLabelText() { return juce::String ("  ") + disclosureLabel; }

    // Adds up the mark and the label just as Disclosure::paintButton places them, so a change
    // there must be made here too.
    int disclosureTextWidth()
    {
        return disclosureMarkWidth
               + (int) std::ceil (smallFont().getStringWidthFloat (disclosureLabelText()));
    }

    // Uses the colour already set on the graphics context. The mark sits in a square at the left
    // edge, centred vertically.
    void drawDisclosureMark (juce::Graphics& g, juce::Rectangle<float> area, bool open)
    {
        const auto box = juce::Rectangle<float> ((float) disclosureMarkWidth, (float) disclosureMarkWidth)
                             .withCentre ({ area.getX() + disclosureMarkWidth * 0.5f, area.getCentreY() });
        juce::Path mark;

        if (open) // pointing down
            mark.addTriangle (box.getX() + 1.0f,
                              box.getY() + 2.5f,
                              box.getRight() - 1.0f,
                              box.getY() + 2.5f,
                              box.getCentreX(),
                              box.getBottom() - 1.5f);
        else // pointing right
            mark.addTriangle (box.getX() + 2.5f,
                              box.getY() + 1.0f,
                              box.getRight() - 1.5f,
                              box.getCentreY(),
                              box.getX() + 2.5f,
                              box.getBottom() - 1.0f);

        g.fillPath (mark);
    }

    juce::String copyTooltip()
    {
        return juce::String ("Copies these details, so you can paste them into an email to ")
               + ui::supportAddress + ".";
    }

    /** The warning triangle in an icon box of size s (unit s / 22). */
    void drawWarning (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
    {
        // The coordinates below are on a grid of 22 units. In the banner's 22-pixel icon box one
        // unit is one pixel; in a box of 44 the shape and its strokes would double.
        const float u = box.getWidth() / 22.0f;
        const auto at = [&] (float x, float y)
        { return juce::Point<float> (box.getX() + x * u, box.getY() + y * u); };

        juce::Path triangle;
        triangle.startNewSubPath (at (11.0f, 3.0f));
        triangle.lineTo (at (20.0f, 18.5f));
        triangle.lineTo (at (2.0f, 18.5f));
        triangle.closeSubPath();
        g.setColour (colour);
        g.strokePath (triangle, { 2.0f * u, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
        g.drawLine ({ at (11.0f, 9.0f), at (11.0f, 13.0f) }, 2.0f * u);
        g.fillRect (juce::Rectangle<float> (at (10.0f, 15.0f).x, at (10.0f, 15.0f).y, 2.0f * u, 2.0f * u));
    }

    /** The Bridge's mark: a plug with a wave through it, from path data. */
    void drawLogo (juce::Graphics& g, juce::Rectangle<float> box, juce::Colour colour)
    {
        // A grid of 16 by 22 units, which matches the logo's rectangle in the layout, so there one
        // unit is one pixel. Unlike the warning triangle, the stroke width below does not scale
        // with the box.
        const float sx = box.getWidth() / 16.0f, sy = box.getHeight() / 22.0f;
        const auto at = [&] (float x, float y)
        { return juce::Point<float> (box.getX() + x * sx, box.getY() + y * sy); };

        juce::Path mark;
        mark.addRoundedRectangle (
            box.getX() + 1.0f * sx, box.getY() + 5.0f * sy, 14.0f * sx, 12.0f * sy, 2.5f * sx);
        mark.startNewSubPath (at (5.0f, 1.0f));
        mark.lineTo (at (5.0f, 5.0f));
        mark.startNewSubPath (at (11.0f, 1.0f));
        mark.lineTo (at (11.0f, 5.0f));
        mark.startNewSubPath (at (8.0f, 17.0f));
        mark.lineTo (at (8.0f, 21.0f));
        // The wave starts, crosses and ends at height 11, the middle of the body that reaches from
        // 5 to 17.
        mark.startNewSubPath (at (3.5f, 11.0f));
        mark.cubicTo (at (5.5f, 7.0f), at (6.5f, 7.0f), at (8.0f, 11.0f));
        mark.cubicTo (at (9.5f, 15.0f), at (10.5f, 15.0f), at (12.5f, 11.0f));
        g.setColour (colour);
        g.strokePath (mark, { 1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
    }
} // namespace

// Builds the colours for the light or dark appearance. Slots are numbered from 1, while the tables
// start at 0: p[16] is the sixteenth entry, 0xFF1F4A0E in the light set. Both tables must keep the
// same order, because the drawing code names colours only by slot.
BridgeViewPalette bridgeViewPalette (bool light)
{
    static constexpr juce::uint32 lightSet[25] = {
        0xFFA5A5A5, 0xFF8C8C8C, 0xFFCFCFCF, 0xFFB0B0B0, 0xFF161616, 0xFF000000, 0xFF3A3A3A,
        0xFFCFCFCF, 0xFF7A7A7A, 0xFF161616, 0xFF161616, 0xFFFFFFFF, 0xFF161616, 0xFFFFFFFF,
        0x00000000, 0xFF1F4A0E, 0xFF275412, 0xFFCFCFCF, 0xFF6F8F5F, 0xFF8A3A00, 0xFF8A3A00,
        0xFFCFCFCF, 0xFFB05A1A, 0xFF1D1D20, 0xFFF2F2F3
    };
    static constexpr juce::uint32 darkSet[25] = {
        0xFF2F3138, 0xFF40434C, 0xFF383B43, 0xFF22242A, 0xFFCBCBCD, 0xFFF2F2F3, 0xFFA3A6AE,
        0xFF383B43, 0xFF4B4E58, 0xFFD4D4D6, 0xFFE8E8EA, 0xFF18191E, 0xFFE8E8EA, 0xFF18191E,
        0x00000000, 0xFFA9C98A, 0xFF8FB45C, 0xFF383B43, 0xFF4B6141, 0xFFF5A25D, 0xFFF5A25D,
        0xFF383B43, 0xFFB8743D, 0xFFF2F2F3, 0xFF18191E
    };

    // Slot 0 is not filled by the loop, so drawing code must not use it.
    BridgeViewPalette palette;
    const auto& set = light ? lightSet : darkSet;

    for (int slot = 1; slot <= 25; ++slot)
        palette.slots[(std::size_t) slot] = juce::Colour (set[slot - 1]);

    return palette;
}

//==============================================================================
EditBridgeView::Disclosure::Disclosure()
    : juce::Button (disclosureLabel)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void EditBridgeView::Disclosure::setOpenMark (bool open)
{
    // Repaints only on a real change, since setModel passes the mark again with each new model.
    if (openMark != open)
    {
        openMark = open;
        repaint();
    }
}

// Draws the mark and the label itself, in place of a standard button look. The label starts right
// of the mark, and its two leading spaces make the gap.
void EditBridgeView::Disclosure::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto palette = bridgeViewPalette (ui::isLightAppearance());
    g.setColour (highlighted ? palette[6] : palette[7]);
    drawDisclosureMark (g, getLocalBounds().toFloat(), openMark);
    g.setFont (smallFont());
    g.drawText (disclosureLabelText(),
                getLocalBounds().withTrimmedLeft (disclosureMarkWidth),
                juce::Justification::centredLeft,
                false);
}

EditBridgeView::QuietButton::QuietButton (const juce::String& label)
    : juce::Button (label)
{
}

void EditBridgeView::QuietButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto palette = bridgeViewPalette (ui::isLightAppearance());
    const auto area = getLocalBounds().toFloat();

    g.setColour (palette[8]);
    g.fillRoundedRectangle (area, corner);
    g.setColour (highlighted || down ? palette[7] : palette[9]);
    // Moving the outline in by half a pixel keeps the whole 1-pixel line inside the button, where
    // it is not clipped.
    g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.0f);
    g.setColour (palette[10]);
    g.setFont (buttonFont());
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, false);
}

//==============================================================================
EditBridgeView::EditBridgeView()
    : copyButton ("Copy support report")
{
    setLookAndFeel (&lookAndFeel);
    theme.addAppearanceListener (this);
    theme.refreshAppearance();

    disclosure.onClick = [this] { setDetailsOpen (! detailsOpen); };
    copyButton.onClick = [this] { copySupportReport(); };
    copyButton.setTooltip (copyTooltip());
    copyButton.setVisible (false);
    addAndMakeVisible (disclosure);
    // Added without being made visible: the copy button appears only together with the technical
    // details.
    addChildComponent (copyButton);
}

EditBridgeView::~EditBridgeView()
{
    // Both registrations point at this view or its members. The listener must go before the view
    // does, and JUCE requires the look and feel to be unset before the object behind it is
    // destroyed.
    theme.removeAppearanceListener (this);
    setLookAndFeel (nullptr);
}

// An appearance change affects colours only, so the rectangles stay as they are.
void EditBridgeView::appearanceChanged() { repaint(); }

//==============================================================================
bool EditBridgeView::heightMayChange (const EditBridgeViewModel& next) const
{
    // Compares texts and counts without measuring anything. It can answer true for an unchanged
    // height, as when one single-line headline replaces another, and the owner then merely asks
    // for the same height again.
    return next.sections.size() != model.sections.size() || next.statusRows.size() != model.statusRows.size()
           || next.kind != model.kind || next.headline != model.headline || next.body != model.body
           || next.note != model.note || next.clipLine != model.clipLine || next.busy != model.busy
           || next.stretchNote != model.stretchNote || next.chainTip != model.chainTip
           || next.chainHeading != model.chainHeading || next.chainBody != model.chainBody
           || next.deviceNames != model.deviceNames;
}

void EditBridgeView::setModel (EditBridgeViewModel next)
{
    if (modelFingerprint (model) == modelFingerprint (next))
    {
        // Only what the support report shows has moved: nothing to lay out or draw.
        model.advancedSections = std::move (next.advancedSections);

        if (model.busy)
            repaint(); // the spinner turns
        return;
    }

    // Must be asked before the move below, which overwrites the old model it compares with.
    const bool mayGrow = heightMayChange (next);
    model = std::move (next);
    disclosure.setOpenMark (detailsOpen);
    relayout();
    repaint();

    // Called last, when model and layout already agree, because the owner may ask for
    // preferredHeight from inside the callback. An unset callback is skipped, since calling an
    // empty std::function throws.
    if (mayGrow && onPreferredHeightChanged)
        onPreferredHeightChanged();
}

// Opens or closes the technical details. The flag must change before relayout, because layoutFor
// reads it to decide whether the details get any space. Closing also forgets the "Copied" mark, so
// it does not show when the details are opened again.
void EditBridgeView::setDetailsOpen (bool open)
{
    if (open == detailsOpen)
        return;

    detailsOpen = open;
    copyButton.setVisible (open);

    if (! open)
        copied = false;

    disclosure.setOpenMark (open);
    relayout();
    repaint();

    if (onPreferredHeightChanged)
        onPreferredHeightChanged();
}

// Turns the model into the report text and passes it through the sanitizer. The clipboard is
// filled from here, so a new way of handing out the report should start here as well.
juce::String EditBridgeView::sanitizedSupportReport() const
{
    // The sanitizer answers with its own fixed sentence when it fails, never with the input.
    return sanitizeDiagnostics (text (supportReportText (model)));
}

void EditBridgeView::copySupportReport()
{
    juce::SystemClipboard::copyTextToClipboard (sanitizedSupportReport());
    // The mark stays until the details are closed; no timer removes it.
    copied = true;
    repaint();
}

//==============================================================================
int EditBridgeView::preferredHeight (int width) const { return layoutFor (juce::jmax (480, width)).height; }

// Places everything from top to bottom for a given width, reading only the model and detailsOpen
// and changing nothing in the view. That lets preferredHeight try a width the window does not
// have. Parts the model lacks keep their default rectangles.
EditBridgeView::Layout EditBridgeView::layoutFor (int width) const
{
    Layout l;
    l.width = width;
    const int contentWidth = juce::jmax (0, width - 2 * margin);

    // Centred in the header row: 16 + (30 - 22) / 2 puts the top at 20.
    l.logo = { margin, headerTop + (headerHeight - 22) / 2, 16, 22 };
    // Normally 46, which is 10 pixels right of the logo's edge at 36. The limits keep the width
    // from going negative in a very narrow window.
    const int titleX = juce::jmin (width - margin, 46);
    l.title = { titleX, headerTop, juce::jmax (0, width - margin - titleX), headerHeight };

    if (! model.statusRows.empty())
    {
        // The rectangle is exactly as wide as the text and ends at the right margin, so
        // paintHeader can place the dot relative to its left edge.
        const int statusWidth = textWidth (text (model.statusRows.front().value), smallFont());
        l.status = { width - margin - statusWidth, headerTop, statusWidth, headerHeight };
    }

    int bottom = -1; // the bottom of the last block placed; -1 before the first
    // The gap applies only between blocks. The first block starts at 78 whatever its gap; after a
    // block that ends at 150, a gap of 12 gives 162.
    const auto nextTop = [&] (int gap) { return bottom < 0 ? firstBlockTop : bottom + gap; };

    if (model.showStatus)
    {
        l.hasBanner = true;
        // The warning triangle is wider than the dot or spinner, so its column pushes the text 14
        // pixels further right.
        const int iconColumn = model.kind == ViewKind::attention ? 50 : 36;
        const int textX = margin + iconColumn;
        const int textWidthInBanner = juce::jmax (0, contentWidth - iconColumn - 16);
        const int textTop = firstBlockTop + 8;

        const int headlineHeight = wrappedHeight (model.headline, headlineFont(), textWidthInBanner);
        l.headline = { textX, textTop, textWidthInBanner, headlineHeight };
        // The body starts at least 20 pixels below the headline's top. A headline of 19 pixels
        // puts it at 21, and an empty one still leaves 20.
        const int bodyTop = textTop + juce::jmax (20, headlineHeight + 2);
        l.body = {
            textX, bodyTop, textWidthInBanner, wrappedHeight (model.body, bodyFont(), textWidthInBanner)
        };
        int textBottom = l.body.getBottom();

        if (! model.clipLine.empty())
        {
            l.clipLine = { textX,
                           textBottom + 6,
                           textWidthInBanner,
                           wrappedHeight (model.clipLine, smallFont(), textWidthInBanner) };
            textBottom = l.clipLine.getBottom();
        }

        // Adds 8 pixels of padding above and below the text. Text from 86 to 130 gives a height of
        // 60, so the banner reaches from 78 to 138.
        l.banner = { margin, firstBlockTop, contentWidth, textBottom - textTop + 16 };
        // The warning triangle fills a 22-pixel box; the dot and the spinner sit on a 10-pixel one.
        const int iconSize = model.kind == ViewKind::attention ? 22 : 10;
        l.icon = { margin + 14, textTop, iconSize, iconSize };
        bottom = l.banner.getBottom();
    }

    if (! model.deviceNames.empty())
    {
        l.hasChain = true;
        const int top = nextTop (12);
        const int innerX = margin + chainInset;
        const int innerWidth = juce::jmax (0, contentWidth - 2 * chainInset);

        l.chainHeading = { innerX,
                           top + chainInset,
                           innerWidth,
                           wrappedHeight (model.chainHeading, headlineFont(), innerWidth) };

        // The chips flow from left to right and start a new row when the next one does not fit.
        // They are pushed in device order, one per name, and paintChain relies on that to find
        // each label by index.
        int x = innerX, rowTop = l.chainHeading.getBottom() + 10;

        for (int i = 0; i < (int) model.deviceNames.size(); ++i)
        {
            const bool isBridge = i == model.bridgeIndex;
            const auto label =
                isBridge ? juce::String (bridgeChipLabel) : text (model.deviceNames[(std::size_t) i]);
            // The 16 pixels are the 8 that paintChain trims on each side of the label. A name too
            // long for a whole row is limited to the row's width and drawn shortened.
            const int chipWidth =
                juce::jmin (innerWidth, textWidth (label, isBridge ? bridgeChipFont() : smallFont()) + 16);

            // The first chip of a row does not wrap, whatever its width; otherwise a chip that
            // fills the row could leave an empty row above it.
            if (x > innerX && x + chipWidth > innerX + innerWidth)
            {
                x = innerX;
                rowTop += chipRowStep;
            }

            l.chips.push_back ({ x, rowTop, chipWidth, chipHeight });
            x += chipWidth + chipGap;
        }

        // The last chip row is 24 high, so 32 leaves a gap of 8 below it.
        l.chainBody = {
            innerX, rowTop + 32, innerWidth, wrappedHeight (model.chainBody, smallFont(), innerWidth)
        };
        l.chain = { margin, top, contentWidth, l.chainBody.getBottom() + chainInset - top };
        bottom = l.chain.getBottom();
    }

    // Places one optional paragraph under the last block. Empty text takes neither height nor gap,
    // so the blocks after it move up.
    const auto paragraph = [&] (const std::string& words, int gap, juce::Rectangle<int>& area)
    {
        if (words.empty())
            return;

        area = { margin, nextTop (gap), contentWidth, wrappedHeight (words, smallFont(), contentWidth) };
        bottom = area.getBottom();
    };

    paragraph (model.note, 12, l.note);
    paragraph (model.stretchNote, 8, l.stretchNote);
    paragraph (model.chainTip, 12, l.chainTip);

    const int disclosureTop = nextTop (14);
    l.disclosure = { margin, disclosureTop, disclosureTextWidth() + 8, 28 };

    if (! detailsOpen)
    {
        // The disclosure is 28 high, which leaves 34 pixels free beneath it.
        l.height = disclosureTop + 62;
        return l;
    }

    l.detailsShown = true;
    l.columns = width >= twoColumnWidth ? 2 : 1;
    const int detailsTop = disclosureTop + 50;
    const int innerWidth = juce::jmax (0, contentWidth - 32);
    // Two columns share the width left after a 16-pixel gap. At a window width of 640 the content
    // is 600 wide, the inside 568 and each column 276.
    const int columnWidth = l.columns == 2 ? (innerWidth - 16) / 2 : innerWidth;
    const int titleHeight = ui::lineHeight (sectionTitleFont());

    int y = detailsTop + 16;

    // Each pass places one row of sections, side by side when there are two columns. The next row
    // starts below the taller of them, so sections with different numbers of rows do not overlap.
    for (std::size_t first = 0; first < model.sections.size(); first += (std::size_t) l.columns)
    {
        int rowHeight = 0;

        for (int column = 0; column < l.columns && first + (std::size_t) column < model.sections.size();
             ++column)
        {
            const auto& section = model.sections[first + (std::size_t) column];
            // Must match paintDetails, which starts the rows 4 pixels below the title; the other 4
            // stay free under the last row. Three rows give the title's height plus 68.
            const int height = titleHeight + detailRowHeight * (int) section.rows.size() + 8;
            l.sections.push_back (
                { { margin + 16 + column * (columnWidth + 16), y, columnWidth, height }, titleHeight });
            rowHeight = juce::jmax (rowHeight, height);
        }

        y += rowHeight + 16;
    }

    // After the loop y includes one gap of 16 too many, which is taken off before 16 pixels of
    // padding are added at top and bottom. One row of sections 100 high gives 132, and no sections
    // give 32.
    const int detailsHeight = (model.sections.empty() ? 0 : y - 16 - (detailsTop + 16)) + 32;
    l.details = { margin, detailsTop, contentWidth, detailsHeight };
    l.copyButton = {
        margin, l.details.getBottom() + 16, textWidth (copyButton.getButtonText(), buttonFont()) + 24, 32
    };
    l.copiedMark = { l.copyButton.getRight() + 12, l.copyButton.getY(), 120, 32 };
    // The panel starts 50 below the disclosure's top, and under it come a gap of 16, the 32-pixel
    // button and a last 16: together 114 plus the panel's height.
    l.height = disclosureTop + 114 + detailsHeight;
    return l;
}

// Lays out for the real width, while preferredHeight measures for at least 480. With the details
// closed the copy button gets an empty rectangle, which does not show because it is hidden as
// well.
void EditBridgeView::relayout()
{
    layout = layoutFor (getWidth());
    ++passes;
    disclosure.setBounds (layout.disclosure);
    copyButton.setBounds (layout.copyButton);
}

void EditBridgeView::resized() { relayout(); }

//==============================================================================
void EditBridgeView::paint (juce::Graphics& g)
{
    const auto palette = bridgeViewPalette (ui::isLightAppearance());
    g.fillAll (palette[1]);

    paintHeader (g, palette);
    paintBanner (g, palette);
    paintChain (g, palette);

    drawWrapped (g, model.note, smallFont(), palette[5], layout.note);
    drawWrapped (g, model.stretchNote, smallFont(), palette[20], layout.stretchNote);
    drawWrapped (g, model.chainTip, smallFont(), palette[7], layout.chainTip);

    paintDetails (g, palette);
}

// Shows only the first status row, the same one layoutFor measured for the status rectangle.
void EditBridgeView::paintHeader (juce::Graphics& g, const BridgeViewPalette& p) const
{
    drawLogo (g, layout.logo.toFloat(), p[6]);
    g.setColour (p[6]);
    g.setFont (titleFont());
    g.drawText ("KIVO Bridge", layout.title, juce::Justification::centredLeft, true);

    if (! model.statusRows.empty())
    {
        const auto& row = model.statusRows.front();
        const auto [textColour, dotColour] = toneColours (row.tone, p);
        g.setColour (dotColour);
        // The dot is 8 pixels wide and starts 14 left of the text, so 6 pixels stay between them.
        g.fillEllipse (
            (float) layout.status.getX() - 14.0f, (float) layout.status.getCentreY() - 4.0f, 8.0f, 8.0f);
        g.setColour (textColour);
        g.setFont (smallFont());
        g.drawText (text (row.value), layout.status, juce::Justification::centredRight, false);
    }

    g.setColour (p[2]);
    g.fillRect (0, separatorY, getWidth(), 1);
}

// Draws one of three icons: the warning triangle for attention, else the spinner while busy, else
// a dot. Attention wins over busy, so a busy model that needs attention shows no spinner.
void EditBridgeView::paintBanner (juce::Graphics& g, const BridgeViewPalette& p) const
{
    if (! layout.hasBanner)
        return;

    const bool attention = model.kind == ViewKind::attention;
    const auto box = layout.banner.toFloat();
    g.setColour (attention ? p[22] : p[3]);
    g.fillRoundedRectangle (box, corner);

    if (attention)
    {
        g.setColour (p[23]);
        g.drawRoundedRectangle (box.reduced (0.5f), corner, 1.0f);
        drawWarning (g, layout.icon.toFloat(), p[21]);
    }
    else if (model.busy)
    {
        // A faint ring with an arc that turns once every 0.8 s, moved on by the editor's ticks.
        const auto ring =
            juce::Rectangle<float> (14.0f, 14.0f)
                .withCentre ({ (float) layout.icon.getCentreX(), (float) layout.headline.getY() + 10.0f });
        g.setColour (p[7].withAlpha (0.35f));
        g.drawEllipse (ring.reduced (1.0f), 2.0f);
        // The angle comes from the clock and not from a count of repaints, so late or dropped
        // frames do not slow the turn. A counter of 1000 leaves 200 of 800, a quarter turn.
        const auto turn = (float) (juce::Time::getMillisecondCounter() % 800u) / 800.0f;
        const auto start = turn * juce::MathConstants<float>::twoPi;
        juce::Path arc;
        // The radius of 6 equals that of the ring, 14 pixels wide and reduced by 1 on each side,
        // so the arc runs exactly on it. It covers 1.6 radians, about a quarter of the circle.
        arc.addCentredArc (ring.getCentreX(), ring.getCentreY(), 6.0f, 6.0f, 0.0f, start, start + 1.6f, true);
        g.setColour (p[6]);
        g.strokePath (arc, { 2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded });
    }
    else
    {
        g.setColour (model.kind == ViewKind::playingEdit ? p[17] : p[7]);
        g.fillEllipse (
            juce::Rectangle<float> (10.0f, 10.0f)
                .withCentre ({ (float) layout.icon.getCentreX(), (float) layout.headline.getY() + 10.0f }));
    }

    drawWrapped (g,
                 model.headline,
                 headlineFont(),
                 model.kind == ViewKind::playingEdit ? p[16] : p[6],
                 layout.headline);
    drawWrapped (g, model.body, bodyFont(), attention ? p[6] : p[5], layout.body);
    drawWrapped (g, model.clipLine, smallFont(), p[7], layout.clipLine);
}

void EditBridgeView::paintChain (juce::Graphics& g, const BridgeViewPalette& p) const
{
    if (! layout.hasChain)
        return;

    g.setColour (p[3]);
    g.fillRoundedRectangle (layout.chain.toFloat(), corner);
    drawWrapped (
        g, model.chainHeading, headlineFont(), model.bridgeFirst ? p[16] : p[20], layout.chainHeading);

    for (int i = 0; i < (int) layout.chips.size(); ++i)
    {
        const auto chip = layout.chips[(std::size_t) i];
        const bool isBridge = i == model.bridgeIndex;
        // Devices in front of the Bridge are muted and struck through. With a negative bridgeIndex
        // no chip is the Bridge and none is struck.
        const bool skipped = i < model.bridgeIndex;
        const auto labelColour = isBridge ? p[16] : skipped ? p[7] : p[5];

        g.setColour (isBridge ? p[16] : p[2]);
        g.drawRoundedRectangle (chip.toFloat().reduced (0.5f), corner, 1.0f);
        g.setColour (labelColour);
        g.setFont (isBridge ? bridgeChipFont() : smallFont());
        g.drawText (isBridge ? juce::String (bridgeChipLabel) : text (model.deviceNames[(std::size_t) i]),
                    chip.reduced (8, 0),
                    juce::Justification::centred,
                    true);

        // The line takes the label's colour, which is still set on the context, and crosses the
        // chip at half height.
        if (skipped)
            g.fillRect (chip.getX() + 6, chip.getCentreY(), chip.getWidth() - 12, 1);
    }

    drawWrapped (g, model.chainBody, smallFont(), p[7], layout.chainBody);
}

void EditBridgeView::paintDetails (juce::Graphics& g, const BridgeViewPalette& p) const
{
    if (! layout.detailsShown)
        return;

    g.setColour (p[4]);
    g.fillRoundedRectangle (layout.details.toFloat(), corner);

    // Bounded by both counts, so that neither list is read past its end if the layout and the
    // model differ in size.
    for (std::size_t s = 0; s < layout.sections.size() && s < model.sections.size(); ++s)
    {
        const auto& section = model.sections[s];
        const auto box = layout.sections[s].box;

        g.setColour (p[7]);
        g.setFont (sectionTitleFont());
        g.drawText (text (section.title).toUpperCase(),
                    box.withHeight (layout.sections[s].titleHeight),
                    juce::Justification::centredLeft,
                    true);

        // The value column starts 12 pixels after the widest name of the section, so the values
        // line up. Names may take at most three fifths of the box, 165 of 276 pixels, and longer
        // ones are shortened.
        int nameWidth = 0;
        for (const auto& row : section.rows)
            nameWidth = juce::jmax (nameWidth, textWidth (text (row.name), smallFont()) + 12);
        nameWidth = juce::jmin (nameWidth, box.getWidth() * 3 / 5);

        int y = box.getY() + layout.sections[s].titleHeight + 4;
        g.setFont (smallFont());

        for (const auto& row : section.rows)
        {
            g.setColour (p[7]);
            g.drawText (text (row.name),
                        box.getX(),
                        y,
                        nameWidth,
                        detailRowHeight,
                        juce::Justification::centredLeft,
                        true);
            g.setColour (p[5]);
            g.drawText (text (row.value),
                        box.getX() + nameWidth,
                        y,
                        box.getWidth() - nameWidth,
                        detailRowHeight,
                        juce::Justification::centredLeft,
                        true);
            y += detailRowHeight;
        }
    }

    // Reached only with the details open, since the method returns at its top otherwise, so the
    // mark appears only beside a visible copy button.
    if (copied)
    {
        g.setColour (p[16]);
        g.setFont (smallFont());
        g.drawText ("Copied", layout.copiedMark, juce::Justification::centredLeft, false);
    }
}
} // namespace orvantide::bridge
