#pragma once

#include "align/engine/Renderer.h"

#include <cstdint>
#include <string>

namespace orvantide::align::engine
{
/** Our own pitch-preserving time-stretcher, by waveform-similarity overlap-add.

    The output is built from Hann-windowed grains of the Dub at 50 % overlap, one every hop.
    Each grain starts near the Dub position that the map gives for the grain's centre, shifted
    within a small tolerance to where the Dub best continues the previous grain (normalised
    cross-correlation), so that overlapping grains add up in phase and the pitch is kept.

    Onsets of the Dub are locked: the two grains that play an onset take it from exactly where
    the map puts it, grains before them end before it and grains after them never go back into
    its attack, so an attack is heard once, on time and unsmeared.

    All channels share one set of grain positions, which keeps them phase-coherent. The render
    is plain arithmetic without randomness, so a second pass repeats the first bit for bit; a
    map of ratio 1 plays the Dub itself. Buffers are sized once per render. [render thread] */
class WsolaRenderer : public Renderer
{
public:
    /** Grain and search sizes in samples. */
    struct Settings
    {
        std::int64_t hop = 0;       // grain spacing, half the window
        std::int64_t window = 0;    // grain length
        std::int64_t tolerance = 0; // how far a grain may move from its nominal start
        std::int64_t attack = 0;    // the part of an onset no later grain may play again
    };

    /** The sizes used at a sample rate: a 35 ms window, a 10 ms tolerance, a 10 ms attack. */
    static Settings settings_for (double sampleRate);

    explicit WsolaRenderer (std::int32_t seed);

    std::string name() const override;
    std::string version() const override;
    std::string description() const override;
    std::string licence() const override;

    void render (const SourceAudio& source,
                 const WarpMap& map,
                 std::int64_t outputFrames,
                 BlockSink& firstSink) override;

    /** Figures of the last render, for the description and for tests. */
    std::int64_t onsets_found() const { return onsetsFound; }
    std::int64_t onsets_locked() const { return onsetsLocked; }

private:
    std::int32_t seed;
    Settings used{};
    std::int64_t outputSamples = 0;
    std::int64_t grains = 0;
    std::int64_t onsetsFound = 0;
    std::int64_t onsetsLocked = 0;
};
} // namespace orvantide::align::engine
