/*
 * Turns the panel's state, views and preferences into a laid-out page. The setters store their
 * input and, where it affects what is shown, call rebuild(), which builds fresh Blocks, writes the
 * playheads into the strips, lays the page out and asks for a repaint. layoutAll() chooses the
 * squeeze level, pins the footer, collects the button and hover regions and lastly places an open
 * menu. A change of playhead alone skips the rebuild and updates the existing strips. Block
 * pointers such as pinnedBlock hold only until the next rebuild.
 */
#include "panel/PanelContent.h"

#include "panel/AlignPage.h"
#include "panel/EditPage.h"
#include "panel/PanelProblems.h"

#include <algorithm>
#include <limits>

// The content's inputs, its page building and its layout. [message thread]

namespace orvantide::panel
{
namespace
{
    /** The strips with a playhead, depth-first. */
    void collectStrips (Block& block, std::vector<Block*>& strips)
    {
        // The order of the result matters: applyPlayheads gives the strip at index i the playhead
        // row at index i.
        if (block.kind == BlockKind::waveform && block.showPlayhead)
            strips.push_back (&block);

        for (auto& child : block.children)
            collectStrips (*child, strips);
    }

    bool containsBlock (const Block& tree, const Block* wanted)
    {
        if (&tree == wanted)
            return true;

        for (const auto& child : tree.children)
            if (containsBlock (*child, wanted))
                return true;

        return false;
    }

    Block* findOpenMenuRow (Block& block)
    {
        // A Block without an area cuts off its whole subtree, so a menu row inside a hidden
        // section is not found and placeMenu opens nothing.
        if (! block.hasArea())
            return nullptr;

        if (block.kind == BlockKind::menuRow && block.menuOpen)
            return &block;

        for (auto& child : block.children)
            if (auto* found = findOpenMenuRow (*child))
                return found;

        return nullptr;
    }

    // Tells whether the existing page can stay. Positions, and whether a single row's position is
    // known, are left out because applyPlayheads writes them. The number of rows is compared
    // because makePageInput makes one transport per row. A new PanelState field that pages show
    // has to be compared here, or setState will not rebuild for it.
    bool onlyPlayheadMoved (const PanelState& a, const PanelState& b)
    {
        const auto sameStatus = [] (const ProductStatus& x, const ProductStatus& y)
        { return x.problemShown == y.problemShown && x.text == y.text; };

        return a.connection == b.connection && sameLiveColours (a.liveColours, b.liveColours)
               && a.liveThemeKnown == b.liveThemeKnown && a.reduceMotion == b.reduceMotion
               && sameStatus (a.editStatus, b.editStatus) && sameStatus (a.alignStatus, b.alignStatus)
               && a.playhead.visible == b.playhead.visible
               && a.playhead.positionKnown == b.playhead.positionKnown
               && a.playhead.rows.size() == b.playhead.rows.size() && a.clipCounts[0] == b.clipCounts[0]
               && a.clipCounts[1] == b.clipCounts[1] && a.clipCounts[2] == b.clipCounts[2]
               && a.trackCounts == b.trackCounts;
    }

