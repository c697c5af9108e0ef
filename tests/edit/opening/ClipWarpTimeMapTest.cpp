/*
 * Checks how a warped clip's beats become pieces of project time, and how beats become samples.
 * The map cases start from one 4-beat clip, change its markers or a field, build the map and read
 * its pieces, or its message when nothing can be built. The parsing case covers the step before
 * that, where a JSON object turns into the same window type. Conversions are tried at a fixed bpm
 * without a tempo map, and with a ramp whose own beatsToSeconds gives the expected value.
 */
#include "edit/opening/BeatSampleConversion.h"
#include "edit/opening/ClipWarpTimeMap.h"

#include <gtest/gtest.h>

using namespace orvantide::shared;

using namespace orvantide::edit;

namespace
{
/** A clip at beat 8 of a 120 bpm Set, 4 beats long, over a 10-second file, its window from
    clip-beat 0. */
ClipWarpWindow window (std::vector<std::pair<double, double>> markers)
{
    ClipWarpWindow w;
    w.markers = std::move (markers);
    w.windowStart = 0.0;
    w.clipStartBeats = 8.0;
    w.clipLengthBeats = 4.0;
    w.bpm = 120.0;
    w.sourceSeconds = 10.0;
    return w;
}

juce::var warpObject (const juce::String& json) { return juce::JSON::parse (json); }
} // namespace

TEST (ClipWarpTimeMap, AStraightClipIsOnePieceAtTheProjectsSeconds)
{
    // Four beats are 2 s of project time and the markers span source 1.0 to 3.0, also 2 s, so one
    // piece at normal speed covers the window.
    const auto map = buildClipWarpTimeMap (window ({ { 0.0, 1.0 }, { 4.0, 3.0 } }));
    ASSERT_TRUE (map.ok) << map.message;
    ASSERT_EQ (map.pieces.size(), 1u);
    EXPECT_DOUBLE_EQ (map.pieces[0].sourceStart, 1.0);
    EXPECT_DOUBLE_EQ (map.pieces[0].sourceLength, 2.0);
    EXPECT_DOUBLE_EQ (map.pieces[0].projectStart, 4.0) << "beat 8 at 120 bpm";
    EXPECT_DOUBLE_EQ (map.pieces[0].projectLength, 2.0);
    EXPECT_DOUBLE_EQ (map.sourceStart, 1.0);
    EXPECT_DOUBLE_EQ (map.sourceEnd, 3.0);
}

TEST (ClipWarpTimeMap, AMarkerInsideTheWindowBreaksItAndTheFileEndCutsIt)
{
    // Beats 0-2 play source 0-1, beats 2-4 source 1-3 (twice the speed): two pieces.
    auto map = buildClipWarpTimeMap (window ({ { 0.0, 0.0 }, { 2.0, 1.0 }, { 4.0, 3.0 } }));
    ASSERT_TRUE (map.ok) << map.message;
    ASSERT_EQ (map.pieces.size(), 2u);
    EXPECT_DOUBLE_EQ (map.pieces[1].sourceStart, 1.0);
    EXPECT_DOUBLE_EQ (map.pieces[1].sourceLength, 2.0);
    EXPECT_DOUBLE_EQ (map.pieces[1].projectLength, 1.0);

    // A file of 2 seconds ends inside the second piece: it is cut where the file ends.
    auto shortFile = window ({ { 0.0, 0.0 }, { 2.0, 1.0 }, { 4.0, 3.0 } });
    shortFile.sourceSeconds = 2.0;
    map = buildClipWarpTimeMap (shortFile);
    ASSERT_TRUE (map.ok) << map.message;
    EXPECT_DOUBLE_EQ (map.sourceEnd, 2.0);
    // Source 1 to 2 is what is left of this piece, and at twice the speed that 1 s lasts 0.5 s in
    // the project.
    EXPECT_DOUBLE_EQ (map.pieces.back().projectLength, 0.5);
}

