#pragma once

#include "panel/ViewRows.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace orvantide::panel
{
/** The KIVO panel's screens, by the words Live's side sends. */
enum class EditScreen : int
{
    empty = 0,
    choose = 1,
    noBridge = 2,
    opening = 3,
    preparing = 4,
    editing = 5,
    applying = 6,
    applied = 7,
    reverted = 8
};

/** What the KIVO panel shows, read from Live's view with every value defaulted and limited.
    A plain value. */
struct EditView
{
    static constexpr int maxEditors = 16;
    static constexpr int maxTrackRows = 8;
    static constexpr int maxEditRows = 16;
    static constexpr int maxBridgeTracks = 8;

    EditScreen screen = EditScreen::empty;
    EditorEntry editor;
    std::vector<EditorEntry> editors;
    /** The editor cannot be switched now. */
    bool editorLocked = false;
    ClipRef selection, anchor, run, next;
    int trackClips = 0;
    int runClips = 0;
    bool runTicked = false;
    int warpedOnTrack = 0;
    std::vector<TrackRow> doubles;
    bool bridgeFound = false;
    /** The control-surface script's state word. */
    juce::String script;
    bool scriptAdds = false;
    bool checking = false;
    bool outOfTouch = false;
    std::vector<EditRow> rows;
    bool wholeTrack = false;
    bool playing = false;
    bool original = false;
    juce::String movedClip;
    juce::String leftOutNote;
    int applyCount = 0;
    juce::String warpMovedClip;
    bool warpMovedEdits = false;
    juce::String selectedClipPart;
    bool selectedClipReverted = false;
    int appliedLeft = 0;
    bool reverting = false;
    int prepIndex = 0;
    int prepCount = 0;
    juce::String prepWaitFor;
    bool prepStopping = false;
    bool prepOpening = false;
    int unchangedClips = 0;
    /** The counts of the view's "warp" object; each 0 or more. */
    int warpKept = 0;
    int warpOffMoved = 0;
    int warpOffOther = 0;
    int warpOffEditor = 0;
    bool prepCancelledInLive = false;
    bool slow = false;
    bool prepOne = false;
    bool prepWaitingLong = false;
    juce::String prepWhy;
    juce::String prepWaitReason;
    int readClips = -1;
    int totalClips = 0;
    int stuckMinutes = 0;
    juce::String toast;
    juce::StringArray bridgeTracks;
};

/** The screen named by a word (exact, case-sensitive); any other word is empty. */
EditScreen editScreenFromWord (const juce::String& word);

/** Reads the KIVO view; a value that is not an object gives the defaults. Never fails.
    [message thread] */
EditView readEditView (const juce::var& view);
} // namespace orvantide::panel
