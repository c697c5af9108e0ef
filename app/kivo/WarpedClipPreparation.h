#pragma once

#include "edit/warped/HostCommand.h"
#include "edit/warped/WarpedPrepLog.h"
#include "edit/warped/WarpedPreparation.h"
#include "edit/warped/WarpedPreparationLock.h"
#include "edit/warped/WarpedRecoveryPreflight.h"
#include "live/BridgeRecords.h"
#include "live/CommandResponse.h"
#include "platform/LiveWindowAccess.h"

#include <functional>

namespace orvantide::app
{
/** The preparation of a warped clip through Live's Consolidate, one step per bridge command of
    Live's side: admit the clip and post Consolidate, record the consolidated file and bind the
    undo proof, authorise Live's Undo only against a fresh reading of its Edit menu, copy the
    audio once Live has undone the Consolidate, or end the preparation on an abort. It owns the
    transaction, its lock file and the preparation's diagnostics log; Live's windows are reached
    only through the access it is given. The commands run on the bridge request thread and
    block it; only the Consolidate step itself runs on the message thread. */
class WarpedClipPreparation final
{
public:
    struct Services
    {
        platform::ILiveWindowAccess& windows;
        juce::File sessionsFolder; // the KIVO sessions folder, where the lock and copies go
        juce::File dataRoot;       // its "diagnostics" folder holds "warped-prep.log"
        std::function<void (const juce::String&)> appendRuntimeLog;
        std::function<juce::StringArray()> liveLibraryFolders;
        /** Live's interface language as read; empty when unknown. */
        std::function<juce::String()> liveLanguage;
        /** Whether the remembered Set's Consolidate folder got a file since the dispatch. */
        std::function<bool()> consolidateFolderHasNewFile;
        /** Told the Set and the time (ms) of each posted Consolidate. */
        std::function<void (const juce::String&, juce::int64)> consolidateDispatched;
    };

    explicit WarpedClipPreparation (Services services);

    static constexpr int consolidateLimitMs = 15000;
    static constexpr int retryPauseMs = 400;

    /** One of the six preparation commands (not the preflight). */
    static bool isPreparationCommand (live::BridgeCommand command);

    /** Reads the lock file left by an earlier run; only the first call reads. [message thread] */
    void loadLockOnce() { lock.loadWarpedPreparationLock(); }

    /** The six commands; any other is refused. [bridge request thread] */
    bridge::CommandResponse handleWarpedClipPreparation (const bridge::CommandRequest& request);

    /** "editWarpedRecoveryPreflight": the warped decision for the request's clip; the caller
        applies the common refusals when the answer says so. [bridge request thread] */
    bridge::CommandResponse recoveryPreflight (const bridge::CommandRequest& request,
                                               bool& commonRefusalsApply);

    /** A KIVO request other than the six commands and those answered before the clip checks:
        when it shows the locked clip back in its original state, the uncertain preparation ends
        as restored and its lock goes. [bridge request thread] */
    void acceptRestoredClip (const bridge::CommandRequest& request);

    /** The clip a request works on, when it has one. */
    struct TargetClip
    {
        bool exists = false;
        int trackIndex = -1;
        double startBeats = 0.0;
        double lengthBeats = 0.0;
    };

    /** While a preparation is active only "editCloseSession" passes, and, while it is uncertain,
        a request whose target clip the lock cannot cover. Any other request is refused: true,
        with the reply not ok and the phase, the uncertain flag and the reason filled in.
        [bridge request thread] */
    bool refuseWhileActive (const bridge::CommandRequest& request,
                            const TargetClip& target,
                            bridge::CommandResponse& reply) const;

    static constexpr const char* finishPreparationText =
        "Finish the current warped KIVO preparation before starting KIVO work.";

    /** The user cleared unfinished changes: an uncertain preparation counts as restored by the
        user, and its lock goes; a preparation in any other phase is left alone. True when one
        was released. [message thread] */
    bool releaseAfterUserCleared();

    /** A preparation is under way or left uncertain. [any thread] */
    bool isPreparationActive() const { return preparation.isActive(); }

    orvantide::edit::WarpedPreparation& transaction() { return preparation; }
    orvantide::edit::WarpedPreparationLock& preparationLock() { return lock; }
    juce::File logFile() const { return log.file(); }

private:
    using Request = bridge::CommandRequest;
    using Reply = bridge::CommandResponse;

    Reply startReply (const Request& request) const;
    void fillWarpedReply (const Request& request, Reply& reply) const;
    void logStep (const Request& request, const juce::String& step, const juce::String& detail);

    void consolidate (const Request& request, Reply& reply);
    bool refuseForUncertainLock (const Request& request, Reply& reply);
    void startLock (const Request& request);
    void runConsolidate (const Request& request, Reply& reply);
    void markCopied (const Request& request, Reply& reply);
    void failMarkCopied (const Request& request,
                         Reply& reply,
                         const juce::String& error,
                         const juce::String& step);
    void authorize (const Request& request, Reply& reply, bool rollback);
    void complete (const Request& request, Reply& reply);
    void abort (const Request& request, Reply& reply);

    /** Marks the transaction uncertain and rewrites the lock when that changed it. */
    void becomeUncertain (const Request& request, const juce::String& reason);

    orvantide::edit::ConsolidateGuard guardFor (const Request& request) const;
    platform::EditMenuReading readEditMenuNow();

    static orvantide::edit::WarpedClipRequest clipRequestOf (const Request& request);
    static int64_t generationOf (const Request& request) { return (int64_t) request.warpedGeneration; }

    Services services;
    orvantide::edit::WarpedPreparation preparation;
    orvantide::edit::WarpedPreparationLock lock;
    orvantide::edit::WarpedPrepLog log;
    std::atomic<int64_t> warpedSourceFrames{ 0 };

    JUCE_DECLARE_NON_COPYABLE (WarpedClipPreparation)
};
} // namespace orvantide::app
