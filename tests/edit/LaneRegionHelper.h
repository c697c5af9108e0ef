#pragma once

// What the lane-region tests and their second process (LaneRegionHelper.cpp) agree on.
namespace orvtest::lanes
{
/** The position the child publishes as the Bridge side once it has checked the header. */
constexpr long long childPosition = 4800;

enum HelperExit : int
{
    helperDone = 0,
    helperOpenFailed = 1,
    helperNeverValid = 2,
    helperWrongBytes = 3,
    helperUsage = 64
};
} // namespace orvtest::lanes
