#pragma once

#include "edit/align/AlignPlan.h"

namespace orvantide::edit
{
/** The most Dub tracks one run lines up. */
inline constexpr int maximumAlignDubs = 8;

/** The longest clip or span one run lines up, in seconds (8 minutes). */
inline constexpr double maximumAlignSeconds = 480.0;

/** Checks a TELVA request inside a KIVO session before any audio is read or written: a Guide
    with clips, 1 to 8 Dub tracks with clips and none on the Guide's own track, Live's sample
    rate known, every clip readable and at most 8 minutes long, and all of them within 8
    minutes of each other. An empty message means the plan is filled and valid; otherwise the
    message says, in the user's words, what to change. [any thread] */
void checkAlignRequest (juce::String& message,
                        const AlignTrack& guide,
                        const std::vector<AlignTrack>& dubs,
                        double sampleRate,
                        AlignPlan& plan);

/** Seconds rounded to whole seconds, written minutes + ":" + two-digit seconds ("9:05"). */
juce::String alignDurationText (double seconds);
} // namespace orvantide::edit
