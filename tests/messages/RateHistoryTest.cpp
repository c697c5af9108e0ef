/*
 * Checks a rate taken as value change per second over a window reaching back from the newest
 * sample, with -1 when there is none.
 */
#include "messages/RateHistory.h"

#include <gtest/gtest.h>

using namespace orvantide::messages;

namespace
{
TEST (RateHistory, RateOverAWindow)
{
    RateHistory history;
    EXPECT_EQ (rateWindowAge (history, 1.0, false), -1.0);

    history.samples = { { 0.0, 0.0 }, { 1.0, 10.0 }, { 2.0, 30.0 }, { 3.0, 60.0 } };
    history.resetSeconds = 0.5;
    // From 1.0 to 3.0 seconds: (60 - 10) / 2 = 25.
    EXPECT_DOUBLE_EQ (rateWindowAge (history, 2.0, false), 25.0);
    EXPECT_DOUBLE_EQ (rateWindowAge (history, 3.0, false), 20.0);
    // A tiny overshoot still reaches the oldest sample.
    EXPECT_DOUBLE_EQ (rateWindowAge (history, 3.0 + 1e-10, false), 20.0);
    EXPECT_EQ (rateWindowAge (history, 4.0, false), -1.0);
    // This window starts at 0.0, before the reset at 0.5, so it is refused.
    EXPECT_EQ (rateWindowAge (history, 3.0, true), -1.0);
    EXPECT_DOUBLE_EQ (rateWindowAge (history, 2.0, true), 25.0);
}
} // namespace
