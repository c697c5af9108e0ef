#pragma once

#include "panel/PanelPrefs.h"
#include "panel/PanelTheme.h"
#include "panel/TransportSample.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace orvantide::panel
{
/** The panel's own transient choices, which the pages show. Kept by the panel content;
    changed only by clicks on the panel and by the panel host. */
struct PanelUiState
{
    /** The settings screen replaces the product page ("settings"). */
    bool settingsOpen = false;
    /** The full names are shown ("names"). */
    bool namesShown = false;
    /** A stop or finish prompt is open ("confirmStop", "editDone"; cleared by "keepGoing"). */
    bool confirmStop = false;
    /** The prompt is about setting a new Guide, asked by Live's side. */
    bool confirmAboutGuide = false;
    /** The prompt's "Don't ask again" tick ("dontAskStop"). */
    bool dontAskAgain = false;
    /** The prompt was opened by Done rather than by Stop editing. */
    bool confirmForDone = false;
    bool editorMenuOpen = false;
    /** Id of the settings drop-down that is open; empty when none ("settingsMenu"). */
    juce::String openSettingsMenu;
    /** A Bridge check or add was just sent; a second press is ignored meanwhile. */
    bool bridgeCheckBusy = false;
    bool bridgesExplanation = false;
    bool bridgesExplanationSeen = false;
    /** The TELVA compare switch shows the original ("alignOriginal" "1"). */
    bool alignOriginal = false;
    bool splitNote = false;
    bool splitNoteSeen = false;
    int liveScriptSlot = 0;
    /** The steps to add the Bridge by hand are open ("editByHand"). */
    bool editByHand = false;
    /** The one-line local note, and whether it shows in the warning look. */
    juce::String note;
    bool noteIsWhyNot = false;
    /** The panel shows its closed note ("reopen" clears it). */
    bool panelClosed = false;
};

/** The product's current problem as a page shows it. */
struct PanelProblem
{
    bool shown = false;
    /** The message up to its first blank line, or its first sentence when it has none (see
        problemFromMessage). */
    juce::String title;
    /** The rest, trimmed. */
    juce::String text;
    /** The offered action: "copy-support-report", "open-troubleshooting", "revert-stopped",
        "restart-orvantide" or none. */
    juce::String action;
};

/** One track's part of a group Apply. */
struct TrackApply
{
    juce::String name;
    int total = 0;
    int rendered = 0;
    int placed = 0;
};

/** Everything a page builder gets besides the view, made afresh for each build. */
struct PageInput
{
    PanelTheme theme = darkPanelPalette();
    /** Live's Orvantide device is there. */
    bool connected = false;
    PanelPrefs prefs;
    PanelUiState uiState;
    PanelProblem problem;
    /** The KIVO view says Live is out of touch: buttons that change the edit are disabled. */
    bool outOfTouchLock = false;
    /** The program has a help page to open: the settings screen offers "Help and troubleshooting". */
    bool helpAvailable = true;

    // KIVO panel only.
    bool playing = false;
    TransportSample transport;
    std::vector<TransportSample> trackTransports;
    int applyTotal = 0;
    int applyRendered = 0;
    int applyPlaced = 0;
    std::vector<TrackApply> trackApplies;
};
} // namespace orvantide::panel
