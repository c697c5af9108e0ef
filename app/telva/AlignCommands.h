#pragma once

#include "align/AlignRun.h"
#include "align/IAlignWorkflow.h"
#include "app/status/DiagnosticsFeed.h"
#include "app/GuardedSteps.h"
#include "app/RepeatedRequestReplies.h"
#include "app/integrations/IntegrationChoices.h"
#include "app/telva/ReplacementTracker.h"
#include "edit/IEditWorkflow.h"
#include "live/BridgeRecords.h"
#include "live/CommandResponse.h"
#include "messages/StatusBoard.h"
#include "panel/PanelHost.h"
#include "records/AlignOperationGate.h"
#include "records/SessionStore.h"
#include "records/SetMemory.h"

#include <functional>
#include <mutex>

namespace orvantide::app
{
/** TELVA's commands of Live's side: the Dub options, Align, Apply ("commit") and Revert with
    their guards; Live's answers to an Apply or Revert (the result requests, the watchdog that
    gives an answer up, the rejection of a late one); the check before the Guide or a Dub
    changes; and the TELVA-in-KIVO state the panels show. TELVA's run state and the waits of
    an Align and an Apply are the AlignRun's, which the commands share with the TELVA workflow.
    Each operation says on which thread it runs.

    Live's device asks again when an answer is slow: a repeat of an Apply, a Revert or a result
    (the same request, or a result for the same operation and Dub) gets the first one's reply
    and changes nothing. */
class AlignCommands final
{
public:
    /** What the commands tell their owner. */
    class Owner
    {
    public:
        virtual ~Owner() = default;

        /** The connection status may read differently now. [message thread] */
        virtual void alignStatusChanged() = 0;

        /** A TELVA operation ended; the program may quit when nothing else holds it.
            [message thread, or the request thread] */
        virtual void alignWorkEnded() = 0;
    };

    /** The services the commands use; each outlives the commands. */
    struct Services
    {
        const GuardedSteps& steps;
        DiagnosticsFeed& diagnostics;
        orvantide::messages::StatusBoard& statusBoard;
        ReplacementTracker& replacements;
        records::AlignOperationGate& gate;
        const records::SessionStore& store;
        /** The bridge's current TELVA list (LiveBridgeServer::currentSession) [any thread]. */
        std::function<bridge::LiveSession()> currentList;
        const IntegrationChoices& choices;
        records::SetMemory& setMemory;
        Owner& owner;
    };

    explicit AlignCommands (Services services);

    /** The user text of every command refused because the program is going away. */
    static constexpr const char* shuttingDownText = "TELVA is shutting down. No Live change was made.";

    /** Align, Apply and Revert while an answer of this run from Live never came. */
    static constexpr const char* restartText =
        "TELVA recovery is uncertain. Restart Orvantide before trying again.";

    /** Align, Apply and Revert while a Dub's record, left unsettled by an earlier run, could not
        be settled from the clip Live reported: adding the Dub again settles it once the clip
        plays a file the record knows, where the record put it. */
    static constexpr const char* unsettledDubText =
        "TELVA couldn't tell which audio Live plays for this Dub, so it kept every file. Put the clip back "
        "where it was in Live, or undo your changes to it, then add the Dub again.";

    /** The workflows the commands drive; replaced only before Live's side sends anything. */
    void useWorkflows (orvantide::align::IAlignWorkflow& align, orvantide::edit::IEditWorkflow& edit);

    //==============================================================================
    // The commands [bridge request thread, or the message thread itself]

    /** "dubOptions": how many Dubs the aligner takes, whether it is the built-in one, and the
        tracks remembered for the clip's track. */
    void serveDubOptions (const bridge::CommandRequest& request, bridge::CommandResponse& reply);

    /** "align", "commit" or "revert", after the guards over the Dubs of the current list; a
        repeated "commit" or "revert" gets the first one's reply while its operation lasts. */
    void serveAlignCommand (const bridge::CommandRequest& request,
                            const bridge::LiveSession& list,
                            bridge::CommandResponse& reply);

    void serveAlign (const bridge::LiveSession& list, bridge::CommandResponse& reply);
    void serveCommit (const bridge::CommandRequest& request,
                      const bridge::LiveSession& list,
                      bridge::CommandResponse& reply);
    void serveRevert (const bridge::CommandRequest& request,
                      const bridge::LiveSession& list,
                      bridge::CommandResponse& reply);

    /** "commitResult", "revertResult": Live's answer, settled on the message thread; a repeat
        gets the first one's reply. */
    void serveResult (const bridge::CommandRequest& request,
                      const bridge::LiveSession& list,
                      bridge::CommandResponse& reply);

    /** The guards of Align, Apply and Revert over the Dubs of the current list (never the
        Guide): a warped-clip preparation that may cover a Dub, an open KIVO record holding
        one, TELVA recovery left uncertain in this run, and a Dub record left unsettled. True
        when it refused. */
    bool refuseForAlignGuards (bridge::CommandResponse& reply);

    /** The bridge's check before the Guide or a Dub changes. [bridge request thread] */
    bool canChangeSelectedClips (const bridge::CommandRequest& request, juce::String& errorOut);

    /** The bridge's result lease check: the id is that of the awaited or the previous
        replacement. [bridge request thread] */
    bool checkReplacementResultLease (const juce::String& lifecycleId, juce::String& errorOut);

    //==============================================================================
    // Live's answer to an Apply or Revert

