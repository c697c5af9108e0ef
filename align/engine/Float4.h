#pragma once

#include <cstring>

namespace orvantide::align::engine
{
/** Four floats in one SSE register, through the compilers' vector extension (both targets build
    with GCC; SSE2 is part of every x86-64 processor). Loads and stores go through memcpy, so no
    alignment is assumed. */
using Float4 = float __attribute__ ((vector_size (16)));

inline Float4 load4 (const float* p)
{
    Float4 v;
    std::memcpy (&v, p, sizeof (v));
    return v;
}

inline void store4 (float* p, Float4 v) { std::memcpy (p, &v, sizeof (v)); }

/** The four lanes added pairwise: (0 + 1) + (2 + 3). */
inline float sum4 (Float4 v) { return (v[0] + v[1]) + (v[2] + v[3]); }
} // namespace orvantide::align::engine
