/*
 * Checks the alignment engine by synthesising voices, writing them as WAV files, running
 * `engine::align` or `engine::align_core` on them and comparing the outcome and the output file
 * with what the synthesis dictates. The suite writes one Guide, one performed Dub and one
 * unrelated voice, which its tests share, while each test has an output folder of its own. `align`
 * reports trouble through the state, code, label and message of its outcome; `align_core` writes
 * no output and throws `Fail`. Hooks swap the renderer, observe stages, and inject a cancel or
 * fault at a numbered stage. An output that exists beforehand is refused, so tests that align
 * repeatedly to one path must remove the earlier result first.
 */
#include "SyntheticVoice.h"
#include "TestWav.h"

#include "align/engine/AlignEngine.h"
#include "align/engine/AlignmentCore.h"
#include "align/engine/Renderer.h"
#include "align/engine/AnalysisBuffers.h"
#include "align/engine/SharedGuide.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <limits>
#include <mutex>
#include <thread>

namespace engine = orvantide::align::engine;

namespace
{
// The shared voices are 22050 * 8 = 176400 samples long. The sample counts worked out in the
// helpers below follow from this rate.
constexpr std::uint32_t rate = 22050;
constexpr double seconds = 8.0;

/** A renderer whose output holds one NaN. */
class NanRenderer : public engine::Renderer
{
public:
    std::string name() const override { return "nan"; }
    std::string version() const override { return "0"; }
    std::string description() const override { return {}; }
    std::string licence() const override { return "none"; }

    void render (const engine::SourceAudio& source,
                 const engine::WarpMap&,
                 std::int64_t frames,
                 engine::BlockSink& sink) override
    {
        // One channel per source channel, silent at the requested length, so the block has a valid
        // shape and the NaN is its sole defect. The middle index needs `frames` to be at least 1.
        std::vector<std::vector<float>> block (source.samples.size(),
                                               std::vector<float> ((std::size_t) frames));
        block[0][(std::size_t) frames / 2] = std::numeric_limits<float>::quiet_NaN();
        sink.write (block, frames);
    }
};

/** A renderer that copies its source and takes rates up to a limit, as a stretcher with a
    narrower range does. */
class RateLimitedRenderer : public engine::Renderer
{
public:
    explicit RateLimitedRenderer (std::uint32_t limit)
        : limit (limit)
    {
    }

    std::string name() const override { return "limited"; }
    std::string version() const override { return "0"; }
    std::string description() const override { return {}; }
    std::string licence() const override { return "none"; }
    // The engine has to compare this with the Dub's rate before it analyses anything; the refusal
    // test counts stages to prove that order.
    std::uint32_t highestSampleRate() const override { return limit; }

