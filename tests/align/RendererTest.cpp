/*
 * Renders short synthetic signals to WAV files and reads them back to check timing, length,
 * format, level and what is left on disk after a failure. A test builds a SourceAudio and a
 * WarpMap, passes both to render_to_file, and inspects the output path and its ".partial"
 * neighbour. Most failure cases swap the real stretcher for a scripted renderer that can spoil a
 * sample, stop short or act between blocks. Other tests drive the position mapping, the pure shift
 * renderer and the engine's description directly, without a file.
 */
#include "SyntheticVoice.h"
#include "TestWav.h"

#include "align/engine/EngineFile.h"
#include "align/engine/Renderer.h"
#include "align/engine/ShiftRenderer.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace engine = orvantide::align::engine;

namespace
{
// All signals and sources here share this rate, so seconds turn into frames the same way in the
// generators, the maps and the checks.
constexpr std::uint32_t rate = 22050;

// Needs at least one channel, and channels of equal length, because the frame count is taken from
// the first one. The count and the channel number are read before the samples are moved out; after
// the move the vector could no longer give them.
engine::SourceAudio sourceOf (std::vector<std::vector<float>> channels, std::uint16_t bits, std::uint16_t tag)
{
    engine::SourceAudio source;
    source.sampleRate = rate;
    source.channels = (std::uint16_t) channels.size();
    source.bitsPerSample = bits;
    source.formatTag = tag;
    source.frames = (std::int64_t) channels.front().size();
    source.samples = std::move (channels);
    return source;
}

/** Silence with short tone bursts starting at the given seconds. */
std::vector<float> burstsAt (const std::vector<double>& starts, double seconds)
{
    std::vector<float> out ((std::size_t) (seconds * rate), 0.0f);
    for (double start : starts)
    {
        const auto first = (std::size_t) (start * rate);
        // A burst lasts 0.08 s, which is 1764 frames at 22050 Hz. The second condition cuts off a
        // burst that would run past the end of the signal.
        for (std::size_t n = 0; n < (std::size_t) (0.08 * rate) && first + n < out.size(); ++n)
            out[first + n] = (float) (0.5 * std::sin (2.0 * 3.14159265358979 * 440.0 * (double) n / rate));
    }
    return out;
}

/** Seconds at which the signal first rises above half its peak after `from`. */
double firstRiseAfter (const std::vector<float>& signal, double from)
{
    // The threshold is relative to the peak of the whole signal, not only of the part after
    // `from`, so a gain applied to the render does not shift the result. With no such sample the
    // answer is -1, which lies far outside the tolerance of the caller.
    float peak = 0.0f;
    for (float v : signal)
        peak = std::max (peak, std::abs (v));
    for (auto n = (std::size_t) (from * rate); n < signal.size(); ++n)
        if (std::abs (signal[n]) > 0.5f * peak)
            return (double) n / rate;
    return -1.0;
}

// An anchor is a pair of output seconds and input seconds, in that order. An empty list gives the
// identity map.
engine::WarpMap mapOf (std::vector<std::pair<double, double>> anchors, double duration)
{
    engine::WarpMap map;
    map.anchors = std::move (anchors);
    map.anchorCount = map.anchors.size();
    map.duration = duration;
    return map;
}

/** A renderer that plays the source straight through, optionally spoiling its output. */
class ScriptedRenderer : public engine::Renderer
{
public:
    // A frame index in channel 0 that is replaced by NaN. The default of -1 lies before the first
    // block and so spoils nothing.
    std::int64_t nanAtFrame = -1;
    // How many frames are held back at the end of the render, so the sink receives fewer than it
    // was promised.
    std::int64_t framesShort = 0;
    // Called with the number of frames already delivered, before the next block is filled. A test
    // can use it to change the disk while a render is under way.
    std::function<void (std::int64_t)> beforeBlock;

    std::string name() const override { return "scripted"; }
    std::string version() const override { return "0"; }
    std::string description() const override { return "\"preset\": \"test\""; }
    std::string licence() const override { return "none"; }

