// The main window's closures: the guarded posted messages and delayed steps, the aligner editor
// generation, the discovery progress, and the bodies of the main view's actions that live here.

#include "app/MainWindow.h"

#include "app/ApplicationFocus.h"

#include <algorithm>
#include <cmath>

namespace
{
    /** The bridge plug-in bundle that ships beside the program. */
    juce::File editBridgeBundlePath()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
            .getSiblingFile ("Orvantide KIVO Bridge.vst3");
    }
} // namespace

//==============================================================================
// Closure kinds

void MainWindow::postWeakStep (juce::WeakReference<juce::Component> window,
                               std::function<void (MainWindow&)> step)
{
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

void MainWindow::searchAraEditors()
{
    if (steps.isShuttingDown())
        return;

    const auto editSessionOpen = editModule != nullptr && editModule->isSessionOpen();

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

void MainWindow::wirePanelCallbacks()
{
    auto& panels = *panelHost;

    panels.sendToLive = [this] (const juce::String& json) { liveLink.bridge().sendBridgeDatagram (json); };
    panels.helperLifecycleId = [this] { return liveLink.bridge().helperLifecycleId(); };

    // The alert of a refused quit, when it shows, decides about the restart itself.
    panels.restart = [this]
    {
        restartRequested = true;

        if (! requestQuit() && ! quitDialogShown)
            restartRequested = false;
    };

    panels.openSettingsPage = [this] (const juce::String& page)
    {
        showMainWindow();

        if (page == "plugins")
            mainView.showPage (ui::plugins);
        else if (page == "troubleshooting")
            mainView.showPage (ui::troubleshooting);
    };

    panels.copySupportReport = [this] { juce::SystemClipboard::copyTextToClipboard (diagnostics.shownDiagnostics()); };

    panels.showAlignerEditor = [this] { alignerEditor.showAlignerEditor(); };

    panels.pluginWindowShowing = [this]
    {
        if (editModule != nullptr && editModule->isEditorOpen())
            return true;

        return alignerEditor.isAlignerEditorShowing();
    };

    panels.stopAligning = [this] { alignCommands.requestAlignStop(); };
    panels.editAlignState = [this] { return alignCommands.editAlignSnapshot(); };

    panels.addAlignerByHand = [this] (const juce::String& pluginPath)
    {
        juce::String ignored;
        integrationChoices.discovery().addAlignerByHand (pluginPath, ignored);
    };

    panels.alignerName = [this]
    {
        const auto chosen = chosenAlignIntegration();
        return chosen ? chosen->name : juce::String();
    };

    panels.alignerId = [this]
    {
        const auto chosen = chosenAlignIntegration();
        return chosen ? chosen->integrationId : juce::String();
    };

    panels.builtInEngineChosen = [this]
    {
        const auto chosen = chosenAlignIntegration();
        return chosen && chosen->integrationId == integrationids::builtInEngine;
    };

    panels.setEditedAudible = [this] (bool audible)
    {
        if (editModule != nullptr)
            editModule->setEditedAudible (audible);
    };

    // Before a panel confirms a stop or a done: could it lose KIVO work, so that it asks first?
    // Yes without an edit engine; otherwise only while edits wait to be applied.
    panels.setInteractionCheck ([this] { return editModule == nullptr || editModule->hasPendingClip(); });

    panels.alignBusy = [this]
    { return alignCommands.getLastAlignedSelection().isNotEmpty() || alignGate.isBusy() || alignerEditor.isAlignerEditorVisible(); };
}

//==============================================================================
// The main view's actions that reveal files

/** The data folder and the bridge plug-in are shown in the file browser only when they exist. */
void MainWindow::wireRevealCallbacks()
{
    mainView.onOpenDataFolder = [this]
    {
        const auto root = sessionStore.root();

        if (root.isDirectory())
            root.revealToUser();
    };

    mainView.onShowBridgePlugin = []
    {
        const auto bundle = editBridgeBundlePath();

        if (bundle.exists())
            bundle.revealToUser();
    };

    mainView.onFindMoreEditors = [this] { searchAraEditors(); };
    mainView.onRemoveEditor = [this] (const juce::String& editorId) { removeAraEditor (editorId); };
}
