#pragma once

#include "align/engine/PowerSpectrum.h"

#include <cstdint>
#include <vector>

namespace orvantide::align::engine
{
/** The working memory of the analysis and the path search: a recording's 16 kHz signal, the
    spectrum's plan and the search's back-pointer table. An alignment worker keeps
    one for the Guide and every Dub it lines up, so the large vectors are allocated, and their
    pages touched, once rather than per recording. Used by one thread at a time. */
struct AnalysisBuffers
{
    std::vector<float> signal;              // its 16 kHz analysis signal
    PowerSpectrum spectrum;                 // the frames' FFT
    std::vector<std::uint8_t> backPointers; // the banded search's table, one byte per state
};
} // namespace orvantide::align::engine