    void render (const engine::SourceAudio& source,
                 const engine::WarpMap&,
                 std::int64_t frames,
                 engine::BlockSink& sink) override
    {
        const std::int64_t block = 512;
        const auto total = frames - framesShort;
        // The buffers keep their full block length throughout; the count passed to the sink says
        // how much is valid. One second is 22050 frames: 43 full blocks make 22016, and the last
        // block carries 34.
        std::vector<std::vector<float>> blocks (source.samples.size(),
                                                std::vector<float> ((std::size_t) block));
        for (std::int64_t done = 0; done < total; done += block)
        {
            if (beforeBlock)
                beforeBlock (done);
            const auto n = std::min (block, total - done);
            // Reads the source at the output position and ignores the map, so the frames asked for
            // must not exceed the source's length.
            for (std::size_t c = 0; c < blocks.size(); ++c)
                for (std::int64_t i = 0; i < n; ++i)
                    blocks[c][(std::size_t) i] = source.samples[c][(std::size_t) (done + i)];
            // The absolute frame is turned into an index in the block that holds it. Frame 10000
            // falls in the block starting at 9728 and becomes index 272.
            if (nanAtFrame >= done && nanAtFrame < done + n)
                blocks[0][(std::size_t) (nanAtFrame - done)] = std::numeric_limits<float>::quiet_NaN();
            sink.write (blocks, n);
        }
    }
};

class RendererTest : public ::testing::Test
{
protected:
    // Tests look at this path and at the same path with ".partial" appended. A failed render is
    // expected to leave neither behind, unless something was there that the render did not make.
    std::string output() const { return folder.path() + "/aligned.wav"; }
    bool outputExists() const { return std::filesystem::exists (output()); }
    bool partialExists() const { return std::filesystem::exists (output() + ".partial"); }

    orvtest::TemporaryFolder folder;
};
} // namespace

TEST (InputPosition, FollowsTheAnchorsAndKeepsTheEndOffsetsOutside)
{
    // Without anchors the input position equals the output position, whatever the duration says.
    const auto noAnchors = mapOf ({}, 10.0);
    EXPECT_DOUBLE_EQ (engine::input_position (noAnchors, 1000.0, 1234), 1234.0);

    // Between anchors the position is interpolated: output 1.5 s lies halfway from 1.0 to 2.0, so
    // the input is halfway from 1.2 to 2.7, or 1.95 s. Before the first anchor its offset of 0.2 s
    // holds, and after the last one 0.1 s, so 5.0 s reads from 5.1 s.
    const auto map = mapOf ({ { 1.0, 1.2 }, { 2.0, 2.7 }, { 3.0, 3.1 } }, 10.0);
    const struct
    {
        double outputSeconds, inputSeconds;
    } cases[] = { { 0.0, 0.2 }, { 1.0, 1.2 }, { 1.5, 1.95 }, { 2.0, 2.7 },
                  { 2.5, 2.9 }, { 3.0, 3.1 }, { 5.0, 5.1 } };
    for (const auto& c : cases)
        EXPECT_NEAR (engine::input_position (map, 1000.0, (std::int64_t) (c.outputSeconds * 1000.0)),
                     c.inputSeconds * 1000.0,
                     1e-9)
            << c.outputSeconds;
}

TEST_F (RendererTest, AnIdentityMapKeepsLengthAndFormat)
{
    const auto voice = orvtest::makeVoice ({ (double) rate, 2.0, 3, 0.3, 1e-4 });
    // Two equal channels let the energy check below read the second one and compare it with the
    // same voice.
    const auto source = sourceOf ({ voice, voice }, 24, 1);

    const auto result = engine::render_to_file (source, mapOf ({}, 2.0), output(), engine::renderSeed, {});

    const auto rendered = engine::read_wav (output());
    EXPECT_EQ (rendered.frames, source.frames);
    EXPECT_EQ (rendered.channels, 2);
    EXPECT_EQ (rendered.bitsPerSample, 24);
    EXPECT_EQ (rendered.formatTag, 1);
    EXPECT_EQ (rendered.sampleRate, rate);
    EXPECT_EQ (result.framesWritten, source.frames);
    EXPECT_FALSE (result.gainApplied);
    EXPECT_FALSE (partialExists());

    double inputEnergy = 0.0, outputEnergy = 0.0;
    for (std::size_t n = 0; n < voice.size(); ++n)
    {
        inputEnergy += voice[n] * voice[n];
        outputEnergy += rendered.samples[1][n] * rendered.samples[1][n];
    }
    // The samples need not be identical after passing through the stretcher, so the total energy
    // is compared instead, with 1 dB of room either way.
    EXPECT_NEAR (10.0 * std::log10 (outputEnergy / inputEnergy), 0.0, 1.0);
}

