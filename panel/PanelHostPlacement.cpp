/*
 * Computes each panel window's bounds from its content's preferred height, the common scale and
 * the remembered placement, and resizes the content whenever the host changes the window's height.
 * A height change either jumps or is handed to one timer that animates both slots. Drags first
 * finish a running animation, then measure from the cursor and the bounds or scale noted at their
 * start. Moves by hand and scale changes update the remembered placement and start the save timer.
 */
#include "panel/PanelHost.h"

#include "panel/PanelSettingsFiles.h"

#include <cmath>

// Where the panels sit: placed once when made, re-placed when the displays change, re-fitted when
// their content's height changes (animated unless motion is reduced), moved and scaled by hand.
// Every move the host makes is marked programmatic, so that the window's synchronous move report
// is not taken for the user's. [message thread]

namespace orvantide::panel
{
namespace
{
    constexpr int animationHz = 60;

    double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }
} // namespace

double PanelHost::frameHeight (const Slot& slot) const
{
    return slot.window != nullptr ? slot.window->extraHeight() : 0.0;
}

// The first slot's window answers for both panels; without it the list is empty.
std::vector<platform::DisplayArea> PanelHost::displays() const
{
    return slots[0].window != nullptr ? slots[0].window->listDisplays()
                                      : std::vector<platform::DisplayArea>();
}

std::string PanelHost::liveDisplay() const
{
    return slots[0].window != nullptr ? slots[0].window->displayUnderLive() : std::string();
}

// The flag is up just while setBounds runs, because recordMove reads it during the window's
// report. Left set, it would make recordMove ignore the user's next move.
void PanelHost::setWindowBounds (Slot& slot, const platform::LogicalRect& bounds, bool programmatic)
{
    slot.programmaticMove = programmatic;
    slot.window->setBounds (bounds);
    slot.programmaticMove = false;
}

// The holder takes the scaled size, while the content inside keeps the unscaled base width. A
// window shorter than its frame gives an area of 0, not a negative one.
void PanelHost::sizeContent (Slot& slot, double windowHeight)
{
    const auto area = std::max (windowHeight - frameHeight (slot), 0.0);
    const auto scale = slot.remembered.scale;
    slot.holder->setBounds (0, 0, juce::roundToInt (placement::baseWidth * scale), juce::roundToInt (area));
    slot.content->component().setBounds (
        0,
        0,
        (int) placement::baseWidth,
        placement::contentHeightFor (area, scale, slot.content->preferredHeight()));
}

void PanelHost::placeInitially (Slot& slot)
{
    const auto all = displays();
    const auto live = liveDisplay();
    const auto scale = slot.remembered.scale;
    // The limit is set before the preferred height is read, so that it is already in force for the
    // height asked of the placement.
    slot.content->setMaxHeight (
        placement::maximumContentHeight (all, slot.remembered, live, frameHeight (slot)));

    const auto wanted = slot.content->preferredHeight() * scale + frameHeight (slot);
    const auto bounds =
        placement::computePlacement (all, slot.remembered, live, placement::baseWidth * scale, wanted);
    setWindowBounds (slot, bounds, true);
    sizeContent (slot, bounds.height);
}

void PanelHost::replaceAll()
{
    for (auto& slot : slots)
        if (slot.window != nullptr && slot.content != nullptr)
            placeInitially (slot);
}

void PanelHost::fitSlot (Slot& slot)
{
    if (slot.window == nullptr || slot.content == nullptr)
        return;

    const auto scale = slot.remembered.scale;
    const auto frame = frameHeight (slot);
    const auto wanted = slot.content->preferredHeight() * scale + frame;
    const auto current = slot.window->getBounds();

    if (std::abs (current.height - wanted) < placement::heightTolerance)
    {
        if (! slot.animating
            && slot.content->component().getHeight() != juce::roundToInt ((wanted - frame) / scale))
            sizeContent (slot, current.height);

        // A running animation may just be passing the wanted height on its way to an older target,
        // so it goes on to be checked against the new target below.
        if (! slot.animating)
            return;
    }

    const auto target = placement::fitTarget (displays(), current, wanted);
    const auto& t = slot.animation.target;

    if (slot.animating && t.x == target.x && t.y == target.y && t.width == target.width
        && t.height == target.height)
        return;

    if (! state.reduceMotion && slot.window->isVisible()
        && std::abs (target.height - current.height) >= placement::animationThreshold)
    {
        // A running animation keeps its start and tick time and merely gets the new target, so the
        // motion carries on instead of beginning again.
        if (! slot.animating)
        {
            slot.animation.start = current;
            slot.animation.lastTickMs = nowMs();
            slot.animating = true;
        }

        slot.animation.target = target;

        if (! animationTimer.isTimerRunning())
            animationTimer.startTimerHz (animationHz);
        return;
    }

    // Cleared before the jump, so that a later tick does not pull the window towards the old
    // target.
    slot.animating = false;
    setWindowBounds (slot, target, true);
    sizeContent (slot, target.height);
}

