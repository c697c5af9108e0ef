#pragma once

#include "ara/EditAraHost.h"
#include "edit/renderer/LaneAudioSource.h"
#include "edit/renderer/LanePreviewSource.h"
#include "edit/opening/SessionTracks.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace orvantide::edit
{
/** One track's lane of a multi-clip session: while Live plays, the editor's render of the
    track with each clip's gain and, for an editor that renders offline, 4 ms fades at the clip
    edges (silence while the editor cannot render); while Live is stopped, the editor's own
    playback of the track as long as its window is open.

    Runs on the lane's renderer thread, holding the engine's lock for the block (the preview
    first asks the host whether it may render at all, without the lock). */
class TrackLaneSource final : public LaneAudioSource, public LanePreviewSource
{
public:
    TrackLaneSource (juce::CriticalSection& engineLock,
                     ara::EditAraHost& host,
                     const SessionTracks& session,
                     const std::atomic<bool>& editorStuck,
                     int lane);

    void renderBlock (float* const* channels,
                      int channelCount,
                      std::int64_t position,
                      int frameCount,
                      double sampleRate) noexcept override;

    bool renderNextBlock (float* const* channels, int channelCount, int frameCount) noexcept override;

    /** Scales the samples of [from, to) of a block at position that lie in the first or the
        last limit samples of the clip [start, start + length) (half the clip at most) by a
        linear ramp from and to 0. */
    static void fadeEdges (float* const* channels,
                           int channelCount,
                           std::int64_t position,
                           std::int64_t from,
                           std::int64_t to,
                           std::int64_t start,
                           std::int64_t length,
                           std::int64_t limit) noexcept;

private:
    juce::CriticalSection& lock;
    ara::EditAraHost& host;
    const SessionTracks& session;
    const std::atomic<bool>& editorStuck;
    const int lane;
};
} // namespace orvantide::edit
