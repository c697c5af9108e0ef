#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace orvantide::app
{
/** The plain window in which an aligner plug-in's own editor is shown. It holds the plug-in
    (not owned) and a close function; its owner deletes it. [message thread] */
class PluginEditorWindow final : public juce::DocumentWindow
{
public:
    /** Puts the window on the desktop at once, with the plug-in's editor (at least 400 x 120)
        or, for a plug-in without one, a note that it has none; centred and visible. */
    PluginEditorWindow (juce::AudioProcessor& plugin, std::function<void()> closeFunction);
    ~PluginEditorWindow() override;

    /** Hides the window, then calls the close function when one is set. */
    void closeButtonPressed() override;

    juce::AudioProcessor& getPlugin() const { return plugin; }

private:
    juce::AudioProcessor& plugin;
    std::function<void()> onClose;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginEditorWindow)
};
} // namespace orvantide::app
