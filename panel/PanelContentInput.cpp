/*
 * Turns pointer events into action and argument pairs and runs them against the panel's state. A
 * press remembers the region under the pointer, a release on the same action and argument goes to
 * localClick, and that either changes the UI flags and preferences itself or hands over to
 * otherAction, which updates local ticks, starts a spinner and calls onAction. Most branches end
 * in rebuild(), so regions found before that call belong to the page as it was when clicked. Hit
 * testing, hover marks and spinner placement share the region lists left by the last layout. A
 * later refusal comes back through ack, which matches it against the running spinner.
 */
#include "panel/PanelContent.h"

#include "panel/PanelDrawKit.h"

#include <algorithm>

// The pointer on the content, the clicks the panel handles itself and those it sends on.
// [message thread]

namespace orvantide::panel
{
namespace
{
    // Inclusive limit: a row of exactly 480 seconds can still be ticked for an aligner, one of
    // 480.5 cannot.
    constexpr double longestAlignerRowSeconds = 480.0;
    constexpr int mostAlignerRows = 8;

    // Names the actions that otherAction forwards without calling startSpinner, so a spinner
    // already running for another action stays as it is. Matching is exact, including case.
    bool getsNoSpinner (const juce::String& action)
    {
        static const juce::StringArray quiet{
            "editCompareBefore", "editShowTrack",  "editShowEditor",     "editCheckBridge",
            "editAddBridge",     "editTickDouble", "editTickAllDoubles", "alignTickAllDubs",
            "editTickRun",       "alignTickDub",   "editOriginal",       "editMovedBack",
            "addEditor",         "close",          "alignShowEngine",    "alignSelectEngine"
        };
        return quiet.contains (action);
    }

    /** A row index from an argument of digits only; -1 otherwise. */
    int rowIndex (const juce::String& argument, size_t rowCount)
    {
        // Digits only rules out signs and spaces, and six characters at most keeps the value at
        // 999999 or below, so getIntValue cannot overflow.
        if (argument.isEmpty() || ! argument.containsOnly ("0123456789") || argument.length() > 6)
            return -1;

        const auto index = argument.getIntValue();
        // With three rows, "2" gives 2 while "3" gives -1; an empty list gives -1 for every
        // argument.
        return index >= 0 && (size_t) index < rowCount ? index : -1;
    }

    // A dub in any of these states keeps its tick as it is: both the single tick and the tick-all
    // action pass over it.
    bool dubLocked (const DubRow& row) { return row.added || row.stretched || row.disabled || row.missing; }
} // namespace

// Builds the regions afresh on each call from fixed positions in the 440 wide panel, so they need
// no layout pass and follow the compact form at once.
std::vector<ButtonRegion> PanelContent::headerRegions() const
{
    if (isCompactForm())
        return { { 400.0f, 15.0f, 28.0f, 28.0f, "expand", {}, true } };

    // Buttons are 28 wide and start 34 apart, which leaves gaps of 6; the rightmost ends at 426,
    // 14 short of the panel's edge.
    return { { 398.0f, 9.0f, 28.0f, 28.0f, "close", {}, true },
             { 364.0f, 9.0f, 28.0f, 28.0f, "settings", {}, true },
             { 330.0f, 9.0f, 28.0f, 28.0f, "compact", {}, true } };
}

std::vector<ButtonRegion> PanelContent::pointerRegions() const
{
    // The page regions must come first and in their original order, because hitTestRegions
    // compares positions in this list with menuRegionsFrom, which is an index into buttons.
    auto all = buttons;

    for (const auto& region : headerRegions())
        all.push_back (region);

    if (isCompactForm() && currentPage.defaultAction.isNotEmpty())
    {
        // The pill's right edge stays at 388, 12 left of the expand button, and it grows
        // leftwards: a width of 100 puts it at 288.
        const auto width = pillWidth();
        all.push_back (
            { 388.0f - width, 9.0f, width, 40.0f, currentPage.defaultAction, currentPage.defaultArg, true });
    }

    return all;
}

// Gives back the topmost region under the point even when that region is disabled, so a disabled
// button covers what lies beneath it. Callers test enabled themselves.
std::optional<ButtonRegion> PanelContent::hitTestRegions (float x, float y) const
{
    const auto all = pointerRegions();
    const auto top = bodyTop(), bottom = bodyBottom();
    const auto inViewport = x >= 1.0f && x < panelWidth - 1.0f && y >= top && y < bottom;

    // Walks backwards because later regions are drawn on top. The post-decrement in the condition
    // lets the unsigned index stop cleanly at zero, also for an empty list.
    for (auto i = all.size(); i-- > 0;)
    {
        const auto& region = all[i];

        if (! region.contains (x, y))
            continue;

        // When the page overflows, a scrolled region may lie outside the visible body and must not
        // take clicks there. Header, pinned and open menu regions are exempt since they do not
        // depend on the body's viewport; without overflow no clipping test is needed.
        const auto inHeader = region.y + region.height <= headerHeight + 1.0f;
        const auto inPinned = pinnedBlock != nullptr && region.y >= pinnedBlock->y - 1.0f;
        const auto inMenu = i >= menuRegionsFrom && i < buttons.size();

        if (inHeader || inPinned || inMenu || ! overflow || inViewport)
            return region;
    }

    return std::nullopt;
}

// The grip is a 16 by 16 square set 2 in from the bottom right corner, the same square mouseMove
// repaints when the grip's hover state changes.
bool PanelContent::gripContains (juce::Point<float> at) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    return at.x >= w - 18.0f && at.x < w - 2.0f && at.y >= h - 18.0f && at.y < h - 2.0f;
}