TEST (ClipWarpTimeMap, WhatCannotBeBuiltSaysWhy)
{
    struct Case
    {
        const char* label;
        ClipWarpWindow window;
        const char* message;
    };

    auto noTempo = window ({ { 0.0, 0.0 }, { 4.0, 2.0 } });
    noTempo.bpm = 0.0;
    auto afterTheFile = window ({ { 0.0, 20.0 }, { 4.0, 22.0 } });
    auto eightTimes = window ({ { 0.0, 0.0 }, { 4.0, 0.25 } });
    // 2 s of project over 0.2 s of source is a stretch of 10, past the limit of 8.
    auto tooFast = window ({ { 0.0, 0.0 }, { 4.0, 0.2 } });
    auto noStart = window ({ { 0.0, 0.0 }, { 4.0, 2.0 } });
    // parseClipWarpWindow leaves the same NaN when the object has no windowStart, so the builder
    // must take it as a missing window.
    noStart.windowStart = std::numeric_limits<double>::quiet_NaN();

    // The out-of-order case repeats beat 4.0, which shows that marker beats must strictly rise:
    // two source times for one beat give no usable slope.
    const Case cases[] = {
        { "one marker", window ({ { 0.0, 0.0 } }), "too few warp markers" },
        { "out of order",
          window ({ { 0.0, 0.0 }, { 4.0, 2.0 }, { 4.0, 3.0 } }),
          "warp markers out of order" },
        { "bpm 0, no map", noTempo, "no clip window" },
        { "no window start", noStart, "no clip window" },
        { "after the file", afterTheFile, "no audio in the clip's window" },
        { "more than 8 times", tooFast, "a warp segment is stretched too far" },
    };

    for (const auto& item : cases)
    {
        const auto map = buildClipWarpTimeMap (item.window);
        EXPECT_FALSE (map.ok) << item.label;
        EXPECT_EQ (map.message, item.message) << item.label;
    }

    // Exactly 8 times (2 s of project over 0.25 s of source) passes.
    EXPECT_TRUE (buildClipWarpTimeMap (eightTimes).ok);
}

TEST (ClipWarpTimeMap, ATempoRampIsFollowedWithinTheTolerance)
{
    auto ramp = std::make_shared<orvedit::TempoMap> (
        orvedit::TempoMap::fromPoints ({ { 0.0, 120.0 }, { 16.0, 60.0 } }));
    auto w = window ({ { 0.0, 0.0 }, { 4.0, 2.0 } });
    w.tempoMap = ramp;
    const auto map = buildClipWarpTimeMap (w);
    ASSERT_TRUE (map.ok) << map.message;
    EXPECT_GT (map.pieces.size(), 1u) << "a ramp is more than one straight piece";

    for (const auto& piece : map.pieces)
    {
        // The middle of a piece is checked because a straight line that meets a curve at its ends
        // strays from it most near the middle. The 0.0005 s allowed is the tolerance that a parsed
        // window carries too.
        const auto middleSource = piece.sourceStart + piece.sourceLength / 2;
        const auto beat = 8.0 + middleSource * 2.0; // the markers: 2 clip-beats per source second
        EXPECT_NEAR (piece.projectStart + piece.projectLength / 2, ramp->beatsToSeconds (beat), 0.0005);
    }

    EXPECT_NEAR (map.pieces.front().projectStart, ramp->beatsToSeconds (8.0), 1e-9);
}

TEST (ClipWarpTimeMap, TheWarpObjectIsReadOnlyInItsOwnForm)
{
    // The marker list is flat, clip-beat then source second, so [0, 0.5, 4, 2.5] reads as the
    // pairs (0, 0.5) and (4, 2.5).
    auto w = parseClipWarpWindow (
        warpObject (R"({"windowStart": 1, "markers": [0, 0.5, 4, 2.5]})"), 8.0, 4.0, 120.0, 10.0, nullptr);
    EXPECT_EQ (w.windowStart, 1.0);
    ASSERT_EQ (w.markers.size(), 2u);
    EXPECT_EQ (w.markers[1], std::make_pair (4.0, 2.5));
    EXPECT_EQ (w.tolerance, 0.0005);

    for (const auto* json :
         { R"({"markers": [0, 0.5, 4]})", R"({"markers": [0, "a", 4, 2]})", R"({"markers": 3})" })
        EXPECT_TRUE (parseClipWarpWindow (warpObject (json), 0, 4, 120, 10, nullptr).markers.empty()) << json;

    // A missing window start becomes NaN and not 0, because 0 is itself a valid start at clip-beat
    // 0.
    EXPECT_TRUE (std::isnan (parseClipWarpWindow (warpObject ("{}"), 0, 4, 120, 10, nullptr).windowStart));
}

TEST (ClipWarpTimeMap, MapsDifferWhenTheyPlacePiecesDifferently)
{
    std::vector<ClipWarpPiece> a{ { 0.0, 1.0, 2.0, 1.0 } };
    auto b = a;
    EXPECT_FALSE (timeMapsDiffer (a, b));
    shiftTimes (b, 0.5);
    EXPECT_EQ (b[0].sourceStart, 0.5);
    EXPECT_FALSE (timeMapsDiffer (a, b)) << "only project placement counts";
    b[0].projectLength += 1e-8;
    EXPECT_TRUE (timeMapsDiffer (a, b));
    EXPECT_TRUE (timeMapsDiffer (a, {}));
}

