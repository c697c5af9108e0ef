#pragma once

#include "align/AlignCheck.h"
#include "align/AlignEngineChoice.h"
#include "align/AlignProgressView.h"
#include "panel/ViewRows.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace orvantide::panel
{
/** The TELVA panel's screens, by the words Live's side sends. */
enum class AlignScreen : int
{
    empty = 0,
    finding = 1,
    dubs = 2,
    aligning = 3,
    aligned = 4,
    applying = 5,
    applied = 6,
    reverted = 7
};

/** What the TELVA panel shows: read from Live's view with every value defaulted and limited,
    then completed by the panel host from the main window's answers. A plain value. */
struct AlignView
{
    static constexpr int maxDubRows = 32;

    // Read from the view.
    AlignScreen screen = AlignScreen::empty;
    juce::String engine{ "VocAlign" };
    ClipRef guide;
    /** The Guide that a change of Guide would bring. */
    ClipRef newGuide;
    std::vector<DubRow> dubs;
    bool manual = false;
    bool findDubsByName = true;
    /** 1..8. */
    int maxDubs = 8;
    bool addedOne = false;
    /** 0..8. */
    int preparing = 0;
    bool prepStretched = false;
    bool prepWaitingLong = false;
    bool prepCancelledInLive = false;
    juce::String toast;
    juce::String selectedDubTrack;
    bool selectedDubReverted = false;
    int appliedLeft = 0;
    bool reverting = false;

    // Filled by the panel host.
    bool builtInEngine = false;
    std::vector<align::AlignEngineChoice> engineChoices;
    juce::String engineId;
    bool engineLocked = false;
    align::AlignCheck check;
    bool alignerBusy = false;
    juce::String alignNote;
    align::AlignProgressView progress;
    /** Per Dub, seconds of the panel clock when it began running; -1 when it has not. */
    std::vector<double> dubStartTimes;
};

/** The screen named by a word (exact, case-sensitive); any other word is empty. */
AlignScreen alignScreenFromWord (const juce::String& word);

/** Reads the TELVA view; a value that is not an object gives the defaults. Never fails.
    [message thread] */
AlignView readAlignView (const juce::var& view);
} // namespace orvantide::panel
