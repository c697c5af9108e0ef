#pragma once

#include "edit/renderer/EditRealtimeRenderer.h"
#include "edit/lanes/SharedRegion.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace orvantide::edit
{
/** The up to 8 lanes of a KIVO session: each lane's shared region, its renderer and its
    generation, and the rewrites of their headers. A session never runs with part of its
    lanes: opening stops at the first failure and closes what it had opened.

    Used under the engine's lock on the message thread and on engine steps. Renderers are
    always stopped before their lane's header is written back to idle, so no renderer writes
    an old state over it. A renderer that does not stop in time is left running, with its
    region kept mapped, rather than killed. */
class EditLaneBank
{
public:
    static constexpr int maxLanes = shared::laneRegionCount;

    /** Replaces a zero generation, which would read as an idle lane. */
    static constexpr std::uint64_t nonzeroGeneration = 0x6F76656469740001ULL;
    static constexpr std::uint64_t laneGenerationStep = 0x9E3779B97F4A7C15ULL;

    EditLaneBank() = default;

    /** Closes every lane (see closeAll). */
    ~EditLaneBank();

    /** Takes the name only while no lane is open. */
    void setBaseName (const std::string& name);
    const std::string& baseName() const noexcept { return base; }

    /** Closes all lanes, then opens lanes 0 to n - 1; false with the text on a count outside
        1..8 or the first region that fails, leaving no lane open. */
    bool openLanes (int count, juce::String& errorText);

    /** Opens one lane's region into its slot; false with the region's error. */
    bool openLane (int lane, juce::String& errorText);

    /** Hands out each open lane's generation, resets its header with it and gives it a new
        renderer; the bank is then started. */
    void startLanes (std::uint64_t generationBase);

    /** Opens, resets and starts one more lane of a started bank; its index, or -1 with the
        text. */
    int addLane (juce::String& errorText);

    /** Stops the renderers, then resets every open lane's header for base + lane x step,
        without keeping the base: every Bridge sees an idle lane of another generation, and
        no renderer writes the old one back. Used when the runtime is released at shutdown. */
    void setGeneration (std::uint64_t generationBase);

    /** Stops and drops every renderer; the regions stay mapped and the bank started. */
    void stopRenderers();

    using RendererSet = std::array<std::unique_ptr<EditRealtimeRenderer>, shared::laneRegionCount>;

    /** Takes every renderer out of the bank without stopping it, so that an owner can drop
        them from its lookups under its own lock and stop them after releasing it (a renderer
        may be waiting for that lock inside its source). */
    RendererSet detachRenderers();

    /** Stops and deletes detached renderers (one that does not stop is left running). */
    static void stopDetached (RendererSet& detached);

    /** Stops the renderers, then writes every lane back to idle (generation 0) and closes it. */
    void closeAll();

    /** Writes lanes 0 to 7 back to idle, whether or not this bank has them open: Bridges that
        still map a region of an earlier run see an idle lane. */
    void resetAll();

    int laneCount() const noexcept { return lanes; }
    bool isStarted() const noexcept { return started; }
    SharedRegion* region (int lane) const noexcept;
    EditRealtimeRenderer* renderer (int lane) const noexcept;
    std::uint64_t generation (int lane) const noexcept;

    /** The generation of a lane for a base: base + lane x step, never 0. */
    static std::uint64_t laneGeneration (std::uint64_t generationBase, int lane) noexcept;

    /** The refusal of a lane count the bank cannot hold. */
    static juce::String tooManyLanesText();

private:
    std::string regionName (int lane) const;
    void makeRenderer (int lane);
    static void stopRenderer (std::unique_ptr<EditRealtimeRenderer>& renderer);

    std::string base = shared::laneRegionBaseName;
    int lanes = 0;
    bool started = false;
    std::uint64_t generationBase = 0;
    std::array<std::shared_ptr<SharedRegion>, maxLanes> regions;
    std::array<std::unique_ptr<EditRealtimeRenderer>, maxLanes> renderers;
    std::array<std::uint64_t, maxLanes> generations{};

    JUCE_DECLARE_NON_COPYABLE (EditLaneBank)
};
} // namespace orvantide::edit
