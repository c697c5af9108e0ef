/*
 * Renders synthetic signals through WsolaRenderer along warp maps and measures the output for
 * length, repeatability, pitch, level, attack times and finite values. A typical test builds a
 * SourceAudio with sourceOf, a map with mapThrough, constantRatio or tempoChange, and collects the
 * delivered blocks in a CollectingSink. The measuring helpers know nothing of the renderer's
 * splices; they look at samples only. Maps hold (output, input) pairs in seconds, so a ratio below
 * 1 plays the Dub slower and one above 1 faster.
 */
#include "SyntheticVoice.h"

#include "align/engine/WsolaRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace engine = orvantide::align::engine;

namespace
{
constexpr double pi = 3.14159265358979323846;

/** Collects everything a render delivers. */
class CollectingSink : public engine::BlockSink
{
public:
    // Only the first n samples of a block count; a block may be longer than that, so its own size
    // must not be used. The resize creates the channels on the first call and changes nothing
    // later, as long as the number of blocks stays the same.
    void write (const std::vector<std::vector<float>>& blocks, std::int64_t n) override
    {
        channels.resize (blocks.size());
        for (std::size_t c = 0; c < blocks.size(); ++c)
            channels[c].insert (channels[c].end(), blocks[c].begin(), blocks[c].begin() + n);
        largestBlock = std::max (largestBlock, n);
        ++blockCount;
    }

