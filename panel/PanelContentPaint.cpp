/*
 * Paints the panel content and decides how often it is repainted. paint chooses between the
 * compact bar and the full form; the full form gets the header, then the fading, scrolled body,
 * the pinned block, and the grip, menu and tooltip on top. One PaintContext carries theme, time
 * and pointer regions to the block painter. timerCallback moves timed states on, asks for a
 * repaint and lets updateAnimationTimer decide whether ticking goes on. Both halves share
 * statusDotArea: painting the header sets it, and the timer repaints just that area while the
 * pulse alone is moving.
 */
#include "panel/PanelContent.h"

#include "panel/PanelFont.h"
#include "panel/SharedPageParts.h"

#include <cmath>

// The visible side of the content: frame, header, body, compact bar, tooltip, and the 60 ms
// timer with its partial repaints. [message thread]

namespace orvantide::panel
{
namespace
{
    // Timed changes are noticed on a tick, so they come slightly late: a tooltip due after 0.7 s
    // opens at about 0.72 s if ticking began with the hover.
    constexpr int tickMs = 60;
    constexpr double spinnerRescueSeconds = 8.0;
    constexpr double tooltipDelaySeconds = 0.7;
    // Seconds from one pulse to the next: in paintHeader the ring grows for 1.6 s and then rests
    // for 0.8 s.
    constexpr double pulsePeriod = 2.4;

    juce::Colour colourOf (juce::uint32 argb) { return juce::Colour (argb); }