    PanelProblem problemOf (const PanelState& state, Product product)
    {
        PanelProblem problem;
        const auto& status = state.status (product);

        // A problem is shown only while connected; otherwise the returned problem keeps shown at
        // false.
        if (! status.problemShown || state.connection != connected)
            return problem;

        problem = problemFromMessage (status.text, status.action);
        // Set after the assignment above, which replaces the whole struct.
        problem.shown = true;
        return problem;
    }
} // namespace

// The order counts: makePageInput copies the theme, so it is chosen before rebuild(), and
// preferredHeight() needs the content height that rebuild() measures.
PanelContent::PanelContent (Product productShown)
    : product (productShown)
{
    setOpaque (false);
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    chooseTheme();
    setTitle (juce::String (productName (product)) + " panel");
    rebuild();
    setSize ((int) panelWidth, preferredHeight());
}

PanelContent::~PanelContent()
{
    stopTimer();

    if (peaks != nullptr)
        peaks->removeChangeListener (this);
}

// Seconds, from the clock function when one is set, else from JUCE's millisecond counter. Start
// times kept by this class are on this scale.
double PanelContent::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

void PanelContent::chooseTheme()
{
    // The stored look is clamped before the cast, so a number outside the range still gives a
    // valid enum value: 7 becomes 2.
    currentTheme = choosePanelTheme (
        shownState.liveColours, shownState.liveThemeKnown, (PanelLook) juce::jlimit (0, 2, shownPrefs.look));
}

//==============================================================================
void PanelContent::setState (const PanelState& newState)
{
    // The comparisons come before shownState is overwritten; was also refers into it and would
    // read the new values afterwards.
    const auto sameRevision = newState.revision == shownState.revision;
    const auto playheadOnly = onlyPlayheadMoved (shownState, newState);
    const auto& was = shownState.status (product);
    const auto& is = newState.status (product);

    // A problem that appears or changes its text ends the spinner, even when the revision is
    // unchanged. The same problem reported again leaves it running.
    if (is.problemShown && (! was.problemShown || was.text != is.text))
        clearSpinner();

    shownState = newState;

    // The state is stored but nothing is redrawn, so a sender has to change the revision for its
    // changes to show.
    if (sameRevision)
        return;

    // The page, its regions and the scroll position stay as they are; only the strips change.
    if (playheadOnly && currentPage.root != nullptr)
    {
        applyPlayheads (true);
        return;
    }

    chooseTheme();
    rebuild();
}

void PanelContent::applyPlayheads (bool repaintStrips)
{
    if (currentPage.root == nullptr)
        return;

    std::vector<Block*> strips;
    collectStrips (*currentPage.root, strips);
    const auto& playhead = shownState.playhead;

    for (size_t i = 0; i < strips.size(); ++i)
    {
        auto& strip = *strips[i];

        // Without rows, all strips share the one position. With rows, a strip beyond the last row
        // becomes unknown: of 3 strips with 2 rows, the third has no known position.
        if (playhead.rows.empty())
        {
            strip.playheadPosition = playhead.position;
            strip.playheadKnown = playhead.positionKnown;
        }
        else if (i < playhead.rows.size())
        {
            strip.playheadPosition = playhead.rows[i].position;
            strip.playheadKnown = playhead.rows[i].known;
        }
        else
        {
            strip.playheadKnown = false;
        }

        if (repaintStrips && strip.hasArea())
        {
            auto area = strip.box().expanded (4.0f, 6.0f);

            // Scrolled Blocks keep their unscrolled layout position, so the offset is taken off
            // here; a pinned Block does not scroll. A strip at y 300 with a scroll of 40 is
            // repainted from 254, which includes the 6 px margin.
            if (! inPinnedBlock (&strip))
                area = area.translated (0.0f, -scrollOffset);

            requestRepaint (area.getSmallestIntegerContainer());
        }
    }
}

void PanelContent::setPrefs (const PanelPrefs& newPrefs)
{
    shownPrefs = newPrefs;
    // The look may have changed, and rebuild() copies the current theme without choosing it again.
    chooseTheme();
    rebuild();
}

void PanelContent::setScriptSlot (int slot)
{
    if (slot == ui.liveScriptSlot)
        return;

    ui.liveScriptSlot = slot;
    rebuild();
}

void PanelContent::setAlignView (const AlignView& view)
{
    clearSpinner();

    // Notes, prompts and similar choices belong to one screen, so they are dropped when it
    // changes. A new view of the same screen keeps them, so an update does not close a prompt the
    // user is reading.
    if (view.screen != alignShown.screen)
    {
        ui.note.clear();
        ui.noteIsWhyNot = false;
        ui.confirmStop = false;
        ui.confirmAboutGuide = false;
        ui.namesShown = false;
        ui.editorMenuOpen = false;
        ui.alignOriginal = false;
    }

    alignShown = view;
    rebuild();
}

void PanelContent::setEditView (const EditView& view)
{
    clearSpinner();

    if (view.screen != editShown.screen)
    {
        ui.note.clear();
        ui.noteIsWhyNot = false;
        ui.confirmStop = false;
        ui.confirmAboutGuide = false;
        ui.editorMenuOpen = false;
        ui.editByHand = false;
    }

    // The busy mark lasts while views still report the noBridge screen without a Bridge found, and
    // goes with the first view that says otherwise.
    if (view.screen != EditScreen::noBridge || view.bridgeFound)
        ui.bridgeCheckBusy = false;

    // The explanation may be switched on before the work starts, so it must not go at the first
    // idle view. A working screen marks it as seen, and the next screen that is not working clears
    // both flags. Thus noBridge keeps it, opening marks it, and a return to noBridge removes it.
    if (ui.bridgesExplanation)
    {
        const auto working = view.screen == EditScreen::opening || view.screen == EditScreen::preparing
                             || view.screen == EditScreen::editing;

        if (working)
            ui.bridgesExplanationSeen = true;
        else if (ui.bridgesExplanationSeen)
            ui.bridgesExplanation = ui.bridgesExplanationSeen = false;
    }

    // The same two steps as above, but only the editing screen counts as seen.
    if (ui.splitNote)
    {
        if (view.screen == EditScreen::editing)
            ui.splitNoteSeen = true;
        else if (ui.splitNoteSeen)
            ui.splitNote = ui.splitNoteSeen = false;
    }

    editShown = view;
    rebuild();
}

void PanelContent::setAlignerBusy (bool busy)
{
    if (busy == alignShown.alignerBusy || alignShown.builtInEngine)
        return;

    alignShown.alignerBusy = busy;

    // Only the aligned screen is rebuilt for this; on other screens the value is just stored.
    if (alignShown.screen == AlignScreen::aligned)
        rebuild();
}

void PanelContent::setAlignNote (const juce::String& note)
{
    if (note == alignShown.alignNote)
        return;

    alignShown.alignNote = note;

    if (alignShown.screen == AlignScreen::aligned)
        rebuild();
}

// Keeps a start time per dub, so that a progress update does not restart the timing of dubs
// already running.
void PanelContent::setAlignProgress (const align::AlignProgressView& progress)
{
    const auto previous = alignShown.progress;
    const auto previousTimes = alignShown.dubStartTimes;
    alignShown.progress = progress;

    // With no per-dub states there is one running dub, named by runningIndex. Otherwise a state of
    // 1 means running, and an index past the end counts as not running.
    const auto runningIn = [] (const align::AlignProgressView& p, size_t i)
    { return p.states.empty() ? (int) i == p.runningIndex : i < p.states.size() && p.states[i] == 1; };

    // The two lists can differ in length, so the longer one sets the size. A time of -1 means the
    // dub is not running.
    const auto count = juce::jmax (progress.states.size(), (size_t) progress.dubLabels.size());
    std::vector<double> times (count, -1.0);
    const auto started = now();

    for (size_t i = 0; i < count; ++i)
    {
        if (! runningIn (progress, i))
            continue;

        // A time is kept only if the dub was running before and had one. If dub 0 has run since
        // 12.0 and dub 1 starts at 15.0, the times are 12.0 and 15.0. A dub that stops goes back
        // to -1 and gets a new time if it runs again.
        const auto kept = runningIn (previous, i) && i < previousTimes.size() && previousTimes[i] >= 0.0;
        times[i] = kept ? previousTimes[i] : started;
    }

    alignShown.dubStartTimes = std::move (times);

    if (alignShown.screen == AlignScreen::aligning)
        rebuild();
}

void PanelContent::showBridgesExplanation()
{
    ui.bridgesExplanation = true;
    rebuild();
}

void PanelContent::showSplitNote()
{
    ui.splitNote = true;
    rebuild();
}

void PanelContent::setMaxHeight (int height)
{
    if (height == maxHeight)
        return;

    // Heights below 200 are raised to 200.
    maxHeight = juce::jmax (height, 200);
    rebuild();
}

// The scale is a transform over the finished layout, so the sizes and positions in this class stay
// unscaled.
void PanelContent::setScale (double scale) { setTransform (juce::AffineTransform::scale ((float) scale)); }

void PanelContent::setActive (bool isActive)
{
    active = isActive;
    updateAnimationTimer();
}

// Leaves the old reader before taking the new one, so the panel does not listen to both; null just
// detaches it.
void PanelContent::setPeaks (PanelPeaks* reader)
{
    if (peaks != nullptr)
        peaks->removeChangeListener (this);

    peaks = reader;

    if (peaks != nullptr)
        peaks->addChangeListener (this);
}

void PanelContent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // An inactive panel does not repaint when peaks arrive.
    if (active)
        requestRepaint();
}