    void render (const engine::SourceAudio& source,
                 const engine::WarpMap&,
                 std::int64_t frames,
                 engine::BlockSink& sink) override
    {
        sink.write (source.samples, frames);
    }

private:
    std::uint32_t limit;
};

/** The envelope (rectified, 5 ms moving average) of a signal. */
std::vector<double> envelopeOf (const std::vector<float>& signal)
{
    // 0.005 * 22050 = 110.25, cut to 110 samples.
    const auto width = (std::size_t) (0.005 * rate);
    std::vector<double> out (signal.size(), 0.0);
    double sum = 0.0;
    for (std::size_t n = 0; n < signal.size(); ++n)
    {
        sum += std::abs (signal[n]);
        // The running sum drops the sample that leaves the window, so the cost per sample stays
        // constant whatever the width. Before the window has filled, the sum is still divided by
        // the full width, so the envelope ramps up over the first 110 samples. The average trails
        // the signal by about half its width, but equally for both signals compared, so the delay
        // cancels out of a lag.
        if (n >= width)
            sum -= std::abs (signal[n - width]);
        out[n] = sum / (double) width;
    }
    return out;
}

/** The lag (seconds, positive when b is later) at which b's envelope best correlates with a's
    (normalised, means removed) in the half second around the centre, within +-40 ms. */
double localLag (const std::vector<double>& a, const std::vector<double>& b, double centre)
{
    // Half a window is 5512 samples (5512.5 cut down), so each window has 11024; the search
    // reaches 882 samples either way, which is 1765 lags.
    const auto half = (std::int64_t) (0.25 * rate);
    const auto maxLag = (std::int64_t) (0.04 * rate);
    const auto first = (std::int64_t) (centre * rate) - half;
    // Cuts a window out of the envelope, treating positions before its start or past its end as
    // zero, so a centre near an edge needs no special case. Removing the mean and scaling to unit
    // energy turns a plain dot product of two windows into their correlation, between -1 and 1.
    // Overall gain therefore has no influence on the lag found.
    auto window = [&] (const std::vector<double>& v, std::int64_t start)
    {
        std::vector<double> w ((std::size_t) (2 * half), 0.0);
        double mean = 0.0;
        for (std::int64_t i = 0; i < 2 * half; ++i)
        {
            const auto n = start + i;
            w[(std::size_t) i] = n >= 0 && n < (std::int64_t) v.size() ? v[(std::size_t) n] : 0.0;
            mean += w[(std::size_t) i];
        }
        mean /= (double) w.size();
        double norm = 0.0;
        for (auto& x : w)
        {
            x -= mean;
            norm += x * x;
        }
        // The floor keeps a constant window from dividing zero by zero: its samples stay 0 and it
        // correlates as 0 with everything.
        for (auto& x : w)
            x /= std::sqrt (std::max (norm, 1e-30));
        return w;
    };

    const auto reference = window (a, first);
    // Lower than a correlation can be, so the first lag is taken as the starting best. Ties keep
    // the earlier lag: two silent windows score 0 throughout and yield -0.04 s, which fails a
    // near-zero check instead of passing it by accident.
    double best = -2.0;
    std::int64_t bestLag = 0;
    for (std::int64_t lag = -maxLag; lag <= maxLag; ++lag)
    {
        // Moving b's window later by `lag` undoes a delay of `lag`. If b is 441 samples late, the
        // match is at lag 441 and the result is 441 / 22050 = 0.02 s.
        const auto other = window (b, first + lag);
        double sum = 0.0;
        for (std::size_t i = 0; i < reference.size(); ++i)
            sum += reference[i] * other[i];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    return (double) bestLag / rate;
}

// Holds the inputs as static members, made once for the suite, and the output folder as an
// ordinary member. GoogleTest constructs a new fixture for each test, so an output left by one
// test cannot make the next one fail as already existing.
class AlignEngineTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Must come first: the path helpers below dereference `folder`.
        folder = new orvtest::TemporaryFolder();
        // The unrelated voice written further down is made with the same values except the third,
        // 7 here and 99 there.
        guide = new std::vector<float> (orvtest::makeVoice ({ (double) rate, seconds, 7, 0.3, 1e-4 }));
        // The Dub is derived from the Guide through `performance`, the same object the anchor
        // check later asks for the true times. Changing it moves the input and the expectation
        // together.
        auto dub = orvtest::performed (*guide, rate, performance);
        for (auto& sample : dub)
            sample *= 3.0f; // peaks above full scale: the render must bring it under the ceiling
        orvtest::writeMonoFloatWav (guidePath(), *guide, rate);
        orvtest::writeMonoFloatWav (dubPath(), dub, rate);
        orvtest::writeMonoFloatWav (
            otherPath(), orvtest::makeVoice ({ (double) rate, seconds, 99, 0.3, 1e-4 }), rate);
    }

    static void TearDownTestSuite()
    {
        delete guide;
        delete folder;
    }

    static std::string guidePath() { return folder->path() + "/guide.wav"; }
    static std::string dubPath() { return folder->path() + "/dub.wav"; }
    static std::string otherPath() { return folder->path() + "/other.wav"; }

    std::string outputPath() const { return output.path() + "/aligned.wav"; }
    // Looks for the finished file and for the `.partial` one beside it, so a false result means
    // that neither an output nor an unfinished write remains.
    bool outputLeft() const
    {
        return std::filesystem::exists (outputPath()) || std::filesystem::exists (outputPath() + ".partial");
    }

    // The default Dub is looked up at each call, by which time the suite set-up has made the
    // folder. Full tightness asks for the whole correction, which the near-zero lag and exact
    // shift checks depend on.
    engine::AlignRequest request (const std::string& dub = dubPath()) const
    {
        engine::AlignRequest r;
        r.guidePath = guidePath();
        r.dubPath = dub;
        r.outputPath = outputPath();
        r.tightness = 1.0;
        return r;
    }

    static inline orvtest::TemporaryFolder* folder = nullptr;
    static inline std::vector<float>* guide = nullptr;
    static inline const orvtest::Performance performance{};
    // Not static, unlike the inputs: it lives and goes with a single test.
    orvtest::TemporaryFolder output;
};

/** Writes a silent 16-bit mono 8 kHz file of the given length. */
void writeSilence (const std::string& path, double length)
{
    // 480.1 s becomes 3840800 frames and 480.0 s exactly 3840000. The low rate keeps files of
    // eight minutes small.
    const auto frames = (std::size_t) std::llround (length * 8000.0);
    // Two zero bytes per frame, which is silence in signed 16-bit samples.
    orvtest::WavBytes().fmt (1, 1, 8000, 16).data (std::string (frames * 2, '\0')).writeTo (path);
}
} // namespace

