#pragma once

#include "panel/PanelWave.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace orvantide::panel
{
/** A clip, or a group of neighbouring clips on one track, as a panel view names it. */
struct ClipRef
{
    juce::String track;
    juce::String part;
    /** At least 1. */
    int clips = 1;
    /** A ready-made duration text. */
    juce::String duration;
    juce::uint32 color = 0xff7fa8ff;
    int trackIndex = -1;
    std::vector<PanelWave> wave;
    bool stretched = false;
};

/** One Dub candidate of the TELVA panel. */
struct DubRow
{
    juce::String track;
    juce::uint32 color = 0xff8a8d94;
    juce::String duration;
    /** Ticked unless the view says otherwise. */
    bool ticked = true;
    bool warped = false;
    bool disabled = false;
    bool stretched = false;
    bool selected = false;
    bool added = false;
    std::vector<PanelWave> wave;
    bool reverted = false;
    bool missing = false;
    juce::String part;
};

/** One track of the KIVO panel's list of tracks to edit together. */
struct TrackRow
{
    juce::String track;
    juce::uint32 color = 0xff8a8d94;
    bool bridge = false;
    bool ticked = false;
    int trackIndex = -1;
    juce::String part;
    std::vector<PanelWave> wave;
    /** Greater than 0, or 0 when unknown. */
    double seconds = 0.0;
    juce::String longestClip;
};

/** One clip row of the KIVO panel. */
struct EditRow
{
    juce::String track;
    juce::uint32 color = 0xff8a8d94;
    /** At least 1. */
    int clips = 1;
    juce::String label;
    bool moved = false;
    bool bridgeMissing = false;
    bool noChanges = false;
    /** At least 0. */
    int unchanged = 0;
    juce::String clipId;
    int trackIndex = -1;
    std::vector<PanelWave> wave;
};

/** One ARA editor the KIVO panel offers. */
struct EditorEntry
{
    juce::String id;
    juce::String name;
    /** Never empty when name is not: the name's first word stands in. */
    juce::String shortName;
    /** The verb on the editor's buttons. */
    juce::String verb{ "Tune" };
    bool multi = false;
    bool warpRegions = false;
    bool pitch = true;
    bool untested = false;
    /** The entry is an aligner, and the built-in one; the view reader leaves both false. */
    bool aligner = false;
    bool builtInAligner = false;
};

/** The row readers; each takes any value and returns a complete record. [message thread] */
ClipRef readClipRef (const juce::var& value);
DubRow readDubRow (const juce::var& value);
TrackRow readTrackRow (const juce::var& value);
EditRow readEditRow (const juce::var& value);
EditorEntry readEditorEntry (const juce::var& value);
} // namespace orvantide::panel
