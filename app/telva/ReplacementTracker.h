#pragma once

#include "app/GuardedSteps.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvantide::app
{
/** What a lease change means for an awaited Live replacement. */
struct AwaitVerdict
{
    /** The await belongs to a device that no longer holds the lease: it ends now. */
    bool staleAwait = false;
    /** The lease is with the awaited device (or with nobody): its answer may still come. */
    bool stillWaiting = false;
};

/** The stale-await rule. An await is stale once another device holds the lease, unless
    Live's answer is being worked on right now (an Apply or Revert runs, or a result is being
    settled): that device can never send the awaited result. An await that is not stale
    still waits while nobody, or the awaited device itself, holds the lease. Pure. */
AwaitVerdict judgeAwaitOnLeaseChange (bool awaiting,
                                      const juce::String& awaitedLifecycleId,
                                      bool busyReplacing,
                                      const juce::String& leaseOwner);

/** The Live replacement the program waits for: the lifecycle id of the device whose Apply or
    Revert went to Live, whether a result is being settled right now, whether a quit was
    asked for (after which no result is settled any more), and the watchdog that gives up an
    answer that never came. All of it under one lock, since the bridge threads and the
    message thread ask at once. [any thread unless said otherwise] */
class ReplacementTracker final
{
public:
    explicit ReplacementTracker (const GuardedSteps& steps);

    /** A consistent copy of the state. */
    struct Snapshot
    {
        bool awaiting = false;
        bool finalizing = false;
        bool quitRequested = false;
        juce::String awaitedLifecycleId;
    };

    Snapshot snapshot() const;

    /** Awaits Live's replacement for that lease owner, as an Apply or Revert does. */
    void awaitReplacement (const juce::String& lifecycleId);

    /** Ends the wait because Live's answer came: its device stays the previous one, so that
        a repeat of that answer still passes the result lease check. */
    void stopAwaiting();

    /** Ends the wait without Live's answer (given up, or refused): a late answer from that
        device, or from the previous one, is refused by the result lease check. */
    void giveUpAwaiting();

    bool isReplacementAwaited() const;
    juce::String getAwaitedReplacementId() const;

    /** Whether the await is for exactly that lifecycle id. */
    bool isAwaiting (const juce::String& lifecycleId) const;

    /** Awaited, or a result is being settled. */
    bool isBusyReplacing() const;

    /** The result lease check: a result may come only from the device whose replacement is
        awaited, or from the one whose awaited answer came last (a repeat of that answer). */
    bool isResultLeaseCurrent (const juce::String& lifecycleId) const;

    /** Applies the stale-await rule to a lease change; a stale await ends here. */
    AwaitVerdict applyLeaseOwner (const juce::String& leaseOwner, bool applyOrRevertRuns);

    /** Marks a result as being settled; refused (false) once a quit was asked for or
        shutdown began. */
    bool beginFinalizing();
    void endFinalizing();

    void markQuitRequested();
    bool isQuitRequested() const;

    /** Shutdown began or a quit was asked for: no new Live change starts. */
    bool isShutdownOrQuit() const;

    //==============================================================================
    // The watchdog

    /** Arms the watchdog of an Apply or Revert handed to Live: count x the unit (a minute;
        count at least 1) from now, the step runs on the message thread, with the guards of
        the steps. Timers belong to the message thread: the arming is posted there, and the
        time counts from this call. */
    void armWatchdog (int count, std::function<void()> expired);

    /** The delay of the watchdog armed last; 0 before the first. */
    int lastWatchdogDelayMs() const { return lastWatchdogDelay.load(); }

    /** How many watchdogs ran their step: what a caller waits on to know that a watchdog's
        time has passed. [any thread] */
    int watchdogsRun() const { return watchdogRuns->load(); }

    /** How long a result request waits for the message thread to settle it. */
    int resultWaitMs() const { return resultWait.load(); }

    /** Shortens the watchdog's minute and the result wait (tests only). */
    void setWaitsForTesting (int watchdogUnitMs, int resultWaitMs);

private:
    const GuardedSteps& steps;

    mutable juce::CriticalSection lock;
    bool awaiting = false;
    bool finalizing = false;
    bool quitRequested = false;
    juce::String awaitedLifecycleId, previousLifecycleId;

    std::atomic<int> watchdogUnit{ 60000 }, resultWait{ 20000 }, lastWatchdogDelay{ 0 };
    // Shared with the armed steps, so that a step never reaches into a tracker that went.
    std::shared_ptr<std::atomic<int>> watchdogRuns = std::make_shared<std::atomic<int>> (0);

    JUCE_DECLARE_NON_COPYABLE (ReplacementTracker)
};
} // namespace orvantide::app
