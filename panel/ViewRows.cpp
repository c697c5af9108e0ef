/*
 * Turns the objects of a parsed view into the row structs the panels are built from. Each public
 * reader starts with the struct's defaults and returns them as they are when the value is not an
 * object, so callers get a usable row instead of an error. Texts, flags, numbers and colours go
 * through the shared view helpers with a length limit or fallback where needed, and counts and
 * durations are bounded here.
 */
#include "panel/ViewRows.h"

#include "panel/ViewValues.h"

#include <cmath>

namespace orvantide::panel
{
namespace
{
    constexpr int nameChars = 120;
    constexpr int durationChars = 16;
    constexpr juce::uint32 rowGrey = 0xff8a8d94;

    // Zero and negative counts become 1, so a row always stands for at least one clip.
    int atLeastOne (int value) { return value < 2 ? 1 : value; }

    /** Any value that converts to a number; kept when it is a finite number above 0. */
    double positiveSeconds (const juce::var& value)
    {
        // Stops values without a numeric meaning before the conversion below; 0 then stands for an
        // unknown length.
        if (value.isVoid() || value.isUndefined() || value.isObject())
            return 0.0;

        // Numbers may arrive as text: " 2.5 " gives 2.5, while text that does not start with a
        // number gives 0.
        const auto seconds = value.isString() ? value.toString().trim().getDoubleValue() : (double) value;
        return std::isfinite (seconds) && seconds > 0.0 ? seconds : 0.0;
    }
} // namespace

ClipRef readClipRef (const juce::var& value)
{
    ClipRef clip;

    if (! isViewObject (value))
        return clip;

    clip.track = viewText (value, "track", nameChars);
    clip.part = viewText (value, "part", nameChars);
    clip.clips = atLeastOne (viewInt (value, "clips", 1));
    clip.duration = viewText (value, "duration", durationChars);
    clip.color = viewColour (value["color"], 0xff7fa8ff);
    clip.trackIndex = viewInt (value, "trackIndex", -1);
    clip.wave = readWaves (value);
    clip.stretched = viewBool (value, "stretched");
    return clip;
}

DubRow readDubRow (const juce::var& value)
{
    DubRow row;

    if (! isViewObject (value))
        return row;

    row.track = viewText (value, "track", nameChars);
    row.color = viewColour (value["color"], rowGrey);
    row.duration = viewText (value, "duration", durationChars);
    // A row without the property counts as ticked, so leaving it out differs from sending false.
    // Track rows have no such rule.
    row.ticked = ! value.hasProperty ("ticked") || viewBool (value, "ticked");
    row.warped = viewBool (value, "warped");
    row.disabled = viewBool (value, "disabled");
    row.stretched = viewBool (value, "stretched");
    row.selected = viewBool (value, "selected");
    row.added = viewBool (value, "added");
    row.wave = readWaves (value);
    row.reverted = viewBool (value, "reverted");
    row.missing = viewBool (value, "missing");
    row.part = viewText (value, "part", nameChars);
    return row;
}

TrackRow readTrackRow (const juce::var& value)
{
    TrackRow row;

    if (! isViewObject (value))
        return row;

    row.track = viewText (value, "track", nameChars);
    row.color = viewColour (value["color"], rowGrey);
    row.bridge = viewBool (value, "bridge");
    row.ticked = viewBool (value, "ticked");
    row.trackIndex = viewInt (value, "trackIndex", -1);
    row.part = viewText (value, "part", nameChars);
    row.wave = readWaves (value);
    // Goes through the local helper because this value may come as a number or as text.
    row.seconds = positiveSeconds (value["seconds"]);
    row.longestClip = viewText (value, "longestClip", nameChars);
    return row;
}

EditRow readEditRow (const juce::var& value)
{
    EditRow row;

    if (! isViewObject (value))
        return row;

    row.track = viewText (value, "track", nameChars);
    row.color = viewColour (value["color"], rowGrey);
    row.clips = atLeastOne (viewInt (value, "clips", 1));
    row.label = viewText (value, "label", nameChars);
    row.moved = viewBool (value, "moved");
    row.bridgeMissing = viewBool (value, "bridgeMissing");
    row.noChanges = viewBool (value, "noChanges");
    // A negative count is raised to 0, which unlike the clip count is a valid value here.
    row.unchanged = juce::jmax (0, viewInt (value, "unchanged", 0));
    row.clipId = viewText (value, "clipId", nameChars);
    row.trackIndex = viewInt (value, "trackIndex", -1);
    row.wave = readWaves (value);
    return row;
}

EditorEntry readEditorEntry (const juce::var& value)
{
    EditorEntry entry;

    if (! isViewObject (value))
        return entry;

    entry.id = viewText (value, "id", nameChars);
    entry.name = viewText (value, "name", nameChars);
    entry.shortName = viewText (value, "short", nameChars);

    // Needs the name, so it comes after it: without a short name, "Alpha Beta" gives "Alpha", and
    // a name without a space is used whole.
    if (entry.shortName.isEmpty())
        entry.shortName = entry.name.upToFirstOccurrenceOf (" ", false, false);

    // An absent or empty verb keeps the struct's default instead of overwriting it with nothing.
    if (const auto verb = viewText (value, "verb", 24); verb.isNotEmpty())
        entry.verb = verb;

    entry.multi = viewBool (value, "multi");
    entry.warpRegions = viewBool (value, "warpRegions");
    // Pitch is assumed when the property is absent; an editor without it has to say so with false.
    entry.pitch = ! value.hasProperty ("pitch") || viewBool (value, "pitch");
    entry.untested = viewBool (value, "untested");
    return entry;
}
} // namespace orvantide::panel