TEST_F (AlignEngineTest, AlignsAKnownOffsetAndTempoChange)
{
    const auto outcome = engine::align (request(), nullptr, nullptr);

    ASSERT_EQ (outcome.state, engine::OutcomeState::aligned) << outcome.code << " " << outcome.message;
    EXPECT_EQ (outcome.code, 0);
    EXPECT_EQ (outcome.description, engine::describe_engine());
    // Asserted, not merely expected, as the loop below would prove little on a short list.
    ASSERT_GE (outcome.anchors.size(), 8u);
    EXPECT_EQ (outcome.anchorCount, outcome.anchors.size());

    // Every anchor ties a Guide time to the Dub time that sings it (anchors whose Dub time lies
    // beyond the Dub's end have nothing to match and are left out).
    int checked = 0;
    for (const auto& [guideTime, dubTime] : outcome.anchors)
    {
        // Skips Dub times past 7.7 s. The count after the loop keeps this from emptying the check.
        if (dubTime > seconds - 0.3)
            continue;
        // Maps the anchor's Dub time back through the known performance: the result must be within
        // 10 ms of the anchor's Guide time.
        EXPECT_NEAR (performance.guideTimeAt (dubTime), guideTime, 0.01) << "anchor at Guide " << guideTime;
        ++checked;
    }
    EXPECT_GE (checked, 8);

    const auto dub = engine::read_wav (dubPath());
    const auto aligned = engine::read_wav (outputPath());
    // The output takes its length and sample format from the Dub, not from the Guide or a fixed
    // output format.
    EXPECT_EQ (aligned.frames, dub.frames);
    EXPECT_EQ (aligned.sampleRate, dub.sampleRate);
    EXPECT_EQ (aligned.formatTag, dub.formatTag);
    EXPECT_EQ (aligned.bitsPerSample, dub.bitsPerSample);

    double peak = 0.0;
    for (float v : aligned.samples[0])
        peak = std::max (peak, (double) std::abs (v));
    // The Dub was written at three times its level, so this fails if the render merely passes the
    // level through. The margin allows for float rounding.
    EXPECT_LE (peak, engine::render_ceiling() + 1e-6);

    // The aligned Dub now sings with the Guide: before, inside and after the tempo change.
    const auto guideEnvelope = envelopeOf (*guide);
    const auto alignedEnvelope = envelopeOf (aligned.samples[0]);
    // Compares sound instead of the reported anchors, so a correct map that was rendered wrongly
    // is caught too. 6 ms is about 132 samples, well inside the 882 searched.
    for (double t : { 1.5, 3.0, 4.8, 5.6, 7.0 })
        EXPECT_NEAR (localLag (guideEnvelope, alignedEnvelope, t), 0.0, 0.006) << "at " << t << " s";
    EXPECT_FALSE (std::filesystem::exists (outputPath() + ".partial"));
}

TEST_F (AlignEngineTest, AnAlignedDubIsLeftAloneAndADelayedOneIsMovedByWholeSamples)
{
    // 0.040 * 22050 = 882 samples.
    const std::int64_t delay = std::llround (0.040 * rate);
    const struct
    {
        const char* what;
        std::int64_t delaySamples;
        engine::OutcomeState expected;
    } cases[] = {
        { "the Guide itself", 0, engine::OutcomeState::unchanged },
        { "the Guide 40 ms later", delay, engine::OutcomeState::aligned },
    };

    for (const auto& c : cases)
    {
        const auto dubFile = output.path() + "/dub-" + std::to_string (c.delaySamples) + ".wav";
        orvtest::writeMonoFloatWav (dubFile, orvtest::delayed (*guide, c.delaySamples, true), rate);
        // The cases share one output path, and `align` refuses a path that exists. Removing a
        // missing file is not an error here.
        std::filesystem::remove (outputPath());

        const auto outcome = engine::align (request (dubFile), nullptr, nullptr);
        ASSERT_EQ (outcome.state, c.expected) << c.what << ": " << outcome.label << " " << outcome.message;

        if (c.expected == engine::OutcomeState::unchanged)
        {
            EXPECT_EQ (outcome.label, "no_correction_needed") << c.what;
            EXPECT_FALSE (outputLeft()) << c.what;
            continue;
        }

        // Every sample is the Dub's own, moved earlier by one whole number of samples.
        const auto dub = engine::read_wav (dubFile);
        const auto aligned = engine::read_wav (outputPath());
        ASSERT_EQ (aligned.frames, dub.frames) << c.what;
        const auto& in = dub.samples[0];
        const auto& out = aligned.samples[0];
        // -1 stands for no match. It also ends the search: the loop runs while `shift` is
        // negative, so the first matching shift is kept.
        std::int64_t shift = -1;
        // For a delay of 882 this tries 880 to 884, comparing the output from its start with the
        // Dub from sample s on. The comparison is exact, so a resampled or rescaled output matches
        // nowhere. The subtraction cannot go negative, as the undelayed case has already
        // continued.
        for (std::int64_t s = c.delaySamples - 2; s <= c.delaySamples + 2 && shift < 0; ++s)
            if (std::equal (out.begin(), out.end() - s, in.begin() + s))
                shift = s;
        // Passes for 881 to 883; an unmatched -1 lies far outside and fails.
        EXPECT_NEAR ((double) shift, (double) c.delaySamples, 1.0)
            << c.what << ": no whole-sample shift matches";
        if (shift >= 0)
        {
            // Moving the Dub earlier leaves `shift` samples at the end with no source, and these
            // must be exact zeros.
            EXPECT_TRUE (std::all_of (out.end() - shift, out.end(), [] (float v) { return v == 0.0f; }))
                << c.what;
        }
    }
}

