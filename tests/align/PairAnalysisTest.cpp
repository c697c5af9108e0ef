/*
 * Checks how a Guide and a Dub are analysed as a pair, from files on disk down to single onsets
 * and offsets. The whole-pair tests write short WAV files, run analyse_pair on them and look at
 * the stages it reports, the failure it throws or the analysis it returns. The other tests build
 * their samples, frames or envelopes by hand, so that expected times can be worked out on paper.
 * Envelopes are built in values of 1 ms while the calls take seconds: value 500 lies at time 0.5.
 */
#include "SyntheticVoice.h"
#include "TestWav.h"

#include "align/engine/PairAnalysis.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine = orvantide::align::engine;

namespace
{
// Returns the stages reported before the refusal and copies the thrown Fail to the caller. If
// nothing is thrown, ADD_FAILURE marks the test as failed without stopping it, and the caller's
// failure keeps its starting value.
std::vector<int> stagesOf (const std::string& guide, const std::string& dub, engine::Fail& failure)
{
    std::vector<int> stages;
    try
    {
        engine::analyse_pair (guide, dub, [&stages] (engine::Stage s) { stages.push_back ((int) s); });
        ADD_FAILURE() << "the pair was accepted";
    }
    catch (const engine::Fail& f)
    {
        failure = f;
    }
    return stages;
}

/** Frames with rising levels, all Active, whose flux is zero except where given. */
engine::SignalAnalysis framesWithFlux (int count, const std::vector<std::pair<int, double>>& spikes)
{
    engine::SignalAnalysis a;
    for (int t = 0; t < count; ++t)
    {
        // Frames step 160 samples at 16 kHz, and each time is the middle of a 400-sample window:
        // frame 0 lies at 0.0125 s, frame 20 at 3400 / 16000 = 0.2125 s.
        a.frameTimes.push_back ((160.0 * t + 200.0) / 16000.0);
        a.frameLevels.push_back (-60.0 + 0.5 * t);
        a.spectralFlux.push_back (0.0);
        a.activity.push_back (engine::Activity::Active);
    }
    for (auto [frame, flux] : spikes)
        a.spectralFlux[(std::size_t) frame] = flux;
    return a;
}

engine::Envelope envelopeOf (std::vector<double> values)
{
    engine::Envelope e;
    e.values = std::move (values);
    return e;
}

/** An envelope at 0 that rises at `at` through 0.5, 0.6 ... 1.0 and stays there. */
engine::Envelope concaveRiseAt (std::size_t at, std::size_t length)
{
    std::vector<double> v (length, 0.0);
    // With at = 490, value 489 is 0, value 490 jumps to 0.5 and value 495 reaches 1.0, so the
    // first step is five times as steep as the later ones.
    const double rise[] = { 0.5, 0.6, 0.7, 0.8, 0.9, 1.0 };
    for (std::size_t i = at; i < length; ++i)
        v[i] = i - at < 6 ? rise[i - at] : 1.0;
    return envelopeOf (v);
}

/** A smooth bump of the envelope centred on `centre` (in values), over a floor. */
std::vector<double> bumpAt (double centre, std::size_t length)
{
    std::vector<double> v (length);
    for (std::size_t i = 0; i < length; ++i)
    {
        // The main bump has a standard deviation of 6 values; a second one, 0.3 high, sits 18
        // values later and makes the shape lopsided. The centre may be fractional, which allows
        // shifts by part of a value.
        const double d = ((double) i - centre) / 6.0;
        v[i] = 0.01 + std::exp (-0.5 * d * d) + 0.3 * std::exp (-0.5 * (d - 3.0) * (d - 3.0));
    }
    return v;
}
} // namespace

TEST (PairAnalysis, RefusesDifferentRatesAfterAnalysingBoth)
{
    orvtest::TemporaryFolder folder;
    const auto guide = folder.path() + "/guide.wav";
    const auto dub = folder.path() + "/dub.wav";
    orvtest::writeMonoFloatWav (guide, orvtest::makeVoice ({ 48000.0, 2.0, 1 }), 48000);
    orvtest::writeMonoFloatWav (dub, orvtest::makeVoice ({ 44100.0, 2.0, 1 }), 44100);

    engine::Fail failure (0, "");
    // Stages 0 and 1 both arrive before the refusal, so differing rates do not keep the second
    // stage from being reported.
    EXPECT_EQ (stagesOf (guide, dub, failure), (std::vector<int>{ 0, 1 }));
    EXPECT_EQ (failure.code, 6);
    EXPECT_EQ (failure.message, "guide and dub sample rates differ; the engine never resamples");
}

