/*
 * Decides whether an editor's preview may render: noteBlock stamps the time of audible blocks, and
 * isRenderAllowed weighs that stamp with the last input and the mouse button.
 */
#include "ara/edithost/EditorPreviewGate.h"

#include "ara/InstanceBlockRender.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvantide::ara::edit_ara
{
void EditorPreviewGate::noteBlock (const float* const* out, int outChannels, int frames)
{
    if (InstanceBlockRender::isAudible (out, outChannels, frames))
        lastAudibleMs.exchange (juce::Time::getMillisecondCounter());
}

bool EditorPreviewGate::isRenderAllowed() const
{
    if (! interactionGated.load())
        return true;

    const auto now = juce::Time::getMillisecondCounter();
    // Unsigned subtraction survives the clock's wrap: from 4294967000 to 200 is 496 ms, still
    // recent.
    const auto recent = [now] (std::uint32_t then)
    { return then != 0 && static_cast<std::uint32_t> (now - then) < interactionWindowMs; };

    return juce::ModifierKeys::getCurrentModifiersRealtime().isLeftButtonDown()
           || recent (lastEditorInputMs.load()) || recent (lastAudibleMs.load());
}
} // namespace orvantide::ara::edit_ara