// Forgets the marked region as well as the tooltip, so the next mouseMove over the same text
// counts as a new region and restarts its hover time.
void PanelContent::unmarkHoverRegion()
{
    hoverRegionId.clear();
    hoverRegionArea = {};
    tooltipShown = false;
}

//==============================================================================
void PanelContent::mouseMove (const juce::MouseEvent& event)
{
    const auto at = event.position;
    const auto overGrip = gripContains (at);

    if (overGrip != gripHovered)
    {
        gripHovered = overGrip;
        requestRepaint ({ getWidth() - 18, getHeight() - 18, 16, 16 });
    }

    const auto hit = hitTestRegions (at.x, at.y);
    const auto id = hit && hit->enabled ? hit->id : juce::String();
    const auto arg = hit && hit->enabled ? hit->arg : juce::String();

    // Both parts are compared because rows of a list can share an action and differ only in the
    // argument.
    if (id != hoveredId || arg != hoveredArg)
    {
        hoveredId = id;
        hoveredArg = arg;
        hoveredArea = hit ? hit->area() : juce::Rectangle<float>();
        requestRepaint();
    }

    const HoverRegion* found = nullptr;

    // The first match wins here, unlike the buttons, where the last one does.
    for (const auto& region : hovers)
    {
        // With short explanations on, regions whose id lacks the "text:" prefix are passed over
        // and get no tooltip.
        if (shownPrefs.shortExplanations && ! region.id.startsWith ("text:"))
            continue;

        // The area is widened by 1 at the sides and 2 above and below, so small gaps do not drop
        // the hover.
        if (at.x >= region.x - 1.0f && at.x < region.x + region.width + 1.0f && at.y >= region.y - 2.0f
            && at.y < region.y + region.height + 2.0f)
        {
            found = &region;
            break;
        }
    }

    const auto foundId = found != nullptr ? found->id : juce::String();
    const auto foundArea = found != nullptr ? found->area() : juce::Rectangle<float>();

    // The area is compared too, so a region that moved or was resized under the pointer restarts
    // the hover time even though its id is unchanged.
    if (foundId != hoverRegionId || foundArea != hoverRegionArea)
    {
        hoverRegionId = foundId;
        hoverRegionArea = foundArea;
        tooltipShown = false;
        hoverSince = now();
        updateAnimationTimer();
        requestRepaint();
    }
}

