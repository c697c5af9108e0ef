/*
 * Keeps track of which replacement result is awaited, whether one is being finalized and whether a
 * quit was asked for, all under one lock so that a reader sees matching values. An await starts
 * with a lifecycle id and ends by stopping, by giving up, or when a change of lease owner shows it
 * to be stale. A watchdog can be armed to call back after a bounded wait.
 */
#include "app/telva/ReplacementTracker.h"

namespace orvantide::app
{
// While "A" is awaited, owner "B" makes the await stale, unless a replacement is busy, when the
// verdict is neither stale nor still waiting. No owner, or owner "A", means still waiting.
AwaitVerdict judgeAwaitOnLeaseChange (bool awaiting,
                                      const juce::String& awaitedLifecycleId,
                                      bool busyReplacing,
                                      const juce::String& leaseOwner)
{
    const bool hasOwner = leaseOwner.isNotEmpty();

    AwaitVerdict verdict;
    verdict.staleAwait = awaiting && hasOwner && leaseOwner != awaitedLifecycleId && ! busyReplacing;

    if (awaiting && awaitedLifecycleId.isNotEmpty() && ! verdict.staleAwait)
        verdict.stillWaiting = ! hasOwner || leaseOwner == awaitedLifecycleId;

    return verdict;
}

ReplacementTracker::ReplacementTracker (const GuardedSteps& stepsToUse)
    : steps (stepsToUse)
{
}

ReplacementTracker::Snapshot ReplacementTracker::snapshot() const
{
    const juce::ScopedLock guard (lock);
    return { awaiting, finalizing, quitRequested, awaitedLifecycleId };
}

void ReplacementTracker::awaitReplacement (const juce::String& lifecycleId)
{
    const juce::ScopedLock guard (lock);
    awaitedLifecycleId = lifecycleId;
    awaiting = true;
}

void ReplacementTracker::stopAwaiting()
{
    const juce::ScopedLock guard (lock);

    // The id is remembered so that its lease still counts as current after the wait. Without this
    // test a second call would overwrite it with an empty id.
    if (awaiting)
        previousLifecycleId = awaitedLifecycleId;

    awaiting = false;
    awaitedLifecycleId = {};
}

void ReplacementTracker::giveUpAwaiting()
{
    const juce::ScopedLock guard (lock);
    awaiting = false;
    awaitedLifecycleId = {};
    // Unlike stopAwaiting, this forgets the earlier id too, so its lease no longer counts as
    // current.
    previousLifecycleId = {};
}

bool ReplacementTracker::isReplacementAwaited() const
{
    const juce::ScopedLock guard (lock);
    return awaiting;
}

juce::String ReplacementTracker::getAwaitedReplacementId() const
{
    const juce::ScopedLock guard (lock);
    return awaitedLifecycleId;
}

bool ReplacementTracker::isAwaiting (const juce::String& lifecycleId) const
{
    const juce::ScopedLock guard (lock);
    return awaiting && awaitedLifecycleId == lifecycleId;
}

bool ReplacementTracker::isBusyReplacing() const
{
    const juce::ScopedLock guard (lock);
    return awaiting || finalizing;
}

bool ReplacementTracker::isResultLeaseCurrent (const juce::String& lifecycleId) const
{
    const juce::ScopedLock guard (lock);
    const auto awaited = awaiting && lifecycleId == awaitedLifecycleId;
    // The empty test is needed because previousLifecycleId may be empty and would otherwise match
    // an empty id.
    return lifecycleId.isNotEmpty() && (awaited || lifecycleId == previousLifecycleId);
}

AwaitVerdict ReplacementTracker::applyLeaseOwner (const juce::String& leaseOwner, bool applyOrRevertRuns)
{
    const juce::ScopedLock guard (lock);
    // Judging and clearing happen under the same lock, so no new await can slip in between and be
    // cleared by mistake.
    const auto verdict =
        judgeAwaitOnLeaseChange (awaiting, awaitedLifecycleId, applyOrRevertRuns || finalizing, leaseOwner);

    if (verdict.staleAwait)
    {
        awaiting = false;
        awaitedLifecycleId.clear();
        previousLifecycleId.clear();
    }

    return verdict;
}

bool ReplacementTracker::beginFinalizing()
{
    const juce::ScopedLock guard (lock);

    // Test and set share one lock, so a quit request lands either before, and is seen, or after
    // finalizing has begun.
    if (steps.isShuttingDown() || quitRequested)
        return false;

    finalizing = true;
    return true;
}

void ReplacementTracker::endFinalizing()
{
    const juce::ScopedLock guard (lock);
    finalizing = false;
}

void ReplacementTracker::markQuitRequested()
{
    const juce::ScopedLock guard (lock);
    quitRequested = true;
}

bool ReplacementTracker::isQuitRequested() const
{
    const juce::ScopedLock guard (lock);
    return quitRequested;
}

bool ReplacementTracker::isShutdownOrQuit() const
{
    const juce::ScopedLock guard (lock);
    return steps.isShuttingDown() || quitRequested;
}

void ReplacementTracker::armWatchdog (int count, std::function<void()> expired)
{
    // A count below 1 is treated as 1: with a unit of 500 ms, a count of 3 waits 1500 ms and a
    // count of 0 waits 500 ms.
    const auto delayMs = juce::jmax (1, count) * watchdogUnit.load();
    lastWatchdogDelay = delayMs;

    // The due time is fixed before posting, so time the step spends queued counts towards the
    // wait.
    const auto dueMs = steps.nowMs() + delayMs;
    auto counted = [runs = watchdogRuns, expired = std::move (expired)]
    {
        ++*runs;
        expired();
    };
    steps.postStep ([&steps = steps, dueMs, counted = std::move (counted)]
                    { steps.armStepDue (dueMs, counted); });
}

void ReplacementTracker::setWaitsForTesting (int watchdogUnitMs, int resultWaitMs)
{
    // Both waits are kept at 1 ms or more.
    watchdogUnit = juce::jmax (1, watchdogUnitMs);
    resultWait = juce::jmax (1, resultWaitMs);
}
} // namespace orvantide::app
