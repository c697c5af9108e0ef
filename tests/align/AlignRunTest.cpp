// TELVA's run state and the waits of an Align and an Apply handed from a request thread to the
// message thread (the test thread runs the message loop while a worker waits).

#include "align/AlignRun.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <future>

using namespace orvantide::align;
using namespace std::chrono_literals;

namespace
{
/** Runs a call on a worker thread while the test thread runs the message loop for it. */
template <typename Result>
Result onWorkerWhileLoopRuns (std::function<Result()> call)
{
    // The launch policy forces a real second thread. A deferred call would start only at get(), on
    // the test thread, so the loop below would run out its 10 s first.
    auto outcome = std::async (std::launch::async, std::move (call));
    orvtest::runMessageLoopUntil ([&] { return outcome.wait_for (0ms) == std::future_status::ready; }, 10s);
    // get() blocks until the worker returns, so a call that outlasts the 10 s still holds the test
    // here. It also passes on an exception thrown in the worker.
    return outcome.get();
}

const std::function<bool()> notShuttingDown = [] { return false; };
} // namespace

TEST (AlignRun, KeepsTheSelectionAndLatchesRecoveryUncertain)
{
    AlignRun run;
    EXPECT_TRUE (run.getLastAlignedSelection().isEmpty());
    run.setLastAlignedSelection ("guide|dub");
    EXPECT_EQ (run.getLastAlignedSelection(), "guide|dub");

    EXPECT_FALSE (run.isRecoveryMarkedUncertain());
    run.markRecoveryUncertain();
    EXPECT_TRUE (run.isRecoveryMarkedUncertain());
}

TEST (AlignRun, AnAlignClearsTheStopFlagAndRunsItsStartOnTheMessageThread)
{
    AlignRun run;
    // The flag is set first so that the check after the run can show that runAlign() clears a stop
    // left from before.
    run.requestStop();
    AlignJob job;
    // Both start at the opposite of what is expected, so a start that never runs fails the checks.
    std::atomic<bool> ranOnMessageThread{ false }, answeredInline{ true };

    const auto wait = onWorkerWhileLoopRuns<AlignRun::AlignWait> (
        [&]
        {
            return run.runAlign (
                job,
                [&] (bool inlineCall)
                {
                    answeredInline = inlineCall;
                    ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
                    job.ok = true;
                    // Signalled last, because the waiting worker may go on and read the job from
                    // this moment.
                    job.done.signal();
                },
                notShuttingDown);
        });

    EXPECT_EQ (wait, AlignRun::AlignWait::finished);
    EXPECT_TRUE (ranOnMessageThread);
    EXPECT_FALSE (answeredInline);
    EXPECT_FALSE (run.isStopRequested());
    EXPECT_FALSE (job.giveUp);
}

TEST (AlignRun, AnAlignThatNeverEndsIsGivenUp)
{
    struct Case
    {
        const char* name;
        bool builtIn, shuttingDown;
        AlignRun::AlignWait wait;
    };

    const Case cases[] = {
        { "plug-in editor never opened", false, false, AlignRun::AlignWait::editorNotOpened },
        { "built-in aligner too long", true, false, AlignRun::AlignWait::builtInTooLong },
        { "shutdown under the built-in aligner", true, true, AlignRun::AlignWait::shuttingDown },
    };

    for (const auto& item : cases)
    {
        AlignRun run;
        AlignJob job;
        // A limit of 0 ms runs out at once. The shutdown case gets 60 s, far more than the
        // helper's 10 s, so only the shutdown answer can end its wait in time.
        job.timeLimitMs = item.shuttingDown ? 60000 : 0;

        const auto wait = onWorkerWhileLoopRuns<AlignRun::AlignWait> (
            [&]
            {
                // The start never signals done. It only sets builtIn, and that flag decides
                // whether the expired wait is reported as editorNotOpened or as builtInTooLong.
                return run.runAlign (
                    job, [&] (bool) { job.builtIn = item.builtIn; }, [&] { return item.shuttingDown; });
            });

        EXPECT_EQ (wait, item.wait) << item.name;
        EXPECT_TRUE (job.giveUp) << item.name;
        // A stop is asked of the built-in aligner only; the plug-in case is given up without one.
        EXPECT_EQ (job.stopRequested.load(), item.builtIn) << item.name;
    }
}

TEST (AlignRun, AnApplyOnTheMessageThreadAnswersInline)
{
    AlignRun run;
    CommitJob job;
    bool answeredInline = false;

    // The test thread is the message thread, so the step runs inside this call. Neither the limit
    // of 0 nor the missing done signal turns it into a timeout.
    const auto wait = run.runApply (
        job, 0, [&] (bool inlineCall) { answeredInline = inlineCall; }, notShuttingDown);

    EXPECT_EQ (wait, AlignRun::ApplyWait::answeredInline);
    EXPECT_TRUE (answeredInline);
}

TEST (AlignRun, AnApplyThatOutlivesItsLimitLatchesRecoveryUncertain)
{
    struct Case
    {
        const char* name;
        bool shuttingDown;
        AlignRun::ApplyWait wait;
        bool latched;
    };

    const Case cases[] = {
        { "too long", false, AlignRun::ApplyWait::timedOut, true },
        { "shutdown", true, AlignRun::ApplyWait::shuttingDown, false },
    };

    for (const auto& item : cases)
    {
        AlignRun run;
        CommitJob job;

        const auto wait = onWorkerWhileLoopRuns<AlignRun::ApplyWait> (
            [&]
            {
                // The step returns without signalling. With limit 0 the wait times out and latches
                // the uncertain state, while a shutdown ends the 60 s wait early and leaves it
                // unlatched.
                return run.runApply (
                    job, item.shuttingDown ? 60000 : 0, [] (bool) {}, [&] { return item.shuttingDown; });
            });

        EXPECT_EQ (wait, item.wait) << item.name;
        EXPECT_EQ (run.isRecoveryMarkedUncertain(), item.latched) << item.name;
    }
}

TEST (AlignRun, AnApplyFromAWorkerEndsWhenItsStepSignals)
{
    AlignRun run;
    CommitJob job;

    const auto wait = onWorkerWhileLoopRuns<AlignRun::ApplyWait> (
        [&]
        {
            return run.runApply (
                job,
                60000,
                [&] (bool)
                {
                    job.ok = true;
                    job.done.signal();
                },
                notShuttingDown);
        });

    EXPECT_EQ (wait, AlignRun::ApplyWait::finished);
    EXPECT_FALSE (run.isRecoveryMarkedUncertain());
}
