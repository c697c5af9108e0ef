/*
 * Runs the edge fade over a single channel of ones and compares each sample with a hand-worked
 * ramp, so the results are the fade factors themselves.
 */
#include "edit/renderer/TrackLaneSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using orvantide::edit::TrackLaneSource;

TEST (TrackLaneSourceFades, TheClipEdgesRampFromAndToSilenceOverAtMostHalfTheClip)
{
    struct Case
    {
        const char* name;
        std::int64_t start, length, limit;
        std::vector<float> expected;
    };

    // The ramp is the smaller of limit and half the length: length 4 with limit 8 gives 2 samples,
    // hence 0, 0.5, 0.5, 0. Length 1 halves to 0, so no ramp.
    const std::vector<Case> cases{
        { "ramps of the limit at both edges", 0, 8, 2, { 0.0f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 0.0f } },
        { "a short clip ramps over half of it", 0, 4, 8, { 0.0f, 0.5f, 0.5f, 0.0f } },
        { "a clip of one sample is left alone", 0, 1, 8, { 1.0f } },
        { "the clip starts inside the block", 2, 4, 1, { 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f } },
    };

    for (const auto& c : cases)
    {
        std::vector<float> samples (c.expected.size(), 1.0f);
        float* channels[] = { samples.data() };
        // The end of the range to fade stays within both the buffer and the clip.
        const auto to =
            std::min<std::int64_t> (static_cast<std::int64_t> (samples.size()), c.start + c.length);

        TrackLaneSource::fadeEdges (channels, 1, 0, c.start, to, c.start, c.length, c.limit);

        for (std::size_t i = 0; i < samples.size(); ++i)
            EXPECT_FLOAT_EQ (samples[i], c.expected[i]) << c.name << ", sample " << i;
    }
}
