#pragma once

#include "align/engine/Renderer.h"

namespace orvantide::align::engine
{
/** Renders a map that only moves the Dub (one offset everywhere, no stretch) by copying its
    samples a whole number of samples earlier or later: the audio stays bit for bit the Dub's
    own, with silence where the move leaves a gap. [worker thread] */
class ShiftRenderer : public Renderer
{
public:
    std::string name() const override { return "shift"; }
    std::string version() const override { return "1"; }
    std::string description() const override;
    std::string licence() const override { return "LicenseRef-Orvantide"; }

    void render (const SourceAudio& source,
                 const WarpMap& map,
                 std::int64_t outputFrames,
                 BlockSink& firstSink) override;

    /** True for a map that moves the Dub without stretching any of it. */
    static bool isPureShift (const WarpMap& map);

    /** The whole samples by which output sample k plays input sample k + shift. */
    static std::int64_t shiftInSamples (const WarpMap& map, double sampleRate);

private:
    std::int64_t lastShift = 0;
};
} // namespace orvantide::align::engine