    // paintTooltip parses the result as markup, so text from the page goes through literalMarkup
    // first. The id "text:Verse 2" gives "Verse 2", since substring (5) drops the prefix; other
    // ids are looked up as explanations.
    juce::String tooltipTextFor (const juce::String& id)
    {
        // A text of its own is a name or a title as the page shows it: never markup.
        if (id.startsWith ("text:"))
            return literalMarkup (id.substring (5));

        return explanationText (id);
    }
} // namespace

// Collects what the blocks need for one repaint. The clock is read once, so now and
// sincePageChange agree within the frame. A hovered, pressed or busy region is filled only when
// its id is set, so one without a value means there is none.
PaintContext PanelContent::makePaintContext() const
{
    PaintContext context;
    context.theme = currentTheme;
    context.now = now();
    context.sincePageChange = context.now - pageChangedAt;
    context.reduceMotion = shownState.reduceMotion;
    context.peaks = peaks;
    context.dottedLinks = ! shownPrefs.shortExplanations;
    // The cache fills while blocks are measured, but a const method sees it as const, hence the
    // cast. The context holds a pointer to it and must not outlive this content.
    context.letterHeights = const_cast<drawkit::LetterHeights*> (&letterHeights);

    if (hoveredId.isNotEmpty())
        context.hovered = ButtonRegion{ hoveredArea.getX(),
                                        hoveredArea.getY(),
                                        hoveredArea.getWidth(),
                                        hoveredArea.getHeight(),
                                        hoveredId,
                                        hoveredArg,
                                        true };

    if (pressedId.isNotEmpty())
        context.pressed = ButtonRegion{ pressedArea.getX(),
                                        pressedArea.getY(),
                                        pressedArea.getWidth(),
                                        pressedArea.getHeight(),
                                        pressedId,
                                        pressedArg,
                                        true };

    if (spinnerId.isNotEmpty())
        context.busy = ButtonRegion{ spinnerArea.getX(),
                                     spinnerArea.getY(),
                                     spinnerArea.getWidth(),
                                     spinnerArea.getHeight(),
                                     spinnerId,
                                     spinnerArg,
                                     true };

    return context;
}

// The header drawing, the timer's stop test and its partial repaint all ask this one method, so
// the ring is never drawn without ticks to move it on an active panel.
bool PanelContent::pulseRuns() const
{
    return currentPage.connected && ! isCompactForm() && ! shownState.reduceMotion;
}

void PanelContent::paint (juce::Graphics& g)
{
    const auto started = now();
    const auto bounds = getLocalBounds().toFloat();
    const auto& theme = currentTheme;

    g.setColour (colourOf (theme.background));
    g.fillRoundedRectangle (bounds, 8.0f);
    g.setColour (colourOf (theme.outline));
    // The half-pixel inset keeps the 1 px stroke inside the bounds.
    g.drawRoundedRectangle (bounds.reduced (0.5f), 8.0f, 1.0f);

    if (isCompactForm())
    {
        paintCompactBar (g);
    }
    else
    {
        {
            // The header is clipped to the shape just inside the outline, so that its rule and
            // buttons cannot paint over the border or the rounded corners. The clip ends with this
            // scope.
            juce::Graphics::ScopedSaveState clipped (g);
            juce::Path frame;
            frame.addRoundedRectangle (bounds.reduced (1.0f), 7.0f);
            g.reduceClipRegion (frame);
            paintHeader (g);
        }

        // When the area to repaint ends within the header, as for the pulsing dot, the costly body
        // is skipped. The tooltip is still painted because one placed above a region near the top
        // can reach into this strip.
        if (g.getClipBounds().getBottom() <= (int) headerHeight)
        {
            paintTooltip (g);
        }
        else
        {
            if (shownPrefs.compact && currentPage.needsYou)
                drawkit::drawText (g,
                                   "Opened in full because something needs you.",
                                   { 24.0f, 54.0f, 392.0f, 18.0f },
                                   12.5f,
                                   0,
                                   colourOf (theme.secondaryText),
                                   juce::Justification::centredLeft);

            const auto context = makePaintContext();
            // The fade lasts 0.18 s. Halfway, at 0.09 s, the easing gives 0.875: the body is drawn
            // at 87.5 % opacity and 0.5 px below its final place.
            const auto fade = shownState.reduceMotion
                                  ? 1.0f
                                  : (float) drawkit::easeOutCubic (context.sincePageChange / 0.18);
            const LayoutContext layoutContext{ densityLevel, shownPrefs.shortExplanations };
            const auto top = bodyTop();

            if (currentPage.root != nullptr)
            {
                // Clip, fade shift and scroll shift apply to the body alone and are undone at the
                // end of this scope; the pinned block and everything after it rely on that.
                juce::Graphics::ScopedSaveState body (g);
                g.reduceClipRegion (
                    juce::Rectangle<float> (0.0f, top, bounds.getWidth(), bodyBottom() - top).toNearestInt());

                if (fade < 1.0f)
                {
                    g.beginTransparencyLayer (fade);
                    g.addTransform (juce::AffineTransform::translation (0.0f, (1.0f - fade) * 4.0f));
                }

                g.addTransform (juce::AffineTransform::translation (0.0f, -scrollOffset));

                // The pointer's regions are where they show; the scrolled Blocks' boxes are not.
                auto scrolled = context;
                // With a scrollOffset of 80, a block at y 300 shows at 220. Its hovered region
                // also says 220, and adding 80 makes it match the block's own box again. The copy
                // leaves the original context for the unscrolled parts.
                for (auto* region : { &scrolled.hovered, &scrolled.pressed, &scrolled.busy })
                    if (region->has_value())
                        (*region)->y += scrollOffset;

                // The pinned block is left out here because it is painted below, outside the
                // scroll; without this test it would appear twice.
                for (const auto& child : currentPage.root->children)
                    if (child.get() != pinnedBlock && blocklayout::isVisible (*child, layoutContext)
                        && child->hasArea())
                        blockpainter::paint (*child, g, scrolled);

                if (fade < 1.0f)
                    g.endTransparencyLayer();
            }

            // Drawn after the body's state is restored, so it neither scrolls nor fades and takes
            // the unshifted context.
            if (pinnedBlock != nullptr)
            {
                if (overflow)
                {
                    g.setColour (colourOf (theme.outline));
                    g.fillRect (1.0f, pinnedBlock->y - 14.0f, 438.0f, 1.0f);
                }

                blockpainter::paint (*pinnedBlock, g, context);
            }

            // Later calls cover earlier ones: the menu lies over the page and the tooltip over the
            // menu.
            paintGrip (g);
            paintMenu (g, context);
            paintTooltip (g);
        }
    }

    // now() counts in seconds, the callback takes milliseconds.
    if (onTiming)
        onTiming ("paint", (now() - started) * 1000.0);
}

void PanelContent::paintHeaderButton (juce::Graphics& g, const ButtonRegion& region)
{
    const auto& theme = currentTheme;
    auto face = colourOf (theme.control);

    // Pressed wins over hovered, since the pointer is normally over a button while pressing it.
    // Header buttons are matched by id alone; an id without an icon below still gets its face.
    if (pressedId == region.id)
        face = colourOf (theme.inset);
    else if (hoveredId == region.id)
        face = face.interpolatedWith (colourOf (theme.boxBorder), 0.6f);

    g.setColour (face);
    g.fillRoundedRectangle (region.area(), drawkit::cornerRadius);
    const auto icon = colourOf (theme.bodyText);
    const auto centre = region.area().getCentre();

    if (region.id == "close")
        drawkit::drawText (g,
                           juce::String (juce::CharPointer_UTF8 ("\xc3\x97")),
                           region.area(),
                           15.0f,
                           0,
                           icon,
                           juce::Justification::centred);
    else if (region.id == "settings")
        drawkit::drawGear (g, juce::Rectangle<float> (16.0f, 16.0f).withCentre (centre), icon);
    else if (region.id == "compact")
        drawkit::drawCompactMark (g, juce::Rectangle<float> (14.0f, 14.0f).withCentre (centre), icon);
    else if (region.id == "expand")
        drawkit::drawExpandMark (g, juce::Rectangle<float> (14.0f, 14.0f).withCentre (centre), icon);
}

// Lays the right side out from right to left: the buttons, then the status text, then its dot. The
// status therefore moves with the number of buttons and with its own length.
void PanelContent::paintHeader (juce::Graphics& g)
{
    const auto& theme = currentTheme;
    drawkit::drawLogo (g, { 18.0f, 15.0f, 12.0f, 16.0f }, colourOf (theme.text));
    drawkit::drawOpticallyCentred (
        g, letterHeights, currentPage.product, 39.0f, 23.0f, 14.0f, 2, colourOf (theme.text), false);

    const auto regions = headerRegions();
    // Starting at the panel's full width keeps the status placed correctly even when there are no
    // buttons.
    float leftmost = panelWidth;

    for (const auto& region : regions)
    {
        paintHeaderButton (g, region);
        leftmost = juce::jmin (leftmost, region.x);
    }

    // The status ends 14 px left of the leftmost button. With that button at 350 and a text 60 px
    // wide, the text starts at 276 and the dot at 258.
    const auto statusWidth = drawkit::textWidth (currentPage.status, 13.0f, 0);
    const auto statusX = leftmost - 14.0f - statusWidth;
    drawkit::drawOpticallyCentred (
        g, letterHeights, currentPage.status, statusX, 23.0f, 13.0f, 0, colourOf (theme.secondaryText), true);

    const auto d = statusX - 18.0f;
    // This must hold the whole pulse, because the timer may repaint nothing else. The largest ring
    // reaches from d - 5.5 to d + 13.5, inside d - 7 to d + 15. Enlarging the ring means enlarging
    // this area, or its edges go stale.
    statusDotArea = { d - 7.0f, 12.0f, 22.0f, 22.0f };

    if (pulseRuns())
    {
        // t runs from 0 to 1.5 in one period, and the ring shows while it is below 1. After 0.8 s
        // t is 0.5 and the eased p 0.875, so the ring is nearly full size and almost transparent.
        const auto t = std::fmod (now(), pulsePeriod) / 1.6;

        if (t < 1.0)
        {
            const auto p = (float) drawkit::easeOutCubic (t);
            g.setColour (colourOf (theme.successMark).withMultipliedAlpha ((1.0f - p) * 0.55f));
            // Moving the corner by 5.5 while the size grows by 11 keeps the ring centred on the
            // dot at every p.
            g.fillEllipse (d - 5.5f * p, 19.0f - 5.5f * p, 8.0f + 11.0f * p, 8.0f + 11.0f * p);
        }
    }

    g.setColour (colourOf (currentPage.connected ? theme.successMark : theme.warningMark));
    g.fillEllipse (d, 19.0f, 8.0f, 8.0f);
    g.setColour (colourOf (theme.outline));
    g.fillRect (0.0f, 45.0f, panelWidth, 1.0f);
}

// The 28 px are 14 px of padding on either side of the label. The cap leaves room for the summary;
// a label longer than 183.2 px is cut with an ellipsis when drawn.
float PanelContent::pillWidth() const
{
    return juce::jmin (drawkit::textWidth (currentPage.defaultLabel, 14.0f, 3) + 28.0f, 211.2f);
}

// Fits the text between two moving edges: start shifts right for the spinner and limit shifts left
// for the pill, so both text lines use limit - start as their width.
void PanelContent::paintCompactBar (juce::Graphics& g)
{
    const auto& theme = currentTheme;
    auto start = 16.0f;

    if (currentPage.busy)
    {
        // One full turn takes 0.8 s, so 0.2 s on the clock is a quarter turn.
        drawkit::drawSpinner (g,
                              { 16.0f, 20.0f, 18.0f, 18.0f },
                              colourOf (theme.inset),
                              colourOf (theme.text),
                              (float) (now() * juce::MathConstants<double>::twoPi / 0.8));
        start = 46.0f;
    }

    for (const auto& region : headerRegions())
        paintHeaderButton (g, region);

    auto limit = 388.0f;

    if (currentPage.defaultAction.isNotEmpty())
    {
        // The pill's right edge stays at 388. A width of 120 puts its left edge at 268 and the
        // text limit at 256.
        const auto width = pillWidth();
        const juce::Rectangle<float> pill (limit - width, 9.0f, width, 40.0f);
        auto face = colourOf (theme.primaryFill);

        if (hoveredId == currentPage.defaultAction && hoveredArg == currentPage.defaultArg)
            face = face.brighter (0.06f);

        g.setColour (face);
        g.fillRoundedRectangle (pill, drawkit::cornerRadius);

        if (colourOf (theme.primaryBorder).getAlpha() != 0)
            drawkit::outline (g, pill, colourOf (theme.primaryBorder));

        g.setFont (panelFont (14.0f, 3));
        g.setColour (colourOf (theme.primaryText));
        g.drawText (currentPage.defaultLabel, pill.reduced (14.0f, 0.0f), juce::Justification::centred, true);
        limit = pill.getX() - 12.0f;
    }

    auto word = currentPage.stepName;

    // Keeps the line from saying the same word twice: a product and step both called "Align" read
    // "ALIGN · Aligning".
    if (word.equalsIgnoreCase (currentPage.product))
        word << "ing";

    const auto firstLine =
        currentPage.product.toUpperCase() + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) + word;
    auto font = panelFont (12.0f, 2);
    font.setExtraKerningFactor (0.06f);
    g.setFont (font);
    g.setColour (colourOf (theme.secondaryText));
    g.drawText (firstLine,
                juce::Rectangle<float> (start, 10.0f, limit - start, 17.0f),
                juce::Justification::centredLeft,
                true);