TEST_F (RendererTest, SoundsLandWhereTheMapPutsThem)
{
    // Input bursts at 0.6, 1.25, 2.2 and 3.3 s. Up to 1 s the output plays each sound 0.1 s
    // earlier, then stretches 0.5 s of input over the next second (ratio 0.5), then plays the rest
    // 0.4 s later. The stretched burst starts on an anchor; the stretcher's analysis window
    // softens its attack by about 10 ms at this twofold stretch, hence the tolerance.
    const auto input = burstsAt ({ 0.6, 1.25, 2.2, 3.3 }, 4.0);
    // Written as 32-bit float, so the integer rounding of the other formats plays no part in the
    // timing.
    const auto source = sourceOf ({ input }, 32, 3);
    const auto map = mapOf ({ { 1.0, 1.1 }, { 1.3, 1.25 }, { 2.0, 1.6 }, { 2.5, 2.1 } }, 4.0);

    engine::render_to_file (source, map, output(), engine::renderSeed, {});
    const auto rendered = engine::read_wav (output()).samples.at (0);
    // The length must hold before any position is worth checking, as the map moves sounds within
    // the file and does not lengthen it.
    ASSERT_EQ ((std::int64_t) rendered.size(), source.frames);

    const struct
    {
        // Each search starts in the silence after the previous burst has ended. The second begins
        // at 0.9 s because the first, at 0.5 s, is over by about 0.58 s; starting inside a burst
        // would report that burst again.
        double searchFrom, expected;
    } bursts[] = { { 0.0, 0.5 }, { 0.9, 1.3 }, { 2.0, 2.6 }, { 3.0, 3.7 } };
    for (const auto& burst : bursts)
        EXPECT_NEAR (firstRiseAfter (rendered, burst.searchFrom), burst.expected, 0.015) << burst.expected;
}

TEST_F (RendererTest, ALoudRenderIsBroughtUnderTheCeilingAndAQuietOneIsLeftAlone)
{
    const struct
    {
        // The first tone goes well over full scale and the second stays below the ceiling, so just
        // one of them needs a gain.
        double amplitude;
        bool gained;
    } cases[] = { { 1.6, true }, { 0.5, false } };

    for (const auto& c : cases)
    {
        const auto tone = orvtest::makeSine (rate, 330.0, c.amplitude, rate);
        const auto source = sourceOf ({ tone }, 16, 1);
        const auto path = folder.path() + "/tone-" + std::to_string (c.amplitude) + ".wav";

        const auto result = engine::render_to_file (source, mapOf ({}, 1.0), path, engine::renderSeed, {});
        EXPECT_EQ (result.gainApplied, c.gained);

        double peak = 0.0;
        const auto rendered = engine::read_wav (path);
        for (float v : rendered.samples[0])
            peak = std::max (peak, (double) std::abs (v));
        if (c.gained)
        {
            // The gain is the ceiling divided by the peak measured before it was applied. A
            // ceiling of -0.3 dBFS is about 0.966, so a first peak of 1.6 would give a gain near
            // 0.604.
            EXPECT_NEAR (result.gain, result.ceiling / result.firstPassPeak, 1e-12);
            // The file holds 16-bit samples, so the peak may miss the ceiling by a rounding step.
            // The lower bound of two steps shows that the render was brought to the ceiling and
            // not simply made quieter.
            EXPECT_LE (peak, engine::render_ceiling() + 1.0 / 32768.0);
            EXPECT_GT (peak, engine::render_ceiling() - 2.0 / 32768.0);
        }
        else
        {
            // A quiet render keeps a gain of exactly one. Its peak has a wider tolerance since the
            // stretcher itself may change it slightly.
            EXPECT_DOUBLE_EQ (result.gain, 1.0);
            EXPECT_NEAR (peak, c.amplitude, 0.05);
        }
    }
}

