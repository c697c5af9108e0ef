#include "support/LinkPortSlot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// The harness's port blocks: each claim is a block of its own that no other claim overlaps,
// even within one process, and it lies below the ephemeral ports.
TEST (LinkPortSlot, ClaimedBlocksNeverOverlap)
{
    std::vector<int> bases{ std::atoi (std::getenv ("ORVANTIDE_TEST_PORT_BASE")) };

    for (int i = 0; i < 4; ++i)
        bases.push_back (orvtest::claimLinkPortSlot());

    for (size_t i = 0; i < bases.size(); ++i)
    {
        EXPECT_GE (bases[i], 20000);
        EXPECT_LE (bases[i] + 5, 32767);

        for (size_t j = i + 1; j < bases.size(); ++j)
            EXPECT_GE (std::abs (bases[i] - bases[j]), 6) << bases[i] << " and " << bases[j];
    }
}
