#pragma once

#include "align/engine/Renderer.h"

#include <cstdint>
#include <string>

namespace orvantide::align::engine
{
/** The renderer on the Rubber Band Library: its R3 engine in offline mode, studying the whole
    stretch of the Dub that the output plays and pinning every warp anchor with a key frame, so
    that the stretch follows the map from anchor to anchor. The stretcher runs single-threaded
    (several Dubs render at once on the aligner's pool) and is deterministic, so a second pass
    repeats the first exactly. [render thread] */
class RubberBandRenderer : public Renderer
{
public:
    explicit RubberBandRenderer (std::int32_t seed);

    std::string name() const override;
    std::string version() const override;
    std::string description() const override;
    std::string licence() const override;
    /** The finer engine takes rates up to 192 kHz (above, it warns and renders wrongly). */
    std::uint32_t highestSampleRate() const override { return 192000; }

    void render (const SourceAudio& source,
                 const WarpMap& map,
                 std::int64_t outputFrames,
                 BlockSink& firstSink) override;

private:
    std::int32_t seed;
    std::int32_t blockSamples = 0;
    std::int64_t inputSamples = 0;
    std::int64_t outputSamples = 0;
    std::int64_t keyFrames = 0;
    std::int64_t startDelaySamples = 0;
};
} // namespace orvantide::align::engine
