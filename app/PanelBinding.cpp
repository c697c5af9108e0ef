#include "app/PanelBinding.h"

#include "app/kivo/EditModuleBinding.h"
#include "app/MainWindow.h"
#include "app/SettingsFolder.h"
#include "panel/PanelSettingsFiles.h"
#include "shared/PrivacySanitizer.h"
#include "ui/BuildSettings.h"

using namespace orvantide::shared;

namespace orvantide::app
{
PanelBinding::PanelBinding (MainWindow& windowToUse)
    : window (windowToUse)
{
}

void PanelBinding::sendToLive (const juce::String& json)
{
    window.getLiveLink().bridge().sendBridgeDatagram (json);
}

juce::String PanelBinding::helperLifecycleId() { return window.getLiveLink().bridge().helperLifecycleId(); }

void PanelBinding::restart() { window.getQuitControl().requestRestart(); }

void PanelBinding::openSettingsPage (const juce::String& page)
{
    window.showMainWindow();

    if (page == "plugins")
        window.getMainView().showPage (ui::plugins);
    else if (page == "troubleshooting")
        window.getMainView().showPage (ui::troubleshooting);
}

void PanelBinding::copySupportReport()
{
    juce::SystemClipboard::copyTextToClipboard (window.getDiagnostics().shownDiagnostics());
}

void PanelBinding::showAlignerEditor() { window.getAlignerEditor().showAlignerEditor(); }

bool PanelBinding::pluginWindowShowing()
{
    if (auto* editModule = window.getEditModule(); editModule != nullptr && editModule->isEditorOpen())
        return true;

    return window.getAlignerEditor().isAlignerEditorShowing();
}

void PanelBinding::stopAligning()
{
    window.getAlignCommands().requestAlignStop();
    window.getEditAlign().stopEditAlign();
}

orvantide::panel::EditAlignState PanelBinding::editAlignState()
{
    if (window.getEditAlign().hasAlignSession())
        return window.getEditAlign().currentEditAlignState();

    return window.getAlignCommands().editAlignSnapshot();
}

orvantide::panel::TransportSample PanelBinding::transportSample()
{
    return transport.sampleTransport (window.getEditModule());
}

void PanelBinding::addAlignerByHand (const juce::String& pluginPath)
{
    juce::String ignored;
    window.getPluginScan().getIntegrationChoices().discovery().addAlignerByHand (pluginPath, ignored);
}

juce::String PanelBinding::alignerName()
{
    const auto chosen = window.chosenAlignIntegration();
    return chosen ? chosen->name : juce::String();
}

juce::String PanelBinding::alignerId()
{
    const auto chosen = window.chosenAlignIntegration();
    return chosen ? chosen->integrationId : juce::String();
}

bool PanelBinding::builtInEngineChosen()
{
    const auto chosen = window.chosenAlignIntegration();
    return chosen && chosen->integrationId == integrationids::builtInEngine;
}

bool PanelBinding::alignBusy()
{
    return window.getAlignCommands().run().getLastAlignedSelection().isNotEmpty()
           || window.getAlignGate().isBusy() || window.getAlignerEditor().isAlignerEditorVisible();
}

void PanelBinding::selectAlignEngine (const juce::String& integrationId)
{
    if (alignBusy() || integrationId == alignerId())
        return;

    if (auto* adapter = window.getAlignerEditor().getAlignerAdapter();
        adapter != nullptr && adapter->hasSession())
    {
        window.getAlignerEditor().closeAlignerEditor();
        adapter->resetSession();
    }

    window.getIntegrationSelection().selectAlignDefault (integrationId);
}

std::vector<orvantide::panel::AlignView::EngineChoice> PanelBinding::alignEngineChoices()
{
    std::vector<orvantide::panel::AlignView::EngineChoice> choices;

    for (const auto& record :
         window.getPluginScan().getIntegrationChoices().discovery().discoveredIntegrations())
        if (isUsableAligner (record))
            choices.push_back ({ record.integrationId, record.name, false });

    choices.push_back ({ integrationids::builtInEngine, "Built-in (beta)", true });
    return choices;
}

orvantide::panel::AlignCheck PanelBinding::alignCheck() { return window.buildAlignCheck(); }

void PanelBinding::applyTheme (const orvantide::panel::PanelTheme& theme)
{
    orvantide::app::panelThemeChanged (window.getEditModule(), theme, window.getProgramTheme());
}

void PanelBinding::setEditedAudible (bool audible)
{
    if (auto* editModule = window.getEditModule())
        editModule->setEditedAudible (audible);
}

bool PanelBinding::interactionCheck()
{
    auto* editModule = window.getEditModule();
    return editModule == nullptr || editModule->hasPendingClip();
}

void PanelBinding::logShownProblem (orvantide::panel::Product product,
                                    const juce::String& code,
                                    const juce::String& text,
                                    bool known)
{
    const juce::String productWord (orvantide::panel::productName (product));
    window.getDiagnostics().appendRuntimeLog ("\n[PANEL-PROBLEM] " + productWord + " " + code
                                              + (known ? "" : " (unknown text)") + ": "
                                              + sanitizeDiagnostics (text));

    // Each problem the user was shown is kept once in the failure log.
    window.getDiagnostics().appendFailure (productWord, code, text, known);
}

std::unique_ptr<orvantide::panel::PanelHost> PanelBinding::makePanelHost()
{
    const auto folder = integrationSettingsFolder();
    const auto enabled = orvantide::panel::settingsfiles::readPanelsEnabled (folder);
    window.getDiagnostics().appendRuntimeLog (
        enabled ? juce::String ("\nNative panels: on.")
                : "\nNative panels: off (" + juce::String (orvantide::panel::settingsfiles::enabledFileName)
                      + " says enabled false).");

    auto host = std::make_unique<orvantide::panel::PanelHost> (folder, enabled);
    host->setOwner (*this);
    host->setAddresses (ui::helpPageAddress, ui::supportAddress);
    return host;
}
} // namespace orvantide::app
