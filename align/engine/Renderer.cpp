/*
 * Renders the Dub through a warp map into a partial WAV file and moves it to the output path once
 * its checks have passed. Each pass pushes blocks through a chain of sinks, and the peak and
 * non-finite count gathered there decide whether the render fails, stands, or is made again from
 * the source with a gain. The partial file must be gone before the second pass opens it. The outer
 * render_to_file adds the clean-up on exceptions around the guarded render, which does the work.
 */
#include "align/engine/Renderer.h"

#include "align/engine/EngineFile.h"
#include "align/engine/PathSearch.h"
#include "align/engine/SignalAnalysis.h"
#include "align/engine/WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace orvantide::align::engine
{
namespace
{
    // An exponent of all ones marks infinity and NaN alike: 1.0f masks to 0x3f800000 and is
    // finite, infinity masks to 0x7f800000. Testing the bits also holds under compiler options
    // that assume finite arithmetic.
    bool isNonFinite (float value)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &value, sizeof bits);
        return (bits & 0x7f800000u) == 0x7f800000u;
    }

    /** The last sink of a render: encodes the blocks into the WAV file. */
    class WriterSink : public BlockSink
    {
    public:
        explicit WriterSink (WavWriter& wavWriter)
            : writer (wavWriter)
        {
        }

        void write (const std::vector<std::vector<float>>& channels, std::int64_t n) override
        {
            writer.write (channels, n);
        }

    private:
        WavWriter& writer;
    };

    // Maps output seconds to Dub seconds, linearly between anchors and at normal speed with a
    // constant shift outside them. With anchors (1, 1.5) and (3, 2.5), t = 2 gives 2.0, t = 0
    // gives 0.5 and t = 4 gives 3.5. The anchors must ascend in output time.
    double inputSeconds (const WarpMap& map, double t)
    {
        const auto& anchors = map.anchors;
        if (anchors.empty())
            return t;
        if (t <= anchors.front().first)
            return t + (anchors.front().second - anchors.front().first);
        if (t >= anchors.back().first)
            return t + (anchors.back().second - anchors.back().first);

        // The early returns above leave t strictly between the first and last anchor, and each
        // step keeps anchors[lo].first <= t < anchors[hi].first until the two are neighbours.
        std::size_t lo = 0, hi = anchors.size() - 1;
        while (hi - lo > 1)
        {
            const std::size_t mid = (lo + hi) / 2;
            if (t >= anchors[mid].first)
                lo = mid;
            else
                hi = mid;
        }
        const double outputSpan = anchors[hi].first - anchors[lo].first;
        if (outputSpan <= 0.0)
            return anchors[lo].second;
        return anchors[lo].second
               + (anchors[hi].second - anchors[lo].second) * (t - anchors[lo].first) / outputSpan;
    }

    struct PassResult
    {
        std::int64_t framesWritten = 0;
        double peak = 0.0;
        std::int64_t nonFinite = 0;
    };

    /** One pass into a freshly written partial file through checkpoint -> [gain] -> measuring ->
        writer; gain 1 leaves the gain stage out. */
    PassResult renderPass (const SourceAudio& source,
                           const WarpMap& map,
                           const std::string& partialPath,
                           Renderer& renderer,
                           const std::function<void()>& checkpoint,
                           bool withGain,
                           float gain)
    {
        WavWriter writer;
        writer.open (partialPath, source);
        // The sinks are built from last to first because each refers to the next one. Measuring
        // comes after the gain, so a second pass measures the samples that are really written.
        WriterSink writing (writer);
        MeasuringSink measuring (&writing);
        GainSink scaling (gain, measuring);
        // The cast gives both arms of the choice a common type. Without gain the scaling sink
        // still exists but receives no blocks.
        CheckpointSink first (checkpoint, withGain ? static_cast<BlockSink&> (scaling) : measuring);

        renderer.render (source, map, source.frames, first);
        writer.finalise();
        return { writer.framesWritten(), measuring.peak(), measuring.nonFiniteCount() };
    }
} // namespace

void CheckpointSink::write (const std::vector<std::vector<float>>& channels, std::int64_t n)
{
    // An empty function is allowed and skipped, as calling it would throw. When the checkpoint
    // throws, the block does not reach the next sink.
    if (checkpoint)
        checkpoint();
    next.write (channels, n);
}

void GainSink::write (const std::vector<std::vector<float>>& channels, std::int64_t n)
{
    scratch.resize (channels.size());
    for (std::size_t c = 0; c < channels.size(); ++c)
    {
        auto& out = scratch[c];
        // The buffers only grow and are reused between blocks, so they may hold old values beyond
        // n; the next sink must read no further than n.
        if ((std::int64_t) out.size() < n)
            out.resize ((std::size_t) n);
        const auto& in = channels[c];
        for (std::int64_t i = 0; i < n; ++i)
            out[(std::size_t) i] = in[(std::size_t) i] * gain;
    }
    next.write (scratch, n);
}