//==============================================================================
void PanelContent::setAddresses (const juce::String& help, const juce::String& support)
{
    if (help == helpAddress && support == supportAddress)
        return;
    helpAddress = help;
    supportAddress = support;
    rebuild();
}

PageInput PanelContent::makePageInput() const
{
    PageInput input;
    input.helpAvailable = helpAddress.isNotEmpty();
    input.theme = currentTheme;
    input.connected = shownState.connection == connected;
    input.prefs = shownPrefs;
    input.uiState = ui;
    input.problem = problemOf (shownState, product);

    if (product == Product::edit)
    {
        input.outOfTouchLock = editShown.outOfTouch;
        input.playing = shownState.playhead.visible || editShown.playing;
        input.applyTotal = shownState.clipCounts[0];
        input.applyRendered = shownState.clipCounts[1];
        input.applyPlaced = shownState.clipCounts[2];
        // One transport per playhead row, so that each row's strip draws its playhead; the
        // positions come from the state (applyPlayheads).
        input.trackTransports.resize (shownState.playhead.rows.size());

        // Filled in the field order of TrackApply: total, rendered, placed.
        for (const auto& track : shownState.trackCounts)
            input.trackApplies.push_back ({ track.name, track.clips, track.firstTally, track.secondTally });
    }

    return input;
}

