#pragma once

#include "align/AlignJobs.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>

namespace orvantide::align
{
/** TELVA's run state, kept for as long as the program runs: the stop request of "alignCancel",
    the recovery-uncertain latch (set when an answer of this run from Live never came, cleared
    only by a restart), the selection of the Guide and Dubs last aligned, and whether the
    built-in aligner runs. It also holds the waits of an Align and an Apply that a bridge
    request thread hands to the message thread. Every member may be called on any thread. */
class AlignRun final
{
public:
    AlignRun() = default;

    /** The stop flag: set by "alignCancel", cleared when an Align begins. */
    void requestStop() { stopRequested = true; }
    bool isStopRequested() const { return stopRequested.load(); }

    /** The recovery-uncertain latch. */
    void markRecoveryUncertain() { recoveryUncertain = true; }
    bool isRecoveryMarkedUncertain() const { return recoveryUncertain.load(); }

    /** The selection key of the Guide and Dubs last aligned (written when an Align finishes,
        emptied when the selection changes). */
    void setLastAlignedSelection (const juce::String& key);
    juce::String getLastAlignedSelection() const;

    void setBuiltInAlignerActive (bool active) { builtInAlignerActive = active; }
    bool isBuiltInAlignerActive() const { return builtInAlignerActive.load(); }

    //==============================================================================
    /** How the wait of an Align ended. */
    enum class AlignWait
    {
        finished,       // the job is done: its own fields tell how it went
        builtInBusy,    // on the message thread, the built-in aligner did not finish at once
        shuttingDown,   // the program began to go away while the built-in aligner ran
        builtInTooLong, // the built-in aligner outlived the job's time limit and was stopped
        editorNotOpened // the aligner plug-in did not open within the job's time limit
    };

    /** Clears the stop flag and runs `start` (which begins the alignment of the job) on the
        message thread: inline when called there (its argument then reads true), else handed
        over, then waits for the job
        within its time limit (which the aligner may change while it starts). A wait that ends
        early gives the job up, and stops it when the built-in aligner runs it.
        [bridge request thread, or the message thread] */
    AlignWait runAlign (AlignJob& job,
                        const std::function<void (bool answeredInline)>& start,
                        const std::function<bool()>& shuttingDown);

    /** How the wait of an Apply ended. */
    enum class ApplyWait
    {
        finished,       // the job is done: its own fields tell how it went
        answeredInline, // called on the message thread, the step ran there
        shuttingDown,   // the program began to go away first
        timedOut        // the step outlived its limit; it may still finish, but nobody reads it
    };

    /** Runs `step` (the Apply's preparation, which signals the job when done) on the message
        thread: inline when called there, else handed over, then waits for the job for at
        most limitMs. A time-out latches recovery uncertain.
        [bridge request thread, or the message thread] */
    ApplyWait runApply (CommitJob& job,
                        int limitMs,
                        const std::function<void (bool answeredInline)>& step,
                        const std::function<bool()>& shuttingDown);

private:
    std::atomic<bool> recoveryUncertain{ false };
    std::atomic<bool> stopRequested{ false };
    std::atomic<bool> builtInAlignerActive{ false };
    mutable std::mutex selectionLock;
    juce::String lastAlignedSelection;

    JUCE_DECLARE_NON_COPYABLE (AlignRun)
};
} // namespace orvantide::align
