/*
 * Opens and closes the shared regions of up to eight lanes and pairs them with renderers. A lane's
 * path is open the region, compute the generation, reset the header, make the renderer and tell it
 * the lane count; closing stops the renderer before the header goes to 0. The count of open lanes
 * bounds the loops over them, so it is raised after a lane has opened. Region slots are shared
 * pointers because a renderer that does not stop keeps its region beyond the bank's own hold.
 */
#include "edit/lanes/EditLaneBank.h"

namespace orvantide::edit
{
EditLaneBank::~EditLaneBank() { closeAll(); }

juce::String EditLaneBank::tooManyLanesText()
{
    return "KIVO opens up to " + juce::String (maxLanes) + " tracks at once.";
}

std::uint64_t EditLaneBank::laneGeneration (std::uint64_t generationBaseToUse, int lane) noexcept
{
    // The sum wraps modulo 2^64. With base 100, lane 0 gets 100 and lane 1 gets 100 +
    // laneGenerationStep; with base 0, lane 0 would come to 0 and gets nonzeroGeneration.
    const auto generation = generationBaseToUse + std::uint64_t (lane) * laneGenerationStep;
    return generation == 0 ? nonzeroGeneration : generation;
}

void EditLaneBank::setBaseName (const std::string& name)
{
    // Region names derive from the base, and closeAll may reopen regions by name, so the base must
    // not change while lanes are counted.
    if (lanes == 0)
        base = name;
}

std::string EditLaneBank::regionName (int lane) const { return shared::laneRegionName (base, lane); }

bool EditLaneBank::openLanes (int count, juce::String& errorText)
{
    closeAll();

    if (count < 1 || count > maxLanes)
    {
        errorText = tooManyLanesText();
        return false;
    }

    for (int lane = 0; lane < count; ++lane)
    {
        if (! openLane (lane, errorText))
        {
            closeAll();
            return false;
        }

        // Raised lane by lane so that closeAll covers exactly what was opened: if lane 2 fails,
        // the count is 2 and lanes 0 and 1 are closed.
        lanes = lane + 1;
    }

    return true;
}

bool EditLaneBank::openLane (int lane, juce::String& errorText)
{
    if (lane < 0 || lane >= maxLanes)
    {
        errorText = tooManyLanesText();
        return false;
    }

    auto opened = std::make_shared<SharedRegion>();

    if (! opened->open (regionName (lane)))
    {
        errorText = juce::String (opened->lastError());
        return false;
    }

    regions[std::size_t (lane)] = std::move (opened);
    return true;
}

void EditLaneBank::makeRenderer (int lane)
{
    auto& slot = renderers[std::size_t (lane)];
    stopRenderer (slot);
    slot =
        std::make_unique<EditRealtimeRenderer> (regions[std::size_t (lane)], generations[std::size_t (lane)]);
}

void EditLaneBank::startLanes (std::uint64_t baseToUse)
{
    generationBase = baseToUse;

    for (int lane = 0; lane < lanes; ++lane)
    {
        generations[std::size_t (lane)] = laneGeneration (generationBase, lane);
        regions[std::size_t (lane)]->resetHeader (generations[std::size_t (lane)]);
    }

    // A second pass, so that the headers of all open lanes carry their new generation before the
    // first renderer is made.
    for (int lane = 0; lane < lanes; ++lane)
    {
        makeRenderer (lane);
        renderers[std::size_t (lane)]->setLane (lane, lanes);
    }

    started = true;
}

int EditLaneBank::addLane (juce::String& errorText)
{
    if (! started || lanes >= maxLanes)
    {
        errorText = tooManyLanesText();
        return -1;
    }

    // The count is also the next free index: with 3 lanes open the new one is lane 3, and a failed
    // open leaves those 3 as they were.
    const int lane = lanes;

    if (! openLane (lane, errorText))
        return -1;

    generations[std::size_t (lane)] = laneGeneration (generationBase, lane);
    regions[std::size_t (lane)]->resetHeader (generations[std::size_t (lane)]);
    makeRenderer (lane);
    lanes = lane + 1;

    // The older renderers were given the previous count, so each is told the new one.
    for (int each = 0; each < lanes; ++each)
        renderers[std::size_t (each)]->setLane (each, lanes);

    return lane;
}

void EditLaneBank::setGeneration (std::uint64_t baseToUse)
{
    // A renderer still running would write its old generation and state over the reset.
    stopRenderers();

    for (int lane = 0; lane < lanes; ++lane)
        regions[std::size_t (lane)]->resetHeader (laneGeneration (baseToUse, lane));
}

void EditLaneBank::stopRenderer (std::unique_ptr<EditRealtimeRenderer>& renderer)
{
    if (renderer == nullptr)
        return;

    if (! renderer->stop())
    {
        // Left running on purpose: it holds its region and must outlive its thread.
        [[maybe_unused]] auto* abandoned = renderer.release();
        return;
    }

    renderer.reset();
}

void EditLaneBank::stopRenderers()
{
    for (auto& renderer : renderers)
        stopRenderer (renderer);
}

EditLaneBank::RendererSet EditLaneBank::detachRenderers()
{
    RendererSet detached;

    // Moving leaves null slots behind, so renderer() returns null for these lanes from here on.
    for (std::size_t lane = 0; lane < renderers.size(); ++lane)
        detached[lane] = std::move (renderers[lane]);

    return detached;
}

void EditLaneBank::stopDetached (RendererSet& detached)
{
    for (auto& renderer : detached)
        stopRenderer (renderer);
}

void EditLaneBank::closeAll()
{
    stopRenderers();

    for (int lane = 0; lane < lanes; ++lane)
    {
        auto& slot = regions[std::size_t (lane)];

        if (slot != nullptr && slot->isOpen())
        {
            slot->resetHeader (0);
        }
        else
        {
            // The slot has no open mapping, so the region is reached by name for long enough to
            // write generation 0.
            SharedRegion temporary;

            if (temporary.open (regionName (lane)))
                temporary.resetHeader (0);
        }

        // The mapping closes with its last owner: a renderer left running keeps it mapped.
        slot.reset();
    }

    generations.fill (0);
    lanes = 0;
    started = false;
}

void EditLaneBank::resetAll()
{
    for (int lane = 0; lane < maxLanes; ++lane)
    {
        SharedRegion temporary;

        if (temporary.open (regionName (lane)))
            temporary.resetHeader (0);

        temporary.close();
    }
}

SharedRegion* EditLaneBank::region (int lane) const noexcept
{
    return lane >= 0 && lane < maxLanes ? regions[std::size_t (lane)].get() : nullptr;
}

EditRealtimeRenderer* EditLaneBank::renderer (int lane) const noexcept
{
    return lane >= 0 && lane < maxLanes ? renderers[std::size_t (lane)].get() : nullptr;
}

std::uint64_t EditLaneBank::generation (int lane) const noexcept
{
    return lane >= 0 && lane < maxLanes ? generations[std::size_t (lane)] : 0;
}
} // namespace orvantide::edit
