#include "align/engine/Renderer.h"

namespace orvantide::align::engine
{
    namespace
    {
        /** Stands in where the build has no time-stretching library: every render fails with a
            clear message, so no alignment is ever written unstretched. */
        class UnavailableRenderer : public Renderer
        {
        public:
            std::string name() const override { return "none"; }
            std::string version() const override { return "0"; }
            std::string description() const override { return "\"licence\": \"none\""; }
            std::string licence() const override { return "none"; }

            void render (const SourceAudio&, const WarpMap&, std::int64_t, BlockSink&) override
            {
                throw Fail (9, "this build has no time-stretcher");
            }
        };
    }

    std::unique_ptr<Renderer> make_renderer (std::int32_t) { return std::make_unique<UnavailableRenderer>(); }

    bool has_time_stretcher() { return false; }
}
