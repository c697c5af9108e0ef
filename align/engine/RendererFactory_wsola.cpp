#include "align/engine/WsolaRenderer.h"

namespace orvantide::align::engine
{
// A build without the Rubber Band Library renders with our own stretcher.
std::unique_ptr<Renderer> make_renderer (std::int32_t seed) { return std::make_unique<WsolaRenderer> (seed); }
} // namespace orvantide::align::engine
