#pragma once

#include "app/GuardedSteps.h"
#include "edit/align/AlignPlan.h"
#include "edit/align/EditAlignRun.h"
#include "edit/filelanes/EditAlignSession.h"
#include "panel/PanelHost.h"
#include "records/AlignOperationGate.h"

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvantide::app
{
/** TELVA inside a KIVO session, on the main program's side: starts a run over the ticked Dub
    tracks of the open file-lane session, keeps the state the KIVO panel shows, brings each
    run's result back to the session, and ends runs.

    A run holds the TELVA operation gate (state aligning) from its start until its result was
    taken on the message thread, so no other TELVA operation runs beside it. Each run works on a
    worker thread of its own that this object joins: a finished one at the next start, every
    one at shutdown (stopThreads, with a time limit). A worker touches only what it shares by
    pointer (the run, the state and its lock, the alive token), so one that outlives the limit
    never reaches a member that went away.

    startEditAlign, finishEditAlign, reportEditAlignResult and stopThreads run on the message
    thread; reportEditAlignProgress on the run's threads; the state copies on any thread. */
class EditAlignControl final
{
public:
    struct Services
    {
        const GuardedSteps& steps;
        records::AlignOperationGate& gate;
        /** Appends a text (starting with its own line break) to the runtime log. */
        std::function<void (const juce::String&)> appendRuntimeLog;
        /** The KIVO panel reads the run's state again. */
        std::function<void()> refreshPanel;
        /** Closes the KIVO session in Live ("editCloseSession"). */
        std::function<void()> closeSessionInLive;
    };

    explicit EditAlignControl (Services services);

    /** Stops the threads when stopThreads was not run. */
    ~EditAlignControl();

    /** The engine's open session; none until the engine exists. [message thread] */
    void useSession (edit::EditAlignSession* session) { alignSession = session; }

    /** The engine call of the runs, for tests; empty means the built-in engine. */
    void useEngineCall (align::BuiltInAlignAdapter::EngineCall call) { engineCall = std::move (call); }

    //==============================================================================
    /** Lines up the ticked Dub tracks of the open file-lane session to its Guide. A run that
        can't start says why in the state and the runtime log and closes the session in Live.
        [message thread] */
    void startEditAlign();

    /** Asks the current run to stop; it stays current, so its stopped result reaches the
        state. [message thread] */
    void stopEditAlign();

    /** Stops and drops the current run, lets the session forget its aligned files and puts the
        state back to idle. [message thread] */
    void finishEditAlign();

    struct SharedState;

    /** The run's progress callback: sets one Dub's state when the index names one, then asks
        the panel to read the run again while the run is still current. It reaches the owner
        only through a guarded step, so it is safe on the run's threads. [the run's threads] */
    static void reportEditAlignProgress (SharedState& state,
                                         std::shared_ptr<std::atomic<bool>> programAlive,
                                         std::shared_ptr<std::atomic<bool>> ownerAlive,
                                         EditAlignControl* owner,
                                         const edit::EditAlignRun* run,
                                         int dubIndex,
                                         int dubState);

    /** A run's outcome; one that is no longer current changes nothing. [message thread] */
    void reportEditAlignResult (const std::shared_ptr<edit::EditAlignRun>& run,
                                const edit::AlignResult& result,
                                bool ok,
                                const juce::String& error);

    /** The body of a run's worker thread: runs it and posts its outcome while the program
        lives. [worker thread] */
    static void editAlignWorker (std::shared_ptr<std::atomic<bool>> alive,
                                 std::function<void (std::function<void()>)> post,
                                 std::shared_ptr<edit::EditAlignRun> run,
                                 edit::AlignPlan plan,
                                 juce::File folder,
                                 juce::String stamp,
                                 std::function<void (const std::shared_ptr<edit::EditAlignRun>&,
                                                     const edit::AlignResult&,
                                                     bool,
                                                     const juce::String&)> deliver);

    //==============================================================================
    /** A copy of the state while the session is one of TELVA's; an idle state otherwise.
        [any thread] */
    orvantide::panel::EditAlignState currentEditAlignState() const;

    /** The engine's session is one of TELVA's (a file-lane session). [message thread] */
    bool hasAlignSession() const { return alignSession != nullptr && alignSession->isAlignSession(); }

    /** A copy of the state as it stands. [any thread] */
    orvantide::panel::EditAlignState stateCopy() const;

    bool isRunActive() const;

    /** The last reason a run could not start, and when (ms since 1970). [message thread] */
    juce::String lastStartError() const { return startError; }
    double lastStartErrorTime() const { return startErrorTime; }

    /** The last finished run's Guide file, mode and tightness. [message thread] */
    juce::String resultGuideFile() const { return keptGuideFile; }
    juce::String resultMode() const { return keptMode; }
    juce::String resultTightness() const { return keptTightness; }

    //==============================================================================
    /** How long a new run waits for an earlier one that was just stopped. */
    static constexpr int restartWaitMs = 2000;

    /** How long shutdown waits for the runs' threads, in all. */
    static constexpr int stopLimitMs = 5000;

    /** At shutdown: asks every run to stop, joins each worker that ends within the limit and
        lets the rest end on their own; frees the gate of every run. How many were left.
        [message thread] */
    int stopThreads (int limitMs = stopLimitMs);

    /** The Dubs' colour until a run has a result. */
    static constexpr juce::uint32 dubColour = 0xff8a8d94;

    /** The state the panel reads, shared with the runs' progress callbacks. */
    struct SharedState
    {
        mutable std::mutex lock;
        orvantide::panel::EditAlignState state;
    };

private:
    struct Worker
    {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> finished = std::make_shared<std::atomic<bool>> (false);
        std::shared_ptr<edit::EditAlignRun> run;
        juce::String gateToken;
    };

    void failToStart (const juce::String& error);
    void startWorker (const edit::AlignPlan& plan, const juce::String& gateToken);
    /** Joins the workers that ended, waiting up to waitMs in all for those still running, and
        frees the gate of each one joined. */
    void joinFinishedWorkers (int waitMs);
    void settleFinishedRun (orvantide::panel::EditAlignState& state, const edit::AlignResult& result);
    void log (const juce::String& text) const;

    Services services;
    edit::EditAlignSession* alignSession = nullptr;
    align::BuiltInAlignAdapter::EngineCall engineCall;

    std::shared_ptr<SharedState> shared = std::make_shared<SharedState>();
    std::shared_ptr<std::atomic<bool>> ownerAlive = std::make_shared<std::atomic<bool>> (true);
    std::shared_ptr<edit::EditAlignRun> currentRun;
    std::vector<Worker> workers;
    bool stopped = false;

    juce::String startError;
    double startErrorTime = 0.0;
    juce::String keptGuideFile, keptMode, keptTightness;

    JUCE_DECLARE_NON_COPYABLE (EditAlignControl)
};
} // namespace orvantide::app
