/*
 * Turns a Guide and its Dubs into a plan, or into one message for the user at the first problem
 * found. Checks on the counts and the sample rate come first; then the clips are checked one by
 * one while a shared Span grows around them, which gives the plan its start and length. The plan
 * is written only after the last check, so a refused request leaves it as it was.
 */
#include "edit/align/AlignRequestCheck.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvantide::edit
{
namespace
{
    const char* const tickADubText = "Tick at least one Dub";

    juce::String unreadableClipText (const AlignClip& clip)
    {
        return clip.clipName + " couldn't be read. Your audio is safe. Add it again, then press Align.";
    }

    /** The clip's own problem, or an empty text. */
    juce::String checkClip (const AlignClip& clip, std::int64_t limit, double sampleRate)
    {
        // The file only has to exist; it isn't opened here. An empty or negative length gets the
        // same answer, so it never reaches the span.
        if (clip.length <= 0 || clip.filePath.isEmpty() || ! juce::File (clip.filePath).existsAsFile())
            return unreadableClipText (clip);

        if (clip.length > limit)
            return "TELVA lines up at most 8 minutes at a time. " + clip.clipName + " is "
                   + alignDurationText ((double) clip.length / sampleRate)
                   + " long. Split it in Live, or align it in two parts.";

        return {};
    }

    // Starts inside out, so the first clip added sets both ends. Gaps count: clips at 0 to 480000
    // and 960000 to 1440000 span 1440000 samples, 30 seconds at 48000.
    struct Span
    {
        std::int64_t first = std::numeric_limits<std::int64_t>::max();
        std::int64_t end = std::numeric_limits<std::int64_t>::min();

        void add (const AlignClip& clip)
        {
            first = std::min (first, clip.start);
            end = std::max (end, clip.start + clip.length);
        }
    };

    /** Checks every clip of the track and widens the span over them; the first problem. */
    juce::String checkTrackClips (const AlignTrack& track, std::int64_t limit, double sampleRate, Span& span)
    {
        for (const auto& clip : track.clips)
        {
            if (auto problem = checkClip (clip, limit, sampleRate); problem.isNotEmpty())
                return problem;

            span.add (clip);
        }

        return {};
    }
} // namespace

juce::String alignDurationText (double seconds)
{
    // Rounding comes before the split, so 59.6 seconds gives 1:00 and not 0:60; a negative value
    // gives 0:00.
    const auto whole = (std::int64_t) std::llround (std::max (0.0, seconds));
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}

void checkAlignRequest (juce::String& message,
                        const AlignTrack& guide,
                        const std::vector<AlignTrack>& dubs,
                        double sampleRate,
                        AlignPlan& plan)
{
    message.clear();

    if (guide.clips.empty())
    {
        message = "Click a clip on the track that should be the Guide.";
        return;
    }

    if (dubs.empty())
    {
        message = tickADubText;
        return;
    }

    if ((int) dubs.size() > maximumAlignDubs)
    {
        message = "TELVA lines up to 8 Dubs at once. Untick some, then align the rest in a second go.";
        return;
    }

    // The negated comparison refuses NaN too. The clip check further down divides by this rate.
    if (! (sampleRate > 0.5))
    {
        message = "Live's sample rate isn't known yet. Press Align again.";
        return;
    }

    // At 44100 this is 21168000 samples; a clip or span of just that length passes, one sample
    // more is refused.
    const auto limit = (std::int64_t) std::llround (sampleRate * maximumAlignSeconds);
    Span span;

    if (message = checkTrackClips (guide, limit, sampleRate, span); message.isNotEmpty())
        return;

    for (const auto& dub : dubs)
    {
        if (dub.clips.empty())
        {
            message = tickADubText;
            return;
        }

        if (dub.trackIndex == guide.trackIndex)
        {
            message = "The Guide's own track can't be a Dub. Untick it.";
            return;
        }

        if (message = checkTrackClips (dub, limit, sampleRate, span); message.isNotEmpty())
            return;
    }

    // Clips that pass one by one can still lie too far apart: two one-minute clips that start ten
    // minutes apart span eleven minutes.
    if (span.end - span.first > limit)
    {
        message = juce::String ("TELVA lines up at most 8 minutes at once, and the Guide and ")
                  + (dubs.size() >= 2 ? "the Dubs" : "the Dub")
                  + " span more than that. Your audio is safe. Choose clips closer together.";
        return;
    }

    plan.sampleRate = sampleRate;
    plan.start = span.first;
    plan.length = span.end - span.first;
    plan.guide = guide;
    plan.dubs = dubs;
}
} // namespace orvantide::edit