TEST_F (AlignEngineTest, ADubAtARateTheStretcherCannotTakeIsRefusedBeforeAnalysis)
{
    constexpr std::uint32_t highRate = 384000;
    const auto guideFile = output.path() + "/guide-384k.wav";
    const auto dubFile = output.path() + "/dub-384k.wav";
    // 1.5 s at this rate is 576000 samples, and the Dub's delay of 9000 samples is about 23 ms.
    const auto voice = orvtest::makeVoice ({ (double) highRate, 1.5, 3, 0.3, 1e-4 });
    orvtest::writeMonoFloatWav (guideFile, voice, highRate);
    orvtest::writeMonoFloatWav (dubFile, orvtest::delayed (voice, 9000, true), highRate);

    // Two limits show that the figure in the message comes from the renderer in use and is not a
    // fixed text.
    for (std::uint32_t limit : { 192000u, 48000u })
    {
        RateLimitedRenderer renderer (limit);
        int stages = 0;
        engine::EngineTestHooks hooks;
        hooks.renderer = &renderer;
        // Counts stage reports. Zero afterwards proves that the refusal came before even the
        // Guide's analysis.
        hooks.onStage = [&] (engine::Stage) { ++stages; };

        auto r = request (dubFile);
        // The Guide is replaced as well, so both inputs are at 384 kHz.
        r.guidePath = guideFile;
        const auto outcome = engine::align (r, nullptr, &hooks);

        EXPECT_EQ (outcome.state, engine::OutcomeState::failed) << limit;
        EXPECT_EQ (outcome.code, engine::OutcomeCode::unsupportedFormat) << limit;
        EXPECT_NE (outcome.message.find ("384000 Hz"), std::string::npos) << outcome.message;
        EXPECT_NE (outcome.message.find (std::to_string (limit) + " Hz"), std::string::npos)
            << outcome.message;
        EXPECT_EQ (stages, 0) << "analysis ran before the refusal";
        EXPECT_FALSE (outputLeft());
    }

    // This build's own stretcher states its range: the finer Rubber Band engine stops at 192 kHz.
    const auto builtIn = engine::make_renderer (engine::renderSeed);
    EXPECT_EQ (builtIn->highestSampleRate(),
               builtIn->name() == "rubberband" ? 192000u : engine::highestSampleRate);
    // Repeats the refusal with no hooks, through the built-in renderer. It is skipped where that
    // renderer accepts 384 kHz, since the alignment would then be allowed to run.
    if (builtIn->highestSampleRate() < highRate)
    {
        auto r = request (dubFile);
        r.guidePath = guideFile;
        const auto outcome = engine::align (r, nullptr, nullptr);
        EXPECT_EQ (outcome.code, engine::OutcomeCode::unsupportedFormat) << outcome.message;
        EXPECT_FALSE (outputLeft());
    }
}

