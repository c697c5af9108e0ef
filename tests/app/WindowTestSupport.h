#pragma once

#include "app/MainWindow.h"
#include "fakes/FakePluginDiscovery.h"
#include "ui/HelperMainView.h"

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