void MeasuringSink::write (const std::vector<std::vector<float>>& channels, std::int64_t n)
{
    for (const auto& channel : channels)
        for (std::int64_t i = 0; i < n; ++i)
        {
            const float value = channel[(std::size_t) i];
            // Non-finite samples stay out of the peak, which therefore remains a usable number;
            // the count is the only trace of them.
            if (isNonFinite (value))
                ++nonFinite;
            else
                largest = std::max (largest, (double) std::abs (value));
        }
    if (next != nullptr)
        next->write (channels, n);
}

// From decibels to linear: -0.3 / 20 = -0.015, which gives about 0.966.
double render_ceiling() { return std::pow (10.0, -0.015); }

// The result is fractional and may be negative or lie past the end of the Dub, because the map
// continues beyond its outer anchors.
double input_position (const WarpMap& map, double sampleRate, std::int64_t outputSample)
{
    return sampleRate * inputSeconds (map, (double) outputSample / sampleRate);
}
} // namespace orvantide::align::engine

namespace orvantide::align::engine
{
RenderResult render_guarded_unchecked (const SourceAudio& source,
                                       const WarpMap& map,
                                       const std::string& outputPath,
                                       const std::string& partialPath,
                                       Renderer& renderer,
                                       const std::function<void()>& checkpoint)
{
    RenderResult result;
    result.ceiling = render_ceiling();

    auto pass = renderPass (source, map, partialPath, renderer, checkpoint, false, 1.0f);
    result.firstPassPeak = pass.peak;
    // This has to be checked apart from the peak, which ignores such samples and could look
    // normal.
    if (pass.nonFinite > 0)
    {
        remove_file (partialPath);
        throw Fail (9, "renderer produced a non-finite sample");
    }

    if (std::isfinite (pass.peak) && pass.peak > result.ceiling)
    {
        // A first peak of 1.2 gives a gain of about 0.966 / 1.2 = 0.805. The gain is below 1 here,
        // and it fits the second pass only because a renderer must repeat its output exactly.
        result.gain = result.ceiling / pass.peak;
        result.gainApplied = true;
        remove_file (partialPath); // this render's own first pass; the second creates it anew
        pass = renderPass (source, map, partialPath, renderer, checkpoint, true, (float) result.gain);
        if (pass.nonFinite > 0)
        {
            remove_file (partialPath);
            throw Fail (9, "renderer produced a non-finite sample");
        }
    }

    result.framesWritten = pass.framesWritten;
    // The count comes from the pass whose file is kept. The output must be as long as the source,
    // whatever the map does in between.
    if (pass.framesWritten != source.frames)
    {
        remove_file (partialPath);
        throw Fail (9, "rendered frame count does not match the prepared Dub");
    }

    // Moving comes last, so a render that failed a check never appears under the output path.
    const auto moved = move_file_without_replacing (partialPath, outputPath);
    if (moved != MoveOutcome::moved)
    {
        remove_file (partialPath);
        // A distinct type lets callers tell an occupied output path from other move failures,
        // which carry the same code 7.
        if (moved == MoveOutcome::targetExists)
            throw OutputExists();
        throw Fail (7, "cannot move the finished render into place");
    }
    return result;
}

RenderResult render_to_file (const SourceAudio& source,
                             const WarpMap& map,
                             const std::string& outputPath,
                             Renderer& renderer,
                             const std::function<void()>& checkpoint)
{
    const auto partialPath = outputPath + ".partial";
    try
    {
        return render_guarded_unchecked (source, map, outputPath, partialPath, renderer, checkpoint);
    }
    catch (const PathTaken&)
    {
        throw; // not ours: whatever is at the partial path stays as it was
    }
    catch (...)
    {
        // The guarded render has already removed the file for its own failures, so this call may
        // meet a path that is gone.
        remove_file (partialPath);
        throw;
    }
}

RenderResult render_to_file (const SourceAudio& source,
                             const WarpMap& map,
                             const std::string& outputPath,
                             std::int32_t seed,
                             const std::function<void()>& checkpoint)
{
    const auto renderer = make_renderer (seed);
    return render_to_file (source, map, outputPath, *renderer, checkpoint);
}

std::string describe_engine()
{
    // Made only to be asked for its name, version and licence; nothing is rendered.
    const auto renderer = make_renderer (renderSeed);
    char numbers[160];
    // Prints six decimals, as in 0.500000-2.000000 and -0.300000dBFS, 52 characters in all. These
    // are literals of their own, so a change to render_ceiling must be repeated here.
    std::snprintf (numbers, sizeof numbers, "; sustained %f-%f; ceiling %fdBFS", 0.5, 2.0, -0.3);
    return std::string ("orvantide.engine.align") + " " + "1" + "." + "0" + "." + "0"
           + "; source poc/ae06r16-tight-cap-listen a06c008; renderer " + renderer->name() + " "
           + renderer->version() + " (" + renderer->licence() + ")" + "; seed " + std::to_string (renderSeed)
           + "; tight capped" + "; analysis " + std::to_string ((int) analysisRate) + "Hz/"
           + std::to_string (analysisFrameLength) + "/" + std::to_string (analysisHop) + "/"
           + std::to_string (melBandCount) + "mel" + "; band " + std::to_string (pathBandHalfWidth) + numbers;
}
} // namespace orvantide::align::engine