TEST_F (RendererTest, ANonFiniteSampleIsRefusedAndNothingIsWritten)
{
    const auto source = sourceOf ({ orvtest::makeSine (rate, 330.0, 0.5, rate) }, 16, 1);
    ScriptedRenderer renderer;
    // Lies in the middle of the 22050 frames, so good blocks have already reached the sink when
    // the bad one arrives and there is something to clean up.
    renderer.nanAtFrame = 10000;

    try
    {
        engine::render_to_file (source, mapOf ({}, 1.0), output(), renderer, {});
        // Reached only if nothing was thrown. The try block is used because both the code and the
        // message of the failure are checked, which a plain throw check would not show.
        FAIL() << "expected a failure";
    }
    catch (const engine::Fail& failure)
    {
        EXPECT_EQ (failure.code, 9);
        EXPECT_EQ (failure.message, "renderer produced a non-finite sample");
    }
    // Neither the finished name nor the partial one may exist, or a later step could take a broken
    // render for a good one.
    EXPECT_FALSE (outputExists());
    EXPECT_FALSE (partialExists());
}

TEST_F (RendererTest, AShortRenderIsRefused)
{
    const auto source = sourceOf ({ orvtest::makeSine (rate, 330.0, 0.5, rate) }, 16, 1);
    ScriptedRenderer renderer;
    // The sink gets 22049 of 22050 frames. A single missing frame must be refused, so the count is
    // compared exactly.
    renderer.framesShort = 1;

    try
    {
        engine::render_to_file (source, mapOf ({}, 1.0), output(), renderer, {});
        FAIL() << "expected a failure";
    }
    catch (const engine::Fail& failure)
    {
        EXPECT_EQ (failure.code, 9);
        EXPECT_EQ (failure.message, "rendered frame count does not match the prepared Dub");
    }
    EXPECT_FALSE (outputExists());
    EXPECT_FALSE (partialExists());
}

TEST_F (RendererTest, ACancelDuringTheRenderLeavesNoFile)
{
    const auto source = sourceOf ({ orvtest::makeSine (rate, 330.0, 0.5, rate) }, 16, 1);
    int blocks = 0;
    // The render calls this as it goes along, and an exception is the way to stop it. Throwing on
    // the fifth call lets some work happen first.
    const std::function<void()> checkpoint = [&]
    {
        if (++blocks == 5)
            throw engine::contract_detail::Stopped (8);
    };

    EXPECT_THROW (engine::render_to_file (source, mapOf ({}, 1.0), output(), engine::renderSeed, checkpoint),
                  engine::contract_detail::Stopped);
    // The count stays at five: once the stop was thrown, the checkpoint was not called again and
    // the render did not carry on.
    EXPECT_EQ (blocks, 5);
    EXPECT_FALSE (outputExists());
    EXPECT_FALSE (partialExists());
}

TEST_F (RendererTest, AFileAtTheOutputPathIsNeverReplaced)
{
    const auto source = sourceOf ({ orvtest::makeSine (rate, 330.0, 0.5, rate) }, 16, 1);
    const std::string theirs = "someone else's file";

    // Already there when the render starts, and appearing while it runs.
    for (bool appearsDuringRender : { false, true })
    {
        // Clears what the first pass left at the path, so that in the second pass it is free when
        // the render starts.
        std::filesystem::remove (output());
        ScriptedRenderer renderer;
        if (appearsDuringRender)
            renderer.beforeBlock = [&] (std::int64_t done)
            {
                // Runs inside the renderer, before the first block is delivered. A check made only
                // before rendering would miss this file, so the final step has to refuse it as
                // well.
                if (done == 0)
                    orvtest::WavBytes::writeRaw (output(), theirs);
            };
        else
            orvtest::WavBytes::writeRaw (output(), theirs);

        EXPECT_THROW (engine::render_to_file (source, mapOf ({}, 1.0), output(), renderer, {}),
                      engine::OutputExists);
        // The refusal alone is not enough: the bytes must still be those of the file that was
        // found there.
        EXPECT_EQ (orvtest::readBytes (output()), theirs);
        EXPECT_FALSE (partialExists());
    }
}

