/*
 * Passes a result from a step's thread, which calls offer(), to a waiter, which calls take() with
 * a limit in milliseconds. The two calls must agree: either the waiter gets the whole value and
 * offer() returns true, or it gets nothing and offer() returns false. The tests cover an offer in
 * time, one after the wait has ended, and the race between them.
 */
#include "threads/StepHandover.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

TEST (StepHandover, AResultOfferedInTimeIsTakenWhole)
{
    orvantide::threads::StepHandover<std::pair<bool, juce::String>> handover;
    std::thread step ([&] { EXPECT_TRUE (handover.offer ({ true, "committed" })); });

    const auto result = handover.take (5000);
    step.join();
    ASSERT_TRUE (result.has_value());
    EXPECT_TRUE (result->first);
    EXPECT_EQ (result->second, "committed");
}

TEST (StepHandover, AStepThatOffersAfterTheWaitEndedChangesNothingTheWaiterHolds)
{
    // The waiter gives up first; the late step's result is refused, never half-read.
    orvantide::threads::StepHandover<juce::String> handover;
    const auto taken = handover.take (20);
    EXPECT_FALSE (taken.has_value());

    std::thread late ([&] { EXPECT_FALSE (handover.offer ("committed")); });
    late.join();
    EXPECT_FALSE (handover.take (0).has_value()) << "the refused result is kept for nobody";
}

TEST (StepHandover, OffersRacingTheEndOfTheWaitAreTakenWholeOrNotAtAll)
{
    for (int round = 0; round < 200; ++round)
    {
        orvantide::threads::StepHandover<std::vector<int>> handover;
        bool offered = false;
        // 64 copies of the round number, so a partly written vector would compare unequal.
        std::thread step ([&] { offered = handover.offer (std::vector<int> (64, round)); });

        // Limits of 0, 1 and 2 ms in turn vary where the wait ends relative to the offer.
        const auto taken = handover.take (round % 3);
        step.join();

        if (taken.has_value())
        {
            EXPECT_TRUE (offered);
            EXPECT_EQ (*taken, std::vector<int> (64, round));
        }
        else
        {
            EXPECT_FALSE (offered) << "an offer that was accepted is never lost";
        }
    }
}
