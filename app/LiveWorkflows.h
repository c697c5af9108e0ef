#pragma once

#include "live/BridgeRecords.h"
#include "live/CommandResponse.h"
#include "panel/PanelHost.h"
#include "records/EditRecoveryStore.h"
#include "records/RecoveryRecord.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

/** The shared record through which a waiting "align" request and the message thread meet. Made
    as a shared object, so that a step finishing after the request gave up touches nothing that
    is gone; the texts are written before `done` is signalled and read only after it. */
struct AlignJob
{
    std::atomic<bool> ok { false };
    juce::String error;
    juce::WaitableEvent done { false };
    /** The aligner may change it once it knows which engine runs. */
    std::atomic<int> timeLimitMs { 20000 };
    /** The built-in engine is aligning. */
    std::atomic<bool> builtIn { false };
    /** The request stopped waiting. */
    std::atomic<bool> giveUp { false };
    /** The user stopped the alignment. */
    std::atomic<bool> stopped { false };
    /** Asked by the request side; the running alignment polls it. */
    std::atomic<bool> stopRequested { false };
    /** Guards the built-in engine's run state kept by the TELVA workflow. */
    std::mutex runLock;

    /** Sets the running alignment's stop flag and wakes it. [any thread] */
    void requestStop()
    {
        stopRequested = true;

        if (const auto wake = wakeAlignment)
            wake();
    }

    /** Set by the aligner while it runs, to be woken by requestStop. */
    std::function<void()> wakeAlignment;
};

/** The shared record of one TELVA Apply ("commit"): what the message thread prepared. */
struct CommitJob
{
    std::atomic<bool> ok { false };
    juce::String error;
    juce::String commitPath;
    /** The prepared recovery record of the Dub. */
    RecoveryRecord record;
    std::vector<bridge::ReplacementEntry> replacements;
    /** Given by the TELVA operation gate. */
    juce::String operationId;
    juce::WaitableEvent done { false };
};

/** Everything the Apply step needs, captured when the request arrived. */
struct AlignApplyStep
{
    bridge::LiveSession list;
    double tempo = 0.0;
    juce::String projectPath;
    /** The list's session id when the request named no project. */
    juce::String projectId;
    juce::String requestId;
    juce::String lifecycleId;
    std::shared_ptr<CommitJob> job;
    /** High-resolution milliseconds. */
    double startMs = 0.0;
};

/** The progress of a built-in alignment of several Dubs, shared between the engine's callbacks
    and the relay to the TELVA panel. Every call takes its lock; an index outside the list is
    ignored. [any thread] */
class AlignProgress
{
public:
    enum DubState
    {
        waiting = 0,
        running = 1,
        finished = 2,
        failed = 3
    };

    explicit AlignProgress (const juce::StringArray& dubLabels);

    /** The Dub's state becomes running and its start time now. */
    void dubStarted (int index);

    /** The first Dub to end sets the pace (its seconds); the state becomes finished or failed. */
    void dubFinished (int index, bool ok);

    /** A copy for the panel, taken under the lock. */
    orvantide::panel::AlignProgressView copy() const;

private:
    mutable std::mutex lock;
    orvantide::panel::AlignProgressView view;
    std::vector<double> startMs;
};

/** What the session update job found, handed back to the message thread. */
struct SessionUpdateResult
{
    bridge::CommandRequest request;
    bridge::LiveSession list;
    /** The text its starter gave. */
    juce::String givenText;
    bool audioReady = false;
    bool filesUsable = false;
    bool sharedWindow = true;
    juce::String audioText, filesText, windowText;
    double elapsedMs = 0.0;
};

/** What the Live action routing and the main window's state checks use of the KIVO workflow,
    the TELVA workflow, the KIVO edit engine and the neighbouring services of the main window.

    The main window holds one, made by the constructor (OutlineWorkflows until those services
    are built) and replaceable by tests before Live's side sends anything. Each operation says
    on which thread it is called; the request side never blocks on the message thread through
    it except where a time limit is stated. */
class LiveWorkflows
{
public:
    virtual ~LiveWorkflows() = default;

    //==============================================================================
    // KIVO workflow and edit engine

    /** One KIVO action, answered with its whole reply. [bridge request thread] */
    virtual bridge::CommandResponse handleEditBridgeAction (const bridge::CommandRequest& request) = 0;

    /** A warped-clip preparation is not idle / is in its uncertain phase. [any thread] */
    virtual bool isWarpedPreparationActive() = 0;
    virtual bool isWarpedPreparationUncertain() = 0;

    /** While a warped preparation is uncertain: whether its lock may name a clip on that track
        overlapping the range (an incomplete lock counts as yes). [any thread] */
    virtual bool warpedLockMayCoverClip (int trackIndex, double startBeats, double lengthBeats) = 0;

