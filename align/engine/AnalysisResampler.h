#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orvantide::align::engine
{
/** Brings a recording to the 16 kHz analysis rate as its samples arrive, block by block.

    The filter is the analysis's Blackman-windowed sinc: tap weight g(d) = fc sinc(fc d)
    B(d / v + 1) with fc = 0.9 min(16000 / R, 1) and half-width v = ceil(16 / fc), normalised by
    the sum of each output's weights. Whole multiples of 16 kHz take the decimation path (one set
    of taps), other whole rates the general path with one set of taps per phase, and any other
    rate the general path with taps computed per output. The taps run in single precision, four
    or eight at a time; the per-output path keeps double precision. The input is read as if
    zeros surrounded it, so the outputs near both ends need no code of their own.

    Output m of an input of N frames at R Hz exists for m < floor(N 16000 / R). The checkpoint
    is called once every 16384 outputs on the decimation path and every 256 on the general path.
    Used by one thread. */
class AnalysisResampler
{
public:
    /** Ready for a recording of inputFrames frames at sourceRate; its outputs replace what the
        output vector held (its capacity is kept). */
    AnalysisResampler (double sourceRate, std::int64_t inputFrames, std::vector<float>& output);
    ~AnalysisResampler();

    AnalysisResampler (const AnalysisResampler&) = delete;
    AnalysisResampler& operator= (const AnalysisResampler&) = delete;

    /** Takes the next count input samples, which `fill` writes into the place it is given, and
        produces every output they complete. */
    void append (std::size_t count, const std::function<void (float*)>& fill);

    /** Takes the next samples from memory. */
    void append (const float* samples, std::size_t count);

    /** Produces the outputs whose taps reach past the end of the input. Call once, after the
        last append. */
    void finish();

    /** The number of 16 kHz samples an input of this many frames gives. */
    static std::int64_t outputLength (double sourceRate, std::int64_t inputFrames);

private:
    struct Filter;

    void produce();
    void dropConsumedInput();

    std::vector<float>& out;
    std::unique_ptr<Filter> filter;
    std::vector<float> stream;   // input preceded by the filter's half-width of zeros
    std::int64_t streamBase = 0; // stream position of stream[0]
    std::int64_t next = 0;       // the next output
    std::int64_t length = 0;     // outputs in all
};
} // namespace orvantide::align::engine