TEST (PairAnalysis, RefusesAudioShorterThanOneWindow)
{
    orvtest::TemporaryFolder folder;
    const auto guide = folder.path() + "/guide.wav";
    const auto dub = folder.path() + "/dub.wav";
    orvtest::writeMonoFloatWav (guide, orvtest::makeVoice ({ 16000.0, 1.0, 2 }), 16000);
    // 399 samples are one short of the 400-sample window, while the Guide lasts a full second, so
    // the Dub causes the refusal.
    orvtest::writeMonoFloatWav (dub, std::vector<float> (399, 0.1f), 16000);

    engine::Fail failure (0, "");
    EXPECT_EQ (stagesOf (guide, dub, failure), (std::vector<int>{ 0, 1 }));
    EXPECT_EQ (failure.code, 6);
    EXPECT_EQ (failure.message, "audio shorter than one analysis window");
}

TEST (PairAnalysis, AnalysesBothRecordingsOfAVoicePair)
{
    orvtest::TemporaryFolder folder;
    const auto guide = folder.path() + "/guide.wav";
    const auto dub = folder.path() + "/dub.wav";
    const auto voice = orvtest::makeVoice ({ 44100.0, 6.0, 3 });
    orvtest::writeMonoFloatWav (guide, voice, 44100);
    // 4410 samples at 44100 Hz are 100 ms, which makes the Dub 6.1 s long.
    orvtest::writeMonoFloatWav (dub, orvtest::delayed (voice, 4410, false), 44100);

    const auto pair = engine::analyse_pair (guide, dub, {});
    EXPECT_NEAR (pair.dubDuration, 6.1, 1e-9);
    // The counts are those of 6 s at 16 kHz, although the files are at 44100 Hz: 95600 / 160 + 1
    // rounds down to 598 frames, and the envelope has 6001 values, both ends included.
    EXPECT_EQ (pair.guide.frameTimes.size(), (std::size_t) ((96000 - 400) / 160 + 1));
    EXPECT_EQ (pair.guideEnvelope.values.size(), 96000u / 16 + 1);
    ASSERT_GT (pair.guideOnsets.size(), 5u);
    ASSERT_GT (pair.dubOnsets.size(), 5u);

    // Onsets are ascending, at least 50 ms apart, with strengths in 0..1.
    for (std::size_t k = 0; k < pair.guideOnsets.size(); ++k)
    {
        const auto& onset = pair.guideOnsets[k];
        EXPECT_GE (onset.strength, 0.05);
        EXPECT_LE (onset.strength, 1.0);
        if (onset.refined)
        {
            EXPECT_LE (std::abs (onset.refinedTime - onset.time), 0.030000001);
        }
        if (k > 0)
        {
            EXPECT_GE (onset.time - pair.guideOnsets[k - 1].time, 0.05);
        }
    }

    // The Dub is the Guide 100 ms later: its first onsets come 100 ms later too.
    const auto& g = pair.guideOnsets.front();
    const auto& d = pair.dubOnsets.front();
    EXPECT_NEAR (d.refinedTime - g.refinedTime, 0.1, 0.011);
}

TEST (Onsets, NoneWithoutEnoughFramesOrFlux)
{
    EXPECT_TRUE (engine::detect_onsets (framesWithFlux (2, { { 1, 5.0 } })).empty());
    EXPECT_TRUE (engine::detect_onsets (framesWithFlux (50, {})).empty());

    auto quiet = framesWithFlux (50, { { 20, 5.0 } });
    for (auto& a : quiet.activity)
        a = engine::Activity::Weak; // flux only where nothing is Active
    EXPECT_TRUE (engine::detect_onsets (quiet).empty());
}

TEST (Onsets, CandidatesFortyMillisecondsApartGiveOneOnset)
{
    // Frames 20 and 24 are 40 ms apart, under the 50 ms minimum, and of these two equal spikes the
    // earlier one stays. Strength is relative to the largest flux: 2.0 / 4.0 gives 0.5 for frame
    // 45.
    const auto onsets =
        engine::detect_onsets (framesWithFlux (80, { { 20, 4.0 }, { 24, 4.0 }, { 45, 2.0 } }));
    ASSERT_EQ (onsets.size(), 2u);
    EXPECT_EQ (onsets[0].frameIndex, 20);
    EXPECT_DOUBLE_EQ (onsets[0].time, 0.2125);
    EXPECT_DOUBLE_EQ (onsets[0].strength, 1.0);
    EXPECT_FALSE (onsets[0].refined);
    EXPECT_EQ (onsets[1].frameIndex, 45);
    EXPECT_DOUBLE_EQ (onsets[1].strength, 0.5);
}