    std::vector<std::vector<float>> channels;
    std::int64_t largestBlock = 0;
    int blockCount = 0;
};

engine::SourceAudio sourceOf (std::vector<std::vector<float>> channels, double rate)
{
    engine::SourceAudio source;
    source.sampleRate = (std::uint32_t) rate;
    source.channels = (std::uint16_t) channels.size();
    source.bitsPerSample = 32;
    source.formatTag = 3;
    // Must come before the move below, which leaves `channels` empty. At least one channel is
    // required, and the first one sets the length for all.
    source.frames = (std::int64_t) channels.front().size();
    source.samples = std::move (channels);
    return source;
}

/** A map through the given (output, input) seconds; the last offset continues after them. */
engine::WarpMap mapThrough (std::vector<std::pair<double, double>> anchors)
{
    engine::WarpMap map;
    map.anchors = std::move (anchors);
    // The count has to match the vector, and is taken from the map's own copy because `anchors`
    // has been moved from.
    map.anchorCount = map.anchors.size();
    return map;
}

/** Input seconds per output second `ratio` from the start over `seconds` of output. */
engine::WarpMap constantRatio (double ratio, double seconds)
{
    // constantRatio (0.5, 4.0) gives the anchors (0, 0) and (4, 2): four seconds of output use up
    // two seconds of the Dub.
    return mapThrough ({ { 0.0, 0.0 }, { seconds, ratio * seconds } });
}

/** One second at ratio 1, then 1.5 s at 0.6 (slower), then 1.5 s at 1.6 (faster). */
engine::WarpMap tempoChange()
{
    // The input times add up from the ratios: 1.0 + 1.5 * 0.6 = 1.9, and 1.9 + 1.5 * 1.6 = 4.3.
    // Four seconds of output thus need 4.3 s of Dub.
    return mapThrough ({ { 0.0, 0.0 }, { 1.0, 1.0 }, { 2.5, 1.9 }, { 4.0, 4.3 } });
}

std::vector<std::vector<float>> render (engine::Renderer& renderer,
                                        const engine::SourceAudio& source,
                                        const engine::WarpMap& map,
                                        std::int64_t frames)
{
    CollectingSink sink;
    renderer.render (source, map, frames, sink);
    return sink.channels;
}

/** The output sample that plays a Dub position (by bisection over the map). */
double outputSecondsOf (const engine::WarpMap& map, double rate, double inputSeconds)
{
    // `lo` stays before the wanted position and `hi` at or after it, so the loop ends on the first
    // output sample that reaches it. This needs a map that never runs backwards and an answer
    // within 1000 s; at 44100 Hz it takes about 26 steps.
    std::int64_t lo = 0, hi = (std::int64_t) (1000.0 * rate);
    while (hi - lo > 1)
    {
        const auto mid = (lo + hi) / 2;
        (engine::input_position (map, rate, mid) < inputSeconds * rate ? lo : hi) = mid;
    }
    return (double) hi / rate;
}

/** The frequency of a steady tone between two times, from its rising zero crossings. */
double frequencyBetween (const std::vector<float>& signal, double rate, double from, double to)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (auto n = (std::size_t) (from * rate); n + 1 < signal.size() && (double) n < to * rate; ++n)
        if (signal[n] < 0.0f && signal[n + 1] >= 0.0f)
        {
            // Places the crossing between the two samples on a straight line: -0.1 followed by 0.3
            // crosses at n + 0.1 / 0.4 = n + 0.25. Whole-sample positions would be much coarser at
            // high frequencies.
            const double at = (double) n + signal[n] / (signal[n] - signal[n + 1]);
            if (first < 0.0)
                first = at;
            last = at;
            ++crossings;
        }
    // N crossings enclose N - 1 periods. With fewer than two there is no period to measure, and
    // the 0.0 returned fails the pitch checks.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}

/** The smallest and largest RMS of 10 ms frames between two times, in dB relative to each other. */
double levelSpreadDb (const std::vector<float>& signal, double rate, double from, double to)
{
    const auto frame = (std::size_t) (0.01 * rate);
    double smallest = 1e30, largest = 0.0;
    for (auto n = (std::size_t) (from * rate); n + frame < (std::size_t) (to * rate); n += frame)
    {
        double sum = 0.0;
        for (std::size_t i = 0; i < frame; ++i)
            sum += signal[n + i] * signal[n + i];
        smallest = std::min (smallest, sum);
        largest = std::max (largest, sum);
    }
    // Frames have equal length, so the ratio of the sums equals the ratio of the mean squares, and
    // 10 * log10 turns it into dB. A 10 ms frame holds 1.1 periods of a 110 Hz tone, which alone
    // gives a spread of about 0.7 dB; the limit of 1 dB leaves little room there.
    return 10.0 * std::log10 (largest / smallest);
}

/** Drum-like hits (a 2 kHz tone with a 0.5 ms rise and a 10 ms decay) every `spacing` seconds
    from `first` on, over a quiet steady 220 Hz tone. */
std::vector<float>
hitsOverTone (double rate, double seconds, double first, double spacing, std::vector<double>& hits)
{
    auto out = orvtest::makeSine (rate, 220.0, 0.1, (std::int64_t) (seconds * rate));
    // Hit times are appended to `hits`, which is not cleared first. Stopping 0.1 s before the end
    // leaves space for the 40 ms that each hit lasts, by when its decay is down to exp (-4), about
    // 0.02.
    for (double at = first; at < seconds - 0.1; at += spacing)
    {
        hits.push_back (at);
        const auto start = (std::size_t) std::llround (at * rate);
        for (std::size_t n = 0; n < (std::size_t) (0.04 * rate) && start + n < out.size(); ++n)
        {
            const double t = (double) n / rate;
            const double envelope = std::min (1.0, t / 0.0005) * std::exp (-t / 0.01);
            out[start + n] += (float) (0.8 * envelope * std::sin (2.0 * pi * 2000.0 * t));
        }
    }
    return out;
}

/** Times where the signal's 1 ms peak rises through `high` after having been below `low`. */
std::vector<double> attacksOf (const std::vector<float>& signal, double rate, float low, float high)
{
    const auto frame = (std::size_t) (0.001 * rate);
    std::vector<double> attacks;
    // After an attack, nothing counts until a frame's peak falls below `low`, so one decaying hit
    // is not counted frame after frame. For this `low` must lie above the steady background: 0.25
    // against a tone of 0.1.
    bool armed = true;
    for (std::size_t n = 0; n + frame < signal.size(); n += frame)
    {
        float peak = 0.0f;
        for (std::size_t i = 0; i < frame; ++i)
            peak = std::max (peak, std::abs (signal[n + i]));
        if (armed && peak > high)
        {
            auto k = n;
            // This ends inside the frame, because the frame's peak is known to exceed `high`. It
            // refines the time from 1 ms to one sample.
            while (std::abs (signal[k]) <= high)
                ++k;
            attacks.push_back ((double) k / rate);
            armed = false;
        }
        else if (peak < low)
            armed = true;
    }
    return attacks;
}
} // namespace

