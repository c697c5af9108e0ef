/*
 * Renders a lane through the editor host, either at a given project position (renderBlock) or as
 * the next block of the editor's own playback (renderNextBlock). Both hold the engine lock over
 * the state checks and the host call; only the positioned render applies the session's gain.
 */
#include "edit/renderer/OneClipLaneSource.h"

#include <cmath>

namespace orvantide::edit
{
OneClipLaneSource::OneClipLaneSource (juce::CriticalSection& engineLock,
                                      ara::EditAraHost& hostToRender,
                                      const SessionTracks& sessionToRead,
                                      const std::atomic<bool>& stuck)
    : lock (engineLock)
    , host (hostToRender)
    , session (sessionToRead)
    , editorStuck (stuck)
{
}

void OneClipLaneSource::renderBlock (float* const* channels,
                                     int channelCount,
                                     std::int64_t position,
                                     int frameCount,
                                     double) noexcept
{
    const juce::ScopedLock sl (lock);

    // Returning before the host call leaves the channels as the caller cleared them, so the block
    // is silent.
    if (editorStuck.load() || ! host.hasSession()
        || ! host.renderBlockAt (channels, channelCount, position, frameCount))
        return;

    const auto gain = session.spec().gain;

    if (std::abs (gain - 1.0f) > 0.000001f)
        for (int c = 0; c < channelCount; ++c)
            juce::FloatVectorOperations::multiply (channels[c], gain, frameCount);
}

bool OneClipLaneSource::renderNextBlock (float* const* channels, int channelCount, int frameCount) noexcept
{
    // Asked before the lock, so a refusal returns without waiting for its holder.
    if (! host.isRenderAllowed())
        return false;

    const juce::ScopedLock sl (lock);
    return ! editorStuck.load() && host.hasSession() && host.isEditorWindowOpen()
           && host.renderNextBlock (channels, channelCount, frameCount);
}
} // namespace orvantide::edit
