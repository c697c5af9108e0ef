/*
 * Renders one track of the session through the editor host, at a project position or as the next
 * block of the editor's own playback. Both ways look the track up again under the engine lock for
 * each block. The positioned render then shapes the result clip by clip, with the gain first and
 * fadeEdges after it.
 */
#include "edit/renderer/TrackLaneSource.h"

#include <algorithm>
#include <cmath>

namespace orvantide::edit
{
namespace
{
    constexpr double fadeSeconds = 0.004;
}

TrackLaneSource::TrackLaneSource (juce::CriticalSection& engineLock,
                                  ara::EditAraHost& hostToRender,
                                  const SessionTracks& sessionToRead,
                                  const std::atomic<bool>& stuck,
                                  int laneToRender)
    : lock (engineLock)
    , host (hostToRender)
    , session (sessionToRead)
    , editorStuck (stuck)
    , lane (laneToRender)
{
}

void TrackLaneSource::renderBlock (float* const* channels,
                                   int channelCount,
                                   std::int64_t position,
                                   int frameCount,
                                   double sampleRate) noexcept
{
    const juce::ScopedLock sl (lock);
    const auto* track = session.trackAt (lane);

    // The order matters: the null test guards the reads through track, and the host renders only
    // once every other condition has passed.
    if (track == nullptr || editorStuck.load() || ! host.hasSession() || host.isRendering()
        || track->araTrackId < 0
        || ! host.renderTrackBlockAt (track->araTrackId, channels, channelCount, position, frameCount))
    {
        // Clears the channels itself, so the silence does not depend on what a failed render left
        // in them.
        for (int c = 0; c < channelCount; ++c)
            juce::FloatVectorOperations::clear (channels[c], frameCount);

        return;
    }

    // At 48000 this is 192 frames; fadeEdges shortens it for clips under 384 frames.
    const auto fade =
        static_cast<std::int64_t> (std::llrint ((sampleRate > 0.0 ? sampleRate : 48000.0) * fadeSeconds));
    const bool fades = host.isNonRealtime();
    const auto blockEnd = position + frameCount;

    for (const auto& clip : track->clips)
    {
        // The part of the clip inside this block, in project samples. For a block of 512 at 1000
        // and a clip that starts at 1200 and runs past the block, from is 1200 and to is 1512: 312
        // samples, starting at index 200 of the channel.
        const auto from = std::max (position, clip.start);
        const auto to = std::min (blockEnd, clip.start + clip.length);

        if (to <= from || clip.length <= 0)
            continue;

        if (std::abs (clip.clip.gain - 1.0f) >= 1.0e-6f)
            for (int c = 0; c < channelCount; ++c)
                juce::FloatVectorOperations::multiply (
                    channels[c] + (from - position), clip.clip.gain, static_cast<int> (to - from));

        if (fades)
            fadeEdges (channels, channelCount, position, from, to, clip.start, clip.length, fade);
    }
}

bool TrackLaneSource::renderNextBlock (float* const* channels, int channelCount, int frameCount) noexcept
{
    // Asked without the lock, so a refusal never waits for a render in progress.
    if (! host.isRenderAllowed())
        return false;

    const juce::ScopedLock sl (lock);
    const auto* track = session.trackAt (lane);

    return track != nullptr && track->araTrackId >= 0 && ! editorStuck.load() && host.hasSession()
           && host.isEditorWindowOpen() && ! host.isRendering()
           && host.renderTrackNextBlock (track->araTrackId, channels, channelCount, frameCount);
}

void TrackLaneSource::fadeEdges (float* const* channels,
                                 int channelCount,
                                 std::int64_t position,
                                 std::int64_t from,
                                 std::int64_t to,
                                 std::int64_t start,
                                 std::int64_t length,
                                 std::int64_t limit) noexcept
{
    // Half the clip at most, so the ramps cannot overlap and a sample belongs to one of them at
    // most. A clip of 1 frame gets no fade.
    const auto fade = std::min (length / 2, limit);

    if (fade <= 0)
        return;

    const auto end = start + length;

    for (auto i = from; i < to; ++i)
    {
        float weight = 1.0f;

        // With a fade of 192 and a start of 1200, sample 1200 gets 0 and sample 1296 gets 96 / 192
        // = 0.5. The other ramp runs down to 0 on the clip's last sample.
        if (i < start + fade)
            weight = static_cast<float> (i - start) / static_cast<float> (fade);
        else if (i >= end - fade)
            weight = static_cast<float> (end - i - 1) / static_cast<float> (fade);
        else
            continue;

        for (int c = 0; c < channelCount; ++c)
            channels[c][i - position] *= weight;
    }
}
} // namespace orvantide::edit