    g.setFont (panelFont (14.0f, 0));
    g.setColour (colourOf (theme.text));
    // One line at a minimum scale of 1.0 means a long summary is cut with an ellipsis instead of
    // being squeezed.
    g.drawFittedText (currentPage.summary,
                      juce::Rectangle<float> (start, 29.0f, limit - start, 19.0f).toNearestInt(),
                      juce::Justification::centredLeft,
                      1,
                      1.0f);
}

// Draws three diagonal strokes, 8/3 px apart along the edges, in the bottom right corner. It
// measures from the component's current size, and stays highlighted during a resize even if the
// pointer leaves it.
void PanelContent::paintGrip (juce::Graphics& g)
{
    const auto w = (float) getWidth() - 6.0f, h = (float) getHeight() - 6.0f;
    g.setColour (colourOf (gripHovered || resizing ? currentTheme.secondaryText : currentTheme.boxBorder));

    for (int k = 1; k <= 3; ++k)
    {
        const auto reach = (float) k * 8.0f / 3.0f;
        g.drawLine (w - reach, h, w, h - reach, 1.2f);
    }
}

// A menuBottom of zero or less counts as no open menu, even when the page has an overlay.
void PanelContent::paintMenu (juce::Graphics& g, const PaintContext& context)
{
    if (menuBottom <= 0.0f || currentPage.overlay == nullptr)
        return;

    // The menu takes 0.12 s to appear. updateAnimationTimer keeps ticking for 0.2 s after opening,
    // so that a frame at full opacity follows.
    const auto shown =
        shownState.reduceMotion ? 1.0f : (float) drawkit::easeOutCubic ((context.now - menuOpenedAt) / 0.12);

    if (shown < 1.0f)
    {
        g.beginTransparencyLayer (shown);
        juce::Graphics::ScopedSaveState moved (g);
        g.addTransform (juce::AffineTransform::translation (0.0f, -(1.0f - shown) * 4.0f));
        blockpainter::paint (*currentPage.overlay, g, context);
        g.endTransparencyLayer();
        return;
    }

    blockpainter::paint (*currentPage.overlay, g, context);
}

