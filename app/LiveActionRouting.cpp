// The routing of Live's product commands: the quick commands are answered here, the KIVO ones go
// to the KIVO commands and the TELVA ones to the TELVA commands.

#include "app/MainWindow.h"

#include "live/RequestParsing.h"
#include "shared/LogLineText.h"

using namespace orvantide::live;
using namespace orvantide::shared;

namespace orvantide::app
{
namespace
{
    constexpr int undoBoundaryLimitMs = 300;
    constexpr int maxDeviceErrorChars = 2000;
} // namespace

//==============================================================================
bridge::CommandResponse MainWindow::handleLiveBridgeAction (const bridge::CommandRequest& request,
                                                            const bridge::LiveSession& list)
{
    bridge::CommandResponse reply;
    reply.id = request.id;
    reply.cmd = request.cmd;
    // Without a running JUCE application object the version stays empty.
    reply.helperVersion = juce::JUCEApplicationBase::getInstance() != nullptr
                              ? juce::JUCEApplicationBase::getInstance()->getApplicationVersion()
                              : juce::String();
    reply.sessionId = list.sessionId;
    reply.session = list;

    // Checked before any dispatch, so a command that arrives during shutdown or quit starts no
    // work.
    if (replacements.isShutdownOrQuit())
    {
        reply.error = orvantide::app::AlignCommands::shuttingDownText;
        return reply;
    }

    const auto command = request.cmd.id();

    if (isEditBridgeAction (command))
    {
        // This replaces the whole reply, so the id, command and session filled in above survive
        // only if the KIVO handler sets them itself.
        reply = editCommands.handleEditBridgeAction (request);

        // A commit path, a backup path or one replacement entry counts as a change; an ok reply
        // with none of them asks for no undo boundary.
        const auto changedSomething =
            reply.commitPath.isNotEmpty() || reply.backupPath.isNotEmpty() || ! reply.replacements.empty();
        const auto changesClips =
            command == BridgeCommand::editCommit || command == BridgeCommand::editRevert;

        // The result is ignored: a script that does not answer within the 300 ms leaves the reply
        // ok, as the clips have already been changed.
        if (reply.ok && changesClips && changedSomething)
            workflows.script->undoBoundary (undoBoundaryLimitMs);

        return reply;
    }

    switch (command)
    {
        case BridgeCommand::showActivity:
            showRuntimeActivity (request.product);
            reply.ok = true;
            reply.state = "shown";
            break;

        // Answers "stopping" because the stop is only requested here; the reply does not wait for
        // the alignment to end.
        case BridgeCommand::alignCancel:
            alignCommands.requestAlignStop();
            reply.ok = true;
            reply.state = "stopping";
            break;

        case BridgeCommand::panelEvent:
            // The request thread answers at once and does not wait for the panel event; the alive
            // token and the shutdown flag drop it when it comes after the window.
            juce::MessageManager::callAsync (
                [this, alive = steps.aliveToken(), panel = request.panel.clone()]
                {
                    // panelHost is tested inside the posted step, on the message thread, because
                    // shutdown resets it and it may be gone by the time the step runs.
                    if (alive->load() && ! steps.isShuttingDown() && panelHost != nullptr)
                        panelHost->handlePanelEvent (panel);
                });

            reply.ok = true;
            reply.state = "recorded";
            break;

        // The reply is ok even when recordDeviceReportedError drops the report for its product or
        // for blank text.
        case BridgeCommand::reportStatus:
            recordDeviceReportedError (request.product, request.failure);
            reply.ok = true;
            reply.state = "recorded";
            break;

        case BridgeCommand::dubOptions:
            alignCommands.serveDubOptions (request, reply);
            break;

        // From here on the TELVA commands fill the reply themselves, including ok and error.
        case BridgeCommand::align:
        case BridgeCommand::commit:
        case BridgeCommand::revert:
            alignCommands.serveAlignCommand (request, list, reply);
            break;

        case BridgeCommand::commitResult:
        case BridgeCommand::revertResult:
            alignCommands.serveResult (request, list, reply);
            break;

        default:
            reply.error = "Unknown action: " + request.cmd.text();
            break;
    }

    return reply;
}

//==============================================================================
// "align"

//==============================================================================
// "commit"

//==============================================================================
// "revert"

//==============================================================================
// "commitResult", "revertResult"

//==============================================================================
// Progress, the session update job and the small services of the routing

void MainWindow::showRuntimeActivity (const juce::String& product)
{
    // Window and pages belong to the message thread, so the work is posted and the caller may
    // answer "shown" before anything is visible. The product is captured by value because the
    // request may be gone by then.
    steps.postStep (
        [this, product]
        {
            showMainWindow();

            // Any product other than "edit" and "updates", an empty one included, opens the TELVA
            // activity page.
            if (product == "edit")
                mainView.showPage (ui::editActivity);
            else if (product == "updates")
                mainView.showPage (ui::updates);
            else
                mainView.showPage (ui::alignActivity);
        });
}

void MainWindow::recordDeviceReportedError (const juce::String& product, const juce::String& text)
{
    // Trimming comes before cutting, so outer blanks do not use up the limit: 10 spaces and 2490
    // characters keep the first 2000 of those characters.
    const auto shown = text.trim().substring (0, maxDeviceErrorChars);

    // The match is exact and case-sensitive. It also lets the posted step treat everything that is
    // not "edit" as TELVA.
    if ((product != "align" && product != "edit") || shown.isEmpty())
        return;

    steps.postStep (
        [this, product, shown]
        {
            // The board gets the text with its line breaks, while the log gets it as one line
            // after a prefix such as "[KIVO device]".
            statusBoard.setDeviceReportedProblem (product == "edit", shown);
            diagnostics.appendRuntimeLog ("\n[" + juce::String (product == "edit" ? "KIVO" : "TELVA")
                                          + " device] " + singleLineForLog (shown));
            updateLiveConnectionStatus();
        });
}
} // namespace orvantide::app
