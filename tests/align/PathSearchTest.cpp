/*
 * Checks the search that lines up a Dub with its Guide frame by frame, along with the boundary
 * classes, feature vectors and quality labels around it. Some tests send synthetic voices through
 * WAV files, analyse_pair and search_path, with the true offset known in advance. Others spell
 * recordings as letters and call banded_path with fixed costs, so that path and total can be
 * counted by hand. For voices, the total is checked by adding up the returned path again.
 */
#include "SyntheticVoice.h"
#include "TestWav.h"

#include "align/engine/PathSearch.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace engine = orvantide::align::engine;

namespace
{
/** Analyses a Guide and a Dub written as 32-bit float files. */
engine::PairAnalysis
analysePair (const std::vector<float>& guide, const std::vector<float>& dub, std::uint32_t rate)
{
    orvtest::TemporaryFolder folder;
    const auto guidePath = folder.path() + "/guide.wav";
    const auto dubPath = folder.path() + "/dub.wav";
    orvtest::writeMonoFloatWav (guidePath, guide, rate);
    orvtest::writeMonoFloatWav (dubPath, dub, rate);
    return engine::analyse_pair (guidePath, dubPath, {});
}

/** A recording written as letters: '.' a silent frame, 'A'..'D' Active frames with one of four
    orthogonal unit vectors. */
struct Frames
{
    engine::SignalAnalysis analysis;
    engine::UnitFeatures units;
};

// The unit vectors form one flat array with 40 floats per frame: a 'B' in frame 2 sets element 2 *
// 40 + 1 = 81. A letter must be '.' or start at 'A', since a lower character would index outside
// its frame. The analysis features stay zero, so a test that goes through search_path has to fill
// them in first.
Frames framesOf (const std::string& letters)
{
    Frames f;
    const std::size_t n = letters.size();
    f.units.frames = n;
    f.units.vectors.assign (n * 40, 0.0f);
    f.units.usable.assign (n, 0);
    for (std::size_t t = 0; t < n; ++t)
    {
        f.analysis.frameTimes.push_back ((160.0 * (double) t + 200.0) / 16000.0);
        const bool sound = letters[t] != '.';
        f.analysis.activity.push_back (sound ? engine::Activity::Active : engine::Activity::Silent);
        f.analysis.features.push_back (std::vector<double> (40, 0.0));
        if (sound)
        {
            f.units.vectors[t * 40 + (std::size_t) (letters[t] - 'A')] = 1.0f;
            f.units.usable[t] = 1;
        }
    }
    return f;
}

// Goes straight to banded_path, so the test sets the band and the costs itself instead of leaving
// them to search_path.
engine::BandedPath
searchFrames (const Frames& guide, const Frames& dub, std::int32_t band, const engine::PathCosts& costs)
{
    return engine::banded_path (
        guide.analysis, guide.units, dub.analysis, dub.units, band, costs, 0.0, nullptr, nullptr, true);
}

std::vector<double> matchedRowOffsets (const engine::SearchResult& result)
{
    std::vector<double> offsets;
    for (const auto& row : result.rows)
        if (row.matchedPoints > 0)
            offsets.push_back (row.meanDubTime - row.guideTime);
    return offsets;
}

double median (std::vector<double> v)
{
    // The vector is the function's own copy, so sorting leaves the caller's order alone. With an
    // even count the upper of the two middle values is taken: 1, 2, 3, 4 gives 3.
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// In order: the cost of a cell without a match, of a step off the diagonal, the extra for
// repeating that step, and of sound against silence right beside the other recording's sound.
const engine::PathCosts testCosts{ 0.4, 0.1, 0.05, 1.6 };

/** The path's own local costs and move penalties, which must add up to the search's total. */
double recountedCost (const engine::SearchResult& result)
{
    // Without a baseline the search scales its costs by 0.8, so the recount needs the same
    // fallback to reach the same total.
    const double scale = result.baseline.valid ? result.baseline.meanDistance : 0.8;
    const engine::SearchParams params;
    double total = 0.0;
    for (std::size_t k = 0; k < result.path.size(); ++k)
    {
        const auto move = result.path[k].move;
        total += result.path[k].localCost;
        if (move != engine::PathMove::Diagonal)
        {
            total += params.stepPenaltyFactor * scale;
            // The extra is due only when the same step follows itself: GuideStep, GuideStep pays
            // two steps and one repeat, while GuideStep, DubStep pays just two steps.
            if (k > 0 && result.path[k - 1].move == move)
                total += params.repeatPenaltyFactor * scale;
        }
    }
    return total;
}
} // namespace

TEST (PathSearch, IdenticalDubGivesADiagonalPathAtLagZero)
{
    const auto voice = orvtest::makeVoice ({ 16000.0, 20.0, 11 });
    const auto pair = analysePair (voice, voice, 16000);
    const auto result = engine::search_path (pair, {});

    ASSERT_EQ (result.path.size(), pair.guide.frameTimes.size());
    for (const auto& point : result.path)
    {
        EXPECT_EQ (point.dubFrame, point.guideFrame);
        EXPECT_EQ (point.move, engine::PathMove::Diagonal);
        if (point.matched)
        {
            EXPECT_NEAR (point.localCost, 0.0, 1e-6);
        }
    }
    EXPECT_EQ (result.smallestLag, 0);
    EXPECT_EQ (result.largestLag, 0);
    EXPECT_TRUE (result.baseline.valid);
    EXPECT_GT (result.statistics.matchedPoints, result.path.size() / 3);
    EXPECT_EQ (result.statistics.coveredGuideFrames, result.statistics.informativeGuideFrames);
    // The label is read only if the check fails, and then the list holds at least one.
    EXPECT_TRUE (result.qualityLabels.empty()) << result.qualityLabels.front();
    EXPECT_EQ (result.rows.size(), result.path.size());
    EXPECT_EQ (result.bandHalfWidth, 200);
    EXPECT_NEAR (recountedCost (result), result.statistics.totalCost, 1e-9 * result.statistics.totalCost);
}

TEST (PathSearch, DelayedDubGivesItsOffsetBackWithinAFrame)
{
    struct Case
    {
        double rate;
        double delaySeconds;
    };
    for (const Case c : { Case{ 16000.0, 0.137 }, Case{ 48000.0, 0.4625 }, Case{ 44100.0, -0.81 } })
    {
        const auto voice = orvtest::makeVoice ({ c.rate, 15.0, 5 });
        // Rounding matters because 0.81 * 44100 may come out just under 35721, and a plain cast
        // would then drop a sample.
        const auto shift = (std::int64_t) std::llround (std::abs (c.delaySeconds) * c.rate);
        const auto later = orvtest::delayed (voice, shift, false);
        // The shift is never negative, so a Dub that comes early is made by delaying the Guide
        // instead.
        const auto pair = c.delaySeconds >= 0 ? analysePair (voice, later, (std::uint32_t) c.rate)
                                              : analysePair (later, voice, (std::uint32_t) c.rate);
        const auto result = engine::search_path (pair, {});

        const auto offsets = matchedRowOffsets (result);
        ASSERT_GT (offsets.size(), 300u) << c.rate;
        EXPECT_NEAR (median (offsets), c.delaySeconds, 0.01) << c.rate;
        const auto near = std::count_if (offsets.begin(),
                                         offsets.end(),
                                         [&] (double o) { return std::abs (o - c.delaySeconds) <= 0.0151; });
        EXPECT_GT ((double) near / (double) offsets.size(), 0.9) << c.rate;
        EXPECT_TRUE (result.qualityLabels.empty()) << c.rate << ": " << result.qualityLabels.front();
        EXPECT_NEAR (recountedCost (result), result.statistics.totalCost, 1e-9 * result.statistics.totalCost)
            << c.rate;
        // The path must cover the Guide from its first to its last frame. The Dub's ends are left
        // unchecked, since a shifted Dub need not start or stop with the Guide.
        EXPECT_EQ (result.path.front().guideFrame, 0);
        EXPECT_EQ (result.path.back().guideFrame, (std::int64_t) pair.guide.frameTimes.size() - 1);
    }
}

TEST (PathSearch, RepeatedGuideStepsCostTwoStepsAndOneRepeat)
{
    const auto guide = framesOf ("ABBBC");
    const auto dub = framesOf ("ABC");
    const auto found = searchFrames (guide, dub, 200, testCosts);

    ASSERT_EQ (found.path.size(), 5u);
    const std::vector<std::int64_t> dubFrames = { 0, 1, 1, 1, 2 };
    // Each move tells how its point was reached. In a GuideStep the Guide advances while the Dub
    // stays, so Dub frame 1 serves Guide frames 1 to 3; the first point counts as Diagonal.
    const std::vector<engine::PathMove> moves = { engine::PathMove::Diagonal,
                                                  engine::PathMove::Diagonal,
                                                  engine::PathMove::GuideStep,
                                                  engine::PathMove::GuideStep,
                                                  engine::PathMove::Diagonal };
    for (std::size_t k = 0; k < 5; ++k)
    {
        EXPECT_EQ (found.path[k].guideFrame, (std::int64_t) k);
        EXPECT_EQ (found.path[k].dubFrame, dubFrames[k]) << k;
        EXPECT_EQ (found.path[k].move, moves[k]) << k;
    }
    // Equal letters match at no cost, so the penalties alone make up the total of 0.25.
    EXPECT_NEAR (found.statistics.totalCost, 2 * 0.1 + 0.05, 1e-12);

    // The mirror case repeats Guide frames instead.
    const auto mirror = searchFrames (framesOf ("ABC"), framesOf ("ABBBC"), 200, testCosts);
    ASSERT_EQ (mirror.path.size(), 5u);
    EXPECT_EQ (mirror.path[2].move, engine::PathMove::DubStep);
    EXPECT_EQ (mirror.path[3].move, engine::PathMove::DubStep);
    EXPECT_EQ (mirror.path[3].guideFrame, 1);
    EXPECT_NEAR (mirror.statistics.totalCost, 2 * 0.1 + 0.05, 1e-12);
}

TEST (PathSearch, SilenceAndEdgeCosts)
{
    // A band of 0 forces the diagonal, so each point shows the cost of its own cell.
    const std::string guideLetters = std::string (10, '.').append (30, 'A');
    // The Guide's sound starts at frame 10 and the Dub's at frame 20. On the diagonal this gives
    // ten frames silent on both sides, ten with Guide sound against Dub silence, and twenty that
    // match.
    const std::string dubLetters = std::string (20, '.').append (20, 'A');
    const auto found = searchFrames (framesOf (guideLetters), framesOf (dubLetters), 0, testCosts);
    ASSERT_EQ (found.path.size(), 40u);

    for (std::size_t t = 0; t < 10; ++t) // silence against silence
        EXPECT_DOUBLE_EQ (found.path[t].localCost, 0.4) << t;
    for (std::size_t t = 10; t < 20; ++t) // sound against silence just before the Dub's sound
        EXPECT_DOUBLE_EQ (found.path[t].localCost, 1.6) << t;
    for (std::size_t t = 20; t < 40; ++t)
    {
        EXPECT_TRUE (found.path[t].matched);
        EXPECT_NEAR (found.path[t].localCost, 0.0, 1e-12);
    }
    EXPECT_EQ (found.statistics.informativeGuideFrames, 30u);
    EXPECT_EQ (found.statistics.coveredGuideFrames, 20u);
    EXPECT_EQ (found.statistics.bandEdgePoints, 40u); // every lag is 0 = the band edge here

    // Sound against silence far from any of the Dub's sound costs the unmatched cost.
    const auto farAway =
        searchFrames (framesOf ("AAAAAAAAAAAAAAAAAAAAAA"), framesOf ("......................"), 0, testCosts);
    EXPECT_DOUBLE_EQ (farAway.path[0].localCost, 0.4);
}

TEST (PathSearch, BoundaryClasses)
{
    const auto f = framesOf ("....AA....");
    const auto classes = engine::boundary_classes (f.analysis, f.units);
    // Silent frames before the sound carry 0x04 and those after it 0x02, while the sound's own
    // frames carry 0x19, which shares no bit with either.
    const std::vector<std::uint8_t> expected = { 0x04, 0x04, 0x04, 0x04, 0x19, 0x19, 0x02, 0x02, 0x02, 0x02 };
    EXPECT_EQ (classes, expected);
}

TEST (PathSearch, ShortPairHasNoBaseline)
{
    const auto guide = framesOf ("..AB..");
    const auto dub = framesOf ("..AB..");
    // The search takes its vectors from the features, which framesOf leaves at zero, so the
    // letters' unit vectors are copied there. They already have length 1, so normalising them
    // changes nothing.
    engine::PairAnalysis pair;
    pair.guide = guide.analysis;
    pair.dub = dub.analysis;
    for (std::size_t t = 0; t < 6; ++t) // features whose unit vectors are the letters' vectors
        for (int k = 0; k < 40; ++k)
        {
            pair.guide.features[t][(std::size_t) k] = guide.units.vectors[t * 40 + (std::size_t) k];
            pair.dub.features[t][(std::size_t) k] = dub.units.vectors[t * 40 + (std::size_t) k];
        }

    const auto result = engine::search_path (pair, {});
    EXPECT_FALSE (result.baseline.valid);
    EXPECT_LT (result.baseline.pairs, 50);
    EXPECT_EQ (result.qualityLabels.back(), "no_baseline");
    // Cost scale 0.8: the four silent frames cost the unmatched cost of 0.4 each, the rest nothing.
    EXPECT_NEAR (result.statistics.totalCost, 4 * 0.4, 1e-9);
}

TEST (PathSearch, QualityLabels)
{
    const auto pathOf = [] (std::size_t n) { return std::vector<engine::PathPoint> (n); };
    engine::MatchBaseline valid{ 0.5, 100, true };
    engine::MatchBaseline invalid{ 0.0, 10, false };

    engine::PathStatistics good;
    // The mean matched cost is 0.1 against a baseline of 0.5, and coverage is 80 / 90. The cases
    // below copy these figures and worsen some of them.
    good.matchedPoints = 80;
    good.matchedCostSum = 80 * 0.1;
    good.informativeGuideFrames = 90;
    good.coveredGuideFrames = 80;
    EXPECT_TRUE (engine::quality_labels (pathOf (100), good, valid).empty());

    auto edge = good;
    edge.bandEdgePoints = 1; // exactly 1 %
    EXPECT_TRUE (engine::quality_labels (pathOf (100), edge, valid).empty());
    edge.bandEdgePoints = 2;
    EXPECT_EQ (engine::quality_labels (pathOf (100), edge, valid),
               (std::vector<std::string>{ "path_at_band_edge" }));

    auto sparse = good;
    // Coverage drops to 9 / 90, or 10 %, but the mean matched cost stays at 0.1, so weak_match
    // does not join the two labels.
    sparse.matchedPoints = 9;
    sparse.matchedCostSum = 9 * 0.1;
    sparse.coveredGuideFrames = 9;
    EXPECT_EQ (engine::quality_labels (pathOf (100), sparse, valid),
               (std::vector<std::string>{ "low_information", "low_active_coverage" }));

    auto weak = good;
    // The limit is 0.9 * 0.5 = 0.45 per matched point, and 0.46 lies just above it.
    weak.matchedCostSum = 80 * 0.46; // less than 10 % better than the baseline
    EXPECT_EQ (engine::quality_labels (pathOf (100), weak, valid),
               (std::vector<std::string>{ "weak_match" }));
    // An invalid baseline leaves nothing to compare the matches with, so no_baseline appears in
    // place of weak_match.
    EXPECT_EQ (engine::quality_labels (pathOf (100), weak, invalid),
               (std::vector<std::string>{ "no_baseline" }));

    EXPECT_EQ (engine::quality_labels ({}, good, valid), (std::vector<std::string>{ "no_path" }));

    engine::PathStatistics none;
    // With no informative frames the coverage is 0 rather than the result of 0 / 0.
    EXPECT_DOUBLE_EQ (engine::active_coverage (none), 0.0);
    EXPECT_DOUBLE_EQ (engine::active_coverage (good), 80.0 / 90.0);
}

TEST (PathSearch, UnitAndRiseFeatures)
{
    engine::SignalAnalysis a;
    a.features = { std::vector<double> (40, 0.0),
                   std::vector<double> (40, 2.0),
                   std::vector<double> (40, 2.0),
                   std::vector<double> (40, 1.0) };
    const auto units = engine::unit_features (a);
    // A vector of zeros cannot be scaled to length 1, so frame 0 is marked unusable and stays
    // zero.
    EXPECT_EQ (units.usable, (std::vector<std::uint8_t>{ 0, 1, 1, 1 }));
    // Forty values of 2.0 have the length 2 * sqrt (40), which leaves about 0.158 for each. Frame
    // 3, with 1.0 throughout, scales to the same vector, hence the distance of 0 below.
    EXPECT_FLOAT_EQ (units.frame (1)[0], (float) (1.0 / std::sqrt (40.0)));
    EXPECT_EQ (units.frame (0)[0], 0.0f);
    EXPECT_NEAR (engine::cosine_distance (units, 1, units, 3), 0.0, 1e-6);

    // One rise (frame 1), held with a decay of exp(-1/2) per frame afterwards.
    const auto rise = engine::rise_features (a, 2.0);
    ASSERT_EQ (rise.size(), 160u);
    EXPECT_EQ (rise[0], 0.0f);
    EXPECT_FLOAT_EQ (rise[40], (float) (1.0 / std::sqrt (40.0)));
    EXPECT_FLOAT_EQ (rise[80], (float) (std::exp (-0.5) / std::sqrt (40.0)));
    // Frame 3 falls from 2.0 to 1.0, which neither counts as a rise nor cuts the held one short:
    // 0.158 * exp (-1) is about 0.058.
    EXPECT_FLOAT_EQ (rise[120], (float) (std::exp (-1.0) / std::sqrt (40.0)));
    EXPECT_NEAR (engine::rise_distance (rise, 1, rise, 0), 1.0, 1e-6);
}

TEST (PathSearch, CheckpointRunsDuringTheSearch)
{
    const auto voice = orvtest::makeVoice ({ 16000.0, 6.0, 4 });
    const auto pair = analysePair (voice, voice, 16000);
    int calls = 0;
    const std::function<void()> stopOnThird = [&calls]
    {
        if (++calls == 3)
            throw engine::contract_detail::Stopped (8);
    };
    // The scope is given a pointer, so the function has to outlive it; declared last, the scope is
    // destroyed first. It starts after analysePair, so only checkpoints of the search are counted.
    engine::ScopedCheckpoint scope (&stopOnThird);
    EXPECT_THROW (engine::search_path (pair, {}), engine::contract_detail::Stopped);
    // Exactly three calls also show that no checkpoint runs after the one that threw.
    EXPECT_EQ (calls, 3);
}
