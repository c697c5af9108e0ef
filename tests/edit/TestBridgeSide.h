#pragma once

// What the edit engine's tests and their test Bridge (TestBridgeSide.cpp) agree on.
namespace orvtest::bridgeside
{
/** Between two publications, as a Bridge publishes once per audio block. */
constexpr int publishIntervalMs = 5;

/** The release a Bridge of another build writes. */
constexpr unsigned int otherRelease = 0x0BADF00Du;

enum Exit : int
{
    done = 0,
    openFailed = 1,
    usage = 64
};
} // namespace orvtest::bridgeside
