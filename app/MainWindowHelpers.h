#pragma once

#include "records/AudioFileHelpers.h"
#include "shared/TempoMap.h"
#include "ui/ActivityModel.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace orvantide::app
{
/** Small pure helpers of the main window: texts, paths, rates and the thinning of a clip's warp
    markers. None keeps state; any thread may call them. */

/** A byte count for people: "1023 bytes", "1.5 KB", "10 MB" (up to TB). */
juce::String formatByteSize (std::uint64_t bytes);

/** The folder and the name joined with the folder's own separator ("\" when the folder holds
    "\" and no "/", else "/"); empty for an empty folder. */
juce::String joinPath (const juce::String& folder, const juce::String& name);

/** A folder path in a form that compares: ASCII letters lower-cased, "\" turned into "/",
    trailing "/" removed. */
juce::String normalizeFolderPath (const juce::String& path);

/** Whether the path lies inside the folder (after normalizing both); false for an empty folder. */
bool liveSetHasMixedFolders (const juce::String& path, const juce::String& folder);

/** Whether a Live Set lives in one of Live's temporary places: equal to or inside one of the
    given folders, or in a folder whose name ends with "temp project". */
bool checkLiveSetFolder (const juce::String& setFolder, const juce::StringArray& liveTemporaryFolders);

/** Samples (time in seconds, value), newest last, with the time of the last reset. */
struct RateHistory
{
    std::vector<std::pair<double, double>> samples;
    double resetSeconds = 0.0;
};

/** The rate of change over at least the window back from the newest sample, or -1 when the
    history is not that long (or, with respectReset, reaches back before the reset). */
double rateWindowAge (const RateHistory& history, double windowSeconds, bool respectReset);

/** A warped clip's markers and where its window lies in the Set, for thinBeatPointsByTime. */
struct WarpWindow
{
    /** (position in the clip's beats, position in the audio file in seconds), in order. */
    std::vector<std::pair<double, double>> markers;
    /** In clip beats; not a number when the clip has no window. */
    double windowStart = std::numeric_limits<double>::quiet_NaN();
    /** The clip's start in the Set, in beats. */
    double clipStart = 0.0;
    double windowLength = 0.0;
    /** The Set's tempo, used when the tempo map is absent or empty. */
    double tempo = 120.0;
    const shared::orvedit::TempoMap* tempoMap = nullptr;
};

/** The level step in dB at a position of the clip's audio (seconds); 1000 when it cannot be
    measured. */
using LevelProbe = std::function<double (double audioSeconds)>;

/** The markers with the weak ones removed that lie close together in Set time and on the
    straight line through their neighbours, so an editor is not handed a marker per transient
    of a crowded warp. The first and last markers and those outside the window always stay. */
std::vector<std::pair<double, double>> thinBeatPointsByTime (const WarpWindow& window,
                                                             const LevelProbe& levelStepDb);

/** How long a TELVA Apply may take to prepare: 2 seconds per second of the first Dub's audio per
    Dub on top of 20 seconds, and never less than 20 seconds (also when the Dub cannot be read). */
int alignApplyWaitLimitMs (const records::AudioFileInfo& firstDub, int dubCount);

/** Which aligner TELVA's user texts have to name: they are written for VocAlign. */
enum class ActiveAligner
{
    vocAlign,
    syncVx,
    builtIn
};

/** A TELVA user text worded for the active aligner: with Sync Vx, the VocAlign hints become
    Sync Vx hints and every other "VocAlign" becomes "Sync Vx"; with the built-in engine, the
    hints to match in VocAlign become hints to press Align (other mentions stay). */
juce::String wordForAligner (const juce::String& text, ActiveAligner aligner);

/** A signature of an activity page's state, only to notice that it changed: each step's label,
    state label and state number joined by "|" and ended by ";", then "blocked" when the page
    asks for attention, then "|" and its headline. */
juce::String describeHoldState (const ui::ActivityModel& model);
} // namespace orvantide::app