// Draws the tooltip above the hovered region, or below it when there is too little room, and keeps
// it 8 px from the panel's sides.
void PanelContent::paintTooltip (juce::Graphics& g)
{
    if (hoverRegionId.isEmpty() || ! tooltipShown)
        return;

    const auto tip = tooltipTextFor (hoverRegionId);

    if (tip.isEmpty())
        return;

    TextStyle style;
    style.size = 13.0f;
    style.lineHeight = 18.85f;
    style.colour = currentTheme.tooltipText;
    auto text = panelMarkupParse (style, tip);
    // 258 px of text plus 11 px of padding on each side make the 280 px limit.
    text.layout (258.0f);

    const auto width = juce::jmin (text.width + 22.0f, 280.0f);
    const auto height = text.height + 16.0f;
    auto y = hoverRegionArea.getY() - height - 8.0f;

    // A region from y 50 to 72 with a tip 53.7 px high would start at -11.7, so the tip goes
    // below, at y 80.
    if (y < 8.0f)
        y = hoverRegionArea.getBottom() + 8.0f;

    const auto x =
        juce::jlimit (8.0f, panelWidth - width - 8.0f, hoverRegionArea.getCentreX() - width / 2.0f);
    g.setColour (colourOf (currentTheme.tooltipFill));
    g.fillRoundedRectangle (x, y, width, height, drawkit::cornerRadius);
    text.draw (g, { x + 11.0f, y + 8.0f }, colourOf (currentTheme.tooltipText), false);
}