void PanelContent::mouseExit (const juce::MouseEvent&)
{
    hoveredId.clear();
    hoveredArg.clear();
    hoveredArea = {};
    gripHovered = false;
    unmarkHoverRegion();
    updateAnimationTimer();
    requestRepaint();
}

void PanelContent::mouseDown (const juce::MouseEvent& event)
{
    const auto at = event.position;

    // Buttons are tried before the grip and the drag zone, since the header buttons lie inside
    // that zone. A disabled region does not take the press, so a press on one in the header starts
    // a drag.
    if (const auto hit = hitTestRegions (at.x, at.y); hit && hit->enabled)
    {
        pressedId = hit->id;
        pressedArg = hit->arg;
        pressedArea = hit->area();
        requestRepaint();
        return;
    }

    pressedId.clear();
    pressedArg.clear();
    pressedArea = {};

    if (gripContains (at))
    {
        resizing = true;
        if (resizeStart)
            resizeStart();
    }
    else if (at.y < (isCompactForm() ? 56.0f : headerHeight))
    {
        dragging = true;
        if (dragStart)
            dragStart();
    }
}

void PanelContent::mouseDrag (const juce::MouseEvent&)
{
    if (dragging && drag)
        drag();
    else if (resizing && resize)
        resize();
}

void PanelContent::mouseUp (const juce::MouseEvent& event)
{
    // A drag or resize ends here and can never count as a click: mouseDown cleared pressedId
    // before starting it.
    if (dragging || resizing)
    {
        dragging = resizing = false;
        requestRepaint();
        return;
    }

    // Copies are taken because the members are cleared before the click runs, while the action may
    // still change the page.
    const auto id = pressedId, arg = pressedArg;
    pressedId.clear();
    pressedArg.clear();
    const auto hit = hitTestRegions (event.position.x, event.position.y);

    // Releasing elsewhere cancels the click. Id and argument are compared, not the area, so a
    // button that moved during the press still works.
    if (id.isNotEmpty() && hit && hit->id == id && hit->arg == arg)
        localClick (id, arg);
    else
        requestRepaint();

    // Cleared after localClick on purpose: startSpinner compares against it to find which of
    // several equal buttons was pressed.
    pressedArea = {};
}

void PanelContent::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (! overflow)
        return;

    // A deltaY of 0.5 lowers the offset by 60 units. The layout runs again so that the page and
    // its regions follow the new offset.
    scrollOffset -= wheel.deltaY * 120.0f;
    layoutAll();
    requestRepaint();
}

//==============================================================================
void PanelContent::clearSpinner()
{
    spinnerId.clear();
    spinnerArg.clear();
    spinnerArea = {};
}

// Finds where to draw the spinner. The same action and argument may appear on more than one
// region, so the one matching pressedArea wins; when the action did not come from a press, the
// first match is used. With no match the area stays empty while the id is still set, so ack can
// recognise a refusal.
void PanelContent::startSpinner (const juce::String& action, const juce::String& argument)
{
    spinnerId = action;
    spinnerArg = argument;
    spinnerSince = now();
    spinnerArea = {};
    bool found = false;

    for (const auto& region : pointerRegions())
    {
        if (region.id != action || region.arg != argument)
            continue;

        if (region.area() == pressedArea)
        {
            spinnerArea = region.area();
            return;
        }

        if (! found)
        {
            spinnerArea = region.area();
            found = true;
        }
    }
}