TEST (WsolaRenderer, DeliversExactlyTheRequestedFramesInShortBlocks)
{
    // At 22050 Hz, the lengths 385, 386 and 387 lie around 17.5 ms (385.9 samples), the hop that
    // the description test below finds at 48 kHz. Lengths of 1 and 7 are far shorter than one hop.
    const struct
    {
        double rate;
        std::int64_t frames;
        double ratio;
    } cases[] = { { 8000.0, 1, 1.0 },      { 8000.0, 7, 0.5 },       { 22050.0, 385, 2.0 },
                  { 22050.0, 386, 1.0 },   { 22050.0, 387, 0.8 },    { 44100.0, 12345, 0.5 },
                  { 44100.0, 44100, 2.0 }, { 48000.0, 96001, 1.25 }, { 96000.0, 100000, 0.7 } };
    for (const auto& c : cases)
    {
        const auto source = sourceOf ({ orvtest::makeVoice ({ c.rate, 0.5, 5, 0.3, 1e-4 }) }, c.rate);
        engine::WsolaRenderer renderer (engine::renderSeed);
        CollectingSink sink;
        renderer.render (source, constantRatio (c.ratio, (double) c.frames / c.rate), c.frames, sink);
        ASSERT_EQ (sink.channels.size(), 1u) << c.rate << " " << c.frames;
        EXPECT_EQ ((std::int64_t) sink.channels[0].size(), c.frames) << c.rate << " " << c.frames;
        EXPECT_LE (sink.largestBlock, (std::int64_t) (0.03 * c.rate)) << c.rate;
    }

    engine::WsolaRenderer renderer (engine::renderSeed);
    CollectingSink nothing;
    // With no frames to deliver, the sink must not be called at all, not even with an empty block.
    renderer.render (sourceOf ({ orvtest::makeSine (8000.0, 440.0, 0.5, 800) }, 8000.0), {}, 0, nothing);
    EXPECT_EQ (nothing.blockCount, 0);
}

TEST (WsolaRenderer, RepeatsItselfBitForBit)
{
    constexpr double rate = 44100.0;
    const auto voice = orvtest::makeVoice ({ rate, 4.0, 21, 0.3, 1e-4 });
    const auto source = sourceOf ({ voice, orvtest::delayed (voice, 37, true) }, rate);

    engine::WsolaRenderer renderer (engine::renderSeed);
    const auto first = render (renderer, source, tempoChange(), source.frames);
    const auto description = renderer.description();
    // The same object renders again, so state left from the first run would show; the third render
    // uses a new object with the same seed. The source lasts as long as the output, but the map
    // asks for 4.3 s in 4 s, so the stretch past the Dub's end is compared too.
    const auto second = render (renderer, source, tempoChange(), source.frames);
    engine::WsolaRenderer another (engine::renderSeed);
    const auto third = render (another, source, tempoChange(), source.frames);

    ASSERT_EQ (first.size(), 2u);
    for (const auto* repeat : { &second, &third })
        for (std::size_t c = 0; c < 2; ++c)
        {
            ASSERT_EQ (first[c].size(), (*repeat)[c].size());
            // Compares bits, not values: == would take 0.0 and -0.0 as equal.
            EXPECT_EQ (std::memcmp (first[c].data(), (*repeat)[c].data(), first[c].size() * sizeof (float)),
                       0)
                << c;
        }
    // Any figures in the description must belong to the latest render and not add up over both.
    EXPECT_EQ (renderer.description(), description);
}

