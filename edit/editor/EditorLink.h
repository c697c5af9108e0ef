#pragma once

#include "ara/EditAraHost.h"
#include "edit/lanes/BridgeWatch.h"
#include "edit/commit/EditCommitController.h"
#include "edit/lanes/EditLaneBank.h"
#include "edit/EditLogs.h"
#include "edit/lanes/LaneEngagement.h"
#include "edit/opening/SessionTracks.h"
#include "edit/commit/UnappliedEdits.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvantide::edit
{
/** The editor's window as the KIVO edit engine sees it: shown or brought up, the state its bar
    shows and the bar's actions, the transport requests and seeks the editor makes, handed to
    the owner and to the lanes.

    Threads: the message thread, except refreshBar (any thread, posted to the message thread)
    and the editor's handlers, which the host calls on the message thread; what the lanes and
    the session hold is read under the engine's lock. */
class EditorLink
{
public:
    using StatusSink = std::function<void (const juce::String&)>;
    using TransportRequestCallback = std::function<void (ara::TransportRequest, double, double)>;
    using BarActionCallback = std::function<void (ara::EditAraHost::EditorBarAction)>;

    EditorLink (juce::CriticalSection& engineLock,
                ara::EditAraHost& host,
                const SessionTracks& session,
                EditLaneBank& lanes,
                const BridgeWatch& watch,
                LaneEngagement& engagement,
                const EditCommitController& oneClipCommit,
                UnappliedEdits& unapplied,
                const EditLogs& logs,
                StatusSink status,
                std::shared_ptr<std::atomic<bool>> ownerAlive);

    /** Opens the editor window (or brings it up), engaging the Bridges; false with the user's
        text. */
    bool showEditor (juce::String& errorText);

    bool bringEditorToFront();

    bool isEditorOpen() const;

    /** Wires the open session's editor to the engine: its transport requests reach the owner,
        its bar reads transportBarState and its actions switch what the lanes play before the
        owner hears of them, its seeks reach every lane. [message thread, under the engine's
        lock] */
    void installCallbacks();

    /** What the editor window's bar shows: the session's label, how many clips an Apply
        writes, and the apply state (see editorBarStateFor). */
    ara::EditorBarState transportBarState();

    /** Tells the editor window's bar that its state changed, on the message thread. [any thread] */
    void refreshBar();

    /** Refreshes the bar when it goes, after the engine's lock it was made before is released. */
    struct BarRefreshAfter
    {
        EditorLink& editor;
        ~BarRefreshAfter() { editor.refreshBar(); }
    };

    /** The owner's callbacks; each empty until set, and skipped while empty. */
    void setTransportRequestCallback (TransportRequestCallback callback);
    void setBarActionCallback (BarActionCallback callback);

private:
    juce::CriticalSection& lock;
    ara::EditAraHost& host;
    const SessionTracks& session;
    EditLaneBank& lanes;
    const BridgeWatch& watch;
    LaneEngagement& engagement;
    const EditCommitController& commit;
    UnappliedEdits& unapplied;
    const EditLogs& logs;
    StatusSink status;
    std::shared_ptr<std::atomic<bool>> alive;

    TransportRequestCallback transportRequestCallback;
    /** Hands an editor-bar action on to Live once the lanes play what it asks. */
    BarActionCallback pushEditCommit;

    JUCE_DECLARE_NON_COPYABLE (EditorLink)
};
} // namespace orvantide::edit