TEST (ClipWarpTimeMap, SampleWindowsArePaddedWhereTheFileHasRoom)
{
    // In a 250-sample file the window 100 to 200 has room for 100 samples before it and 50 after
    // it, and the padding takes both in full.
    auto padded = clipWindowInSamples (100, 200, 250, 48000.0, false);
    EXPECT_TRUE (padded.valid);
    EXPECT_EQ (padded.start, 0);
    EXPECT_EQ (padded.length, 250);
    EXPECT_EQ (padded.padBefore, 100);
    EXPECT_EQ (padded.padAfter, 50);

    auto plain = clipWindowInSamples (100, 200, 250, 48000.0, true);
    EXPECT_EQ (plain.start, 100);
    EXPECT_EQ (plain.length, 100);

    EXPECT_FALSE (clipWindowInSamples (100, 101, 250, 0.0, false).valid);
    EXPECT_EQ (clipWindowInSamples (100, 101, 250, 0.0, false).length, -1);
    // 565 is 800 divided by the square root of 2, with the fraction dropped, for a doubled rate.
    // At 48000 the value stays as it is.
    EXPECT_EQ (scaleForSampleRate (800, 96000.0), 565);
    EXPECT_EQ (scaleForSampleRate (800, 48000.0), 800);
}

TEST (BeatSampleConversion, BeatsBecomeSamplesThroughTheMapOrAtTheTempo)
{
    EXPECT_EQ (beatToSamples (nullptr, 8.0, 120.0, 48000.0), 192000);
    EXPECT_EQ (beatToSamples (nullptr, 8.0, 0.0, 48000.0), 0);
    EXPECT_EQ (beatsToSamplesAtBpm (1.0, 120.0, 48000.0), 24000);
    EXPECT_EQ (beatsToSamplesAtBpm (1.0, 120.0, 0.0), 0);

    const auto ramp = orvedit::TempoMap::fromPoints ({ { 0.0, 120.0 }, { 16.0, 60.0 } });
    // The 999 bpm must have no effect once a map is given: the expected value comes from the map
    // alone.
    EXPECT_EQ (beatToSamples (&ramp, 8.0, 999.0, 48000.0), std::llrint (ramp.beatsToSeconds (8.0) * 48000.0));

    // Neighbouring spans add up to the span of both, whatever the rounding.
    for (const double start : { 0.0, 1.37, 5.01 })
        EXPECT_EQ (beatSpanToSamples (&ramp, start, 1.3, 120.0, 44100.0)
                       + beatSpanToSamples (&ramp, start + 1.3, 2.9, 120.0, 44100.0),
                   beatSpanToSamples (&ramp, start, 4.2, 120.0, 44100.0))
            << start;

    EXPECT_EQ (beatSpanToSamples (nullptr, 3.0, 2.0, 120.0, 48000.0), 48000);
}

TEST (BeatSampleConversion, ASpanTempoIsItsMeanWhenSteadyAndItsAverageAcrossARamp)
{
    EXPECT_EQ (effectiveTempoOfSpan (nullptr, 0.0, 4.0, 97.0), 97.0);

    const auto steady = orvedit::TempoMap::fromPoints ({ { 0.0, 100.0 }, { 64.0, 100.0 } });
    EXPECT_NEAR (effectiveTempoOfSpan (&steady, 4.0, 8.0, 97.0), 100.0, 1e-9);
    EXPECT_EQ (effectiveTempoOfSpan (&steady, 4.0, 0.0, 97.0), 97.0);

    const auto ramp = orvedit::TempoMap::fromPoints ({ { 0.0, 120.0 }, { 16.0, 60.0 } });
    const auto seconds = ramp.beatsToSeconds (12.0) - ramp.beatsToSeconds (4.0);
    // Average tempo is beats over minutes: 8 beats times 60, divided by the seconds the ramp needs
    // for beats 4 to 12.
    EXPECT_NEAR (effectiveTempoOfSpan (&ramp, 4.0, 8.0, 97.0), 8.0 * 60.0 / seconds, 1e-9);

    // A range of one sample counts as none here, so the clip's length is used instead. That
    // changes when the flag is set, when the range is longer (100 samples) or when the clip itself
    // is very short: 0.02 beats are 480 samples.
    EXPECT_TRUE (useWholeClipLength (0, 1, false, 4.0, 120.0, 48000.0));
    EXPECT_FALSE (useWholeClipLength (0, 1, true, 4.0, 120.0, 48000.0));
    EXPECT_FALSE (useWholeClipLength (0, 100, false, 4.0, 120.0, 48000.0));
    EXPECT_FALSE (useWholeClipLength (0, 1, false, 0.02, 120.0, 48000.0));
}
