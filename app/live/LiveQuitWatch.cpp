/*
 * Compares whether Live runs with the last check and acts on the change. One check can report a
 * quit, tell the window of the changed state, and close the session once work has settled. Because
 * liveWasRunning also feeds wantsCheck, checks stay wanted with the window hidden until a quit has
 * been noticed.
 */
#include "app/live/LiveQuitWatch.h"

#include "messages/FormatMessage.h"

using orvantide::messages::formatMessage;

namespace orvantide::app
{
LiveQuitWatch::LiveQuitWatch (platform::IProcessFinder& processes, Actions actionsToUse)
    : liveProcess (processes)
    , actions (std::move (actionsToUse))
{
}

bool LiveQuitWatch::wantsCheck (bool windowShowing, const Facts& facts) const
{
    return windowShowing || liveWasRunning || facts.sessionOpen || facts.editorOpen;
}

void LiveQuitWatch::closeEditSessionAfterLiveQuit (const Facts& facts)
{
    if (facts.shuttingDown || facts.liveConnected)
        return;

    const bool running = liveProcess.isLiveRunning();

    if (running != liveWasRunning)
    {
        if (liveWasRunning && ! running && facts.sessionOpen && actions.fileProblem)
            actions.fileProblem (
                "KIVO-LIVE-CLOSED", formatMessage ("live-closed", { { "editor", facts.editorName } }), {});

        liveWasRunning = running;

        if (actions.liveConnectionChanged)
            actions.liveConnectionChanged();
    }

    // Tested apart from the change above, so a close put off by busy work still happens at a later
    // check, when running is false both times.
    if (running || ! (facts.sessionOpen || facts.editorOpen))
        return;

    // Work under way settles first; a later tick closes the session.
    if (facts.alignBusy || facts.editOperationInProgress || facts.alignResultFinishing)
        return;

    if (actions.appendRuntimeLog)
        actions.appendRuntimeLog (closingLogLine);

    if (actions.closeEditSession)
        actions.closeEditSession();
}

bool LiveQuitWatch::bridgeSetupChanged (const BridgeSetup& now)
{
    if (now == lastSetup)
        return false;

    lastSetup = now;
    return true;
}
} // namespace orvantide::app