//==============================================================================
void PanelContent::updateAnimationTimer()
{
    // An inactive panel needs no frames, whatever is animating in it.
    if (! active)
    {
        stopTimer();
        return;
    }

    // While a tooltip is waiting for its delay the stop tests are skipped, even with reduced
    // motion, because only a tick can open it.
    if (hoverRegionId.isEmpty() || tooltipShown)
    {
        if (shownState.reduceMotion)
        {
            stopTimer();
            return;
        }

        // Each term stands for something that may still move. A new animation in the full form
        // needs its condition here, or it freezes once the rest has settled.
        const auto t = now();
        const auto settled = t - pageChangedAt >= 1.0 && ! currentPage.busy
                             && ! (product == Product::edit && editShown.screen == EditScreen::noBridge)
                             && ! pulseRuns();

        if (settled && t - menuOpenedAt >= 0.2 && spinnerId.isEmpty())
        {
            stopTimer();
            return;
        }
    }

    // Starting a running timer would begin its interval again, so frequent calls could keep
    // putting the next tick off.
    if (! isTimerRunning())
        startTimer (tickMs);
}

void PanelContent::timerCallback()
{
    const auto t = now();

    // Ends a spinner that nothing else has cleared in time. The log line reads spinnerId, so it
    // comes before the clearing; its "8 s" is plain text and does not follow spinnerRescueSeconds.
    if (spinnerId.isNotEmpty() && t - spinnerSince > spinnerRescueSeconds)
    {
        if (onLog)
            onLog ("spinner " + spinnerId + " cleared after 8 s");

        clearSpinner();
    }

    // Shows the check as busy for at least 0.8 s. The flag is lowered before rebuild so that the
    // new page is built from the finished state.
    if (ui.bridgeCheckBusy && t - bridgeCheckAt > 0.8)
    {
        ui.bridgeCheckBusy = false;
        rebuild();
    }

    // A set hoverRegionId also rules out the cheap repaint below, so the tick that opens the
    // tooltip repaints everything and draws it.
    if (hoverRegionId.isNotEmpty() && ! tooltipShown && t - hoverSince > tooltipDelaySeconds)
        tooltipShown = true;

    // True when the pulse is the only thing moving. An empty statusDotArea means the header has
    // not been painted yet, and then the whole content is repainted.
    const auto cheap = pulseRuns() && hoverRegionId.isEmpty() && spinnerId.isEmpty()
                       && t - pageChangedAt >= 1.0 && ! currentPage.busy
                       && ! (product == Product::edit && editShown.screen == EditScreen::noBridge)
                       && t - menuOpenedAt >= 0.25 && ! statusDotArea.isEmpty();

    // The container rounds outwards, so fractional edges of the ring are repainted too.
    if (cheap)
        requestRepaint (statusDotArea.getSmallestIntegerContainer());
    else
        requestRepaint();

    // Comes last so that it judges the state this tick has left, and may stop the timer after the
    // final repaint has been requested.
    updateAnimationTimer();
}
} // namespace orvantide::panel