// Handles each action by name and rebuilds the page once at the end. Actions that match no branch
// go on to otherAction. The branches that return early are the redirected stop, which rebuilds in
// its nested call, and editDone when it needs no question.
void PanelContent::localClick (const juce::String& action, const juce::String& argument)
{
    unmarkHoverRegion();
    // A note lasts until the next action, so it is cleared up front. The copies let opening or
    // closing a menu put it back, since those clicks should not wipe a message the user is still
    // reading.
    const auto keptNote = ui.note;
    const auto keptWhyNot = ui.noteIsWhyNot;
    ui.note.clear();
    ui.noteIsWhyNot = false;
    const auto keepNote = [&]
    {
        ui.note = keptNote;
        ui.noteIsWhyNot = keptWhyNot;
    };

    if (action == "settings")
    {
        ui.settingsOpen = ! ui.settingsOpen;
        ui.editorMenuOpen = false;
        ui.namesShown = false;
    }
    else if (action == "names")
    {
        ui.namesShown = ! ui.namesShown;
    }
    else if (action == "confirmStop")
    {
        // For align, stopping needs a question on the aligned screen. For other products it
        // depends on canInteract, and an unset callback counts as risky.
        const auto risky = product == Product::align ? alignShown.screen == AlignScreen::aligned
                                                     : (! canInteract || canInteract());

        // The question appears if the preference or confirmAboutGuide asks for it and there is
        // something at risk. Otherwise the click runs again as the real stop action and takes the
        // normal path through otherAction.
        if (! ((shownPrefs.askBeforeStop || ui.confirmAboutGuide) && risky))
            return localClick (product == Product::align ? "alignStop" : "editCloseSession", {});

        ui.confirmStop = true;
    }
    else if (action == "dontAskStop")
    {
        ui.dontAskAgain = ! ui.dontAskAgain;
    }
    else if (action == "editDone")
    {
        // When canInteract is set and says no, the action leaves at once without a question.
        // Otherwise confirmForDone marks the open question as belonging to Done rather than to
        // Stop.
        if (canInteract && ! canInteract())
        {
            ui.confirmStop = ui.confirmAboutGuide = false;
            if (onAction)
                onAction ("editDone", argument);
            return;
        }

        ui.confirmStop = ui.confirmForDone = true;
    }
    else if ((action == "editAddBridge" || action == "editCheckBridge") && ! ui.bridgeCheckBusy)
    {
        ui.bridgeCheckBusy = true;
        bridgeCheckAt = now();
        if (onAction)
            onAction (action, argument);
    }
    else if (action == "keepGoing")
    {
        ui.confirmStop = ui.confirmAboutGuide = ui.dontAskAgain = ui.confirmForDone = false;
        // The flags are reset for both products, but only align tells the host that the user chose
        // to go on.
        if (product == Product::align && onAction)
            onAction ("alignKeepGoing", {});
    }
    else if (action == "editMakeGuide")
    {
        ui.note = "Click a clip on the track that should be the Guide.";
    }
    else if (action == "whyNot")
    {
        ui.note = argument;
        ui.noteIsWhyNot = true;
    }
    else if (action == "copySupportReport")
    {
        ui.note = "Support report copied. Send it to " + supportAddress + ".";
        if (onAction)
            onAction (action, argument);
    }
    else if (action == "alignOriginal")
    {
        ui.alignOriginal = argument == "1";
    }
    else if (action == "editByHand")
    {
        ui.editByHand = ! ui.editByHand;
    }
    else if (action == "settingsMenu")
    {
        // Clicking the menu that is already open closes it; clicking another one switches to it,
        // so at most one settings menu is open.
        ui.openSettingsMenu = ui.openSettingsMenu == argument ? juce::String() : argument;
        menuOpenedAt = now();
    }
    else if (action == "editorMenu")
    {
        ui.editorMenuOpen = ! ui.editorMenuOpen;
        keepNote();
        menuOpenedAt = now();
    }
    else if (action == "closeMenu")
    {
        ui.editorMenuOpen = false;
        ui.openSettingsMenu.clear();
        keepNote();
    }
    else if (action == "reopen")
    {
    }
    else if (action == "compact" || action == "expand")
    {
        shownPrefs.compact = action == "compact";
        ui.settingsOpen = false;
        if (onPrefsChanged)
            onPrefsChanged (shownPrefs);
    }
    else if (action == "pref")
    {
        applyPreference (argument);
        if (onPrefsChanged)
            onPrefsChanged (shownPrefs);
    }
    else
    {
        otherAction (action, argument);
    }

    rebuild();
}

