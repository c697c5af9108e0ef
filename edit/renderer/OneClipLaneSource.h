#pragma once

#include "ara/EditAraHost.h"
#include "edit/renderer/LaneAudioSource.h"
#include "edit/renderer/LanePreviewSource.h"
#include "edit/opening/SessionTracks.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace orvantide::edit
{
/** Lane 0 of a one-clip session: while Live plays, the editor's render at Live's position with
    the clip's gain; while Live is stopped, the editor's own playback as long as its window is
    open. Nothing once the editor is stuck inside a render.

    Runs on lane 0's renderer thread, holding the engine's lock for the block (the preview first
    asks the host whether it may render at all, without the lock). */
class OneClipLaneSource final : public LaneAudioSource, public LanePreviewSource
{
public:
    OneClipLaneSource (juce::CriticalSection& engineLock,
                       ara::EditAraHost& host,
                       const SessionTracks& session,
                       const std::atomic<bool>& editorStuck);

    void renderBlock (float* const* channels,
                      int channelCount,
                      std::int64_t position,
                      int frameCount,
                      double sampleRate) noexcept override;

    bool renderNextBlock (float* const* channels, int channelCount, int frameCount) noexcept override;

private:
    juce::CriticalSection& lock;
    ara::EditAraHost& host;
    const SessionTracks& session;
    const std::atomic<bool>& editorStuck;
};
} // namespace orvantide::edit