TEST_F (AlignEngineTest, RequestsAreCheckedFirst)
{
    // Each case spoils one field of an otherwise valid request, so the message can be blamed on
    // that field. NaN has its own case because it compares false with both ends: a check for below
    // 0 or above 1 would let it through.
    const struct
    {
        std::function<void (engine::AlignRequest&)> spoil;
        const char* message;
    } cases[] = {
        { [] (auto& r) { r.guidePath.clear(); }, "guide, dub and output paths are required" },
        { [] (auto& r) { r.dubPath.clear(); }, "guide, dub and output paths are required" },
        { [] (auto& r) { r.outputPath.clear(); }, "guide, dub and output paths are required" },
        { [] (auto& r) { r.tightness = 1.0000001; }, "tightness must be between 0.0 and 1.0" },
        { [] (auto& r) { r.tightness = -0.01; }, "tightness must be between 0.0 and 1.0" },
        { [] (auto& r) { r.tightness = std::numeric_limits<double>::quiet_NaN(); },
          "tightness must be between 0.0 and 1.0" },
        { [] (auto& r)
          {
              r.hasTimeLimit = true;
              r.timeLimitMs = 0;
          },
          "a time limit must be positive" },
    };

    for (const auto& c : cases)
    {
        auto r = request();
        c.spoil (r);
        const auto outcome = engine::align (r, nullptr, nullptr);
        EXPECT_EQ (outcome.state, engine::OutcomeState::failed);
        // Code 1 marks a malformed request. The core's own tightness check, tested further down,
        // reports the same message under code 2.
        EXPECT_EQ (outcome.code, 1) << c.message;
        EXPECT_EQ (outcome.message, c.message);
        EXPECT_FALSE (outcome.description.empty());
    }

    // The ends of the tightness range are accepted: the alignment gets as far as its first
    // checkpoint, where the token stops it.
    engine::CancelToken stop;
    // Cancelled in advance, so an accepted request ends with code 8 without the cost of an
    // alignment, while a refused one would give code 1.
    stop.cancel();
    for (double tightness : { 0.0, 1.0 })
    {
        auto r = request();
        r.tightness = tightness;
        EXPECT_EQ (engine::align (r, &stop, nullptr).code, 8) << tightness;
    }
}

TEST_F (AlignEngineTest, ATokenSetBeforehandStopsBeforeAnyAnalysis)
{
    engine::CancelToken stop;
    stop.cancel();
    int stages = 0;
    engine::EngineTestHooks hooks;
    hooks.onStage = [&] (engine::Stage) { ++stages; };

    const auto outcome = engine::align (request(), &stop, &hooks);
    EXPECT_EQ (outcome.code, 8);
    EXPECT_EQ (outcome.message, "cancelled");
    // Code 8 alone could also come from a cancel noticed after the Guide was analysed; the zero
    // count rules that out.
    EXPECT_EQ (stages, 0);
    EXPECT_FALSE (outputLeft());
}

TEST_F (AlignEngineTest, TestHooksStopOrFailAtTheirStage)
{
    std::vector<engine::Stage> reached;
    engine::EngineTestHooks hooks;
    hooks.onStage = [&] (engine::Stage stage) { reached.push_back (stage); };

    hooks.cancelEnabled = true;
    // Stage 0 is the Guide's analysis. That stage is still reported to `onStage` before the cancel
    // ends the run, so the list holds exactly one entry.
    hooks.cancelStage = 0;
    auto outcome = engine::align (request(), nullptr, &hooks);
    EXPECT_EQ (outcome.code, 8);
    EXPECT_EQ (reached, std::vector<engine::Stage>{ engine::Stage::guideAnalysed });
    EXPECT_FALSE (outputLeft());

    // A fault after the render takes the written output away again.
    reached.clear();
    // The same hooks object is used again; with the cancel still enabled, the run would end at
    // stage 0 and never reach the fault.
    hooks.cancelEnabled = false;
    hooks.faultEnabled = true;
    // Counting from 0, the five stages the core reports are 0 to 4, and the render that `align`
    // adds is 5.
    hooks.faultStage = 5;
    outcome = engine::align (request(), nullptr, &hooks);
    EXPECT_EQ (outcome.state, engine::OutcomeState::failed);
    EXPECT_EQ (outcome.code, 11);
    EXPECT_EQ (outcome.message, "injected fault");
    // Shows that rendering had been reached, which gives the missing output below its meaning: it
    // was cleaned up, not simply never made.
    EXPECT_EQ (reached.back(), engine::Stage::dubRendered);
    EXPECT_FALSE (outputLeft());
}

TEST_F (AlignEngineTest, ATimeLimitEndsTheAlignment)
{
    auto r = request();
    // Both fields are set: the flag turns the limit on and the other gives its length.
    r.hasTimeLimit = true;
    r.timeLimitMs = 1; // counted from the start of the alignment, which takes far longer
    const auto outcome = engine::align (r, nullptr, nullptr);
    EXPECT_EQ (outcome.code, 9);
    EXPECT_EQ (outcome.message, "time limit reached");
    EXPECT_FALSE (outputLeft());
}

TEST_F (AlignEngineTest, AnExistingOutputIsRefusedAndLeftAsItWas)
{
    const std::string existing = "an earlier take";
    orvtest::WavBytes::writeRaw (outputPath(), existing);

    const auto outcome = engine::align (request(), nullptr, nullptr);
    EXPECT_EQ (outcome.state, engine::OutcomeState::failed);
    EXPECT_EQ (outcome.code, 6);
    EXPECT_EQ (outcome.message, "the output path already exists");
    // Compared byte for byte, so truncating, appending to or replacing the earlier file would
    // show, even if the outcome still reported a refusal.
    EXPECT_EQ (orvtest::readBytes (outputPath()), existing);
    EXPECT_FALSE (std::filesystem::exists (outputPath() + ".partial"));
}