// Arguments come as "group:value" or as a bare switch name that toggles its flag. For example
// "open:never" becomes "never" after substring (5). Within the groups an unknown value falls back
// to a default: show at start, full explanations or look 0.
void PanelContent::applyPreference (const juce::String& argument)
{
    if (argument.startsWith ("open:"))
    {
        const auto value = argument.substring (5);

        if (value == "problem")
        {
            shownPrefs.show = PanelPrefs::showOnProblem;
            ui.note = "The panel will stay hidden until something needs you.";
        }
        else if (value == "never")
        {
            shownPrefs.show = PanelPrefs::showNever;
            ui.note = "The panel will stay hidden. Your keys still work.";
        }
        else
        {
            shownPrefs.show = PanelPrefs::showAtStart;
        }
    }
    else if (argument.startsWith ("explain:"))
    {
        shownPrefs.shortExplanations = argument.endsWith ("short");
    }
    else if (argument.startsWith ("look:"))
    {
        const auto value = argument.substring (5);
        shownPrefs.look = value == "light" ? 1 : value == "dark" ? 2 : 0;
        ui.openSettingsMenu.clear();
        chooseTheme();
    }
    else if (argument == "prepWarp")
        shownPrefs.prepareStretched = ! shownPrefs.prepareStretched;
    else if (argument == "findDubs")
        shownPrefs.findDubsByName = ! shownPrefs.findDubsByName;
    else if (argument == "quick")
        shownPrefs.alignStraightAway = ! shownPrefs.alignStraightAway;
    else if (argument == "askStop")
        shownPrefs.askBeforeStop = ! shownPrefs.askBeforeStop;
    else if (argument == "addBridges")
        shownPrefs.addBridges = ! shownPrefs.addBridges;
}

// The order matters: local state first, then the spinner, then onAction last. An ack that arrives
// during the callback therefore already finds spinnerId set, and the spinner is placed from the
// regions that were clicked, before localClick rebuilds them.
void PanelContent::otherAction (const juce::String& action, const juce::String& argument)
{
    if (action == "editSelectEditor")
    {
        ui.editorMenuOpen = false;
        const auto index = rowIndex (argument, editShown.editors.size());

        if (index >= 0)
        {
            const auto& chosen = editShown.editors[(size_t) index];
            // True when several clips are selected on the choose screen or any double is ticked;
            // it decides whether picking an editor without multi support needs a note about those
            // ticks.
            const auto clipsTicked = (editShown.screen == EditScreen::choose && editShown.selection.clips > 1)
                                     || std::any_of (editShown.doubles.begin(),
                                                     editShown.doubles.end(),
                                                     [] (const TrackRow& r) { return r.ticked; });

            // One note at most, in order of importance: an untested editor hides the beta note,
            // which hides the one about ticked clips.
            if (chosen.untested)
                ui.note = chosen.name + " is untested with KIVO. It may work; tell us how it goes.";
            else if (chosen.builtInAligner && chosen.id != editShown.editor.id)
                ui.note = "TELVA is in beta. It lines up your Dubs inside Orvantide, with no plug-in.";
            else if (! chosen.multi && clipsTicked)
                ui.note = "Your ticked clips come back if you switch to Melodyne.";
        }
    }
    else if (action == "editCloseSession" || action == "alignStop")
    {
        // The tick counts only if the question was really open and was not about the Guide. This
        // must run before the reset below, which clears the flags it reads.
        if (ui.confirmStop && ui.dontAskAgain && ! ui.confirmAboutGuide)
        {
            shownPrefs.askBeforeStop = false;
            if (onPrefsChanged)
                onPrefsChanged (shownPrefs);
        }

        ui.confirmStop = ui.confirmAboutGuide = ui.dontAskAgain = ui.confirmForDone = false;
    }
    else if (action == "addEditor")
    {
        ui.editorMenuOpen = false;
    }
    else if (action == "alignSelectEngine")
    {
        ui.editorMenuOpen = false;

        for (const auto& choice : alignShown.engineChoices)
            if (choice.id == argument && choice.builtIn && argument != alignShown.engineId)
                ui.note = "Built-in is in beta. It lines your Dubs up inside Orvantide, no plug-in needed.";
    }

    applyLocalTick (action, argument);

    if (! getsNoSpinner (action))
        startSpinner (action, argument);

    if (onAction)
        onAction (action, argument);
}