void PanelContent::rebuild()
{
    const auto started = now();
    const auto input = makePageInput();
    currentPage =
        product == Product::align ? buildAlignPage (alignShown, input) : buildEditPage (editShown, input);
    // The assignment above destroyed the old Blocks, so the pointer into them is dropped before it
    // can be followed.
    pinnedBlock = nullptr;
    // No repaint per strip is needed, as the whole panel is repainted below.
    applyPlayheads (false);

    // Identifies the page: product, screen, then one digit each for settings, names and
    // connection. A connected page with names shown ends in 011. Scroll position and page-change
    // time are reset only when this text changes, so updates within a page do not make it jump.
    const auto screen = product == Product::align ? (int) alignShown.screen : (int) editShown.screen;
    const auto signature = juce::String (productWord (product)) + "|" + juce::String (screen) + "|"
                           + (ui.settingsOpen ? "1" : "0") + (ui.namesShown ? "1" : "0")
                           + (currentPage.connected ? "1" : "0");

    if (signature != pageSignature)
    {
        pageSignature = signature;
        pageChangedAt = started;
        scrollOffset = 0.0f;
    }

    layoutAll();

    if (hoverRegionId.isNotEmpty())
    {
        // The mark survives only if a region with the same id lies at exactly the same place; if
        // it moved or went, what was marked is no longer there.
        const auto stillThere = std::any_of (
            hovers.begin(),
            hovers.end(),
            [this] (const HoverRegion& r) { return r.id == hoverRegionId && r.area() == hoverRegionArea; });

        if (! stillThere)
            unmarkHoverRegion();
    }

    setDescription (currentPage.stepName + ". " + currentPage.summary);

    // The panel only reports that it wants another height; the callback's owner has to act on it.
    // The width test keeps this quiet during the constructor, before the first setSize().
    if (getWidth() > 0 && preferredHeight() != getHeight() && onHeightChanged)
        onHeightChanged();

    updateAnimationTimer();
    requestRepaint();

    if (onTiming)
        onTiming ("layout", (now() - started) * 1000.0);
}