TEST_F (AlignEngineTest, AGuideOverEightMinutesIsRefused)
{
    const auto longGuide = output.path() + "/long-guide.wav";
    const auto limitGuide = output.path() + "/limit-guide.wav";
    // The pair sits either side of the limit: 0.1 s over must be refused, exactly 480 s must not.
    writeSilence (longGuide, 480.1);
    writeSilence (limitGuide, 480.0);

    auto r = request();
    r.guidePath = longGuide;
    auto outcome = engine::align (r, nullptr, nullptr);
    EXPECT_EQ (outcome.code, 5);
    EXPECT_EQ (outcome.message, "input is longer than the qualified maximum");

    // Exactly eight minutes passes the check; the missing Dub is what stops this one.
    r.guidePath = limitGuide;
    // Keeps the accepted case cheap: code 2, for the Dub that cannot be read, instead of 5 shows
    // that the Guide's length passed, with no eight-minute analysis.
    r.dubPath = output.path() + "/missing.wav";
    outcome = engine::align (r, nullptr, nullptr);
    EXPECT_EQ (outcome.code, 2) << outcome.message;
    EXPECT_FALSE (outputLeft());
}

TEST_F (AlignEngineTest, AnUnrelatedDubIsLeftUnchanged)
{
    const auto outcome = engine::align (request (otherPath()), nullptr, nullptr);
    EXPECT_EQ (outcome.state, engine::OutcomeState::unchanged);
    EXPECT_EQ (outcome.code, 0);
    // Finding the word at position 0 means that the label starts with it. The rest is left open,
    // since which rejection applies is not the point here.
    EXPECT_EQ (outcome.label.rfind ("rejected", 0), 0u) << outcome.label;
    EXPECT_TRUE (outcome.anchors.empty());
    EXPECT_FALSE (outputLeft());
}

// The path search reaches 2 s either side of the Guide. A Dub further away is left as it was
// with its own label, never given a map found inside the band; one within it is lined up. Late
// Dubs start with silence, early ones lack the Guide's first seconds. On this take a search
// within the band finds a confident wrong route for the Dubs 2.5 s and 3.5 s late.
TEST_F (AlignEngineTest, ADubBeyondTheSearchBandIsLeftAsItWasAndOneWithinItIsLinedUp)
{
    constexpr double takeSeconds = 10.0;
    const auto take = orvtest::makeVoice ({ (double) rate, takeSeconds, 13, 0.3, 1e-4 });
    const auto takeGuide = output.path() + "/take-guide.wav";
    orvtest::writeMonoFloatWav (takeGuide, take, rate);

    // 1.9 and 2.1 straddle the 2 s reach closely, and each distance is tried in both directions.
    // The loop variable hides the file-wide `seconds`, so 8.0 plays no part in this test.
    for (const double seconds : { 1.5, 1.9, 2.1, 2.5, 3.5 })
        for (const bool late : { true, false })
        {
            const auto what = std::to_string (seconds) + (late ? " s late" : " s early");
            const auto samples = (std::int64_t) std::llround (seconds * rate);
            // An early Dub is the take with its start cut off: 1.5 s early drops 33075 samples and
            // leaves 8.5 s.
            const auto dub = late ? orvtest::delayed (take, samples, false)
                                  : std::vector<float> (take.begin() + samples, take.end());
            const auto dubFile = output.path() + "/take-" + what + ".wav";
            orvtest::writeMonoFloatWav (dubFile, dub, rate);
            // The 1.5 s and 1.9 s cases leave an aligned file behind, which would make the
            // following case fail as an existing output.
            std::filesystem::remove (outputPath());

            auto r = request (dubFile);
            r.guidePath = takeGuide;
            const auto outcome = engine::align (r, nullptr, nullptr);
            // Signed as Dub time minus Guide time. With the Dub 1.5 s late, Guide 3.0 is sung at
            // Dub 4.5, giving +1.5; with it 1.5 s early, at Dub 1.5, giving -1.5.
            const double offset = late ? seconds : -seconds;

            if (seconds > 2.0)
            {
                EXPECT_EQ (outcome.state, engine::OutcomeState::unchanged)
                    << what << ": " << outcome.anchors.size() << " anchors, " << outcome.message;
                EXPECT_EQ (outcome.label, "rejected_offset_beyond_band") << what;
                EXPECT_TRUE (outcome.anchors.empty()) << what;
                EXPECT_FALSE (outputLeft()) << what;
                continue;
            }

            ASSERT_EQ (outcome.state, engine::OutcomeState::aligned)
                << what << ": " << outcome.label << " " << outcome.message;
            // An early Dub has nothing for the Guide's first seconds: the map reaches its offset
            // within the ratio limits and holds it from there.
            int checked = 0;
            for (const auto& [guideTime, dubTime] : outcome.anchors)
            {
                // By Guide time 6.0 an early map must have settled on its offset, so earlier
                // anchors are not held to it.
                if (! late && guideTime < 6.0)
                    continue;
                EXPECT_NEAR (dubTime - guideTime, offset, 0.01) << what << ": anchor at Guide " << guideTime;
                ++checked;
            }
            // Fewer anchors are demanded of an early Dub because those before 6 s were skipped.
            // Without a minimum, an empty list would pass.
            EXPECT_GE (checked, late ? 16 : 6) << what;
        }
}