TEST (Onsets, RefinementMovesToTheFootOfTheRiseWithin30ms)
{
    struct Case
    {
        const char* name;
        engine::Envelope envelope;
        double frameTime;
        bool refined;
        double refinedTime;
    };
    std::vector<double> ramp (700, 0.0);
    // Value 500 is still 0 and value 510 is the first at 1.0, so the frame time 0.505 falls
    // halfway up, 5 ms after the foot.
    for (std::size_t i = 500; i < ramp.size(); ++i)
        ramp[i] = std::min (1.0, (double) (i - 500) / 10.0);

    // The expected feet agree with a line through the 0.2 and 0.8 crossings, followed down to 0.
    // For the rise at 490 the crossings are 489.4 and 493, so the foot is 488.2. For the rise at
    // 476 it is 474.2, which is 30.8 ms before 505 and over the limit, so that onset keeps its
    // frame time.
    const std::vector<Case> cases = {
        { "linear ramp", envelopeOf (ramp), 0.505, true, 0.500 },
        { "concave rise 15 ms early", concaveRiseAt (490, 700), 0.505, true, 0.4882 },
        { "foot extrapolated 30.8 ms early", concaveRiseAt (476, 700), 0.505, false, 0.505 },
        { "never rises", envelopeOf (std::vector<double> (700, 0.3)), 0.505, false, 0.505 },
        { "empty envelope", envelopeOf ({}), 0.505, false, 0.505 },
    };
    for (const auto& c : cases)
    {
        std::vector<engine::Onset> onsets = { { 50, c.frameTime, c.frameTime, 1.0, false } };
        engine::refine_onsets (onsets, c.envelope);
        EXPECT_EQ (onsets[0].refined, c.refined) << c.name;
        EXPECT_NEAR (onsets[0].refinedTime, c.refinedTime, 1e-9) << c.name;
        EXPECT_DOUBLE_EQ (onsets[0].time, c.frameTime) << c.name;
    }
}

TEST (Envelope, RmsPerMillisecondWithFixedDivisor)
{
    const auto e = engine::compute_envelope (std::vector<double> (1600, 0.5));
    ASSERT_EQ (e.values.size(), 101u);
    EXPECT_DOUBLE_EQ (e.step, 0.001);
    // The missing samples still count in the divisor: the mean square is 0.25 / 2, whose root is
    // about 0.354.
    EXPECT_NEAR (e.values[0], 0.5 / std::sqrt (2.0), 1e-12); // half the window lies before the start
    EXPECT_NEAR (e.values[50], 0.5, 1e-12);
    EXPECT_NEAR (e.values[100], 0.5 / std::sqrt (2.0), 1e-12);

    // Times go to the nearest value (50.4 and 49.6 both to 50), times outside are held to the
    // first or last index, and an empty envelope gives -1.
    EXPECT_EQ (engine::envelope_index (e, 0.0504), 50);
    EXPECT_EQ (engine::envelope_index (e, 0.0496), 50);
    EXPECT_EQ (engine::envelope_index (e, -1.0), 0);
    EXPECT_EQ (engine::envelope_index (e, 99.0), 100);
    EXPECT_EQ (engine::envelope_index (engine::Envelope{}, 0.5), -1);
}

TEST (EventOffset, MeasuresTheShiftBetweenTwoEnvelopes)
{
    const auto guide = envelopeOf (bumpAt (500.0, 1000));
    double offset = 99.0, correlation = 0.0;

    ASSERT_TRUE (engine::refine_event_offset (guide, 0.495, guide, 0.495, 0.03, offset, &correlation));
    EXPECT_NEAR (correlation, 1.0, 1e-12);
    EXPECT_NEAR (offset, 0.0, 1e-5); // the parabolic peak of a slightly asymmetric correlation

    // Shifts of -12.3 and 3.5 values fall between envelope values, so coming within 0.3 ms takes a
    // peak placed finer than the 1 ms step.
    for (double shift : { 0.007, -0.0123, 0.0035 })
    {
        const auto dub = envelopeOf (bumpAt (500.0 + shift * 1000.0, 1000));
        ASSERT_TRUE (engine::refine_event_offset (guide, 0.495, dub, 0.495, 0.03, offset)) << shift;
        EXPECT_NEAR (offset, shift, 0.0003) << shift;
    }
}

TEST (EventOffset, GivesNoOffsetWhereItCannotMeasure)
{
    const auto guide = envelopeOf (bumpAt (500.0, 1000));
    double offset = 0.0;
    EXPECT_FALSE (engine::refine_event_offset (guide, 0.005, guide, 0.495, 0.03, offset)); // first 10 ms
    EXPECT_FALSE (engine::refine_event_offset (guide, 0.95, guide, 0.495, 0.03, offset));  // too near the end
    EXPECT_FALSE (
        engine::refine_event_offset (guide, 0.495, guide, 0.02, 0.03, offset)); // Dub window before 0
    EXPECT_FALSE (
        engine::refine_event_offset (guide, 0.495, guide, 0.495, 0.001, offset)); // shift below 2 values
    EXPECT_FALSE (engine::refine_event_offset (envelopeOf (std::vector<double> (1000, 0.2)),
                                               0.495,
                                               guide,
                                               0.495,
                                               0.03,
                                               offset)); // flat Guide window
    EXPECT_FALSE (engine::refine_event_offset (envelopeOf ({}), 0.495, guide, 0.495, 0.03, offset));
    // The best match lies at the edge of the search: not trusted.
    const auto far = envelopeOf (bumpAt (540.0, 1000));
    EXPECT_FALSE (engine::refine_event_offset (guide, 0.495, far, 0.495, 0.03, offset));
}