bool PanelContent::isCompactForm() const
{
    // The compact form gives way while settings are open or the page needs the user.
    return shownPrefs.compact && ! ui.settingsOpen && ! currentPage.needsYou;
}

float PanelContent::bodyTop() const
{
    // The extra 26 px apply when a compact panel has opened because it needs the user. layoutAll()
    // and preferredHeight() add the same amount, so the three must change together.
    return headerHeight + (shownPrefs.compact && currentPage.needsYou ? 26.0f : 0.0f);
}

float PanelContent::bodyBottom() const
{
    // footerHeight already includes the 14 px gap above the footer. A 32 px footer gives 46, so
    // the scrolling body ends 67 px above the bottom.
    return (float) getHeight() - 1.0f - (overflow ? 20.0f + footerHeight : 0.0f);
}

bool PanelContent::inPinnedBlock (const Block* block) const
{
    return pinnedBlock != nullptr && containsBlock (*pinnedBlock, block);
}

void PanelContent::resized() { layoutAll(); }

void PanelContent::layoutAll()
{
    // Cleared before the early return below, so the compact form keeps no regions from the full
    // page.
    buttons.clear();
    hovers.clear();
    pinnedBlock = nullptr;
    overflow = false;
    footerHeight = 0.0f;
    menuBottom = 0.0f;
    // The largest index stands for no menu, since no region can reach it.
    menuRegionsFrom = std::numeric_limits<size_t>::max();

    if (isCompactForm() || currentPage.root == nullptr)
        return;

    auto& root = *currentPage.root;
    const auto top = headerHeight + 18.0f + (shownPrefs.compact && currentPage.needsYou ? 26.0f : 0.0f);
    LayoutContext context;

    // Tries the roomiest level first and stops at the first that fits. With a top of 70 and a
    // maximum of 600, the content may be 509 high, as 70 + 509 + 21 = 600. If none fits, level 3
    // stays and the page overflows.
    for (int level = 0; level <= 3; ++level)
    {
        context = { level, shownPrefs.shortExplanations };
        densityLevel = level;
        contentHeight = blocklayout::layout (root, 20.0f, top, 400.0f, context);

        if (top + contentHeight + 21.0f <= (float) maxHeight)
            break;
    }

    overflow = top + contentHeight + 21.0f > (float) maxHeight;

    Block* footer = nullptr;

    // The last visible child of the root acts as the footer, so page builders decide by order what
    // gets pinned.
    for (auto& child : root.children)
        if (blocklayout::isVisible (*child, context))
            footer = child.get();

    if (footer != nullptr)
    {
        if (overflow)
        {
            pinnedBlock = footer;
            footerHeight = footer->layoutHeight + 14.0f;
            // Moves the footer from the end of the content to the bottom edge; the other children
            // stay put and scroll.
            blocklayout::layout (
                *footer, 20.0f, (float) maxHeight - 21.0f - footer->layoutHeight, 400.0f, context);
            // Limits the scroll to what is hidden plus 16 px, also when the content has shrunk.
            // Content of 700 with 509 visible allows up to 207.
            scrollOffset =
                juce::jlimit (0.0f,
                              juce::jmax (0.0f, contentHeight - ((float) maxHeight - 21.0f - top) + 16.0f),
                              scrollOffset);
        }
        else
        {
            const auto bottom = (float) getHeight() - 21.0f;

            // When the panel is taller than its content, the footer moves down to the bottom edge.
            // Gaps up to 1 px are left alone, since preferredHeight() rounds up.
            if (bottom - (footer->y + footer->layoutHeight) > 1.0f)
            {
                pinnedBlock = footer;
                blocklayout::layout (*footer, 20.0f, bottom - footer->layoutHeight, 400.0f, context);
            }
        }
    }

    if (! overflow)
        scrollOffset = 0.0f;

    for (auto& child : root.children)
    {
        if (child.get() == pinnedBlock)
            continue;

        std::vector<ButtonRegion> childButtons;
        std::vector<HoverRegion> childHovers;
        blocklayout::regions (*child, childButtons, childHovers, context);

        for (auto& region : childButtons)
        {
            // Regions are kept in panel coordinates, while the Blocks stay at their unscrolled
            // positions.
            region.y -= scrollOffset;
            buttons.push_back (region);
        }

        for (auto& region : childHovers)
        {
            region.y -= scrollOffset;
            hovers.push_back (region);
        }
    }

    // The pinned Block was skipped above because its regions must not be shifted by the scroll.
    if (pinnedBlock != nullptr)
        blocklayout::regions (*pinnedBlock, buttons, hovers, context);

    placeMenu (context);
}

