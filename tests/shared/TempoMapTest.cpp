/*
 * Pins down how a tempo map turns beats into seconds and back, with expected values worked out by
 * hand from the tempo formula. A map is a list of segments (start beat, start seconds, start bpm,
 * end bpm) plus time signatures. Some tests write segments directly, to control the stored
 * seconds; others build them through fromEntries or fromPoints, which filter their input and
 * derive the missing values. A segment's slope depends on where the next one starts, so the order
 * of the list matters and the last segment has no ramp. Later tests cover merging, signatures,
 * sampling for drawing or transfer within a limit, and the text forms.
 */
#include "shared/TempoMap.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvantide::shared;

namespace
{
using orvedit::TempoMap;
using orvedit::TempoSegment;
using orvedit::TimeSignature;

// Absolute tolerance for results that pass through a logarithm or exponential. Stored or exactly
// representable values are compared with EXPECT_EQ instead.
constexpr double near = 1e-9;

/** 120 bpm rising linearly to 180 bpm over beats 0 to 4, then 180 bpm: 15 bpm per beat. */
TempoMap risingRamp()
{
    TempoMap map;
    // The second start time must equal the ramp's own duration, 4 ln 1.5 = 1.6219 s, or the two
    // pieces would not meet: the map uses the stored start and does not recompute it.
    map.segments = { { 0.0, 0.0, 120.0, 180.0 }, { 4.0, 4.0 * std::log (1.5), 180.0, 180.0 } };
    return map;
}

TEST (TempoMap, DefaultMapAnswersZeroAndCallersFallBackToTheirTempo)
{
    const TempoMap map;

    for (const auto value : { -3.0, 0.0, 7.5 })
    {
        EXPECT_EQ (map.beatsToSeconds (value), 0.0);
        EXPECT_EQ (map.secondsToBeats (value), 0.0);
        EXPECT_EQ (map.tempoAtBeat (value), 0.0);
    }

    EXPECT_EQ (map.timeSignatureAt (12.0), (TimeSignature{ 0.0, 4, 4 }));
    EXPECT_TRUE (map.sample (0.0005, 4096).empty());
    // Two seconds at the caller's 120 bpm are 2 * 120 / 60 = 4 beats; the start beat 3 has no
    // effect without a map. An empty map and a null one behave alike.
    EXPECT_DOUBLE_EQ (beatsForDuration (&map, 3.0, 2.0, 120.0), 4.0);
    EXPECT_DOUBLE_EQ (beatsForDuration (nullptr, 3.0, 2.0, 120.0), 4.0);
    // A fallback tempo of 0 yields 0 rather than a division by zero or an infinite span.
    EXPECT_EQ (beatsForDuration (nullptr, 3.0, 2.0, 0.0), 0.0);
    EXPECT_DOUBLE_EQ (beatSpanSeconds (nullptr, 0.0, 4.0, 120.0), 2.0);
    EXPECT_EQ (beatSpanSeconds (&map, 0.0, 4.0, 0.0), 0.0);
}

TEST (TempoMap, LastSegmentPlaysAtItsStartTempoForEver)
{
    TempoMap map;
    // The end tempo of 180 is ignored because no following segment says where the ramp would end.
    // Four beats therefore take 4 * 60 / 120 = 2 s.
    map.segments = { { 0.0, 0.0, 120.0, 180.0 } };

    EXPECT_DOUBLE_EQ (map.beatsToSeconds (4.0), 2.0);
    EXPECT_DOUBLE_EQ (map.beatsToSeconds (-4.0), -2.0);
    EXPECT_DOUBLE_EQ (map.secondsToBeats (3.0), 6.0);
    EXPECT_DOUBLE_EQ (map.tempoAtBeat (100.0), 120.0);
}

TEST (TempoMap, LinearRampIsIntegratedExactly)
{
    const auto map = risingRamp();

    // Seconds over a ramp: the integral of 60 / (120 + 15 b) db, (60 / 15) ln (bpm at b / 120).
    EXPECT_NEAR (map.beatsToSeconds (2.0), 4.0 * std::log (1.25), near);
    // A plain decimal, so that a mistake shared by the formula above and the code would still
    // show.
    EXPECT_NEAR (map.beatsToSeconds (2.0), 0.89257, 1e-5);
    EXPECT_NEAR (map.tempoAtBeat (2.0), 150.0, near);
    EXPECT_NEAR (map.tempoAtBeat (1.0), 135.0, near);
    // Inverse of the ramp integral: (120 / 15) * (exp (t / 4) - 1), which is 8 * 0.25 = 2 beats
    // here.
    EXPECT_NEAR (map.secondsToBeats (4.0 * std::log (1.25)), 2.0, near);

    // On the border the next segment's stored start holds; after it 180 bpm.
    EXPECT_EQ (map.beatsToSeconds (4.0), map.segments[1].startSeconds);
    EXPECT_EQ (map.tempoAtBeat (4.0), 180.0);
    EXPECT_NEAR (map.beatsToSeconds (8.0), 4.0 * std::log (1.5) + 4.0 / 3.0, near);
    EXPECT_NEAR (map.secondsToBeats (4.0 * std::log (1.5) + 4.0 / 3.0), 8.0, near);

    // Before the first segment its start tempo continues backwards.
    EXPECT_DOUBLE_EQ (map.beatsToSeconds (-2.0), -1.0);
    EXPECT_DOUBLE_EQ (map.secondsToBeats (-1.0), -2.0);
    // The fallback of 60 bpm would give 2 s, so this also shows that a filled map takes precedence
    // over it.
    EXPECT_NEAR (beatSpanSeconds (&map, 0.0, 2.0, 60.0), 4.0 * std::log (1.25), near);
    EXPECT_NEAR (
        beatsForDuration (&map, 2.0, map.beatsToSeconds (4.0) - map.beatsToSeconds (2.0), 60.0), 2.0, near);
}

TEST (TempoMap, FallingRampAndRoundTripsOverAMixedMap)
{
    TempoMap falling;
    falling.segments = { { 0.0, 0.0, 180.0, 120.0 }, { 4.0, 4.0 * std::log (1.5), 120.0, 120.0 } };
    // (60 / -15) ln (1 - 15 * 2 / 180) = 4 ln 1.2
    EXPECT_NEAR (falling.beatsToSeconds (2.0), 4.0 * std::log (1.2), near);
    EXPECT_NEAR (falling.tempoAtBeat (3.0), 135.0, near);

    // Covers a rising ramp, a step down at beat 8, a flat stretch, another rise and a fall. The
    // loops start before beat 0 and run past the last point, so both open ends are inverted too.
    const auto mixed = TempoMap::fromPoints (
        { { 0.0, 100.0 }, { 8.0, 160.0 }, { 8.0, 90.0 }, { 16.0, 90.0 }, { 24.0, 200.0 }, { 30.0, 70.0 } });

    for (double beat = -3.0; beat < 40.0; beat += 0.37)
        EXPECT_NEAR (mixed.secondsToBeats (mixed.beatsToSeconds (beat)), beat, 1e-9) << beat;

    for (double seconds = -1.0; seconds < 20.0; seconds += 0.29)
        EXPECT_NEAR (mixed.beatsToSeconds (mixed.secondsToBeats (seconds)), seconds, 1e-9) << seconds;
}

TEST (TempoMap, NearlyFlatRampCountsAsConstant)
{
    TempoMap map;
    // The slope would be 2e-9 / 4 = 5e-10 bpm per beat. It counts as zero, which keeps the
    // logarithmic formula from dividing by a tiny number and makes the exact comparisons below
    // hold.
    map.segments = { { 0.0, 0.0, 120.0, 120.0 + 2e-9 }, { 4.0, 2.0, 120.0, 120.0 } };

    EXPECT_EQ (rampSlope (map.segments[0], 4.0), 0.0);
    EXPECT_EQ (map.beatsToSeconds (3.0), 1.5);
    EXPECT_EQ (map.tempoAtBeat (3.0), 120.0);
    EXPECT_EQ (rampSlope ({ 0.0, 0.0, 120.0, 180.0 }, 0.0), 0.0);
    EXPECT_EQ (rampSlope ({ 0.0, 0.0, 120.0, 180.0 }, INFINITY), 0.0);
    EXPECT_EQ (rampSlope ({ 0.0, 0.0, 120.0, 180.0 }, NAN), 0.0);
    EXPECT_DOUBLE_EQ (rampSlope ({ 0.0, 0.0, 120.0, 180.0 }, 4.0), 15.0);
}

TEST (TempoMap, TimePastARampsEndStaysAtItsLastBeat)
{
    TempoMap map;
    // The ramp lasts only 1.62 s but the next segment starts at 10 s, leaving a gap. Without the
    // clamp, 5 s would come out near beat 19.9, well past the ramp's end at beat 4.
    map.segments = { { 0.0, 0.0, 120.0, 180.0 }, { 4.0, 10.0, 180.0, 180.0 } };

    EXPECT_DOUBLE_EQ (map.secondsToBeats (5.0), 4.0);
    EXPECT_DOUBLE_EQ (map.secondsToBeats (11.0), 7.0);
}

TEST (TempoMap, FromEntriesKeepsRisingPairsAndMergesEqualTempo)
{
    // Entries are (beat, seconds) pairs, and each neighbouring pair gives a tempo: 4 beats in 2 s
    // is 120 bpm.
    const auto steady = TempoMap::fromEntries ({ { 0.0, 0.0 }, { 4.0, 2.0 }, { 8.0, 4.0 } });
    ASSERT_EQ (steady.segments.size(), 1u);
    EXPECT_EQ (steady.segments[0], (TempoSegment{ 0.0, 0.0, 120.0, 120.0 }));
    EXPECT_EQ (steady.signatures, (std::vector<TimeSignature>{ { 0.0, 4, 4 } }));

    // (3, 5) does not rise in beats and (NaN, 6) is not finite: both dropped.
    const auto faster =
        TempoMap::fromEntries ({ { 0.0, 0.0 }, { 4.0, 2.0 }, { 3.0, 5.0 }, { NAN, 6.0 }, { 8.0, 3.0 } });
    ASSERT_EQ (faster.segments.size(), 2u);
    // With the two bad entries gone, (4, 2) pairs with (8, 3): 4 beats in 1 s is 240 bpm.
    EXPECT_EQ (faster.segments[1], (TempoSegment{ 4.0, 2.0, 240.0, 240.0 }));
    EXPECT_DOUBLE_EQ (faster.beatsToSeconds (6.0), 2.5);
    EXPECT_DOUBLE_EQ (faster.beatsToSeconds (12.0), 4.0);

    EXPECT_TRUE (TempoMap::fromEntries ({ { 0.0, 0.0 } }).segments.empty());
    // The second entry does not rise in seconds, so one entry is left, and a single entry defines
    // no tempo.
    EXPECT_TRUE (TempoMap::fromEntries ({ { 0.0, 0.0 }, { 4.0, 0.0 } }).segments.empty());
}

TEST (TempoMap, FromPointsStartsAtBeatZeroAndStepsOnEqualBeats)
{
    // Sorted: (-4, 100), (4, 140); the tempo at beat 0 lies half way: 120.
    const auto late = TempoMap::fromPoints ({ { 4.0, 140.0 }, { -4.0, 100.0 }, { 2.0, 0.0 }, { 1.0, NAN } });
    // The points with 0 bpm and NaN bpm are dropped before the rest are used.
    ASSERT_EQ (late.segments.size(), 2u);
    EXPECT_EQ (late.segments[0].startBeat, 0.0);
    EXPECT_DOUBLE_EQ (late.segments[0].startBpm, 120.0);
    EXPECT_DOUBLE_EQ (late.segments[0].endBpm, 140.0);
    EXPECT_NEAR (late.segments[1].startSeconds, (60.0 / 5.0) * std::log (140.0 / 120.0), near);

    const auto early = TempoMap::fromPoints ({ { -2.0, 90.0 }, { -1.0, 100.0 } });
    ASSERT_EQ (early.segments.size(), 1u);
    // When every point lies before beat 0, the last one's tempo holds from there on.
    EXPECT_EQ (early.segments[0], (TempoSegment{ 0.0, 0.0, 100.0, 100.0 }));

    const auto step =
        TempoMap::fromPoints ({ { 0.0, 120.0 }, { 4.0, 120.0 }, { 4.0, 180.0 }, { 8.0, 180.0 } });
    // Two points on the same beat make a jump, not a segment of zero length. The point at beat 8
    // adds nothing, since 180 bpm simply continues.
    ASSERT_EQ (step.segments.size(), 2u);
    EXPECT_EQ (step.segments[0], (TempoSegment{ 0.0, 0.0, 120.0, 120.0 }));
    EXPECT_EQ (step.segments[1], (TempoSegment{ 4.0, 2.0, 180.0, 180.0 }));
    EXPECT_DOUBLE_EQ (step.beatsToSeconds (6.0), 2.0 + 2.0 / 3.0);

    const auto ramp = TempoMap::fromPoints ({ { 0.0, 120.0 }, { 4.0, 180.0 } });
    ASSERT_EQ (ramp.segments.size(), 2u);
    EXPECT_NEAR (ramp.segments[1].startSeconds, 4.0 * std::log (1.5), near);

    EXPECT_TRUE (TempoMap::fromPoints ({ { 0.0, -1.0 } }).segments.empty());
}

TEST (TempoMap, MergeKeepsRampsAndEndsAtTheLastStartTempo)
{
    TempoMap map;
    map.segments = { { 0.0, 0.0, 120.0, 120.0 },
                     { 2.0, 1.0, 120.0, 150.0 },
                     { 4.0, 2.0, 150.0, 150.0 },
                     { 6.0, 3.0, 150.0, 90.0 } };
    map.mergeConstantSegments();

    // The ramp after a constant piece of the same tempo stays; the last piece (150, which
    // continues 150) goes, and the new last piece ends at its start tempo.
    ASSERT_EQ (map.segments.size(), 3u);
    // The earlier of two merged pieces survives, so the start stays at beat 4 and 2 s.
    EXPECT_EQ (map.segments[2], (TempoSegment{ 4.0, 2.0, 150.0, 150.0 }));
}

TEST (TempoMap, SignaturesAreSortedAndStartAtBeatZero)
{
    TempoMap map = risingRamp();
    map.setSignatures ({ { 8.0, 3, 4 }, { 4.0, 6, 8 }, { 2.0, 0, 4 }, { NAN, 5, 4 }, { 12.0, 7, -8 } });

    // The entries with a zero numerator, a NaN beat and a negative denominator are dropped. The
    // earliest one left, 6/8 at beat 4, is copied to beat 0 so that every beat has a signature.
    EXPECT_EQ (map.signatures, (std::vector<TimeSignature>{ { 0.0, 6, 8 }, { 4.0, 6, 8 }, { 8.0, 3, 4 } }));
    EXPECT_EQ (map.timeSignatureAt (-5.0), (TimeSignature{ 0.0, 6, 8 }));
    EXPECT_EQ (map.timeSignatureAt (8.0), (TimeSignature{ 8.0, 3, 4 }));
    EXPECT_EQ (map.timeSignatureAt (100.0), (TimeSignature{ 8.0, 3, 4 }));

    map.setSignatures ({});
    EXPECT_EQ (map.signatures, (std::vector<TimeSignature>{ { 0.0, 4, 4 } }));

    // The scan stops at the first later entry even when one further on is earlier again.
    map.signatures = { { 0.0, 4, 4 }, { 8.0, 3, 4 }, { 2.0, 5, 4 } };
    EXPECT_EQ (map.timeSignatureAt (4.0).numerator, 4);
    map.signatures.clear();
    EXPECT_EQ (map.timeSignatureAt (4.0), (TimeSignature{ 0.0, 4, 4 }));
}

TEST (TempoMap, SampleSubdividesRampsAndClosesOneBarLater)
{
    const auto map = risingRamp();
    // The first argument is the largest error in seconds allowed between the curve and straight
    // lines through the points. A line over h beats strays by up to h^2 / 8 times the curvature 60
    // * 15 / bpm^2, which is greatest at the slow end, hence the 120 below.
    const auto points = map.sample (0.0005, 4096);

    // h = sqrt (8 * 0.0005 * 120^2 / (15 * 60)) = 0.253 beats, so 16 steps over 4 beats:
    // 0, 0.25 ... 3.75, then 4 (the second segment) and 8 (one 4/4 bar later).
    ASSERT_EQ (points.size(), 18u);

    for (size_t j = 0; j < 16; ++j)
        EXPECT_DOUBLE_EQ (points[j].beat, 0.25 * (double) j);

    EXPECT_EQ (points[16].beat, 4.0);
    EXPECT_EQ (points[17].beat, 8.0);

    for (const auto& point : points)
        EXPECT_EQ (point.seconds, map.beatsToSeconds (point.beat));

    auto threeFour = map;
    threeFour.setSignatures ({ { 0.0, 3, 4 } });
    EXPECT_EQ (threeFour.sample (0.0005, 4096).back().beat, 7.0);
}

TEST (TempoMap, SampleThinsToTheLimitAndKeepsTheLastPoint)
{
    TempoMap map;

    for (int i = 0; i < 9; ++i)
        map.segments.push_back (
            { (double) i, i * 0.5, (i % 2) == 0 ? 120.0 : 121.0, (i % 2) == 0 ? 120.0 : 121.0 });

    // Nine segment starts and the closing point one bar later, at beat 12.
    ASSERT_EQ (map.sample (0.0005, 4096).size(), 10u);

    const auto thinned = map.sample (0.0005, 3);
    // Ten points with a limit of 3 need a stride of 4: indices 0, 4 and 8, then the last point is
    // added. The result may thus exceed the limit by one.
    ASSERT_EQ (thinned.size(), 4u);
    EXPECT_EQ (thinned[0].beat, 0.0);
    EXPECT_EQ (thinned[1].beat, 4.0);
    EXPECT_EQ (thinned[2].beat, 8.0);
    EXPECT_EQ (thinned[3].beat, 12.0);

    // A limit that the stride meets exactly does not repeat the last point.
    EXPECT_EQ (map.sample (0.0005, 4).size(), 4u);
    // Even a limit of 0 keeps the first and last points.
    EXPECT_EQ (map.sample (0.0005, 0).size(), 2u);
}

TEST (TempoMap, SampleOfATempoNearZeroStaysBounded)
{
    // At 1e-12 bpm the error formula asks for steps of about 1.5e-14 beats, some 7e16 points over
    // this ramp, so the count has to be capped before any points are made.
    const auto map = TempoMap::fromPoints ({ { 0.0, 1e-12 }, { 1000.0, 300.0 } });
    const auto points = map.sample (0.0005, 4096);

    EXPECT_LE (points.size(), 4097u);
    EXPECT_EQ (points.front().beat, 0.0);
}

TEST (TempoMap, SourceNamesAndDescription)
{
    // Values outside the known range, here -1 and 99, read as "failed".
    const std::pair<int32_t, const char*> names[] = { { 0, "one-tempo" }, { 1, "map" },
                                                      { 2, "no-script" }, { 3, "needs-stop" },
                                                      { 4, "failed" },    { -1, "failed" },
                                                      { 99, "failed" } };

    for (const auto& [value, name] : names)
        EXPECT_EQ (tempoMapSourceName (value), name);

    EXPECT_EQ (tempoMapSourceName ((int32_t) TempoMapSource::needsStop), "needs-stop");
    EXPECT_EQ (describeTempoMap (TempoMap()), "none");
    EXPECT_EQ (describeTempoMap (risingRamp()),
               "2 pieces (1 ramps), 120.00 bpm at beat 0, 180.00 bpm from beat 4.00 (1.6219 s), 1 "
               "signature(s) from 4/4");
}
} // namespace
