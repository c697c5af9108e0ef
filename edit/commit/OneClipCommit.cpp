/*
 * Drives Apply and Revert for a session with one clip, joining the commit controller to the editor
 * host, the lanes and the log. startApply hands the controller the clip's material, and the
 * controller calls back into renderSingleClip, which renders on a worker under a time limit.
 * Live's reply then comes in through handleCommitResult, or abandonCommit withdraws the request.
 * The engine lock guards the controller throughout, and a render that runs out of time sets a
 * stuck flag that blocks further Applies and Reverts.
 */
#include "edit/commit/OneClipCommit.h"

#include "messages/FormatMessage.h"

using orvantide::messages::formatMessage;

namespace orvantide::edit
{
using orvantide::shared::EditSessionState;

namespace
{
    std::int64_t wallClockMs() { return juce::Time::currentTimeMillis(); }
} // namespace

OneClipCommit::OneClipCommit (juce::CriticalSection& engineLock,
                              const SessionTracks& sessionToRead,
                              ara::EditAraHost& hostToUse,
                              EditLaneBank& laneBank,
                              LaneEngagement& laneEngagement,
                              ChangesSinceApply& changesSinceApply,
                              EditCommitController& controller,
                              FileClaims& fileClaims,
                              const EditLogs& engineLogs,
                              std::atomic<bool>& stuck,
                              EditorLink& editorLink)
    : lock (engineLock)
    , session (sessionToRead)
    , host (hostToUse)
    , lanes (laneBank)
    , engagement (laneEngagement)
    , changes (changesSinceApply)
    , commit (controller)
    , claims (fileClaims)
    , logs (engineLogs)
    , editorStuck (stuck)
    , editor (editorLink)
{
    // The controller keeps this pointer and callbacks that capture this object, so it must not
    // call them once this object is gone.
    commit.setFileClaims (&claims);
    commit.setRenderer ([this] (const EditCommitController::RenderRequest& request)
                        { return renderSingleClip (request.outputFile); });

    commit.setCommittedCallback ([this] { engagement.setEngaged (false); });

    commit.setRevertedCallback ([this] { engagement.setEngaged (true); });
}

// Runs inside commitAndRender, while startApply already holds the same lock; that works because a
// juce::CriticalSection can be entered again by its own thread. False makes the controller treat
// the render as failed.
bool OneClipCommit::renderSingleClip (const juce::File& file)
{
    // The lock is held for the render, which runs on a worker: the lanes wait, as they would
    // for a render on this thread, and the worker uses the host on this thread's behalf.
    const juce::ScopedLock sl (lock);

    if (editorStuck.load() || ! host.hasSession())
        return false;

    // Read once, so the log below names the limit this render really had.
    const auto limit = renderLimit.load();
    const auto result = renderWorker.run (
        file,
        [&renderer = host] (const juce::File& into, const std::atomic<bool>& stop, juce::String& text)
        { return renderer.renderToFile (into, 24, stop, text); },
        limit);

    if (result.outcome != RenderWorker::Outcome::timedOut)
    {
        // The host is touched again only when the worker has ended; after a timeout the worker may
        // still be using it.
        host.noteRenderStatus (result.status);
        return result.outcome == RenderWorker::Outcome::rendered;
    }

    // It may still write its temporary: noted before the Apply lets go of the file's own note,
    // so that the next start removes what a program ended meanwhile leaves of it.
    claims.note (RenderWorker::temporaryFor (file));
    // From here on renders, startApply and startRevert are refused; nothing in this code clears
    // the flag.
    editorStuck = true;
    logs.appendApplyLog ("status: " + host.pluginName() + " did not finish the render of "
                         + file.getFileName() + " within " + juce::String (limit)
                         + " ms; the session can't be used until Orvantide " + "restarts.");
    return false;
}

juce::String OneClipCommit::editorStuckText() const
{
    return formatMessage ("editing-stopped-restart", { { "clip", session.sessionClipLabel() } });
}

bool OneClipCommit::startApply (const juce::String& requestId,
                                EditCommitController::RenderRequest& request,
                                juce::String& message)
{
    // Declared before the lock, so it is destroyed after the lock is released, on every way out,
    // the early returns included.
    const EditorLink::BarRefreshAfter refresh{ editor };

    if (! session.isOpen())
    {
        message = "Choose a clip on the KIVO panel first.";
        return false;
    }

    if (session.isMultiClip())
    {
        message = "Applying several clips is not available yet.";
        return false;
    }

    if (editorStuck.load())
    {
        message = editorStuckText();
        return false;
    }

    const juce::ScopedLock sl (lock);
    // Taken before the render, so an analysis that starts while it runs is not part of this count.
    changes.noteApplyStarted (host.analysisStartCount());
    // An earlier request that waited longer than 60,000 ms is first turned uncertain, so the new
    // one doesn't meet it as still waiting.
    commit.liveAnswerTimedOut (wallClockMs(), EditCommitController::answerLimitMs);

    if (host.hasSession())
    {
        const auto info = host.sessionInfo();

        // Length and rate come from the host, and only the channel count can fall back to the
        // session: 0 channels from the host and 2 in the session give 2. Without a usable length
        // and rate the controller keeps the material it had.
        if (info.length > 0 && info.sampleRate > 0.5)
            commit.setSessionMaterial (session.spec().sourceFile,
                                       session.spec().clipStart,
                                       info.length,
                                       info.sampleRate,
                                       info.channels >= 1 ? info.channels : session.spec().channelCount);
    }

    if (host.pluginName().isNotEmpty())
        commit.setEditorName (host.pluginName());

    // Returns only after the render has finished; true means the file passed its check and the
    // wait for Live has begun.
    if (commit.commitAndRender (requestId, request, wallClockMs()))
    {
        if (auto* renderer = lanes.renderer (0))
            renderer->setSessionState (EditSessionState::committing);

        return true;
    }

    logs.appendApplyLog ("status: " + commit.status());
    message = commit.actionMessage (session.sessionClipLabel());

    // Tested a second time because the render just made may have set the flag; the restart text
    // then replaces the controller's failure text.
    if (editorStuck.load())
        message = editorStuckText();

    return false;
}

bool OneClipCommit::startRevert (const juce::String& requestId,
                                 EditCommitController::RenderRequest& request,
                                 juce::String& message)
{
    const EditorLink::BarRefreshAfter refresh{ editor };

    if (session.isMultiClip())
    {
        message = "Revert of several clips is not available yet.";
        return false;
    }

    if (editorStuck.load())
    {
        message = editorStuckText();
        return false;
    }

    const juce::ScopedLock sl (lock);
    commit.liveAnswerTimedOut (wallClockMs(), EditCommitController::answerLimitMs);

    // No renderer is involved here: the controller prepares the revert file itself and waits for
    // Live at once, so the host's material isn't refreshed first.
    if (commit.beginRevert (requestId, request, wallClockMs()))
        return true;

    logs.appendApplyLog ("status: " + commit.status());
    message = commit.actionMessage (session.sessionClipLabel());
    return false;
}

bool OneClipCommit::handleCommitResult (const juce::String& requestId,
                                        const EditCommitController::LiveAnswer& answer,
                                        juce::String& message)
{
    const EditorLink::BarRefreshAfter refresh{ editor };

    const juce::ScopedLock sl (lock);

    if (commit.liveAnswered (requestId, answer))
    {
        // A true answer may belong to an Apply or a Revert, and the phase tells which; only a
        // verified Apply is noted as one.
        const bool committed = commit.phase() == EditCommitController::Phase::committed;

        if (committed)
            changes.noteApplyVerified();

        // After a Revert the lane's state follows the engagement: realtimePlayback when engaged,
        // otherwise editing. Without a lane 0 renderer the answer still counts as handled.
        if (auto* renderer = lanes.renderer (0))
            renderer->setSessionState (committed                ? EditSessionState::committed
                                       : engagement.isEngaged() ? EditSessionState::realtimePlayback
                                                                : EditSessionState::editing);

        return true;
    }

    logs.appendApplyLog ("status: " + commit.status());
    message = commit.actionMessage (session.sessionClipLabel());
    return false;
}

bool OneClipCommit::awaitsCommitResult (const juce::String& requestId)
{
    const juce::ScopedLock sl (lock);
    return commit.awaitsAnswer (requestId);
}

void OneClipCommit::abandonCommit (const juce::String& requestId, const juce::String& reason)
{
    const EditorLink::BarRefreshAfter refresh{ editor };
    const juce::ScopedLock sl (lock);

    // Logged only when a request was really withdrawn; an abandon that comes too late or names
    // another request leaves the log alone.
    if (commit.abandon (requestId, reason))
        logs.appendApplyLog ("status: " + commit.status());
}

juce::String OneClipCommit::lastActionMessage() const
{
    const juce::ScopedLock sl (lock);
    // No clip name is passed in here, unlike in the start methods. When the controller has no
    // text, the host's status stands in.
    const auto text = commit.actionMessage ({});
    return text.isNotEmpty() ? text : host.statusText();
}

void OneClipCommit::clearCommitState()
{
    const juce::ScopedLock sl (lock);
    // When the late request had left the controller uncertain, this also puts it back in the phase
    // before that operation.
    commit.clearLateAnswer();
}
} // namespace orvantide::edit
