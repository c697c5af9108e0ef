/*
 * Checks how confidence_model turns a searched guide and dub pair into per-row and overall
 * confidence, and when it rejects the match. The fixture synthesises a voice, writes it and a
 * delayed copy as WAV files, and runs the analysis and the path search once for the suite. Tests
 * that need a worse match copy the shared search result and spoil one field before scoring it. The
 * last two tests call the helper functions directly with small hand-computed inputs.
 */
#include "SyntheticVoice.h"
#include "TestWav.h"

#include "align/engine/ConfidenceModel.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

namespace engine = orvantide::align::engine;

namespace
{
/** One analysed and searched voice pair, shared by the tests of this file. */
class ConfidenceModelTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        orvtest::TemporaryFolder folder;
        const auto voice = orvtest::makeVoice ({ 16000.0, 20.0, 21 });
        orvtest::writeMonoFloatWav (folder.path() + "/guide.wav", voice, 16000);
        // 1200 samples at 16000 Hz make the dub 75 ms late, the constant offset that the stability
        // check relies on.
        orvtest::writeMonoFloatWav (folder.path() + "/dub.wav", orvtest::delayed (voice, 1200, true), 16000);
        pair = new engine::PairAnalysis (
            engine::analyse_pair (folder.path() + "/guide.wav", folder.path() + "/dub.wav", {}));
        // The search reads *pair, so the analysis has to exist first.
        search = new engine::SearchResult (engine::search_path (*pair, {}));
    }

    static void TearDownTestSuite()
    {
        delete search;
        delete pair;
    }

    static engine::Confidence run (const engine::SearchResult& s)
    {
        return engine::confidence_model (s, s.rows, *pair, engine::ConfidenceParams{});
    }

    // Shared by the whole suite, so a test must change a copy of *search and not the object
    // itself, or later tests would score altered data.
    static inline engine::PairAnalysis* pair = nullptr;
    static inline engine::SearchResult* search = nullptr;
};
} // namespace

TEST_F (ConfidenceModelTest, AGoodMatchIsTrusted)
{
    const auto c = run (*search);
    const auto n = search->rows.size();
    ASSERT_EQ (c.rowConfidence.size(), n);
    EXPECT_FALSE (c.rejected);
    EXPECT_TRUE (c.reason.empty());
    EXPECT_GT (c.overall, 0.5);
    EXPECT_LE (c.overall, 1.0);
    EXPECT_NEAR (c.coverage, engine::active_coverage (search->statistics), 1e-12);
    EXPECT_LE (c.overall, c.coverage);
    for (const auto* values : { &c.density, &c.quality, &c.stability, &c.distinctiveness, &c.rowConfidence })
    {
        ASSERT_EQ (values->size(), n);
        for (double v : *values)
        {
            EXPECT_GE (v, 0.0);
            EXPECT_LE (v, 1.0);
        }
    }
    // A constant 75 ms delay: the offset is steady wherever the voice is.
    std::size_t steady = 0;
    // Only a share of the rows has to be steady, since rows without voice give no reliable offset.
    for (double s : c.stability)
        steady += s > 0.99 ? 1 : 0;
    EXPECT_GT ((double) steady / (double) n, 0.8);
}

TEST_F (ConfidenceModelTest, WithoutBaselineNothingIsTrusted)
{
    auto noBaseline = *search;
    // Only the flag changes; the distances stay as they were. Quality and distinctiveness then
    // drop to zero, which pulls the row confidence, the overall value and the verdict down with
    // them.
    noBaseline.baseline.valid = false;
    const auto c = run (noBaseline);
    for (std::size_t i = 0; i < c.rowConfidence.size(); ++i)
    {
        EXPECT_EQ (c.quality[i], 0.0);
        EXPECT_EQ (c.distinctiveness[i], 0.0);
        EXPECT_EQ (c.rowConfidence[i], 0.0);
    }
    EXPECT_EQ (c.overall, 0.0);
    EXPECT_TRUE (c.rejected);
    EXPECT_EQ (c.reason, "rejected_confidence_model");
}