TEST_F (RendererTest, SomethingAtThePartialPathIsNeitherFollowedNorReplaced)
{
    const auto source = sourceOf ({ orvtest::makeSine (rate, 330.0, 0.5, rate) }, 16, 1);
    const auto partial = output() + ".partial";
    const auto victim = folder.path() + "/victim.wav";
    const std::string victimBytes = "another file of the user";

    for (bool asLink : { false, true })
    {
        // Removes the entry itself. If it is a link, its target stays in place.
        std::filesystem::remove (partial);
        orvtest::WavBytes::writeRaw (victim, victimBytes);
        if (asLink)
        {
            std::error_code error;
            std::filesystem::create_symlink (victim, partial, error);
            // Without a link there is nothing to test in this pass, so it is skipped and not
            // counted as a failure.
            if (error)
                continue; // this system makes no links
        }
        else
            orvtest::WavBytes::writeRaw (partial, "a leftover");

        ScriptedRenderer renderer;
        try
        {
            engine::render_to_file (source, mapOf ({}, 1.0), output(), renderer, {});
            // Adds a failure without leaving the test, so the checks after the catch still show
            // what happened to the files.
            ADD_FAILURE() << "the render went through " << (asLink ? "a link" : "a file");
        }
        catch (const engine::Fail& failure)
        {
            EXPECT_EQ (failure.code, 7);
            EXPECT_NE (std::string (failure.what()).find ("left as it was"), std::string::npos)
                << failure.what();
        }
        // Had the render written through the link, its audio would have ended up in this file.
        EXPECT_EQ (orvtest::readBytes (victim), victimBytes);
        // symlink_status looks at the entry and not at what it points to, so even a dangling link
        // at the output path would be noticed.
        EXPECT_FALSE (std::filesystem::exists (std::filesystem::symlink_status (output())));
        // The entry at the partial path must keep its kind: still a link in one pass, still an
        // ordinary file in the other. For the file, the contents are compared too.
        EXPECT_EQ (std::filesystem::is_symlink (std::filesystem::symlink_status (partial)), asLink);
        if (! asLink)
        {
            EXPECT_EQ (orvtest::readBytes (partial), "a leftover");
        }
    }
}

