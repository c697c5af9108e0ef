#pragma once

#include "align/AlignJobs.h"
#include "live/BridgeRecords.h"
#include "live/CommandResponse.h"
#include "records/RecoveryRecord.h"

#include <functional>
#include <memory>

namespace orvantide::align
{
/** What the Live action routing and the main window use of the TELVA workflow: preparing a
    changed list, aligning, Apply and Revert and settling Live's answer, and the checks and
    files around them. The main window holds one and replaces it only before Live's side
    sends anything (tests). Each operation says on which thread it is called; the request
    side never blocks on the message thread through it except where a time limit is stated. */
class IAlignWorkflow
{
public:
    virtual ~IAlignWorkflow() = default;

    /** Prepares the audio of a changed TELVA list and, on every path, ends with one call of
        `finish` (the list to keep, ok, the user text), which hands the outcome to the waiting
        list command. [message thread] */
    using FinishPreparation =
        std::function<void (const bridge::LiveSession& kept, bool ok, const juce::String& text)>;
    virtual void handleLiveSessionUpdate (const bridge::CommandRequest& request,
                                          const bridge::LiveSession& list,
                                          FinishPreparation finish) = 0;

    /** Starts the aligner; fills the job and signals `done` when the Align opened or ended; ends
        the operation gate's operation when the alignment ends; honours `giveUp`. [message thread] */
    virtual void startAligning (const bridge::LiveSession& list,
                                const juce::String& operationId,
                                std::shared_ptr<AlignJob> job) = 0;

    /** Prepares the aligned Dubs for Apply, fills the step's job and signals it. [message thread] */
    virtual void continueAlignApply (const AlignApplyStep& step) = 0;

    /** The Revert of two or more Dubs, filling the reply. [bridge request thread] */
    virtual void revertPreparedDubs (const bridge::CommandRequest& request,
                                     const bridge::LiveSession& list,
                                     bridge::CommandResponse& reply) = 0;

    /** Verifies and settles Live's answer to an Apply or Revert and fills the reply; a
        request thread runs it through the bounded message-thread runner. [message thread] */
    virtual bool finishReplacementResult (const bridge::CommandRequest& request,
                                          const bridge::LiveSession& list,
                                          bool revert,
                                          bridge::CommandResponse& reply) = 0;

    /** Readable Guide and Dub audio with equal rates matching Live's; else a user sentence. */
    virtual bool checkGuideAndDubAudio (const bridge::LiveSession& list, juce::String& errorOut) = 0;

    /** A "reverted-" copy of the protected original, or empty when none could be made. */
    virtual juce::String placeRevertedAudio (const records::RecoveryRecord& record,
                                             const juce::String& projectPath) = 0;

    /** True when it refused the Apply or Revert (no id, or its record is completed) and filled
        the reply. [bridge request thread] */
    virtual bool checkAlignRequestStillOpen (const bridge::CommandRequest& request,
                                             bridge::CommandResponse& reply) = 0;

    /** The key of the Guide and Dub selection of a list. */
    virtual juce::String alignSelectionKey (const bridge::LiveSession& list) = 0;

    /** Wakes a running alignment after the main window set its stop flag. [any thread] */
    virtual void wakeAlignment() = 0;

    /** The steps of the session update job, off the message thread. */
    virtual bool prepareAlignWorkingAudio (const bridge::LiveSession& list, juce::String& textOut) = 0;
    /** Also fills the peaks of every present role's clip in the list. */
    virtual bool checkAlignWorkingFiles (bridge::LiveSession& list, juce::String& textOut) = 0;
    virtual bool ensureSharedArrangementWindow (const bridge::LiveSession& list, juce::String& textOut) = 0;

    /** Takes a prepared list over. [message thread] */
    virtual void applyPreparedAlignSession (const SessionUpdateResult& result) = 0;

    /** The working Guide and Dub files of the list. [any thread] */
    virtual juce::File guideFileFor (const bridge::LiveSession& list) = 0;
    virtual juce::File dubFileFor (const bridge::LiveSession& list) = 0;

    /** A low-level TELVA failure as a user sentence. [any thread] */
    virtual juce::String explainAlignFailure (const juce::String& failure, bool preparedAudioIntact) = 0;

    /** True when an Apply or Revert of the record may go on; else false with the reason. */
    virtual bool alignChangeBlocker (const records::RecoveryRecord& record, juce::String& reasonOut) = 0;

    /** TELVA's records of the current list are pending, uncertain or unreadable. [any thread] */
    virtual bool alignRecordsUncertain (const bridge::LiveSession& list) = 0;

    /** The Dub number of the current member of the running TELVA group of that operation, or 0
        when no group of it runs. [any thread] */
    virtual int groupMemberForOperation (const juce::String&) { return 0; }

    /** Ends the running TELVA group as uncertain: its remaining members are rolled back and its
        record says "uncertain". [any thread] */
    virtual void endGroupAsUncertain (const bridge::LiveSession&) {}

    /** Live is about to be given the files of this written record (its pending file and its
        protected copy): from now on no cleanup of unrecorded files takes them. Called by the
        Revert of one Dub, which writes its record itself. [bridge request thread] */
    virtual void filesGoToLive (const records::RecoveryRecord&) {}
};
} // namespace orvantide::align
