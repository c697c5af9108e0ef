/*
 * Tables of input pairs check how two builders turn host data into tempo maps. One takes (beat,
 * seconds) pairs and yields constant tempos between them; the other takes (beat, bpm) points and
 * yields linear ramps that begin at beat 0. Both skip unusable entries and join stretches of equal
 * tempo into one segment.
 */
#include "ara/TempoMapBuilders.h"

#include <gtest/gtest.h>

using namespace orvantide::shared;

using orvantide::ara::tempoMapFromBeatTimes;
using orvantide::ara::tempoMapFromTempoPoints;
using orvedit::TempoSegment;
using Pairs = std::vector<std::pair<double, double>>;

TEST (TempoMapBuilders, BeatTimesGiveConstantSegmentsFromRisingPairs)
{
    struct Case
    {
        const char* what;
        Pairs entries;
        std::vector<TempoSegment> segments;
    };

    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // A segment lists start beat, start seconds, start bpm and end bpm. In the second case the
    // entry at (4, 3) is dropped, so the tempo runs from (4, 2) to (8, 5): 4 beats in 3 s, which
    // is 80 bpm.
    const std::vector<Case> cases{
        { "steady 120", { { 0, 0 }, { 4, 2 }, { 8, 4 } }, { { 0, 0, 120, 120 } } },
        { "a beat that does not rise is skipped",
          { { 0, 0 }, { 4, 2 }, { 4, 3 }, { 8, 5 } },
          { { 0, 0, 120, 120 }, { 4, 2, 80, 80 } } },
        { "a single entry", { { 0, 0 } }, {} },
        { "falling times", { { 0, 4 }, { 4, 2 }, { 8, 0 } }, {} },
        { "values that are not finite are skipped",
          { { nan, 0 }, { 0, 0 }, { 4, nan }, { 4, 2 } },
          { { 0, 0, 120, 120 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto map = tempoMapFromBeatTimes (c.entries);
        EXPECT_EQ (map.segments, c.segments);
        // Even a map without segments carries one 4/4 signature at beat 0.
        ASSERT_EQ (map.signatures.size(), 1u);
        EXPECT_EQ (map.signatures[0], (orvedit::TimeSignature{ 0.0, 4, 4 }));
    }
}

TEST (TempoMapBuilders, TempoPointsRampFromBeatZero)
{
    struct Case
    {
        const char* what;
        Pairs points;
        std::vector<TempoSegment> segments;
    };

    // Halfway from 80 at beat -4 to 100 at beat 4 gives 90 at beat 0. Time on a ramp is the
    // integral of 60 / bpm over beats, hence the logarithm: 24 * ln(100 / 90), about 2.53 s. Of
    // several points at one beat, the last counts.
    const std::vector<Case> cases{
        { "sorted, with a point put at beat 0",
          { { 4, 100 }, { -4, 80 } },
          { { 0, 0, 90, 100 }, { 4, 4 * 60 / 10.0 * std::log (100.0 / 90.0), 100, 100 } } },
        { "only negative beats", { { -8, 80 }, { -4, 96 } }, { { 0, 0, 96, 96 } } },
        { "two points at one beat", { { 0, 120 }, { 0, 140 }, { 8, 140 } }, { { 0, 0, 140, 140 } } },
        { "unusable tempos are dropped", { { 0, 0 }, { 0, -5 }, { 0, 100 } }, { { 0, 0, 100, 100 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto map = tempoMapFromTempoPoints (c.points);
        // Must hold before the loop, which indexes both lists by the expected size.
        ASSERT_EQ (map.segments.size(), c.segments.size());

        for (size_t i = 0; i < c.segments.size(); ++i)
        {
            EXPECT_DOUBLE_EQ (map.segments[i].startBeat, c.segments[i].startBeat);
            EXPECT_NEAR (map.segments[i].startSeconds, c.segments[i].startSeconds, 1e-12);
            EXPECT_DOUBLE_EQ (map.segments[i].startBpm, c.segments[i].startBpm);
            EXPECT_DOUBLE_EQ (map.segments[i].endBpm, c.segments[i].endBpm);
        }
    }

    const auto ramp = tempoMapFromTempoPoints ({ { 0, 60 }, { 4, 120 } });
    ASSERT_EQ (ramp.segments.size(), 2u);
    // 4 * 60 / 60 * ln(120 / 60) = 4 * 0.6931, so beat 4 falls at 2.7726 s; the second segment
    // holds 120 from there.
    EXPECT_NEAR (ramp.segments[1].startSeconds, 2.7726, 1e-4);
}
