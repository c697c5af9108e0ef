/*
 * Keeps the process-wide marks of the last editor click and key press, and the decisions about
 * Space and repeated clicks that need no platform call. The key watch publishes ticks and passes
 * gathered facts to handleSpace, while readers load the marks without a lock. ClickCounter holds
 * one run of clicks.
 */
#include "platform/SpaceKeyWatcher.h"

#include <atomic>
#include <cstdlib>

namespace orvantide::platform
{
namespace
{
    // Written by the key watch on any thread that owns an editor window, read by the renderer's
    // pacing: single words, so no lock.
    std::atomic<std::uint64_t> lastClickWord{ 0 };
    std::atomic<std::uint32_t> lastKeyTick{ 0 };
} // namespace

std::uint64_t SpaceKeyWatcher::lastMouseClick() { return lastClickWord.load (std::memory_order_acquire); }

std::uint32_t SpaceKeyWatcher::lastEditorInputTime()
{
    const auto click = (std::uint32_t) (lastMouseClick() & 0xffffffffu);
    const auto key = lastKeyTick.load (std::memory_order_acquire);
    // The signed difference survives the tick's wrap: key 5 against click 0xFFFFFFFB gives 10, so
    // the key is the later one.
    return (std::int32_t) (key - click) > 0 ? key : click;
}

void publishEditorClick (std::uint32_t tick, int count)
{
    // One word keeps the count and tick of the same click together: 2 clicks at tick 1000 give
    // 0x2000003E8.
    lastClickWord.store (((std::uint64_t) (std::uint32_t) count << 32) | tick, std::memory_order_release);
}

void publishEditorKey (std::uint32_t tick) { lastKeyTick.store (tick, std::memory_order_release); }

SpaceKeyWatcher::SpaceResult SpaceKeyWatcher::handleSpace (const SpaceKeyFacts& facts)
{
    if (facts.spaceDown == 0 || facts.modifierHeld != 0 || facts.inEditor == 0 || facts.typing != 0)
        return ignored;
    if (facts.autoRepeat != 0)
        return repeatSwallowed;
    if (callback)
        callback();
    return acted;
}

int ClickCounter::click (std::uint32_t t,
                         int x,
                         int y,
                         bool doubleClickMessage,
                         std::uint32_t doubleClickTime,
                         int rectWidth,
                         int rectHeight)
{
    // The unsigned subtraction spans a tick wrap; a width of 4 allows 2 pixels either way.
    const auto repeat = count > 0 && t - lastTime <= doubleClickTime && std::abs (x - lastX) <= rectWidth / 2
                        && std::abs (y - lastY) <= rectHeight / 2;
    count = repeat ? count + 1 : 1;
    if (doubleClickMessage && count < 2)
        count = 2;
    lastTime = t;
    lastX = x;
    lastY = y;
    return count;
}
} // namespace orvantide::platform
