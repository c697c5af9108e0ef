#pragma once

#include "ara/EditAraHost.h"
#include "edit/commit/ChangesSinceApply.h"
#include "edit/commit/EditCommitController.h"
#include "edit/lanes/EditLaneBank.h"
#include "edit/EditLogs.h"
#include "edit/editor/EditorLink.h"
#include "edit/commit/FileClaims.h"
#include "edit/lanes/LaneEngagement.h"
#include "edit/commit/RenderWorker.h"
#include "edit/opening/SessionTracks.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace orvantide::edit
{
/** The Apply and Revert of a one-clip session: the editor's render of the clip into a new file
    for Live (on a worker, with a time limit, after which the editor counts as stuck until the
    program restarts), the prepared original for a Revert, Live's answer checked by the commit
    controller, and lane 0's state along the way. Every step tells the editor's bar.

    Threads: the message thread; each step takes the engine's lock. */
class OneClipCommit
{
public:
    /** How long an Apply waits for the editor's render of the single clip; an Apply waits 25 s
        for its whole step. */
    static constexpr int renderLimitMs = 20000;

    OneClipCommit (juce::CriticalSection& engineLock,
                   const SessionTracks& session,
                   ara::EditAraHost& host,
                   EditLaneBank& lanes,
                   LaneEngagement& engagement,
                   ChangesSinceApply& changes,
                   EditCommitController& commit,
                   FileClaims& claims,
                   const EditLogs& logs,
                   std::atomic<bool>& editorStuck,
                   EditorLink& editor);

    /** Renders the edit into a new file for Live; false with the user's message. */
    bool startApply (const juce::String& requestId,
                     EditCommitController::RenderRequest& request,
                     juce::String& message);

    /** A file with the prepared original for Live. */
    bool startRevert (const juce::String& requestId,
                      EditCommitController::RenderRequest& request,
                      juce::String& message);

    /** Live's answer to the running Apply or Revert; true once verified. */
    bool handleCommitResult (const juce::String& requestId,
                             const EditCommitController::LiveAnswer& answer,
                             juce::String& message);

    /** Whether the Apply or Revert of that id waits for Live's answer (or takes its late one). */
    bool awaitsCommitResult (const juce::String& requestId);

    /** Withdraws the Apply or Revert of that id before Live was asked: its file goes and the
        clip is as before it. */
    void abandonCommit (const juce::String& requestId, const juce::String& reason);

    /** The last Apply or Revert in the user's words ("this clip" for the clip). */
    juce::String lastActionMessage() const;

    /** The user cleared unfinished changes: a late answer is forgotten. */
    void clearCommitState();

    /** The limit of the render (renderLimitMs unless a test shortens it). */
    void setRenderLimit (int limitMs) { renderLimit = limitMs; }

    /** Waits at most limitMs for a render that outlived its limit to end; true when none runs. */
    bool waitForAbandonedRender (int limitMs) { return renderWorker.waitForAbandoned (limitMs); }

private:
    /** The render into the file, on a worker with the render limit; a render that outlives it
        leaves the editor stuck and never writes the file. */
    bool renderSingleClip (const juce::File& file);
    juce::String editorStuckText() const;

    juce::CriticalSection& lock;
    const SessionTracks& session;
    ara::EditAraHost& host;
    EditLaneBank& lanes;
    LaneEngagement& engagement;
    ChangesSinceApply& changes;
    EditCommitController& commit;
    FileClaims& claims;
    const EditLogs& logs;
    std::atomic<bool>& editorStuck;
    EditorLink& editor;

    std::atomic<int> renderLimit{ renderLimitMs };
    /** One that outlived its limit is waited for before the host goes. */
    RenderWorker renderWorker;

    JUCE_DECLARE_NON_COPYABLE (OneClipCommit)
};
} // namespace orvantide::edit
