/*
 * Pairs of beat markers that lie close together in time are thinned here, using a window of four
 * markers and a table of level steps in dB. The callback looks up the step at a marker's second,
 * and each test bends one condition (level, distance in time, distance from the neighbours' line,
 * window) and checks which markers are left.
 */
#include "app/kivo/WarpMarkerThinning.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

using namespace orvantide::app;
using namespace orvantide::shared;

namespace
{
struct ThinFixture : ::testing::Test
{
    // 120 bpm: markers 1 and 2 lie 0.2 beats, 0.1 s of Set time, apart.
    WarpWindow window{
        { { 0.0, 0.3 }, { 4.0, 2.0 }, { 4.2, 2.11 }, { 8.0, 4.0 } }, 0.0, 16.0, 100.0, 120.0, nullptr
    };
    std::map<double, double> stepAt{ { 0.3, 20.0 }, { 2.0, 3.0 }, { 2.11, 4.0 }, { 4.0, 20.0 } };

    std::vector<std::pair<double, double>> thin()
    {
        // The lookup uses at() with the exact double, so a marker moved to another second needs
        // its own entry in stepAt or the call throws.
        return thinBeatPointsByTime (window, [this] (double seconds) { return stepAt.at (seconds); });
    }

    std::vector<double> beats (const std::vector<std::pair<double, double>>& markers)
    {
        std::vector<double> result;

        for (const auto& marker : markers)
            result.push_back (marker.first);

        return result;
    }
};

TEST_F (ThinFixture, OfTwoWeakMarkersTheOneNearerItsNeighboursLineGoes)
{
    // Marker 2 lies 0.01 s off the line through markers 1 and 3; marker 1 lies 0.024 s off.
    EXPECT_EQ (beats (thin()), (std::vector<double>{ 0.0, 4.0, 8.0 }));
}

TEST_F (ThinFixture, TheClearlyWeakerMarkerGoesWhenNearTheLine)
{
    stepAt[2.11] = 12.0;
    // Marker 1 lies 0.024 s off its line, farther than marker 2, but at 3 dB against 12 dB it is
    // the one to go.
    EXPECT_EQ (beats (thin()), (std::vector<double>{ 0.0, 4.2, 8.0 }));

    // The weaker marker 0.066 s off its neighbours' line stays.
    window.markers[1].second = 2.09;
    stepAt = { { 0.3, 20.0 }, { 2.09, 3.0 }, { 2.11, 12.0 }, { 4.0, 20.0 } };
    EXPECT_EQ (thin().size(), 4u);
}

TEST_F (ThinFixture, StrongOrSimilarOrDistantMarkersStay)
{
    stepAt[2.0] = 9.5;
    stepAt[2.11] = 12.0;
    EXPECT_EQ (thin().size(), 4u) << "the weaker is not below 9 dB";

    stepAt[2.0] = 7.0;
    stepAt[2.11] = 8.0;
    // The first test's pair, 3 and 4 dB, is also 1 dB apart and loses a marker, so a small
    // difference protects just the stronger pairs.
    EXPECT_EQ (thin().size(), 4u) << "less than 1.5 dB apart";

    stepAt[2.0] = 3.0;
    stepAt[2.11] = 4.0;
    const orvedit::TempoMap slow = orvedit::TempoMap::fromPoints ({ { 0.0, 50.0 } });
    // The window keeps a plain pointer, so slow must outlive its use. The map overrules the
    // window's 120 bpm: 0.2 beats at 50 bpm take 0.24 s.
    window.tempoMap = &slow;
    EXPECT_EQ (thin().size(), 4u) << "at 50 bpm they lie 0.24 s apart";

    window.tempoMap = nullptr;
    // The window is measured in beats: an end at 3.9 leaves out the markers at 4.0 and 4.2, while
    // 4.1 below lets in the first of them.
    window.windowLength = 3.9;
    EXPECT_EQ (thin().size(), 4u) << "both lie outside the window";

    // Marker 2 outside the window cannot go, so marker 1, far weaker, goes.
    window.windowLength = 4.1;
    EXPECT_EQ (beats (thin()), (std::vector<double>{ 0.0, 4.2, 8.0 }));

    window.windowStart = std::numeric_limits<double>::quiet_NaN();
    window.windowLength = 100.0;
    EXPECT_EQ (thin().size(), 4u) << "no window";

    window.markers.resize (1);
    EXPECT_EQ (thin().size(), 1u);
}
} // namespace