// Changes the panel's own copies so the tick shows at the next rebuild. A return here only skips
// the local change: otherAction still sends the action on.
void PanelContent::applyLocalTick (const juce::String& action, const juce::String& argument)
{
    auto& rows = editShown.doubles;
    const auto aligner = editShown.editor.aligner;

    if (action == "editTickRun")
    {
        if (editShown.run.clips > 1)
        {
            const auto wasTicked = editShown.runTicked;
            editShown.runTicked = ! wasTicked;
            // Ticking the run selects all of it; unticking goes back to the anchor. A run of one
            // clip or none is left alone.
            editShown.selection = wasTicked ? editShown.anchor : editShown.run;
        }
    }
    else if (action == "editTickDouble")
    {
        const auto index = rowIndex (argument, rows.size());

        if (index < 0)
            return;

        auto& row = rows[(size_t) index];

        // Without an aligner, only rows that have a bridge can be ticked, and neither length nor
        // number is limited.
        if (! aligner)
        {
            if (row.bridge)
                row.ticked = ! row.ticked;
            return;
        }

        // A row that is too long is forced off rather than toggled, which also removes a tick it
        // got before an aligner was chosen.
        if (row.seconds > longestAlignerRowSeconds)
        {
            row.ticked = false;
            return;
        }

        const auto ticked = std::count_if (rows.begin(),
                                           rows.end(),
                                           [] (const TrackRow& r)
                                           { return r.ticked && r.seconds <= longestAlignerRowSeconds; });

        // The limit stops new ticks only. With eight rows ticked, a click on a ninth does nothing,
        // while a click on a ticked one brings the count to seven.
        if (! row.ticked && ticked >= mostAlignerRows)
            return;

        row.ticked = ! row.ticked;
    }
    else if (action == "editTickAllDoubles")
    {
        const auto tick = argument == "1";
        int ticked = 0;

        for (auto& row : rows)
        {
            if (aligner)
            {
                // Goes to the first eligible rows in list order until eight are ticked; the rest
                // are unticked. Any argument but "1" makes tick false and clears them all.
                row.ticked = tick && ticked < mostAlignerRows && row.seconds <= longestAlignerRowSeconds;
                ticked += row.ticked ? 1 : 0;
            }
            else if (row.bridge)
            {
                row.ticked = tick;
            }
        }
    }
    else if (action == "alignTickAllDubs")
    {
        auto& dubs = alignShown.dubs;
        // Dubs already added use up part of maxDubs. With a maximum of 5 and 2 added, the first
        // three unlocked dubs get ticked and later ones unticked; a budget of zero or less ticks
        // none.
        auto budget =
            alignShown.maxDubs
            - (int) std::count_if (dubs.begin(), dubs.end(), [] (const DubRow& d) { return d.added; });

        for (auto& dub : dubs)
        {
            if (dubLocked (dub))
                continue;

            dub.ticked = argument == "1" && budget > 0;
            budget -= dub.ticked ? 1 : 0;
        }
    }
    else if (action == "alignTickDub")
    {
        const auto index = rowIndex (argument, alignShown.dubs.size());

        if (index >= 0 && ! dubLocked (alignShown.dubs[(size_t) index]))
            alignShown.dubs[(size_t) index].ticked = ! alignShown.dubs[(size_t) index].ticked;
    }
}

// Reacts only to a refusal of the action whose spinner is running. A start leaves the spinner
// turning, and a late answer for an earlier action is ignored so it cannot stop a newer spinner.
void PanelContent::ack (const juce::String& action, bool started)
{
    if (started || spinnerId.isEmpty() || action != spinnerId)
        return;

    clearSpinner();
    // The apostrophe is written as UTF-8 bytes, so the string needs CharPointer_UTF8 to be read
    // correctly.
    ui.note =
        juce::String (juce::CharPointer_UTF8 ("Live didn\xe2\x80\x99t take that. Try again in a moment."));
    ui.noteIsWhyNot = false;
    rebuild();
}
} // namespace orvantide::panel
