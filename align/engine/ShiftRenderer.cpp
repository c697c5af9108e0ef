/*
 * Copies each channel at one fixed whole-sample offset, taken from the map's first anchor.
 * isPureShift goes by the map's label alone and does not compare the anchors. render stores the
 * shift it used, which description then reports, so the description reads 0 until a render has
 * run.
 */
#include "align/engine/ShiftRenderer.h"

#include <algorithm>
#include <cmath>

namespace orvantide::align::engine
{
namespace
{
    constexpr std::int64_t blockFrames = 4096;
}

bool ShiftRenderer::isPureShift (const WarpMap& map)
{
    return ! map.passThrough && ! map.anchors.empty()
           && std::find (map.labels.begin(), map.labels.end(), "pure_shift_no_stretch") != map.labels.end();
}

std::int64_t ShiftRenderer::shiftInSamples (const WarpMap& map, double sampleRate)
{
    if (map.anchors.empty())
        return 0;
    const auto& [output, input] = map.anchors.front();
    // Positive when the input runs ahead: output 1.0 s on input 1.5 s at 48000 Hz gives 24000, so
    // output sample 0 plays input sample 24000.
    return (std::int64_t) std::llround ((input - output) * sampleRate);
}

std::string ShiftRenderer::description() const { return "\"shiftSamples\": " + std::to_string (lastShift); }

void ShiftRenderer::render (const SourceAudio& source,
                            const WarpMap& map,
                            std::int64_t outputFrames,
                            BlockSink& firstSink)
{
    lastShift = shiftInSamples (map, (double) source.sampleRate);
    std::vector<std::vector<float>> block (source.samples.size(),
                                           std::vector<float> ((std::size_t) blockFrames));

    for (std::int64_t done = 0; done < outputFrames; done += blockFrames)
    {
        // The last block may be shorter, so only the first n samples of it count.
        const auto n = std::min (blockFrames, outputFrames - done);
        for (std::size_t c = 0; c < block.size(); ++c)
        {
            const auto& in = source.samples[c];
            for (std::int64_t i = 0; i < n; ++i)
            {
                const auto from = done + i + lastShift;
                // Each channel is checked against its own length, so positions before its start or
                // past its end become silence.
                block[c][(std::size_t) i] =
                    from >= 0 && from < (std::int64_t) in.size() ? in[(std::size_t) from] : 0.0f;
            }
        }
        firstSink.write (block, n);
    }
}
} // namespace orvantide::align::engine