void PanelContent::placeMenu (const LayoutContext& context)
{
    if (currentPage.overlay == nullptr || currentPage.root == nullptr)
        return;

    auto* anchor = findOpenMenuRow (*currentPage.root);

    if (anchor == nullptr)
        return;

    auto& menu = *currentPage.overlay;
    const auto scroll = inPinnedBlock (anchor) ? 0.0f : scrollOffset;
    const auto below = anchor->y + anchor->layoutHeight + 6.0f - scroll;
    auto height = blocklayout::layout (menu, 20.0f, below, 400.0f, context);

    if (below + height + 12.0f > (float) maxHeight)
    {
        // Without room below, the menu goes above its row. For a row at 500, 30 high, and a menu
        // of 200 with a maximum of 600, below is 536 and does not fit, so the menu starts at 294.
        // If that would be above 50, it is set as low as fits, but not above 50.
        auto candidate = anchor->y - 6.0f - scroll - height;

        if (candidate < 50.0f)
            candidate = juce::jmax ((float) maxHeight - 12.0f - height, 50.0f);

        auto moved = candidate;

        for (const auto& child : currentPage.root->children)
        {
            if (! blocklayout::isVisible (*child, context) || ! child->hasArea())
                continue;

            const auto childScroll = child.get() == pinnedBlock ? 0.0f : scrollOffset;
            const auto childTop = child->y - childScroll, childBottom = childTop + child->layoutHeight;

            // Keeps the menu's top edge from cutting through a Block. A top of 294 inside a child
            // that spans 280 to 320 moves to 276. The result is used only if it stays at 50 or
            // lower down.
            if (moved > childTop + 0.5f && moved < childBottom - 0.5f)
                moved = childTop - 4.0f;
        }

        if (moved >= 50.0f)
            candidate = moved;

        // The new position is taken only when it is higher than the one below the row.
        if (below > candidate)
            height = blocklayout::layout (menu, 20.0f, candidate, 400.0f, context);
    }

    menuBottom = menu.y + height;
    menuRegionsFrom = buttons.size();
    // A region over the full width below the header that closes the menu. It is added after
    // menuRegionsFrom is set and before the items, so the indices from there on cover both.
    buttons.push_back ({ 0.0f, headerHeight, panelWidth, 10000.0f, "closeMenu", {}, true });
    blocklayout::regions (menu, buttons, hovers, context);
}

int PanelContent::preferredHeight() const
{
    if (isCompactForm())
        return compactHeight;

    const auto opened = shownPrefs.compact && currentPage.needsYou ? 26.0f : 0.0f;
    // An overflowing page takes the full maximum height. Otherwise the sum matches the test in
    // layoutAll(), so a page that fits there also fits here.
    const auto body = overflow ? (float) maxHeight : opened + headerHeight + 18.0f + contentHeight + 21.0f;
    // The panel grows when an open menu reaches below the content: a menu ending at 480 over a
    // body of 430 gives 492.
    const auto menu = menuBottom > 0.0f ? menuBottom + 12.0f : 0.0f;
    return (int) std::ceil (juce::jmax (body, menu));
}

void PanelContent::requestRepaint()
{
    // Asking for repaints through these two methods, not through repaint(), keeps the count and
    // the last area up to date.
    ++repaints;
    lastRepaint = getLocalBounds();
    repaint();
}

void PanelContent::requestRepaint (juce::Rectangle<int> area)
{
    ++repaints;
    lastRepaint = area;
    repaint (area);
}
} // namespace orvantide::panel
