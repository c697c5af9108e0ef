/*
 * Turns the loosely typed juce::var that describes the panel's state into an EditView record with
 * typed fields. readEditView starts from a default record, gives it back unchanged when the value
 * is not an object, and otherwise fills it key by key through the readers of ViewValues. The list
 * readers are handed a maximum, so a long input cannot grow the record without end. The screen
 * word is turned into an enum value by its position in a table. Nothing is kept from one call to
 * the next, so a field does not carry over from an earlier view.
 */
#include "panel/EditView.h"

#include "panel/ViewValues.h"

namespace orvantide::panel
{
namespace
{
    /** A count of the "warp" object: JSON numbers only, below 1 gives 0. */
    int warpCount (const juce::var& warp, const char* key)
    {
        const auto count = viewInt (warp, key, 0);
        return count < 1 ? 0 : count;
    }

    juce::StringArray readBridgeTracks (const juce::var& value)
    {
        juce::StringArray tracks;

        // getArray gives null for a value that is not an array, which leaves the list empty.
        // Entries past maxBridgeTracks are dropped.
        if (const auto* elements = value.getArray())
            for (int i = 0; i < juce::jmin (elements->size(), EditView::maxBridgeTracks); ++i)
                tracks.add (viewText (elements->getReference (i), 60));

        return tracks;
    }
} // namespace

EditScreen editScreenFromWord (const juce::String& word)
{
    // The order must match the declaration of EditScreen, because the position is cast to the
    // enum: "opening" at index 3 becomes the value 3. A new screen needs its word at the same
    // place in both.
    static const char* const words[] = { "empty",   "choose",   "noBridge", "opening", "preparing",
                                         "editing", "applying", "applied",  "reverted" };

    // The comparison is case-sensitive, so "nobridge" does not match "noBridge" and ends as the
    // empty screen, like other unknown words.
    for (int i = 0; i < (int) std::size (words); ++i)
        if (word == words[i])
            return (EditScreen) i;

    return EditScreen::empty;
}

EditView readEditView (const juce::var& view)
{
    EditView record;

    if (! isViewObject (view))
        return record;

    record.screen = editScreenFromWord (viewText (view, "screen", 24));

    // Without the key the record keeps its default editor, whose name decides what
    // editorDisplayName and the editor row fall back to.
    if (view.hasProperty ("editor"))
        record.editor = readEditorEntry (view["editor"]);

    // The position of an entry matters later, since addEditorMenu sends it as the argument when an
    // editor is picked.
    forEachViewObject (view["editors"],
                       EditView::maxEditors,
                       [&] (const juce::var& entry) { record.editors.push_back (readEditorEntry (entry)); });
    record.editorLocked = viewBool (view, "editorLocked");
    record.selection = readClipRef (view["selection"]);
    record.anchor = readClipRef (view["anchor"]);
    record.run = readClipRef (view["run"]);
    record.trackClips = viewInt (view, "trackClips", 0);
    record.runClips = viewInt (view, "runClips", 0);
    record.runTicked = viewBool (view, "runTicked");
    record.warpedOnTrack = viewInt (view, "warpedOnTrack", 0);
    forEachViewObject (view["doubles"],
                       EditView::maxTrackRows,
                       [&] (const juce::var& row) { record.doubles.push_back (readTrackRow (row)); });
    record.bridgeFound = viewBool (view, "bridgeFound");
    record.script = viewText (view, "script", 24);
    record.scriptAdds = viewBool (view, "scriptAdds");
    record.checking = viewBool (view, "checking");
    record.outOfTouch = viewBool (view, "outOfTouch");
    forEachViewObject (view["rows"],
                       EditView::maxEditRows,
                       [&] (const juce::var& row) { record.rows.push_back (readEditRow (row)); });
    record.wholeTrack = viewBool (view, "wholeTrack");
    record.playing = viewBool (view, "playing");
    record.original = viewBool (view, "original");
    record.movedClip = viewText (view, "movedClip", 120);
    record.leftOutNote = viewText (view, "leftOutNote", 600);
    // The 0 for a missing count makes buildRevertedScreen use the clips of the rows instead.
    record.applyCount = viewAnyInt (view["applyCount"], 0);
    record.warpMovedClip = viewText (view, "warpMovedClip", 120);
    record.warpMovedEdits = viewBool (view, "warpMovedEdits");

    // When no clip is selected, both fields keep the defaults of the record.
    if (const auto& selected = view["selectedClip"]; isViewObject (selected))
    {
        record.selectedClipPart = viewText (selected, "part", 120);
        record.selectedClipReverted = viewBool (selected, "reverted");
    }

    // A 0 here makes the reverting line count the clips of all rows.
    record.appliedLeft = viewInt (view, "appliedLeft", 0);
    record.reverting = viewBool (view, "reverting");
    record.prepIndex = viewInt (view, "prepIndex", 0);
    record.prepCount = viewInt (view, "prepCount", 0);
    record.prepWaitFor = viewText (view, "prepWaitFor", 120);
    record.prepStopping = viewBool (view, "prepStopping");
    record.prepOpening = viewBool (view, "prepOpening");
    record.unchangedClips = viewAnyInt (view["unchangedClips"], 0);

    // For a missing key, juce::var's subscript gives a void value and not an error, so the four
    // reads below need no check of their own.
    const auto& warp = view["warp"];
    record.warpKept = warpCount (warp, "kept");
    record.warpOffMoved = warpCount (warp, "offMoved");
    record.warpOffOther = warpCount (warp, "offOther");
    record.warpOffEditor = warpCount (warp, "offEditor");

    record.prepCancelledInLive = viewBool (view, "prepCancelledInLive");
    record.slow = viewBool (view, "slow");
    record.prepOne = viewBool (view, "prepOne");
    record.prepWaitingLong = viewBool (view, "prepWaitingLong");
    record.prepWhy = viewText (view, "prepWhy", 300);
    record.prepWaitReason = viewText (view, "prepWaitReason", 120);
    // The default is -1 and not 0, so that openingProgressText can tell "no number yet" from "none
    // read so far".
    record.readClips = viewInt (view, "readClips", -1);
    // Negative numbers are raised to 0 here, so the texts that print the total and the minutes
    // never show a minus sign.
    record.totalClips = juce::jmax (0, viewInt (view, "totalClips", 0));
    record.stuckMinutes = juce::jmax (0, viewInt (view, "stuckMinutes", 0));
    record.next = readClipRef (view["next"]);
    record.toast = viewText (view, "toast", 300);
    record.bridgeTracks = readBridgeTracks (view["bridgeTracks"]);
    return record;
}
} // namespace orvantide::panel