    /** An open KIVO record holds the clip; the record goes to recordOut. [any thread] */
    virtual bool findHeldRecordForClip (int trackIndex, double startBeats, double lengthBeats, HeldRecord& recordOut) = 0;

    /** The user text that says why the clip of that record is held. [any thread] */
    virtual juce::String describeHeldClip (const HeldRecord& record) = 0;

    /** TELVA's records of the current list are pending, uncertain or unreadable. [any thread] */
    virtual bool alignRecordsUncertain (const bridge::LiveSession& list) = 0;

    /** A KIVO group entry was left uncertain in this run. [any thread] */
    virtual bool editGroupLeftUncertain() = 0;

    /** The open KIVO session, as far as the selection checks need it. [any thread] */
    virtual bool isEditSessionOpen() = 0;
    virtual bool isEditSessionOfSeveralClips() = 0;
    virtual bool editSessionHoldsClip (int trackIndex, const juce::String& filePath, double startBeats) = 0;
    virtual bridge::LiveClip editSessionClip() = 0;

    /** The KIVO engine runs a TELVA pass inside a KIVO session. [message thread] */
    virtual bool isEditAlignRunning() = 0;

    /** Tells the engine which clips of the Set changed: (track index, start in beats). */
    virtual void markEditClipsChanged (const std::vector<std::pair<int, double>>& clipRanges) = 0;

    /** Brings the KIVO editor window to the front; false when it has none. [message thread] */
    virtual bool bringEditorToFront() = 0;

    //==============================================================================
    // TELVA workflow

    /** Prepares the audio of a changed TELVA list and, on every path, ends with one call of
        `finish` (the list to keep, ok, the user text), which hands the outcome to the waiting
        list command. [message thread] */
    using FinishPreparation = std::function<void (const bridge::LiveSession& kept, bool ok, const juce::String& text)>;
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
    virtual void applyPreparedDubs (const bridge::CommandRequest& request,
                                    const bridge::LiveSession& list,
                                    bridge::CommandResponse& reply) = 0;

    /** Verifies and settles Live's answer to an Apply or Revert and fills the reply; the main
        window runs it through a ResultJob (MainWindow::finishReplacementResultOnMessageThread).
        [message thread] */
    virtual bool finishReplacementResult (const bridge::CommandRequest& request,
                                          const bridge::LiveSession& list,
                                          bool revert,
                                          bridge::CommandResponse& reply) = 0;

    /** Readable Guide and Dub audio with equal rates matching Live's; else a user sentence. */
    virtual bool checkGuideAndDubAudio (const bridge::LiveSession& list, juce::String& errorOut) = 0;

    /** A "reverted-" copy of the protected original, or empty when none could be made. */
    virtual juce::String placeRevertedAudio (const RecoveryRecord& record, const juce::String& projectPath) = 0;

    /** True when it refused the Apply or Revert (no id, or its record is completed) and filled
        the reply. [bridge request thread] */
    virtual bool checkAlignRequestStillOpen (const bridge::CommandRequest& request, bridge::CommandResponse& reply) = 0;

    /** The key of the Guide and Dub selection of a list. */
    virtual juce::String alignSelectionKey (const bridge::LiveSession& list) = 0;

    /** Wakes a running alignment after the main window set its stop flag. [any thread] */
    virtual void wakeAlignment() = 0;

    /** The steps of the session update job, off the message thread. */
    virtual bool prepareAlignWorkingAudio (const bridge::LiveSession& list, juce::String& textOut) = 0;
    virtual bool checkAlignWorkingFiles (const bridge::LiveSession& list, juce::String& textOut) = 0;
    virtual bool ensureSharedArrangementWindow (const bridge::LiveSession& list, juce::String& textOut) = 0;

    /** Takes a prepared list over. [message thread] */
    virtual void applyPreparedAlignSession (const SessionUpdateResult& result) = 0;

    /** The working Guide and Dub files of the list. [any thread] */
    virtual juce::File guideFileFor (const bridge::LiveSession& list) = 0;
    virtual juce::File dubFileFor (const bridge::LiveSession& list) = 0;

    /** A low-level TELVA failure as a user sentence. [any thread] */
    virtual juce::String explainAlignFailure (const juce::String& failure, bool preparedAudioIntact) = 0;

    /** True when an Apply or Revert of the record may go on; else false with the reason. */
    virtual bool alignChangeBlocker (const RecoveryRecord& record, juce::String& reasonOut) = 0;

    //==============================================================================
    // The control-surface script

    /** Asks the control-surface script for an undo boundary; false when it did not answer in time. */
    virtual bool undoBoundary (int timeoutMs) = 0;
};
