#pragma once

#include "align/engine/PowerSpectrum.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace orvantide::align::engine
{
/** The working memory of the analysis and the path search: a recording's 16 kHz signal, the
    spectrum's plan, the search's rise features and its back-pointer table. An alignment worker keeps
    one for the Guide and every Dub it lines up, so the large vectors are allocated, and their
    pages touched, once rather than per recording. Used by one thread at a time. */
class AnalysisBuffers
{
public:
    std::vector<float> signal;    // a recording's 16 kHz analysis signal
    PowerSpectrum spectrum;       // the frames' FFT
    std::vector<float> guideRise; // the path search's rise features of the Guide
    std::vector<float> dubRise;   // and of the Dub

    /** The banded search's back-pointer table of at least `size` bytes, one byte per state. Its
        bytes are left as they are (the search writes every one it reads). */
    std::uint8_t* backPointerTable (std::size_t size)
    {
        if (size > backPointerCapacity)
        {
            backPointers.reset();
            backPointers.reset (new std::uint8_t[size]);
            backPointerCapacity = size;
        }
        return backPointers.get();
    }

private:
    std::unique_ptr<std::uint8_t[]> backPointers;
    std::size_t backPointerCapacity = 0;
};
} // namespace orvantide::align::engine
