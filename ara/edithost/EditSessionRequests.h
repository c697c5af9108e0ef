#pragma once

#include "ara/edithost/WarpSegments.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace orvantide::ara::edit_ara
{
/** What the edit engine hands over to open a session on one prepared clip. */
struct ClipSessionRequest
{
    juce::File preparedSource;
    /** Where the clip starts in the arrangement, in samples at the session rate. */
    std::int64_t projectStart = 0;
    std::int64_t length = 0;
    /** 0 or less skips the rate check. */
    double sampleRate = 0.0;
    std::int32_t channels = 0;
    /** Live's tempo and signature at the clip; each used only when above 0. */
    double tempo = 0.0;
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;
};

/** One clip of a multi-clip session as the edit engine prepared it; sample values at the
    session rate. */
struct ClipSpec
{
    juce::File source;
    juce::String name;
    std::int64_t projectStart = 0;
    std::int64_t length = 0;
    std::int64_t sourceOffset = 0;
    /** Empty for an unwarped clip; the session's regions are made from it. */
    std::vector<WarpSegment> warpSegments;
    /** Kept with the clip for its render for Apply. */
    std::vector<WarpSegment> applySegments;

    bool isWarped() const { return WarpSegments::anyStretched (warpSegments); }
};

struct TrackSpec
{
    juce::String name;
    std::vector<ClipSpec> clips;
};

/** Neighbouring clips on up to maxSessionTracks tracks, in Live's order; the first track is
    the primary one, rendered by the host's main instance. */
struct MultiClipRequest
{
    std::vector<TrackSpec> tracks;
    double sampleRate = 0.0;
    double tempo = 0.0;
    std::int32_t numerator = 0;
    std::int32_t denominator = 0;

    int clipCount() const
    {
        std::size_t count = 0;

        for (const auto& track : tracks)
            count += track.clips.size();

        return static_cast<int> (count);
    }
};

inline constexpr int maxSessionTracks = 8;
inline constexpr int maxSessionClips = 180;

/** What opening a multi-clip session or adding a clip found out beyond the status: how track
    instances were bound, whether the plug-in cannot take the clips (so they take
    Consolidate), which source was too short for its clip, and whether a track instance did
    not bind at all (so the session is tried again with the instances bound first). */
struct OpenReport
{
    juce::StringArray logLines;
    bool pluginUnsuitable = false;
    juce::String shortSourcePath;
    bool bindingFailed = false;
};
} // namespace orvantide::ara::edit_ara
