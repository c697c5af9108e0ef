/*
 * Stretches the Dub with Rubber Band in offline mode, which reads the same input twice: one loop
 * lets the stretcher study it, a second processes it. The warp map sets the overall ratio and the
 * key frames before the first loop. Output is pulled after each processed block and cut at the
 * requested length, and a final loop drains what the stretcher still holds. Along the way render
 * stores its figures in fields, from which description builds its text.
 */
#include "align/engine/RubberBandRenderer.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace orvantide::align::engine
{
namespace
{
    using Stretcher = RubberBand::RubberBandStretcher;

    // Limits the empty reads of the whole drain, not just those in a row, so the drain ends even
    // if the stretcher never reports that it has finished. Fewer frames than requested may then
    // have been delivered.
    constexpr int emptyDrainTries = 64;

    /** Copies `count` samples of the Dub from `position` onward into the blocks; positions
        outside the Dub give silence. */
    void fillFromSource (const SourceAudio& source,
                         std::int64_t position,
                         std::int64_t count,
                         std::vector<std::vector<float>>& blocks)
    {
        // Each block must have room for count samples. Anything beyond count keeps the values of
        // an earlier call.
        for (std::size_t c = 0; c < blocks.size(); ++c)
        {
            const auto& channel = source.samples[c];
            auto& block = blocks[c];
            const auto frames = (std::int64_t) channel.size();
            for (std::int64_t i = 0; i < count; ++i)
            {
                const auto p = position + i;
                block[(std::size_t) i] = p >= 0 && p < frames ? channel[(std::size_t) p] : 0.0f;
            }
        }
    }

    /** Key frames (Dub sample -> output sample) of the anchors that lie inside both spans,
        strictly increasing in both. */
    std::map<size_t, size_t> keyFrameMap (const WarpMap& map,
                                          double rate,
                                          std::int64_t firstInput,
                                          std::int64_t inputSamples,
                                          std::int64_t outputSamples)
    {
        std::map<size_t, size_t> keys;
        // Starting from 0 drops anchors at or before the first sample on either side. At 48000 Hz
        // with firstInput 24000, the anchor (output 1.0 s, input 1.5 s) becomes 48000 -> 48000.
        std::int64_t lastIn = 0, lastOut = 0;
        for (const auto& [output, input] : map.anchors)
        {
            const auto in = (std::int64_t) std::llround (input * rate) - firstInput;
            const auto out = (std::int64_t) std::llround (output * rate);
            // A skipped anchor leaves lastIn and lastOut alone, so the next one is compared with
            // the last anchor kept.
            if (in <= lastIn || out <= lastOut || in >= inputSamples || out >= outputSamples)
                continue;
            keys[(size_t) in] = (size_t) out;
            lastIn = in;
            lastOut = out;
        }
        return keys;
    }
} // namespace

RubberBandRenderer::RubberBandRenderer (std::int32_t renderSeedToUse)
    : seed (renderSeedToUse)
{
}

std::string RubberBandRenderer::name() const { return "rubberband"; }

// Fixed when this is compiled, from the library's header.
std::string RubberBandRenderer::version() const { return RUBBERBAND_VERSION; }

std::string RubberBandRenderer::licence() const { return "GPL-2.0-or-later"; }

std::string RubberBandRenderer::description() const
{
    // Built by appending: g++ 12 warns falsely about a string inserted in front of another.
    auto member = [] (const char* key, const std::string& value)
    {
        // Nothing is escaped, so keys and text values must contain no quotes or backslashes. The
        // value goes in as it is, which leaves numbers bare, as in "seed": 7.
        std::string text ("\"");
        return text.append (key).append ("\": ").append (value);
    };
    auto quoted = [] (const char* value)
    {
        std::string text ("\"");
        return text.append (value).append ("\"");
    };
    return member ("engine", quoted ("R3")) + ", " + member ("mode", quoted ("offline")) + ", "
           + member ("seed", std::to_string (seed)) + ", "
           + member ("block_samples", std::to_string (blockSamples)) + ", "
           + member ("input_samples", std::to_string (inputSamples)) + ", "
           + member ("output_samples", std::to_string (outputSamples)) + ", "
           + member ("key_frames", std::to_string (keyFrames)) + ", "
           + member ("start_delay_samples", std::to_string (startDelaySamples)) + ", "
           + member ("licence", quoted (licence().c_str()));
}

void RubberBandRenderer::render (const SourceAudio& source,
                                 const WarpMap& map,
                                 std::int64_t outputFrames,
                                 BlockSink& firstSink)
{
    const auto channels = source.samples.size();
    const double rate = (double) source.sampleRate;
    outputSamples = outputFrames;
    if (outputFrames <= 0 || channels == 0 || rate <= 0.0)
        return;

    // The stretch of the Dub that the output plays, from the input position of output sample 0
    // to that of the sample after the last one.
    const auto firstInput = (std::int64_t) std::llround (input_position (map, rate, 0));
    const auto endInput = (std::int64_t) std::llround (input_position (map, rate, outputFrames));
    // At least one sample keeps the ratio below from dividing by zero and lets the loops run once,
    // so that a final block is sent.
    inputSamples = std::max<std::int64_t> (1, endInput - firstInput);

    // Blocks of 30 ms, 1440 samples at 48000 Hz. The lower limit of 1 matters because a block of 0
    // would keep the loops from advancing.
    blockSamples = std::max (1, (int) ((float) rate * 0.03f));
    const auto block = (std::int64_t) blockSamples;

    // The ratio is output over input: 96000 frames from 48000 samples gives 2.0. Without threading
    // the work stays on the calling thread.
    Stretcher stretcher ((size_t) source.sampleRate,
                         channels,
                         Stretcher::OptionProcessOffline | Stretcher::OptionEngineFiner
                             | Stretcher::OptionThreadingNever | Stretcher::OptionChannelsTogether,
                         (double) outputFrames / (double) inputSamples);
    stretcher.setExpectedInputDuration ((size_t) inputSamples);
    stretcher.setMaxProcessSize ((size_t) block);
    const auto keys = keyFrameMap (map, rate, firstInput, inputSamples, outputFrames);
    keyFrames = (std::int64_t) keys.size();
    // Key frames must be set after the ratio and before the first process call. With none, the
    // overall ratio alone shapes the stretch.
    if (! keys.empty())
        stretcher.setKeyFrameMap (keys);
    // Only recorded: no output is skipped for it, since offline mode handles the delay itself.
    startDelaySamples = (std::int64_t) stretcher.getStartDelay();

    std::vector<std::vector<float>> input (channels, std::vector<float> ((std::size_t) block));
    std::vector<std::vector<float>> output (channels, std::vector<float> ((std::size_t) block));
    std::vector<const float*> inputPointers (channels);
    std::vector<float*> outputPointers (channels);
    for (std::size_t c = 0; c < channels; ++c)
    {
        // These pointers hold for the whole render because the vectors are never resized.
        inputPointers[c] = input[c].data();
        outputPointers[c] = output[c].data();
    }

    for (std::int64_t done = 0; done < inputSamples; done += block)
    {
        // Studying writes nothing to the sink, so a checkpoint placed in the sink chain would not
        // run during this loop.
        runCheckpoint();
        const auto count = std::min (block, inputSamples - done);
        fillFromSource (source, firstInput + done, count, input);
        // The last argument is true for the final block only. With 100000 samples and blocks of
        // 1440, that is the 70th block, holding 640 samples.
        stretcher.study (inputPointers.data(), (size_t) count, done + count >= inputSamples);
    }

    std::int64_t delivered = 0;
    auto deliverAvailable = [&]
    {
        std::int64_t retrieved = 0;
        for (int available = stretcher.available(); available > 0; available = stretcher.available())
        {
            const auto got = (std::int64_t) stretcher.retrieve (
                outputPointers.data(), (size_t) std::min<std::int64_t> (available, block));
            // With 1000 frames requested, 900 delivered and 150 retrieved, 100 are written; later
            // output is still retrieved but thrown away.
            const auto wanted = std::min (got, outputFrames - delivered);
            if (wanted > 0)
            {
                firstSink.write (output, wanted);
                delivered += wanted;
            }
            retrieved += got;
            // Stops the loop if samples are reported as available but none come out.
            if (got == 0)
                break;
        }
        // Returns what was retrieved, not what was written, so that surplus output still counts as
        // progress in the drain.
        return retrieved;
    };

    for (std::int64_t done = 0; done < inputSamples; done += block)
    {
        const auto count = std::min (block, inputSamples - done);
        fillFromSource (source, firstInput + done, count, input);
        // The blocks must match those studied above in content and order. Pulling output after
        // each one keeps it from piling up inside the stretcher.
        stretcher.process (inputPointers.data(), (size_t) count, done + count >= inputSamples);
        deliverAvailable();
    }

    // Drain until the stretcher says it is finished: an empty read on the way does not mean
    // the end, and stopping there would lose the last samples.
    for (int emptyTries = 0; emptyTries < emptyDrainTries;)
    {
        const int available = stretcher.available();
        // A negative value means that everything has been processed and retrieved, whereas 0 only
        // means nothing is ready now.
        if (available < 0)
            break;
        if (available == 0)
        {
            ++emptyTries;
            // Hands over no samples and repeats the final flag, then the loop asks again.
            stretcher.process (inputPointers.data(), 0, true);
        }
        else if (deliverAvailable() == 0)
        {
            ++emptyTries;
        }
    }
}
} // namespace orvantide::align::engine
