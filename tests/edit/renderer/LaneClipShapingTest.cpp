/*
 * Checks how clip gains and edge fades are written into a block of audio. Each case builds a
 * Block, which fills two channels with ones and shapes them at once, so a sample read back is the
 * factor applied at that project position. The last constructor argument switches the edge fades
 * on.
 */
#include "edit/renderer/LaneClipShaping.h"

#include <gtest/gtest.h>

#include <vector>

using orvantide::edit::LaneClipGain;
using orvantide::edit::LaneClipShaping;

namespace
{
/** One 512-frame stereo block of ones at a position, shaped. */
struct Block
{
    // The member initialisers fill left and right before this body runs, so apply works on full
    // buffers.
    Block (std::int64_t at, std::vector<LaneClipGain> clips, double rate, bool fades)
        : position (at)
    {
        float* channels[] = { left.data(), right.data() };
        LaneClipShaping::apply (channels, 2, position, 512, clips.data(), int (clips.size()), rate, fades);
    }

    // Takes a project position, not an index, with no range check: it must lie within the 512
    // frames from position.
    float at (std::int64_t projectSample) const { return left[std::size_t (projectSample - position)]; }

    std::int64_t position;
    std::vector<float> left = std::vector<float> (512, 1.0f);
    std::vector<float> right = std::vector<float> (512, 1.0f);
};
} // namespace

TEST (LaneClipShaping, GainsApplyInsideTheirClipOnly)
{
    // The gain differs from 1.0f as a float, yet the block must come back exactly unchanged.
    const Block nearlyOne (0, { { 100, 200, 1.0000005f } }, 48000.0, false);
    EXPECT_EQ (nearlyOne.left, std::vector<float> (512, 1.0f));

    const Block half (0, { { 100, 200, 0.5f } }, 48000.0, false);
    EXPECT_EQ (half.at (99), 1.0f);
    EXPECT_EQ (half.at (100), 0.5f);
    EXPECT_EQ (half.at (299), 0.5f);
    EXPECT_EQ (half.at (300), 1.0f);
    EXPECT_EQ (half.right[150], 0.5f) << "every channel";
}

TEST (LaneClipShaping, NonRealtimeClipsFadeAtBothEdges)
{
    struct Case
    {
        std::int64_t length;
        double rate;
        std::int64_t fade;
    };

    // The fade is 4 ms, cut to whole frames and to half the clip: 44100 * 0.004 = 176.4 gives 176.
    // A rate of 0 gives the 48 kHz result.
    const Case cases[] = { { 100, 48000.0, 50 },
                           { 10000, 48000.0, 192 },
                           { 10000, 0.0, 192 },
                           { 10000, 44100.0, 176 },
                           { 1, 48000.0, 0 } };

    for (const auto& c : cases)
        EXPECT_EQ (LaneClipShaping::fadeFrames (c.length, c.rate), c.fade) << c.length << " at " << c.rate;

    // A clip of 100 frames at 48 kHz: 50-frame fades in and out.
    const Block block (1000, { { 1100, 100, 1.0f } }, 48000.0, true);
    EXPECT_EQ (block.at (1099), 1.0f);
    EXPECT_EQ (block.at (1100), 0.0f);
    EXPECT_FLOAT_EQ (block.at (1125), 0.5f);
    // Counted back from the last frame: (1199 - 1150) / 50.
    EXPECT_FLOAT_EQ (block.at (1150), 49.0f / 50.0f);
    EXPECT_EQ (block.at (1199), 0.0f);
    EXPECT_EQ (block.at (1200), 1.0f);

    const Block realtime (1000, { { 1100, 100, 1.0f } }, 48000.0, false);
    EXPECT_EQ (realtime.at (1100), 1.0f) << "no fades for a realtime editor";
}

TEST (LaneClipShaping, AClipAcrossTheBlockEdgeIsShapedWhereItOverlaps)
{
    // The clip starts before this block: its fade-in lies in the earlier block.
    const Block block (512, { { 100, 700, 0.25f } }, 48000.0, true);
    EXPECT_FLOAT_EQ (block.at (512), 0.25f);
    EXPECT_FLOAT_EQ (block.at (799), 0.0f);
    EXPECT_EQ (block.at (800), 1.0f);
}
