/*
 * Shows a plug-in's own editor, or a short note, in a native window and reports when the user
 * closes it. The constructor does all the setting up; closing only hides the window and calls
 * back, and the content is deleted with the window.
 */
#include "app/telva/PluginEditorWindow.h"

#include "ui/look/AbletonLookAndFeel.h"

namespace orvantide::app
{
PluginEditorWindow::PluginEditorWindow (juce::AudioProcessor& pluginToShow,
                                        std::function<void()> closeFunction)
    : juce::DocumentWindow (pluginToShow.getName(),
                            ui::paletteOf (juce::LookAndFeel::getDefaultLookAndFeel()).windowBackground,
                            juce::DocumentWindow::allButtons,
                            true)
    , plugin (pluginToShow)
    , onClose (std::move (closeFunction))
{
    setUsingNativeTitleBar (true);

    int width = 400, height = 120;
    if (auto* editor = plugin.createEditorIfNeeded())
    {
        // The minimum applies to each side by itself: an editor of 300 x 500 gives 400 x 500.
        width = juce::jmax (400, editor->getWidth());
        height = juce::jmax (120, editor->getHeight());
        setContentOwned (editor, true);
        setResizable (editor->isResizable(), false);
    }
    else
    {
        auto* note = new juce::Label ({}, "This plugin has no editor.");
        note->setJustificationType (juce::Justification::centred);
        note->setSize (width, height);
        setContentOwned (note, true);
        setResizable (false, false);
    }

    centreWithSize (width, height);
    setVisible (true);
}

// Deletes the owned editor while the plug-in it belongs to must still exist, so the plug-in has to
// outlive this window.
PluginEditorWindow::~PluginEditorWindow() { clearContentComponent(); }

void PluginEditorWindow::closeButtonPressed()
{
    setVisible (false);
    if (onClose)
        onClose();
}
} // namespace orvantide::app
