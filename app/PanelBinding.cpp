/*
 * Answers the floating panels' calls by passing them on to the part of the program that owns the
 * matter, and builds the host that makes those calls. The chosen aligner, the busy state and the
 * align progress are not cached here but read afresh when asked. The edit engine and the TELVA
 * workflow may not exist yet, so methods that need them test the pointer first or hand it on as it
 * is. makePanelHost() joins the two sides by naming this binding as the host's owner.
 */
#include "app/PanelBinding.h"

#include "app/kivo/EditModuleBinding.h"
#include "app/SettingsFolder.h"
#include "panel/PanelSettingsFiles.h"
#include "shared/PrivacySanitizer.h"
#include "ui/BuildSettings.h"

using namespace orvantide::shared;

namespace orvantide::app
{
PanelBinding::PanelBinding (Collaborators collaborators)
    : with (std::move (collaborators))
{
}

void PanelBinding::sendToLive (const juce::String& json) { with.liveLink.bridge().sendBridgeDatagram (json); }

juce::String PanelBinding::helperLifecycleId() { return with.liveLink.bridge().helperLifecycleId(); }

void PanelBinding::restart() { with.quitControl.requestRestart(); }

void PanelBinding::openSettingsPage (const juce::String& page)
{
    // The window comes up whatever page name arrives; a name other than the two below leaves the
    // current page as it was.
    with.showMainWindow();

    if (page == "plugins")
        with.mainView.showPage (ui::plugins);
    else if (page == "troubleshooting")
        with.mainView.showPage (ui::troubleshooting);
}

void PanelBinding::copySupportReport()
{
    juce::SystemClipboard::copyTextToClipboard (with.diagnostics.shownDiagnostics());
}

void PanelBinding::showAlignerEditor() { with.alignerEditor.showAlignerEditor(); }

bool PanelBinding::pluginWindowShowing()
{
    // Without an engine no KIVO editor can be open, so the answer then rests on the aligner's
    // editor alone.
    if (auto* editModule = with.editModule.get(); editModule != nullptr && editModule->isEditorOpen())
        return true;

    return with.alignerEditor.isAlignerEditorShowing();
}

void PanelBinding::stopAligning()
{
    // Both sides are told to stop without asking which one is at work, so the caller need not
    // know.
    with.alignCommands.requestAlignStop();
    with.editAlign.stopEditAlign();
}

orvantide::panel::EditAlignState PanelBinding::editAlignState()
{
    // An align session on the KIVO side takes precedence; the TELVA snapshot answers only when
    // there is none.
    if (with.editAlign.hasAlignSession())
        return with.editAlign.currentEditAlignState();

    return with.alignCommands.editAlignSnapshot();
}

orvantide::panel::TransportSample PanelBinding::transportSample()
{
    // One sampler serves all calls, and it is handed a null pointer while no engine exists.
    return transport.sampleTransport (with.editModule.get());
}

void PanelBinding::addAlignerByHand (const juce::String& pluginPath)
{
    juce::String ignored;
    with.pluginScan.getIntegrationChoices().discovery().addAlignerByHand (pluginPath, ignored);
}

juce::String PanelBinding::alignerName()
{
    // An empty name means that no aligner is chosen; alignerId() reports that case the same way.
    const auto chosen = with.pluginScan.getIntegrationChoices().chosenAlignIntegration();
    return chosen ? chosen->name : juce::String();
}

juce::String PanelBinding::alignerId()
{
    const auto chosen = with.pluginScan.getIntegrationChoices().chosenAlignIntegration();
    return chosen ? chosen->integrationId : juce::String();
}

bool PanelBinding::builtInEngineChosen()
{
    const auto chosen = with.pluginScan.getIntegrationChoices().chosenAlignIntegration();
    return chosen && chosen->integrationId == integrationids::builtInEngine;
}

bool PanelBinding::alignBusy()
{
    // One of three signs is enough: a last aligned selection still on record counts as busy even
    // while the gate is idle and no editor shows.
    return with.alignCommands.run().getLastAlignedSelection().isNotEmpty() || with.alignGate.isBusy()
           || with.alignerEditor.isAlignerEditorVisible();
}

void PanelBinding::selectAlignEngine (const juce::String& integrationId)
{
    // With no engine chosen alignerId() is empty, so an empty id then counts as the engine in use
    // and changes nothing.
    if (alignBusy() || integrationId == alignerId())
        return;

    // The old session is cleared before the default changes, so that it does not linger under the
    // new engine. The editor closes first, so that it is not left showing a session that was
    // already reset.
    if (auto* adapter = with.alignerEditor.getAlignerAdapter(); adapter != nullptr && adapter->hasSession())
    {
        with.alignerEditor.closeAlignerEditor();
        adapter->resetSession();
    }

    with.integrationSelection.selectAlignDefault (integrationId);
}

std::vector<orvantide::align::AlignEngineChoice> PanelBinding::alignEngineChoices()
{
    std::vector<orvantide::align::AlignEngineChoice> choices;

    // Discovery order is kept. The last field is true only for the built-in entry, which is added
    // even when discovery finds nothing, so the list is never empty.
    for (const auto& record : with.pluginScan.getIntegrationChoices().discovery().discoveredIntegrations())
        if (isUsableAligner (record))
            choices.push_back ({ record.integrationId, record.name, false });

    choices.push_back ({ integrationids::builtInEngine, "Built-in (beta)", true });
    return choices;
}

orvantide::align::AlignCheck PanelBinding::alignCheck()
{
    return with.telva != nullptr ? with.telva->workflow().buildAlignCheck() : orvantide::align::AlignCheck();
}

void PanelBinding::applyTheme (const orvantide::panel::PanelTheme& theme)
{
    orvantide::app::panelThemeChanged (with.editModule.get(), theme, with.programTheme);
}

void PanelBinding::setEditedAudible (bool audible)
{
    if (auto* editModule = with.editModule.get())
        editModule->setEditedAudible (audible);
}

bool PanelBinding::interactionCheck()
{
    auto* editModule = with.editModule.get();
    return editModule == nullptr || editModule->hasPendingClip();
}

void PanelBinding::logShownProblem (orvantide::panel::Product product,
                                    const juce::String& code,
                                    const juce::String& text,
                                    bool known)
{
    const juce::String productWord (orvantide::panel::productName (product));
    with.diagnostics.appendRuntimeLog ("\n[PANEL-PROBLEM] " + productWord + " " + code
                                       + (known ? "" : " (unknown text)") + ": "
                                       + sanitizeDiagnostics (text));

    // Each problem the user was shown is kept once in the failure log.
    with.diagnostics.appendFailure (productWord, code, text, known);
}

std::unique_ptr<orvantide::panel::PanelHost> PanelBinding::makePanelHost()
{
    const auto folder = integrationSettingsFolder();
    const auto enabled = orvantide::panel::settingsfiles::readPanelsEnabled (folder);
    with.diagnostics.appendRuntimeLog (
        enabled ? juce::String ("\nNative panels: on.")
                : "\nNative panels: off (" + juce::String (orvantide::panel::settingsfiles::enabledFileName)
                      + " says enabled false).");

    // A host is made even when the panels are off; the flag tells it so, and the caller does not
    // get null. The caller owns the host, and this binding must stay alive for as long as the host
    // may call its owner.
    auto host = std::make_unique<orvantide::panel::PanelHost> (folder, enabled);
    host->setOwner (*this);
    host->setAddresses (ui::helpPageAddress, ui::supportAddress);
    return host;
}
} // namespace orvantide::app