TEST_F (AlignEngineTest, ANonFiniteRenderIsRefusedInsteadOfWritten)
{
    NanRenderer renderer;
    engine::EngineTestHooks hooks;
    // The map is computed as usual; just the rendering step is replaced, so the failure must come
    // from the check on rendered samples.
    hooks.renderer = &renderer;

    const auto outcome = engine::align (request(), nullptr, &hooks);
    EXPECT_EQ (outcome.state, engine::OutcomeState::failed);
    EXPECT_EQ (outcome.code, 11);
    EXPECT_EQ (outcome.message, "renderer produced a non-finite sample");
    EXPECT_FALSE (outputLeft());
}

TEST_F (AlignEngineTest, AFifthAlignmentWhileFourRunIsBusy)
{
    std::mutex lock;
    std::condition_variable changed;
    int waiting = 0;
    bool release = false;

    // Parks an alignment inside its first stage report, where it still occupies its slot.
    // `waiting` is only ever increased, under the lock, so 4 means that four reports have arrived.
    engine::EngineTestHooks holdAtFirstStage;
    holdAtFirstStage.onStage = [&] (engine::Stage)
    {
        std::unique_lock<std::mutex> hold (lock);
        ++waiting;
        changed.notify_all();
        // Waiting gives up the lock, which lets the other alignments arrive. The timeout bounds
        // the hold, so a failure elsewhere cannot hang the run for good.
        changed.wait_for (hold, std::chrono::seconds (30), [&] { return release; });
    };

    std::vector<std::thread> running;
    // Sized before the threads start: each writes just its own element, so no lock is needed and
    // no reallocation moves the elements. They are read after the joins.
    std::vector<engine::AlignOutcome> outcomes (4);
    // Separate folders, so the held alignments do not compete for one output path.
    std::vector<orvtest::TemporaryFolder> outputs (4);
    for (int i = 0; i < 4; ++i)
        running.emplace_back (
            [&, i]
            {
                auto r = request();
                r.outputPath = outputs[(std::size_t) i].path() + "/aligned.wav";
                // Each thread changes its own copy of the hooks. The copied callback still refers
                // to the one shared lock, counter and flag.
                engine::EngineTestHooks hooks = holdAtFirstStage;
                hooks.cancelEnabled = true; // the held alignments end once released
                hooks.cancelStage = 0;
                outcomes[(std::size_t) i] = engine::align (r, nullptr, &hooks);
            });

    bool allHeld = false;
    {
        std::unique_lock<std::mutex> hold (lock);
        allHeld = changed.wait_for (hold, std::chrono::seconds (60), [&] { return waiting == 4; });
    }
    // Started only when all four are known to be held. Otherwise it stays default, and the
    // assertion after the joins reports the failure.
    engine::AlignOutcome fifth;
    if (allHeld)
        fifth = engine::align (request(), nullptr, nullptr);

    {
        // The flag is set under the lock, so it cannot change between a waiter testing it and
        // going to sleep, which would lose the wake-up.
        const std::lock_guard<std::mutex> hold (lock);
        release = true;
    }
    changed.notify_all();
    // Joined before the assertions: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable terminates the program.
    for (auto& thread : running)
        thread.join();

    ASSERT_TRUE (allHeld);
    EXPECT_EQ (fifth.code, 10);
    EXPECT_EQ (fifth.message, "as many alignments as allowed are running");
    EXPECT_FALSE (outputLeft());
    for (const auto& outcome : outcomes)
        EXPECT_EQ (outcome.code, 8);

    // The slots were given back.
    engine::CancelToken stop;
    // Code 8 needs a free slot: if the finished alignments still held theirs, this call would give
    // 10.
    stop.cancel();
    EXPECT_EQ (engine::align (request(), &stop, nullptr).code, 8);
}