TEST (WsolaRenderer, ARatioOfOnePlaysTheDubItself)
{
    constexpr double rate = 48000.0;
    const auto voice = orvtest::makeVoice ({ rate, 3.0, 8, 0.5, 1e-4 });
    const auto source = sourceOf ({ voice }, rate);

    // No anchors, and a whole-map offset of 0.25 s (12000 samples) that plays the Dub earlier.
    const struct
    {
        engine::WarpMap map;
        std::int64_t offset;
    } cases[] = { { {}, 0 }, { mapThrough ({ { 0.0, 0.25 }, { 2.0, 2.25 } }), 12000 } };
    for (const auto& c : cases)
    {
        engine::WsolaRenderer renderer (engine::renderSeed);
        const auto out = render (renderer, source, c.map, source.frames).at (0);
        double largestError = 0.0;
        for (std::size_t k = 0; k < out.size(); ++k)
        {
            const auto n = (std::int64_t) k + c.offset;
            // With the 12000-sample offset, the last 12000 output samples lie past the end of the
            // Dub and must be silent.
            const double expected = n < source.frames ? voice[(std::size_t) n] : 0.0;
            largestError = std::max (largestError, std::abs (out[k] - expected));
        }
        // Not an exact comparison, since weighting and adding overlapping grains may leave small
        // rounding errors.
        EXPECT_LT (largestError, 1e-6) << c.offset;
    }
}

TEST (WsolaRenderer, ASineKeepsItsPitchAndLevel)
{
    constexpr double rate = 44100.0;
    const double ratios[] = { 0.5, 0.8, 1.25, 2.0 };
    const double frequencies[] = { 110.0, 440.0, 1760.0 };
    constexpr double outputSeconds = 2.0;
    for (double frequency : frequencies)
    {
        // A ratio of 2.0 over 2 s of output reads 4 s of input; the other 0.5 s keeps the tone
        // running under the last grains.
        const auto source =
            sourceOf ({ orvtest::makeSine (rate, frequency, 0.5, (std::int64_t) (4.5 * rate)) }, rate);
        for (double ratio : ratios)
        {
            engine::WsolaRenderer renderer (engine::renderSeed);
            const auto out = render (renderer,
                                     source,
                                     constantRatio (ratio, outputSeconds),
                                     (std::int64_t) (outputSeconds * rate))
                                 .at (0);
            const double measured = frequencyBetween (out, rate, 0.1, 1.9);
            // The limit is 0.2 percent, or 0.88 Hz at 440 Hz. Plain resampling at ratio 0.5 would
            // give 220 Hz and miss it by far.
            EXPECT_NEAR (measured / frequency, 1.0, 0.002) << frequency << " Hz at ratio " << ratio;
            EXPECT_LT (levelSpreadDb (out, rate, 0.1, 1.9), 1.0) << frequency << " Hz at ratio " << ratio;
        }
    }
}

