/*
 * Connects the editor's window and bar with the session, the lanes and the owner's callbacks.
 * Opening the editor engages the lanes first and then brings up the window. The installed handlers
 * carry transport requests, bar actions and sample positions from the host to the owner or the
 * lane renderers. In the other direction, the bar's state is gathered under the engine's lock and
 * turned into what it shows by editorBarStateFor.
 */
#include "edit/editor/EditorLink.h"

#include "edit/editor/EditBarFacts.h"
#include "messages/FormatMessage.h"

using orvantide::messages::formatMessage;

namespace orvantide::edit
{
EditorLink::EditorLink (juce::CriticalSection& engineLock,
                        ara::EditAraHost& hostToUse,
                        const SessionTracks& sessionToRead,
                        EditLaneBank& laneBank,
                        const BridgeWatch& bridgeWatch,
                        LaneEngagement& laneEngagement,
                        const EditCommitController& oneClipCommit,
                        UnappliedEdits& unappliedEdits,
                        const EditLogs& engineLogs,
                        StatusSink statusSink,
                        std::shared_ptr<std::atomic<bool>> ownerAlive)
    : lock (engineLock)
    , host (hostToUse)
    , session (sessionToRead)
    , lanes (laneBank)
    , watch (bridgeWatch)
    , engagement (laneEngagement)
    , commit (oneClipCommit)
    , unapplied (unappliedEdits)
    , logs (engineLogs)
    , status (std::move (statusSink))
    , alive (std::move (ownerAlive))
{
}

void EditorLink::setTransportRequestCallback (TransportRequestCallback callback)
{
    transportRequestCallback = std::move (callback);
}

void EditorLink::setBarActionCallback (BarActionCallback callback) { pushEditCommit = std::move (callback); }

bool EditorLink::showEditor (juce::String& errorText)
{
    if (! session.isOpen())
    {
        errorText = "Choose a clip on the KIVO panel first.";
        return false;
    }

    // Comes before the file-lane return, because such a session engages its lanes too but opens no
    // editor window here.
    engagement.setEngaged (true);

    if (session.isFileLanes())
        return true;

    const auto readyText = watch.needsUpdate() ? juce::String ("Editor open. KIVO Bridge needs an update.")
                                               : juce::String ("Editor open. Bridge engaged.");

    {
        const juce::ScopedLock sl (lock);

        // An open session isn't enough: the host needs one of its own, and that is checked under
        // the lock.
        if (! host.hasSession())
        {
            errorText = "Choose a clip on the KIVO panel first.";
            return false;
        }

        // With the window already open, the call stays under the lock; only making a new window
        // has to leave it.
        if (host.isEditorWindowOpen())
        {
            host.openEditor();
            status (readyText);
            return true;
        }
    }

    // A new window is made outside the lock, so the lanes keep rendering while it comes up.
    if (host.openEditor())
    {
        status (readyText);
        return true;
    }

    // The host's own status goes to the log, while the user gets a message that names the plug-in.
    logs.appendApplyLog ("status: " + host.statusText());
    errorText = formatMessage ("editor-no-window", { { "editor", host.pluginName() } });
    return false;
}

bool EditorLink::bringEditorToFront()
{
    const juce::ScopedLock sl (lock);
    return host.showEditorWindow();
}

bool EditorLink::isEditorOpen() const
{
    const juce::ScopedLock sl (lock);
    return host.isEditorWindowOpen();
}

// The handlers hold this object by plain pointer, so the host must not call them once it is gone.
// They look up the owner's callbacks at the time of the call, so those can be set before or after
// this runs, and an unset one is skipped.
void EditorLink::installCallbacks()
{
    host.setTransportRequestHandler (
        [this] (ara::TransportRequest request, double a, double b)
        {
            if (transportRequestCallback != nullptr)
                transportRequestCallback (request, a, b);
        });

    // A position request carries one value; the second is filled with 0.0 so that both kinds reach
    // the same callback.
    host.setTransportPositionHandler (
        [this] (ara::TransportRequest request, double a)
        {
            if (transportRequestCallback != nullptr)
                transportRequestCallback (request, a, 0.0);
        });

    host.setEditorBarHandlers ([this] { return transportBarState(); },
                               [this] (ara::EditAraHost::EditorBarAction action)
                               {
                                   if (! session.isOpen())
                                       return;

                                   using Action = ara::EditAraHost::EditorBarAction;

                                   // Switches what is heard before the action is passed on, so the
                                   // owner's callback already finds the new listening state. Other
                                   // actions leave it as it is.
                                   if (action == Action::edited || action == Action::original)
                                       engagement.setListenOriginal (action == Action::original);

                                   if (pushEditCommit != nullptr)
                                       pushEditCommit (action);
                               });

    // The position goes to each lane that has a renderer, under one hold of the lock, so code that
    // takes the same lock never sees only some of the lanes moved.
    host.setSampleCountHandler (
        [this] (std::int64_t sample)
        {
            const juce::ScopedLock sl (lock);

            for (int lane = 0; lane < EditLaneBank::maxLanes; ++lane)
                if (auto* renderer = lanes.renderer (lane))
                    renderer->setSeekTarget (sample);
        });
}

void EditorLink::refreshBar()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        host.refreshEditorBar();
        return;
    }

    // The request and worker threads never wait for the bar; the alive token drops a late
    // refresh.
    juce::MessageManager::callAsync (
        [this, stillAlive = alive]
        {
            // The token is captured by value and outlives this object, so it has to be read before
            // anything is reached through the captured pointer.
            if (stillAlive->load())
                host.refreshEditorBar();
        });
}

// Runs when the host's bar asks for its state. The facts are copied in one hold of the lock, so
// names, phase and clip flags belong together.
ara::EditorBarState EditorLink::transportBarState()
{
    // changedSinceApply starts as true and is asked for only once a single clip is committed, so
    // the bar shows that clip as applied only after hasUnappliedChanges has said no.
    EditBarFacts facts;
    facts.sessionOpen = session.isOpen();
    facts.listeningToOriginal = engagement.isListeningToOriginal();
    facts.multiClip = session.isMultiClip();

    if (! facts.sessionOpen)
        return editorBarStateFor (facts);

    {
        const juce::ScopedLock sl (lock);
        facts.trackName = session.spec().trackName;
        facts.clipName = session.spec().clipName;
        facts.commitPhase = commit.phase();
        facts.revertRunning = commit.isRevertRunning();

        // Tracks are filled in for a one-clip session too, although its label comes from the names
        // in the spec.
        for (const auto& track : session)
        {
            EditBarFacts::Track shown;
            shown.name = track->trackName;

            for (const auto& clip : track->clips)
            {
                shown.clipNames.push_back (clip.clip.clipName);
                // Uses the flag stored with the clip instead of asking the editor again. A track
                // with flags true, false, true adds 2, which editorBarStateFor takes off the clip
                // count.
                shown.unchangedClips += clip.unchanged ? 1 : 0;
            }

            facts.tracks.push_back (std::move (shown));
        }
    }

    // Only an applied clip needs the editor's change count, which takes the lock again.
    if (! facts.multiClip && facts.commitPhase == EditCommitController::Phase::committed)
        facts.changedSinceApply = unapplied.hasUnappliedChanges();

    return editorBarStateFor (facts);
}
} // namespace orvantide::edit