TEST_F (AlignEngineTest, TheCoreRefusesABadTightnessBeforeReadingAnything)
{
    for (double tightness : { 1.0000001, std::numeric_limits<double>::quiet_NaN() })
        try
        {
            // Neither file exists, so a failure that names tightness shows that the value was
            // checked before either was opened. FAIL returns from the test if nothing is thrown.
            engine::align_core ("/no/such/guide.wav", "/no/such/dub.wav", tightness, {});
            FAIL() << "expected a failure";
        }
        catch (const engine::Fail& failure)
        {
            EXPECT_EQ (failure.code, 2);
            EXPECT_EQ (failure.message, "tightness must be between 0.0 and 1.0");
        }
}

TEST_F (AlignEngineTest, TheCoreReportsEveryStageAlsoForARejectedMap)
{
    std::vector<engine::Stage> reached;
    const auto core = engine::align_core (
        guidePath(), otherPath(), 1.0, [&] (engine::Stage stage) { reached.push_back (stage); });

    EXPECT_TRUE (core.map.passThrough);
    EXPECT_TRUE (core.map.anchors.empty());
    // The exact order is compared, and a rejected map may not cut the list short. The render is
    // absent because the core ends with the map.
    EXPECT_EQ (reached,
               (std::vector<engine::Stage>{ engine::Stage::guideAnalysed,
                                            engine::Stage::dubAnalysed,
                                            engine::Stage::pathFound,
                                            engine::Stage::confidenceReady,
                                            engine::Stage::warpMapValidated }));
    EXPECT_GT (core.guideOnsets, 0u);
    // One weight per row, even when no correction is to be made; code that walks both together
    // relies on equal sizes.
    EXPECT_EQ (core.correctionWeights.size(), core.rows.size());
}

// The Dubs of one Align share the Guide's analysis: alignments on several threads analyse it
// once, give what alignments of their own give, and a Guide of another path is not taken from it.
TEST_F (AlignEngineTest, TheAlignmentsOfOneRunAnalyseTheirGuideOnce)
{
    // The reference, made with no shared Guide or buffers of its own.
    const auto alone = engine::align_core (guidePath(), dubPath(), 1.0, {});

    const auto shared = std::make_shared<engine::SharedGuide> (guidePath());
    std::vector<engine::CoreResult> results (3);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back (
            [&, i]
            {
                // Scratch buffers belong to one thread; the shared Guide is the sole engine object
                // the threads have in common. The test keeps it alive until after the joins.
                engine::AnalysisBuffers buffers;
                results[i] = engine::align_core (
                    guidePath(), i == 1 ? otherPath() : dubPath(), 1.0, {}, &buffers, shared.get());
            });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (shared->timesAnalysed(), 1);
    // Result 1 used the unrelated Dub, so it has no counterpart in the reference. The others must
    // be exactly equal, without tolerance: sharing may not alter a single value.
    for (std::size_t i : { (std::size_t) 0, (std::size_t) 2 })
    {
        EXPECT_EQ (results[i].map.anchors, alone.map.anchors) << i;
        EXPECT_EQ (results[i].map.labels, alone.map.labels) << i;
        EXPECT_EQ (results[i].confidence.overall, alone.confidence.overall) << i;
    }

    engine::SharedGuide another (otherPath());
    const auto own = engine::align_core (guidePath(), dubPath(), 1.0, {}, nullptr, &another);
    // The Guide handed over is for another path, so it is passed by without being analysed, and
    // the core analyses the requested file itself.
    EXPECT_EQ (another.timesAnalysed(), 0);
    EXPECT_EQ (own.map.anchors, alone.map.anchors);
}

// A Guide analysis that was stopped is not kept: the next alignment of the run analyses it.
TEST_F (AlignEngineTest, AStoppedGuideAnalysisIsMadeAgainByTheNextAlignment)
{
    // Counts checkpoint calls. The third one throws, which stops the analysis after it has begun.
    int stopAt = 0;
    const std::function<void()> stopInTheGuide = [&stopAt]
    {
        if (++stopAt == 3)
            throw engine::contract_detail::Stopped (8);
    };
    auto stopped = request();
    stopped.sharedGuide = std::make_shared<engine::SharedGuide> (guidePath());
    {
        // The checkpoint applies within this block, so it is gone before the full alignment below
        // runs.
        engine::ScopedCheckpoint scope (&stopInTheGuide);
        engine::AnalysisBuffers buffers;
        EXPECT_THROW (stopped.sharedGuide->analysis (buffers), engine::contract_detail::Stopped);
    }
    // A stopped attempt does not count as an analysis. The same shared object then serves the next
    // alignment, which has to raise the count to exactly 1.
    EXPECT_EQ (stopped.sharedGuide->timesAnalysed(), 0);
    const auto outcome = engine::align (stopped, nullptr, nullptr);
    EXPECT_EQ (outcome.state, engine::OutcomeState::aligned) << outcome.message;
    EXPECT_EQ (stopped.sharedGuide->timesAnalysed(), 1);
}
