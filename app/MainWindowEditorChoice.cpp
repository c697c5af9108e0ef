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

    services.changeFacts = [&warped = warpedClipPreparation, &engine = editModule, &commands = editCommands]
    {
        SessionEditorChoice::ChangeFacts facts;
        auto& transaction = warped.transaction();
        facts.moduleExists = engine.get() != nullptr;
        facts.sessionOpen = engine.get() != nullptr && engine->isSessionOpen();
        facts.warpedActive = transaction.isActive();
        facts.warpedUncertain = transaction.isUncertain();
        facts.operationInProgress = commands.isOperationRunning();
        facts.warpedLock = warped.preparationLock().record();

        if (facts.sessionOpen)
            facts.openEditorName = engine->editorName();

        return facts;
    };

    auto& choices = integrationChoices;
    services.editEditorRecords = [&choices] { return choices.editorIntegrations(); };
    services.setEditorId = [&choices] { return choices.pendingRequestedEditor(); };
    services.useSetEditorId = [&choices] (const juce::String& id) { choices.setPendingRequestedEditor (id); };
    services.publishEditIntegrationStatus = [&pages = statusPages] { pages.publishEditIntegrationStatus(); };
    services.defaultEditorId = [&choices] { return choices.discovery().productDefault (editProduct); };
    services.makeDefaultEditor = [&selection = integrationSelection] (const juce::String& id)
    { selection.selectEditEditor (id); };

    // Whether the editor may change is the window's whole state (sessions, Applies, Live's answers).
    services.writeIntegrationList = [this] (bridge::CommandResponse& reply) { writeEditorChoices (reply); };

    return std::make_unique<SessionEditorChoice> (std::move (services));
}
} // namespace orvantide::app
