#pragma once

#include "app/MainWindow.h"
#include "fakes/FakePluginDiscovery.h"
#include "ui/HelperMainView.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvtest
{
/** The main view as the user sees it: the window is shown first when it was not yet (as the
    tray's "Open" does). [message thread] */
inline orvantide::ui::HelperMainView& shownView (orvantide::app::MainWindow& window)
{
    if (window.getContentComponent() == nullptr)
        window.showMainWindow();

    auto* view = dynamic_cast<orvantide::ui::HelperMainView*> (window.getContentComponent());
    jassert (view != nullptr);
    return *view;
}

/** The texts of every label in component and below it, in child order. */
inline juce::StringArray labelTexts (const juce::Component& component)
{
    juce::StringArray texts;
    for (auto* child : component.getChildren())
    {
        if (auto* label = dynamic_cast<const juce::Label*> (child))
            texts.add (label->getText());
        texts.addArray (labelTexts (*child));
    }
    return texts;
}

/** Keeps a picture of component with the test run's artefacts, as folderName/name; false when
    the picture could not be written. [message thread] */
inline bool
keepSnapshot (juce::Component& component, const juce::String& folderName, const juce::String& name)
{
    const auto folder = juce::File (ORV_TEST_ARTEFACTS_DIR).getChildFile (folderName);
    folder.createDirectory();
    const auto image = component.createComponentSnapshot (component.getLocalBounds());
    juce::FileOutputStream stream (folder.getChildFile (name));

    if (! stream.openedOk())
        return false;

    stream.setPosition (0);
    stream.truncate();
    return juce::PNGImageFormat().writeImageToStream (image, stream);
}

/** Stand-ins under which the window's plug-in scan reads the fakes. */
inline orvantide::app::MainWindowStandIns withFakeDiscovery (FakePluginDiscovery& discovery,
                                                             FakeAraEditorSearch& editorSearch)
{
    orvantide::app::MainWindowStandIns standIns;
    standIns.discovery = &discovery;
    standIns.editorSearch = &editorSearch;
    return standIns;
}
} // namespace orvtest
