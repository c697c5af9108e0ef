// The harness of the kill tests: a case of this test program run in a new process of it, told
// its arguments and its stop point, and waited for with a limit.

#include "support/ChildCase.h"
#include "support/MessageLoop.h"

#include "shared/TestStopPoint.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <thread>

namespace
{
/** Answers with the number it is given, after passing the step "child-case-step" twice. */
ORVTEST_CHILD_CASE (AnswerWithTheNumber)
{
    orvantide::shared::stopHereIfAsked ("child-case-step");
    orvantide::shared::stopHereIfAsked ("child-case-step");
    return arguments.size() == 1 ? std::atoi (arguments[0].c_str()) : 3;
}

/** A test assertion that fails inside the child makes its exit code 1. */
ORVTEST_CHILD_CASE (FailAnAssertion)
{
    EXPECT_EQ (arguments.size(), 99u);
    return 0;
}

/** Never ends by itself, as a child blocked for good would not. */
ORVTEST_CHILD_CASE (NeverEnd)
{
    for (;;)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
}

/** The child starts with JUCE's message thread running, as every test program does. */
ORVTEST_CHILD_CASE (RunTheMessageLoop)
{
    bool delivered = false;
    juce::MessageManager::callAsync ([&delivered] { delivered = true; });
    return orvtest::runMessageLoopUntil ([&delivered] { return delivered; }) ? 0 : 4;
}
} // namespace

TEST (ChildCase, RunsTheNamedCaseWithItsArgumentsAndStopsAtTheNamedPass)
{
    const auto answered = orvtest::runChildCase ("AnswerWithTheNumber", { "17" });
    EXPECT_TRUE (orvtest::endedWith (answered, 17)) << orvtest::describeRun (answered);

    const auto argumentWithSpaces = orvtest::runChildCase ("AnswerWithTheNumber", { "5 and more" });
    EXPECT_TRUE (orvtest::endedWith (argumentWithSpaces, 5)) << orvtest::describeRun (argumentWithSpaces);

    for (const auto* step : { "child-case-step", "child-case-step:2" })
    {
        SCOPED_TRACE (step);
        const auto stopped = orvtest::runChildCase ("AnswerWithTheNumber", { "17" }, step);
        EXPECT_TRUE (orvtest::endedWith (stopped, orvantide::shared::testStopExitCode))
            << orvtest::describeRun (stopped);
    }

    const auto passed = orvtest::runChildCase ("AnswerWithTheNumber", { "17" }, "child-case-step:3");
    EXPECT_TRUE (orvtest::endedWith (passed, 17)) << "a third pass never comes";

    const auto loop = orvtest::runChildCase ("RunTheMessageLoop", {});
    EXPECT_TRUE (orvtest::endedWith (loop, 0)) << orvtest::describeRun (loop);
}

TEST (ChildCase, AFailedAssertionOrAnUnknownNameIsAFailedChild)
{
    const auto failed = orvtest::runChildCase ("FailAnAssertion", {});
    EXPECT_TRUE (orvtest::endedWith (failed, 1)) << orvtest::describeRun (failed);

    const auto unknown = orvtest::runChildCase ("NoSuchCase", {});
    EXPECT_TRUE (orvtest::endedWith (unknown, 2)) << orvtest::describeRun (unknown);
}

TEST (ChildCase, AChildThatNeverEndsIsKilledAtTheLimit)
{
    const auto run = orvtest::runChildCase ("NeverEnd", {}, {}, std::chrono::milliseconds (1500));
    EXPECT_TRUE (run.started);
    EXPECT_FALSE (run.finishedInTime) << "the wait ended at its limit, with the child killed";
}