TEST (WsolaRenderer, AttacksLandOnceWhereTheMapPutsThem)
{
    constexpr double rate = 44100.0;
    const struct
    {
        const char* label;
        engine::WarpMap map;
        double outputSeconds;
    } cases[] = { { "ratio 0.5", constantRatio (0.5, 4.0), 4.0 },
                  { "ratio 2", constantRatio (2.0, 2.0), 2.0 },
                  { "tempo change", tempoChange(), 4.0 } };
    for (const auto& c : cases)
    {
        std::vector<double> hits;
        const auto input = hitsOverTone (rate, 4.5, 0.123, 0.161, hits);
        const auto source = sourceOf ({ input }, rate);
        engine::WsolaRenderer renderer (engine::renderSeed);
        const auto out = render (renderer, source, c.map, (std::int64_t) (c.outputSeconds * rate)).at (0);

        std::vector<double> expected;
        for (double hit : hits)
        {
            const auto at = outputSecondsOf (c.map, rate, hit);
            // Leaves out hits that fall after the output or in its last 5 ms, where the attack
            // might be cut off before it is detected. At ratio 0.5, the 4 s of output cover 2 s of
            // input, so 12 of the 27 hits remain.
            if (at < c.outputSeconds - 0.005)
                expected.push_back (at);
        }
        // The attack reaches 0.45 within a few samples of its start, in the input as in the output.
        const auto inputAttacks = attacksOf (input, rate, 0.25f, 0.45f);
        ASSERT_EQ (inputAttacks.size(), hits.size());
        // The detector fires a little after a hit begins. Measuring that delay on the input and
        // subtracting it below leaves only the error made by the renderer.
        const double rise = inputAttacks.front() - hits.front();

        const auto attacks = attacksOf (out, rate, 0.25f, 0.45f);
        ASSERT_EQ (attacks.size(), expected.size()) << c.label << ": an attack was doubled or lost";
        double largestError = 0.0;
        for (std::size_t i = 0; i < attacks.size(); ++i)
            largestError = std::max (largestError, std::abs (attacks[i] - rise - expected[i]));
        EXPECT_LT (largestError, 0.002) << c.label;
        // A lower bound only: the renderer may lock more onsets than the expected hits, but not
        // fewer.
        EXPECT_GE (renderer.onsets_locked(), (std::int64_t) expected.size()) << c.label;
    }
}

TEST (WsolaRenderer, TheTempoChangeKeepsThePitchInEverySection)
{
    constexpr double rate = 44100.0;
    const auto source =
        sourceOf ({ orvtest::makeSine (rate, 330.0, 0.5, (std::int64_t) (5.0 * rate)) }, rate);
    engine::WsolaRenderer renderer (engine::renderSeed);
    const auto out = render (renderer, source, tempoChange(), (std::int64_t) (4.0 * rate)).at (0);

    // Each section stays 0.1 s away from the output's ends and from the tempo changes at 1.0 s and
    // 2.5 s, so it measures one steady ratio.
    const std::pair<double, double> sections[] = { { 0.1, 0.9 }, { 1.1, 2.4 }, { 2.6, 3.9 } };
    for (const auto& [from, to] : sections)
    {
        EXPECT_NEAR (frequencyBetween (out, rate, from, to) / 330.0, 1.0, 0.002) << from;
        EXPECT_LT (levelSpreadDb (out, rate, from, to), 1.0) << from;
    }
}

TEST (WsolaRenderer, ChannelsShareEverySpliceDecision)
{
    constexpr double rate = 22050.0;
    const auto voice = orvtest::makeVoice ({ rate, 3.0, 4, 0.4, 1e-4 });
    std::vector<float> inverted (voice.size()), halved (voice.size());
    for (std::size_t n = 0; n < voice.size(); ++n)
    {
        inverted[n] = -voice[n];
        halved[n] = 0.5f * voice[n];
    }
    // The other channels are a copy, a mirror image and a half-level version of the first. If a
    // splice point were chosen per channel, they could drift apart.
    const auto source = sourceOf ({ voice, voice, inverted, halved }, rate);

    for (double ratio : { 0.5, 1.6 })
    {
        engine::WsolaRenderer renderer (engine::renderSeed);
        const auto out = render (renderer, source, constantRatio (ratio, 1.5), (std::int64_t) (1.5 * rate));
        ASSERT_EQ (out.size(), 4u);
        bool identical = true, mirrored = true, scaled = true;
        // Exact equality is fair here: changing a sign or halving a float causes no rounding at
        // these levels. The flags gather the result, so a failure is reported once per ratio
        // instead of once per sample.
        for (std::size_t k = 0; k < out[0].size(); ++k)
        {
            identical = identical && out[1][k] == out[0][k];
            mirrored = mirrored && out[2][k] == -out[0][k];
            scaled = scaled && out[3][k] == 0.5f * out[0][k];
        }
        EXPECT_TRUE (identical) << ratio;
        EXPECT_TRUE (mirrored) << ratio;
        EXPECT_TRUE (scaled) << ratio;
    }
}