void PanelHost::animationTick()
{
    bool running = false;

    for (auto& slot : slots)
    {
        if (! slot.animating || slot.window == nullptr)
            continue;

        bool finished = false;
        const auto next =
            placement::animationStep (slot.animation, slot.window->getBounds(), nowMs(), finished);
        setWindowBounds (slot, next, true);
        sizeContent (slot, next.height);

        if (finished)
            slot.animating = false;
        else
            running = true;
    }

    if (! running)
        animationTimer.stopTimer();
}

void PanelHost::finishAnimation (Slot& slot)
{
    if (! slot.animating || slot.window == nullptr)
        return;

    slot.animating = false;
    const auto end = placement::animationEnd (slot.animation, slot.window->getBounds());
    setWindowBounds (slot, end, true);
    sizeContent (slot, end.height);
}

void PanelHost::recordMove (Slot& slot)
{
    if (slot.programmaticMove || slot.window == nullptr)
        return;

    const auto bounds = slot.window->getBounds();
    const auto all = displays();
    const auto index = placement::displayForRect (all, bounds);

    // Positions are kept by display name, so a move on one display leaves the position saved for
    // another intact. A window that matches no display changes neither value.
    if (index >= 0)
    {
        const auto& name = all[(size_t) index].name;
        slot.remembered.savedPositions[name] = { bounds.x, bounds.y };
        slot.remembered.lastDisplay = name;
    }

    placementSaveTimer.startTimer (placement::saveDelayMs);
}

void PanelHost::startDrag (Slot& slot)
{
    if (slot.window == nullptr)
        return;

    slot.dragStartCursor = slot.window->getCursorPosition();
    finishAnimation (slot);
    slot.dragStartBounds = slot.window->getBounds();
}

void PanelHost::dragTo (Slot& slot)
{
    if (slot.window == nullptr)
        return;

    const auto cursor = slot.window->getCursorPosition();
    const auto& start = slot.dragStartBounds;
    // Counted from the start of the drag: a window at x 100 with the cursor gone from 500 to 530
    // lands at 130. The height is the present one, as the content may be refitted during the drag.
    setWindowBounds (slot,
                     { start.x + cursor.x - slot.dragStartCursor.x,
                       start.y + cursor.y - slot.dragStartCursor.y,
                       start.width,
                       slot.window->getBounds().height },
                     false);
}

void PanelHost::startScaleDrag (Slot& slot)
{
    if (slot.window == nullptr)
        return;

    slot.scaleDragStartCursor = slot.window->getCursorPosition();
    finishAnimation (slot);
    slot.scaleAtDragStart = slot.remembered.scale;
}

void PanelHost::scaleDragTo (Slot& slot)
{
    if (slot.window == nullptr)
        return;

    const auto scale = placement::scaleFromDrag (
        slot.window->getCursorPosition().x, slot.scaleDragStartCursor.x, slot.scaleAtDragStart);

    if (! placement::scaleChanges (scale, slot.remembered.scale))
        return;

    // Both panels always share one scale.
    for (auto& each : slots)
        applyScale (each, scale);

    // The moves made by applyScale are programmatic and recordMove ignores them, so the save has
    // to be started here.
    placementSaveTimer.startTimer (placement::saveDelayMs);
}

void PanelHost::applyScale (Slot& slot, double scale)
{
    // Stored even without a window, so that a panel placed later gets the same scale.
    slot.remembered.scale = scale;

    if (slot.window == nullptr || slot.content == nullptr)
        return;

    slot.content->setScale (scale);
    slot.content->setMaxHeight (
        placement::maximumContentHeight (displays(), slot.remembered, liveDisplay(), frameHeight (slot)));

    const auto current = slot.window->getBounds();
    const auto height = slot.content->preferredHeight() * scale + frameHeight (slot);
    slot.animating = false;
    setWindowBounds (slot, { current.x, current.y, placement::baseWidth * scale, height }, true);
    sizeContent (slot, height);
}

void PanelHost::savePlacementNow()
{
    if (! enabled)
        return;

    settingsfiles::Placements placements;
    for (size_t i = 0; i < slots.size(); ++i)
        placements[i] = slots[i].remembered;

    settingsfiles::savePlacement (dataFolder, placements);
}
} // namespace orvantide::panel