    /** Arms the watchdog of an Apply or a one-Dub Revert that went to Live: count x 60,000 ms
        later (count at least 1) an answer that never came is given up. Nothing is armed for
        an empty operation id. [bridge request thread] */
    void armReplacementFinalizationWatchdog (const bridge::CommandRequest& request,
                                             const bridge::LiveSession& list,
                                             bool revert,
                                             const juce::String& operationId,
                                             int count);

    /** Gives up Live's answer to the operation of the request: its record becomes uncertain,
        the wait for Live ends, TELVA recovery is marked uncertain, the gate closes and the
        user is told to restart. Fills the reply. [any thread] */
    void abandonReplacementResultAfterTimeout (const bridge::CommandRequest& request,
                                               const bridge::LiveSession& list,
                                               bool revert,
                                               bridge::CommandResponse& reply);

    /** Settles Live's answer on the message thread through the bounded runner, waiting up to
        20,000 ms; a step that never started is given up, one that still runs is reported as
        such. [bridge request thread, or the message thread itself] */
    bool finishReplacementResultOnMessageThread (const bridge::CommandRequest& request,
                                                 const bridge::LiveSession& list,
                                                 bool revert,
                                                 bridge::CommandResponse& reply);

    /** Whether a refused result came from the device that holds the lease. */
    enum class Sender
    {
        unverified, // it failed the identity, lifecycle or lease check (or did not parse)
        verified
    };

    /** A result refused before it was handled. From a verified sender, a KIVO result ends the
        wait for Live, and a TELVA result whose operation the gate still holds leaves its record
        uncertain and TELVA recovery uncertain. Anyone can send an unverified one, so it is only
        logged: it changes no record and no flag. [bridge request thread] */
    void rejectReplacementFinalization (const bridge::CommandRequest& request,
                                        const juce::String& reason,
                                        Sender sender = Sender::unverified);

    /** Tells the user that an Apply's preparation outlived its limit. [message thread] */
    void commitPreparationTimedOut();

    //==============================================================================
    // TELVA's run state [any thread]

    /** The stop request, the recovery-uncertain latch, the selection last aligned and the
        built-in flag. */
    /** TELVA's run state, which the commands keep and share with the TELVA workflow. */
    align::AlignRun& run() { return alignRun; }
    const align::AlignRun& run() const { return alignRun; }

    /** "alignCancel": sets the TELVA stop flag and wakes the running alignment. */
    void requestAlignStop();

    /** The TELVA recovery-uncertain latch is set, or the current list's records say so. */
    bool isAlignRecoveryUncertain();

    /** Latches the flag when the current list's records say so. */
    void latchAlignRecoveryUncertain();

    /** The built-in aligner runs, or is the one chosen for new work. */
    bool usesBuiltInAligner();

    /** A TELVA user text worded for the aligner in use (the texts are written for VocAlign). */
    juce::String wordForActiveAligner (const juce::String& text) const;

    /** The body of the job that checks a new Guide and Dub off the message thread; posts what
        it found to the message thread. [worker thread] */
    void runSessionUpdateJob (const bridge::CommandRequest& request,
                              const bridge::LiveSession& list,
                              const juce::String& givenText);

    /** A copy of the TELVA-in-KIVO state for the panels. */
    orvantide::panel::EditAlignState editAlignSnapshot();

    /** Sets the TELVA-in-KIVO result text that the panels show for a minute. */
    void setEditAlignResultText (const juce::String& text);

private:
    static juce::String replyKeyOf (const bridge::CommandRequest& request);
    bool answerRepeatedChange (const bridge::CommandRequest& request,
                               const bridge::LiveSession& list,
                               const juce::String& key,
                               bridge::CommandResponse& reply);
    bool answerRepeatedResult (const bridge::CommandRequest& request,
                               const juce::String& key,
                               bridge::CommandResponse& reply);
    void answerAsFirst (const bridge::CommandRequest& request,
                        const bridge::CommandResponse& first,
                        bridge::CommandResponse& reply);
    bool settleResultOnMessageThread (const bridge::CommandRequest& request,
                                      const bridge::LiveSession& list,
                                      bool revert,
                                      bridge::CommandResponse& reply,
                                      const juce::String& replyKey);
    void onReplacementWatchdogExpired (const bridge::CommandRequest& request,
                                       const bridge::LiveSession& list,
                                       bool revert,
                                       const juce::String& operationId);
    bool markOperationRecordUncertain (const bridge::LiveSession& list,
                                       const juce::String& operationId,
                                       juce::String& backupPathOut,
                                       juce::String& writeErrorOut);
    int commitWaitLimitMs (const bridge::LiveSession& list);
    juce::String viaTranslator (const juce::String& text, bool preparedAudioIntact = false);

    Services services;
    align::AlignRun alignRun;
    orvantide::align::IAlignWorkflow* alignWorkflow = nullptr;
    orvantide::edit::IEditWorkflow* editWorkflow = nullptr;

    // The replies of the latest Applies, Reverts and results, for their repeats.
    RepeatedRequestReplies replies;

    // The TELVA-in-KIVO run state shown by the panels.
    std::mutex editAlignLock;
    orvantide::panel::EditAlignState editAlignState;
    juce::String editAlignResultText;
    juce::int64 editAlignResultTime = 0;

    JUCE_DECLARE_NON_COPYABLE (AlignCommands)
};
} // namespace orvantide::app