TEST (WsolaRenderer, HardInputGivesOnlyFiniteSamples)
{
    constexpr double rate = 22050.0;
    orvtest::TestRandom random (5);
    std::vector<float> noise ((std::size_t) (2.0 * rate)), square (noise.size()),
        silence (noise.size(), 0.0f);
    for (std::size_t n = 0; n < noise.size(); ++n)
    {
        noise[n] = (float) random.between (-1.0, 1.0);
        square[n] = (n / 50) % 2 == 0 ? 1.0f : -1.0f;
    }
    const std::vector<float> tiny{ 0.5f, -0.5f, 0.25f };

    const struct
    {
        const char* label;
        // A reference to one of the vectors above, which must therefore outlive the table.
        const std::vector<float>& signal;
        engine::WarpMap map;
        std::int64_t frames;
    } cases[] = { { "full-scale noise at 0.5", noise, constantRatio (0.5, 2.0), 44100 },
                  { "square at 2", square, constantRatio (2.0, 1.0), 22050 },
                  { "silence", silence, tempoChange(), 44100 },
                  { "past the end", noise, mapThrough ({ { 0.0, 100.0 } }), 22050 },
                  { "before the start", noise, mapThrough ({ { 0.0, -50.0 } }), 22050 },
                  { "three samples", tiny, constantRatio (0.5, 1.0), 5000 } };
    for (const auto& c : cases)
    {
        engine::WsolaRenderer renderer (engine::renderSeed);
        const auto out = render (renderer, sourceOf ({ c.signal }, rate), c.map, c.frames).at (0);
        ASSERT_EQ ((std::int64_t) out.size(), c.frames) << c.label;
        float peak = 0.0f;
        bool finite = true;
        for (float v : out)
        {
            // Finiteness needs its own flag, because std::max (peak, NaN) keeps `peak` and the
            // peak check would not notice a NaN.
            finite = finite && std::isfinite (v);
            peak = std::max (peak, std::abs (v));
        }
        EXPECT_TRUE (finite) << c.label;
        // The two grains under a sample weigh one in sum, so nothing exceeds the input's peak.
        EXPECT_LE (peak, 1.0f + 1e-6f) << c.label;
    }
}

TEST (WsolaRenderer, SaysWhatRendered)
{
    engine::WsolaRenderer renderer (engine::renderSeed);
    EXPECT_EQ (renderer.name(), "orvantide-wsola");
    EXPECT_EQ (renderer.version(), "1.0.0");
    EXPECT_EQ (renderer.licence(), "LicenseRef-Orvantide");

    constexpr double rate = 48000.0;
    const auto source = sourceOf ({ orvtest::makeVoice ({ rate, 1.0, 2, 0.3, 1e-4 }) }, rate);
    // Rendering comes first, as the description includes figures of the render, such as
    // output_samples.
    render (renderer, source, {}, source.frames);
    const auto text = renderer.description();
    // rfind with position 0 can match only at the start, so this tests a prefix. At 48000 Hz the
    // window of 1680 samples is 35 ms, the hop is half of it, and 480 samples are 10 ms. What
    // stands between this prefix and the licence is left unchecked.
    EXPECT_EQ (
        text.rfind (
            "\"method\": \"wsola\", \"seed\": 20260828, \"window_samples\": 1680, \"hop_samples\": 840, "
            "\"tolerance_samples\": 480, \"attack_samples\": 480, \"output_samples\": 48000, ",
            0),
        0u)
        << text;
    const std::string ending = ", \"licence\": \"LicenseRef-Orvantide\"";
    EXPECT_EQ (text.substr (text.size() - ending.size()), ending);
}
