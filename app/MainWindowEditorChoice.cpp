// The main window's side of Live's editor list and the Set's editor choice: what may keep the
// editor from changing, and where the Set's choice and the default editor are kept.

#include "app/MainWindow.h"

namespace orvantide::app
{
namespace
{
    constexpr std::uint8_t editProduct = 1;
} // namespace

std::unique_ptr<SessionEditorChoice> MainWindow::makeSessionEditorChoice()
{
    SessionEditorChoice::Services services;

    services.changeFacts = [this]
    {
        SessionEditorChoice::ChangeFacts facts;
        auto& transaction = warpedClipPreparation.transaction();
        facts.moduleExists = editModule != nullptr;
        facts.sessionOpen = editModule != nullptr && editModule->isSessionOpen();
        facts.warpedActive = transaction.isActive();
        facts.warpedUncertain = transaction.isUncertain();
        facts.operationInProgress = editCommands.isOperationRunning();
        facts.warpedLock = warpedClipPreparation.preparationLock().record();

        if (facts.sessionOpen)
            facts.openEditorName = editModule->araHost().pluginName();

        return facts;
    };

    services.editEditorRecords = [this] { return editorIntegrations(); };
    services.setEditorId = [this] { return integrationChoices.pendingRequestedEditor(); };
    services.useSetEditorId = [this] (const juce::String& id)
    { integrationChoices.setPendingRequestedEditor (id); };
    services.publishEditIntegrationStatus = [this] { statusPages.publishEditIntegrationStatus(); };
    services.defaultEditorId = [this] { return integrationChoices.discovery().productDefault (editProduct); };
    services.makeDefaultEditor = [this] (const juce::String& id)
    { integrationSelection.selectEditEditor (id); };
    services.writeIntegrationList = [this] (bridge::CommandResponse& reply) { writeEditorChoices (reply); };

    return std::make_unique<SessionEditorChoice> (std::move (services));
}
} // namespace orvantide::app