TEST (ShiftRenderer, MovesTheDubByWholeSamplesAndFillsTheGapWithSilence)
{
    std::vector<float> ramp (10000);
    // Every sample has its own value and none is zero, so a shift that is off by one frame cannot
    // match and a real sample cannot pass for the silence in the gap. Dividing by a power of two
    // keeps the values exact in a float.
    for (std::size_t n = 0; n < ramp.size(); ++n)
        ramp[n] = (float) (n + 1) / 16384.0f;
    const auto source = sourceOf ({ ramp, ramp }, 32, 3);

    // At 22050 Hz these are 882 frames, -882 frames and about 0.498 of a frame, which rounds to no
    // shift at all.
    for (double offsetSeconds : { 0.04, -0.04, 0.0000226 })
    {
        auto map = mapOf ({ { 1.0, 1.0 + offsetSeconds }, { 2.0, 2.0 + offsetSeconds } }, 10000.0 / rate);
        // The label is what marks the map as a shift. The anchors alone, though both have the same
        // offset, are not what this test relies on.
        map.labels = { "pure_shift_no_stretch" };
        ASSERT_TRUE (engine::ShiftRenderer::isPureShift (map));
        const auto shift = engine::ShiftRenderer::shiftInSamples (map, rate);
        EXPECT_EQ (shift, std::llround (offsetSeconds * rate));

        // Collects the blocks in memory, so the samples can be compared without a WAV file in
        // between. It expects two channels.
        struct Keep : engine::BlockSink
        {
            std::vector<std::vector<float>> out{ {}, {} };
            void write (const std::vector<std::vector<float>>& channels, std::int64_t n) override
            {
                // Takes only the first n frames of each channel, as the buffers may be longer than
                // the valid part of the block.
                for (std::size_t c = 0; c < 2; ++c)
                    out[c].insert (out[c].end(), channels[c].begin(), channels[c].begin() + n);
            }
        } sink;
        engine::ShiftRenderer renderer;
        renderer.render (source, map, source.frames, sink);

        for (std::size_t c = 0; c < 2; ++c)
        {
            ASSERT_EQ ((std::int64_t) sink.out[c].size(), source.frames);
            for (std::int64_t n = 0; n < source.frames; ++n)
            {
                // A positive shift reads ahead: with 882, output frame 0 plays input frame 882 and
                // the last 882 frames are silent. With -882 the silence comes first.
                const auto from = n + shift;
                const float expected = from >= 0 && from < source.frames ? ramp[(std::size_t) from] : 0.0f;
                // Compared for exact equality, since moving by whole samples needs no
                // interpolation and must not alter a value.
                ASSERT_EQ (sink.out[c][(std::size_t) n], expected) << offsetSeconds << " at " << n;
            }
        }
    }

    auto stretched = mapOf ({ { 1.0, 1.1 }, { 2.0, 2.3 } }, 3.0);
    EXPECT_FALSE (engine::ShiftRenderer::isPureShift (stretched)) << "a map without the label is stretched";
}

TEST (EngineDescription, TheStretcherIsTheOneTheBuildWasConfiguredWith)
{
    // The build passes the name of the stretcher it was configured with. Any value other than
    // "rubberband" is expected to give the built-in one.
    const std::string configured = ORV_CONFIGURED_STRETCHER;
    const auto renderer = engine::make_renderer (engine::renderSeed);

    EXPECT_EQ (renderer->name(), configured == "rubberband" ? "rubberband" : "orvantide-wsola") << configured;
    EXPECT_NE (engine::describe_engine().find ("renderer " + renderer->name() + " "), std::string::npos);
}

TEST (EngineDescription, NamesTheRendererReallyUsed)
{
    const auto line = engine::describe_engine();
    const auto renderer = engine::make_renderer (engine::renderSeed);
    // Searching backwards from position 0 can match only at the very start, so this checks a
    // prefix. The remaining parts are looked up on their own, which keeps a failure easy to place.
    EXPECT_EQ (line.rfind ("orvantide.engine.align 1.0.0; source poc/ae06r16-tight-cap-listen a06c008; ", 0),
               0u);
    // The name, version and licence are asked of a renderer made here, so the line has to agree
    // with the one the factory returns and not with a fixed text.
    EXPECT_NE (line.find ("; renderer " + renderer->name() + " " + renderer->version() + " ("
                          + renderer->licence() + "); seed 20260828"),
               std::string::npos)
        << line;
    EXPECT_NE (line.find ("; analysis 16000Hz/400/160/40mel; band 200; sustained 0.500000-2.000000"),
               std::string::npos);
    const std::string ending = "; ceiling -0.300000dBFS";
    EXPECT_EQ (line.substr (line.size() - ending.size()), ending);

    // Rubber Band where the build has it, else our own stretcher.
    const struct
    {
        const char* name;
        const char* licence;
    } known[] = { { "rubberband", "GPL-2.0-or-later" }, { "orvantide-wsola", "LicenseRef-Orvantide" } };
    const auto used = std::find_if (
        std::begin (known), std::end (known), [&] (const auto& k) { return renderer->name() == k.name; });
    // Asserted because the iterator is dereferenced right after. A renderer missing from the table
    // has to be added there together with its licence.
    ASSERT_NE (used, std::end (known)) << renderer->name();
    EXPECT_EQ (renderer->licence(), used->licence);
    EXPECT_NE (renderer->description().find ("\"licence\": \"" + std::string (used->licence) + "\""),
               std::string::npos);
}
