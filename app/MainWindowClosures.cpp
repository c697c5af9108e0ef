// The main window's closures: the guarded posted messages and delayed steps, the aligner editor
// generation, the discovery progress, and the bodies of the main view's actions that live here.

#include "app/MainWindow.h"

#include "app/ApplicationFocus.h"
#include "app/kivo/EditBridgeBundle.h"
#include "platform/DesktopOpen.h"

#include <algorithm>
#include <cmath>

namespace orvantide::app
{
namespace
{
    /** The bridge plug-in bundle that ships with the program. */
    juce::File editBridgeBundlePath()
    {
        return editbridge::bundledEditBridgePath (
            juce::File::getSpecialLocation (juce::File::currentExecutableFile));
    }
} // namespace

//==============================================================================
// Closure kinds

void MainWindow::postWeakStep (juce::WeakReference<juce::Component> window,
                               std::function<void (MainWindow&)> step)
{
    // Fire and forget from any thread; the weak reference drops a step that comes after
    // the window.
    juce::MessageManager::callAsync (
        [window, step = std::move (step)]
        {
            if (auto* mainWindow = dynamic_cast<MainWindow*> (window.get()))
                step (*mainWindow);
        });
}

//==============================================================================
// The ARA editor search from the main view

void MainWindow::holdSearchBusy()
{
    pluginScan.holdEditorSearchBusy (juce::Time::currentTimeMillis() + 800);
    buildIntegrationChoices();
    steps.armDelayedStep (850, [this] { buildIntegrationChoices(); });
}

void MainWindow::requestAraEditorSearch()
{
    if (steps.isShuttingDown())
        return;

    const auto editSessionOpen = editModule.get() != nullptr && editModule->isSessionOpen();

    if (! isIntegrationChangeBusy() && ! editSessionOpen)
    {
        pluginScan.requestEditorSearch();
        holdSearchBusy();
        return;
    }

    setProductProblem ("ARA-EDITOR-SEARCH-BUSY",
                       "Close the KIVO session and finish the current work, then search again.",
                       "The ARA editor search is idle-only.");
    buildIntegrationChoices();
}

void MainWindow::removeAraEditor (const juce::String& editorId)
{
    integrationChoices.editorSearch().removeEditor (editorId);
    buildIntegrationChoices();
}

//==============================================================================
// What the floating panels ask of the window

void MainWindow::wirePanelCallbacks() { panelHost->setOwner (panelBinding); }

//==============================================================================
// The main view's actions that reveal files

/** The data folder and the bridge plug-in are shown in the file browser only when they exist. */
void MainWindow::wireRevealCallbacks()
{
    mainView.onOpenDataFolder = [this]
    {
        const auto root = sessionStore.root();

        if (root.isDirectory())
            platform::revealInFileManager (root.getFullPathName().toStdString());
    };

    mainView.onShowBridgePlugin = []
    {
        const auto bundle = editBridgeBundlePath();

        if (bundle.exists())
            platform::revealInFileManager (bundle.getFullPathName().toStdString());
    };

    mainView.onFindMoreEditors = [this] { requestAraEditorSearch(); };
    mainView.onRemoveEditor = [this] (const juce::String& editorId) { removeAraEditor (editorId); };
}
} // namespace orvantide::app
