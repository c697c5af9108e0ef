#pragma once

#include "app/status/DiagnosticsFeed.h"
#include "app/kivo/EditRecoveryRecords.h"
#include "app/GuardedSteps.h"
#include "app/RepeatedRequestReplies.h"
#include "edit/commit/EditCommitController.h"
#include "edit/EditStepJob.h"
#include "live/BridgeRecords.h"
#include "live/CommandResponse.h"
#include "records/SessionStore.h"
#include "records/SharedTempoMap.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

namespace orvantide::edit
{
class EditModule;
class FileClaims;
class OneClipCommit;
} // namespace orvantide::edit

namespace orvantide::records
{
class ClipHistoryService;
}

namespace orvantide::app
{
/** Apply and Revert of the one clip of a KIVO session, as Live's side asks for them:
    "editCommit" renders the edit into a new "edited-<time>.wav" for Live, "editRevert" copies
    the clip's prepared original into a new "reverted-<time>.wav"; both record what is about to
    happen (the recovery record, and for an Apply a step of the clip's history) before they
    answer "applying" with the file. Live's "editCommitResult" or "editRevertResult" is then
    checked against what was asked and settles the record and the history.

    Live's device asks again when an answer is slow: a request with the id of an earlier one
    gets that one's reply, and a result for an operation already settled gets the reply of the
    result that settled it; neither runs again nor changes a record. A result that matches no
    operation of this program is refused and changes nothing.

    The commands run on the bridge's request thread; the engine, the records and the history are
    touched only inside message-thread steps. A refusal at any point before the answer leaves
    Live as it was. */
class EditCommitCommands final
{
public:
    /** The clip history service the Apply steps go to, and whether one exists now (the
        results touch no history when none does). [message thread] */
    struct History
    {
        std::function<records::ClipHistoryService&()> service;
        std::function<records::ClipHistoryService*()> existing;
    };

    struct Services
    {
        const GuardedSteps& steps;
        DiagnosticsFeed& diagnostics;
        const records::SessionStore& store;
        records::SharedTempoMap& tempoMap;
        History history;
        /** Live's own folders a Set may stand in (library folders); empty in tests. */
        std::function<juce::StringArray()> liveFolders;
    };

    static constexpr int stepLimitMs = 25000;
    static constexpr int resultLimitMs = 15000;

    static constexpr const char* applyRefusedText = "Live didn't take the change. Your audio is safe.";
    static constexpr const char* revertRefusedText = "Live didn't take the Revert. Your audio is safe.";
    static constexpr const char* unsafeRecordText =
        "KIVO could not keep another clip's unverified record safe. Live was not changed; editing was "
        "stopped for safety.";
    static constexpr const char* warpedRecordText =
        "KIVO recovery could not be saved for the baked warped clip. Live was not changed; editing was "
        "stopped for safety.";
    static constexpr const char* notWaitingText = "No Apply or Revert is waiting for Live.";

    explicit EditCommitCommands (Services services);
    ~EditCommitCommands();

    void useEditModule (edit::EditModule* module) { editModule = module; }

    /** The engine's one-clip Apply and Revert, its commit controller and the notes of the files
        made for Live, handed over by the engine assembly; each outlives this object. */
    void useOneClipCommit (edit::OneClipCommit& commit,
                           const edit::EditCommitController& controller,
                           edit::FileClaims& claims)
    {
        oneClip = &commit;
        commitController = &controller;
        fileClaims = &claims;
    }

    /** Whether this object answers the command now: one of the four, with an engine whose
        session is not one of several clips (those go to the group path). [request thread] */
    bool handles (live::BridgeCommand command) const;

    /** The whole reply of one of the four commands. [bridge request thread] */
    bridge::CommandResponse handle (const bridge::CommandRequest& request);

    /** The reply of an earlier request that this one repeats (the same id, or a result for the
        same operation), waiting for it while it still runs; nothing for a new request. Asked
        before the entry's checks, which a repeat must not meet again. [bridge request thread] */
    std::optional<bridge::CommandResponse> repeatedReply (const bridge::CommandRequest& request);

    /** A KIVO Apply or Revert was accepted and its result has not come back. [any thread] */
    bool isOperationInProgress() const { return inProgress.load(); }
    juce::String operationInProgressId() const;

    /** The result lease of a KIVO Apply or Revert: a result may come only from the device
        whose Apply or Revert awaits it, or from the one whose result came last. [any thread] */
    bool isResultLeaseCurrent (const juce::String& lifecycleId) const;

    /** The held clips and the recovery record of the one-clip path. */
    EditRecoveryRecords& recoveryRecords() { return records; }

    /** Where the audio of an Apply goes for the Live Set at setPath: the "Samples/Imported"
        folder of the Set's project when the Set is a saved ".als" file reached through no link
        someone else made, outside the program's storage and Live's own folders, and that folder
        is no link and can be written; else ownFolder. One runtime-log line says which and why.
        [message thread] */
    static juce::File commitAudioFolder (const juce::String& setPath,
                                         const juce::File& ownFolder,
                                         const juce::File& storageRoot,
                                         const juce::StringArray& liveFolders,
                                         const juce::String& logPrefix,
                                         const std::function<void (const juce::String&)>& log);

    /** Live's answer as the commit controller checks it: the clip's beats through the tempo map
        at the request's tempo (120 when not above 0) and the given rate (48,000 when not
        above 0). */
    static edit::EditCommitController::LiveAnswer liveAnswerOf (const bridge::CommandRequest& request,
                                                                const records::SharedTempoMap& tempoMap,
                                                                double rate);

private:
    bridge::CommandResponse applyOrRevert (const bridge::CommandRequest& request, bool revert);
    bridge::CommandResponse result (const bridge::CommandRequest& request, bool& keepReply);
    static juce::String replyKey (const bridge::CommandRequest& request);
    static bridge::CommandResponse answerToRepeat (const bridge::CommandRequest& request,
                                                   const RepeatedRequestReplies::Lookup& lookup);
    void applyEditedClipStep (const bridge::CommandRequest& request,
                              bool revert,
                              edit::Job& job,
                              const juce::String& setPath);
    void beginHistory (const bridge::CommandRequest& request);

    /** What the step of a result found, handed to the request thread by value. */
    struct ResultStep
    {
        bool ok = false;
        bool safeUnchanged = false;
        /** The result names no Apply or Revert that waits for Live. */
        bool unmatched = false;
        /** The recovery record's new state; none when the step did not run. */
        std::optional<records::RecordState> recordState;
        int outcome = 0;
        juce::String text, message;
    };

    /** [message thread] */
    ResultStep recordEditResultInHistory (const juce::String& operationId,
                                          const edit::EditCommitController::LiveAnswer& answer,
                                          bool revertResult);
    void setInProgress (bool on, const juce::String& operationId);
    void log (const juce::String& text) { services.diagnostics.appendRuntimeLog (text); }

    Services services;
    EditRecoveryRecords records;
    RepeatedRequestReplies replies;
    edit::EditModule* editModule = nullptr;
    edit::OneClipCommit* oneClip = nullptr;
    const edit::EditCommitController* commitController = nullptr;
    edit::FileClaims* fileClaims = nullptr;

    std::atomic<bool> inProgress{ false };
    mutable std::mutex operationLock;
    juce::String operationId;
    juce::String lastFinishedId;

    /** The Apply whose steps the history service's entries belong to. [message thread] */
    juce::String historyOperationId;

    JUCE_DECLARE_NON_COPYABLE (EditCommitCommands)
};
} // namespace orvantide::app
