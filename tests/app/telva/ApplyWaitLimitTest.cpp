/*
 * Checks the time limit for an Apply, which grows with the length and number of the Dubs.
 */
#include "app/telva/ApplyWaitLimit.h"

#include <gtest/gtest.h>

using namespace orvantide::app;
using namespace orvantide::records;

namespace
{
TEST (ApplyWaitLimit, ApplyWaitGrowsWithTheDubs)
{
    AudioFileInfo thirtySeconds{ 48000.0, 24, 2, 48000 * 30 };
    // The values fit 20 s plus 2 s per second of audio and Dub: 20 + 2 x 30 x 2 = 140 s.
    EXPECT_EQ (alignApplyWaitLimitMs (thirtySeconds, 2), 140000);
    EXPECT_EQ (alignApplyWaitLimitMs (thirtySeconds, 0), 80000) << "at least one Dub";
    EXPECT_EQ (alignApplyWaitLimitMs ({ 48000.0, 16, 1, 24000 }, 1), 21000);
    EXPECT_EQ (alignApplyWaitLimitMs ({}, 8), 20000) << "an unreadable Dub";
    EXPECT_EQ (alignApplyWaitLimitMs ({ 48000.0, 0, 2, 48000 }, 1), 20000);
}
} // namespace
