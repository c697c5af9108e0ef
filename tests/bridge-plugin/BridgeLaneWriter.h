#pragma once

// What the bridge harness and its writer process (BridgeLaneWriter.cpp) agree on.
namespace orvtest::bridge
{
/** The edited audio the writer renders into the ring. */
constexpr float ringValue = 0.25f;

/** The generation of the writer's session and render blocks. */
constexpr unsigned long long writerGeneration = 7;

/** How many frames the writer renders for each discontinuity epoch (187 blocks of 512). */
constexpr int renderedFrames = 187 * 512;

enum WriterExit : int
{
    writerDone = 0,
    writerOpenFailed = 1,
    writerUsage = 64
};
} // namespace orvtest::bridge
