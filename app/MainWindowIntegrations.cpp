// The main window's integration choices: which aligner and editor the products use, the model of
// the plug-in pages, the editor list of the bridge replies, and the custom plug-in location.

#include "app/MainWindow.h"
#include "shared/LogLineText.h"
#include "ui/OverviewStatus.h"

using namespace orvantide::plugins;

namespace orvantide::app
{
using orvantide::messages::StatusLevel;

std::optional<IntegrationRecord> MainWindow::chosenAlignIntegration() const
{
    return integrationChoices.chosenAlignIntegration();
}

std::optional<IntegrationRecord> MainWindow::chosenEditEditor() const
{
    return integrationChoices.chosenEditEditor();
}

std::vector<IntegrationRecord> MainWindow::editorIntegrations() const
{
    return integrationChoices.editorIntegrations();
}

// Counts an uncertain recovery and an open aligner editor as busy too, not just running work. A
// missing edit module adds nothing here, whereas isEditorChangeAllowed refuses without one.
bool MainWindow::isIntegrationChangeBusy() const
{
    return replacements.isReplacementAwaited() || alignGate.isBusy()
           || alignCommands.run().isRecoveryMarkedUncertain() || alignerEditor.isAlignerEditorVisible()
           || (editModule.get() != nullptr && editModule->isSessionOpen());
}

// Looks at the editing side and at a pending replacement only: a busy align gate or an open
// aligner editor does not block a change of editor.
bool MainWindow::isEditorChangeAllowed() const
{
    if (editModule.get() == nullptr || editModule->isSessionOpen())
        return false;

    // A warped preparation or an Apply under way keeps the editor it started with.
    if (warpedClipPreparation.isPreparationActive() || editCommands.isOperationRunning())
        return false;

    return ! replacements.isReplacementAwaited();
}

// Rebuilds the plug-in page from facts gathered at this moment. Later changes of state do not
// reach the page by themselves, so code that changes a choice or the search state has to call this
// afterwards.
void MainWindow::buildIntegrationChoices()
{
    IntegrationChoices::WindowFacts facts;
    facts.nowMs = juce::Time::currentTimeMillis();
    facts.editBusy = isIntegrationChangeBusy();
    facts.appendRuntimeLog = [this] (const juce::String& text) { diagnostics.appendRuntimeLog (text); };

    mainView.setPluginSettings (integrationChoices.buildModel (facts));
    statusPages.publishEditIntegrationStatus();
    refreshSetupStatus();
}

// The permission is worked out for each reply, so it tells the state at that moment.
void MainWindow::writeEditorChoices (bridge::CommandResponse& response) const
{
    integrationChoices.writeEditorChoices (response, isEditorChangeAllowed());
}

// The first of two steps: it checks that a change is possible and opens the chooser, then returns
// at once. pluginLocationChosen carries on with the answer.
void MainWindow::requestPluginLocation (const juce::String& integrationId)
{
    if (steps.isShuttingDown())
        return;

    // Zero means that nothing blocks the change; another code is turned into the user's text
    // below.
    if (const auto code = integrationSelection.changeBlockCode(); code != 0)
    {
        setProductProblem ("PLUGIN-LOCATION-BUSY",
                           orvantide::app::alignIntegrationChangeBlocker (code),
                           "Custom plugin location changes are settings mutations and are idle-only.");
        return;
    }

    // The chooser is held by its own answer, so that it lives until the user answers.
    auto chooser =
        std::make_shared<juce::FileChooser> ("Choose the exact VST3 bundle", juce::File(), "*.vst3");
    // A VST3 plug-in can be a single file or a bundle folder, so both kinds must be selectable.
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::canSelectDirectories;

    chooser->launchAsync (
        flags,
        [this, alive = steps.aliveToken(), chooser, integrationId] (const juce::FileChooser& answered)
        {
            // The token is captured by value and read first, because the window may be gone when
            // the answer comes; only then may members be touched.
            if (alive->load() && ! steps.isShuttingDown())
                pluginLocationChosen (integrationId, answered.getResult());
        });
}

void MainWindow::pluginLocationChosen (const juce::String& integrationId, const juce::File& chosen)
{
    // A cancelled chooser answers with an empty File, which is no error.
    if (chosen == juce::File())
        return;

    // Only existence and extension are checked here, with ".VST3" accepted as well.
    if (! chosen.exists() || ! chosen.getFileExtension().equalsIgnoreCase (".vst3"))
    {
        setProductProblem ("PLUGIN-LOCATION-TYPE",
                           "Choose the exact VST3 plug-in for this integration.",
                           chosen.getFullPathName());
        return;
    }

    // The pending location is stored before the rescan starts, so that the scan runs with it in
    // place. A location error left by the scan is shown by scanPassFinished.
    integrationChoices.setPendingPluginLocation (integrationId, chosen);
    statusBoard.setStatus (StatusLevel::activity, "Checking the selected plugin location...");
    pluginScan.rescanPlugins();
}

void MainWindow::setProductProblem (const juce::String& logTag,
                                    const juce::String& userText,
                                    const juce::String& detail)
{
    // The status board shows the problem and returns the text for the log, so one call serves
    // both.
    diagnostics.appendRuntimeLog (statusBoard.setProductProblem (logTag, userText, detail));
}

void MainWindow::refreshSetupStatus() { statusPages.refreshSetupStatus(); }

} // namespace orvantide::app
