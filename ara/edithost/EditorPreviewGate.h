#pragma once

#include <atomic>
#include <cstdint>

namespace orvantide::ara::edit_ara
{
/** Whether the editor's own preview is worth rendering now. Most editors preview whenever
    asked; an interaction-gated one only while the left mouse button is down, within 1.5 s of
    the last click or Space press in its window, or while its preview is still audible.
    [any thread, no lock] */
class EditorPreviewGate
{
public:
    void setInteractionGated (bool gated) { interactionGated = gated; }

    /** The last click or Space press in an editor window (millisecond clock, 0 for none). */
    void noteEditorInput (std::uint32_t timeMs) { lastEditorInputMs = timeMs; }

    /** A preview block was rendered: an audible one keeps the preview going. [render thread] */
    void noteBlock (const float* const* out, int outChannels, int frames);

    bool isRenderAllowed() const;

    static constexpr std::uint32_t interactionWindowMs = 1500;

private:
    std::atomic<bool> interactionGated{ false };
    std::atomic<std::uint32_t> lastAudibleMs{ 0 };
    std::atomic<std::uint32_t> lastEditorInputMs{ 0 };
};
} // namespace orvantide::ara::edit_ara
