/*
 * Makes the Rubber Band renderer, given the seed, the build's stretcher.
 */
#include "align/engine/RubberBandRenderer.h"

namespace orvantide::align::engine
{
std::unique_ptr<Renderer> make_renderer (std::int32_t seed)
{
    return std::make_unique<RubberBandRenderer> (seed);
}
} // namespace orvantide::align::engine