TEST_F (ConfidenceModelTest, AChosenFrameNoBetterThanTheBaselineIsNotDistinct)
{
    auto tiny = *search;
    tiny.baseline.meanDistance = 1e-10; // every chosen frame is within 1e-9 of it
    const auto c = run (tiny);
    for (double x : c.distinctiveness)
        EXPECT_EQ (x, 0.0);
    EXPECT_TRUE (c.rejected);
}

TEST_F (ConfidenceModelTest, CoverageCapsTheOverallConfidence)
{
    auto partial = *search;
    // The cast drops the fraction, so coverage lands at or just under 0.3: 1005 informative frames
    // give 301 covered ones, about 0.2995. The test below allows 0.01 for this.
    partial.statistics.coveredGuideFrames =
        (std::uint64_t) (0.3 * (double) partial.statistics.informativeGuideFrames);
    const auto c = run (partial);
    EXPECT_NEAR (c.coverage, 0.3, 0.01);
    // Equality shows that the cap is what decides here: the rows still match as well as in the
    // unmodified search.
    EXPECT_DOUBLE_EQ (c.overall, c.coverage);
    EXPECT_TRUE (c.rejected);
    EXPECT_EQ (c.reason, "rejected_confidence_model");
}

TEST_F (ConfidenceModelTest, NoRowsIsARejection)
{
    // The rows are a separate argument, so an empty list is rejected even though search->rows is
    // filled, and with a reason of its own.
    const auto c = engine::confidence_model (*search, {}, *pair, engine::ConfidenceParams{});
    EXPECT_TRUE (c.rejected);
    EXPECT_EQ (c.reason, "rejected_confidence_no_rows");
    EXPECT_TRUE (c.rowConfidence.empty());
}

TEST (ConfidenceParts, OffsetSpreadIsTheMedianAbsoluteDeviation)
{
    EXPECT_DOUBLE_EQ (engine::offset_spread ({ 0.0, 0.0, 0.0, 1.0, 10.0 }, 2, 2), 0.0);
    // Arguments are the values, the centre index and the half-width, with the window cut at the
    // ends. Here it covers 1, 2, 3, 4: the median is 2.5, the deviations are 1.5, 0.5, 0.5, 1.5,
    // and their median is 1. The next case sees only 1 and 2, so the 100 has no effect.
    EXPECT_DOUBLE_EQ (engine::offset_spread ({ 1.0, 2.0, 3.0, 4.0 }, 1, 2), 1.0);
    EXPECT_DOUBLE_EQ (engine::offset_spread ({ 1.0, 2.0, 3.0, 4.0, 100.0 }, 0, 1), 0.5);
    EXPECT_DOUBLE_EQ (engine::offset_spread ({}, 0, 3), 0.0);
}

TEST (ConfidenceParts, CorrectionWeightsFollowTheTightness)
{
    struct Case
    {
        double tightness, confidence, weight;
    };
    // At tightness 0 the weight climbs from 0 at confidence 0.5 to 0.85 at 0.7 and stays there;
    // 0.6 is halfway and gives 0.425. At tightness 1 it reaches 1 at 0.45. There 0.3 is a quarter
    // of the way up from 0.25 but gives 0.325, which equals 0.1 + 0.9 * 0.25, so the rise does not
    // start from zero.
    for (const Case c : { Case{ 1.0, 0.25, 0.0 },
                          Case{ 1.0, 0.45, 1.0 },
                          Case{ 1.0, 0.3, 0.325 },
                          Case{ 0.0, 0.6, 0.425 },
                          Case{ 0.0, 0.7, 0.85 },
                          Case{ 0.0, 1.0, 0.85 },
                          Case{ 0.0, 0.5, 0.0 },
                          Case{ 0.5, 0.0, 0.0 } })
    {
        const auto w = engine::correction_weights ({ c.confidence }, c.tightness);
        ASSERT_EQ (w.size(), 1u);
        EXPECT_NEAR (w[0], c.weight, 1e-12) << c.tightness << " " << c.confidence;
    }
}
