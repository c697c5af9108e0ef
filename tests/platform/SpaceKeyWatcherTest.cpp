/*
 * Feeds made-up key facts, click times and positions to the rules behind the space key watcher,
 * with no real input events. The key rules run through handleSpace, click counting through a
 * ClickCounter, and the last input through values that are published and read back by static
 * functions. Times are 32-bit millisecond ticks, so the later of two is judged across the wrap.
 */
#include "platform/SpaceKeyWatcher.h"

#include <gtest/gtest.h>

using orvantide::platform::ClickCounter;
using orvantide::platform::SpaceKeyFacts;
using orvantide::platform::SpaceKeyWatcher;

TEST (SpaceKeyRules, OnlyAPlainSpaceForTheEditorActsAndARepeatIsSwallowed)
{
    juce::Component window;
    int calls = 0;
    SpaceKeyWatcher watcher (window, [&] { ++calls; });

    struct Case
    {
        SpaceKeyFacts facts;
        int result;
        // The rows run in order on one watcher, so this is a running total: it stays at 1 until
        // the last row brings it to 2.
        int callsAfter;
    };
    // spaceDown, modifierHeld, autoRepeat, inEditor, typing
    const Case cases[] = {
        { { 1, 0, 0, 1, 0 }, SpaceKeyWatcher::acted, 1 },
        { { 1, 0, 1, 1, 0 }, SpaceKeyWatcher::repeatSwallowed, 1 },
        { { 1, 1, 0, 1, 0 }, SpaceKeyWatcher::ignored, 1 },
        { { 1, 0, 0, 0, 0 }, SpaceKeyWatcher::ignored, 1 },
        { { 1, 0, 0, 1, 1 }, SpaceKeyWatcher::ignored, 1 },
        { { 0, 0, 0, 1, 0 }, SpaceKeyWatcher::ignored, 1 },
        { { 1, 0, 1, 1, 1 }, SpaceKeyWatcher::ignored, 1 },
        { { 1, 0, 0, 1, 0 }, SpaceKeyWatcher::acted, 2 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ ((int) watcher.handleSpace (c.facts), c.result);
        EXPECT_EQ (calls, c.callsAfter);
    }
}

TEST (SpaceKeyRules, ClicksInARowCountLikeTheSystemsDoubleClick)
{
    ClickCounter counter;
    const auto click = [&] (std::uint32_t t, int x, int y, bool doubleMessage = false)
    { return counter.click (t, x, y, doubleMessage, 500, 4, 4); };

    EXPECT_EQ (click (1000, 10, 10), 1);
    EXPECT_EQ (click (1300, 11, 9), 2);
    EXPECT_EQ (click (1600, 12, 10), 3);
    EXPECT_EQ (click (1700, 40, 10), 1);
    // 600 ms after the click before, which is over the 500 allowed, so the count starts again.
    EXPECT_EQ (click (2300, 40, 10), 1);
    // In time, but 3 pixels to the side: a width of 4 leaves only 2 either way.
    EXPECT_EQ (click (2400, 43, 10), 1);
    // A double-click message counts two even when the first click was missed.
    EXPECT_EQ (click (9000, 0, 0, true), 2);
    // The millisecond tick wraps.
    EXPECT_EQ (click (0xfffffff0u, 0, 0), 1);
    // In 32-bit arithmetic 0x100 - 0xfffffff0 is 0x110, or 272 ms, so this is a second click.
    EXPECT_EQ (click (0x100u, 0, 0), 2);
}

TEST (SpaceKeyRules, TheLastInputIsTheLaterOfClickAndKeyAcrossTheWrap)
{
    orvantide::platform::publishEditorClick (1000, 2);
    orvantide::platform::publishEditorKey (900);
    // The count is in the upper 32 bits and the time in the lower.
    EXPECT_EQ (SpaceKeyWatcher::lastMouseClick(), (std::uint64_t (2) << 32) | 1000u);
    EXPECT_EQ (SpaceKeyWatcher::lastEditorInputTime(), 1000u);

    orvantide::platform::publishEditorKey (1500);
    EXPECT_EQ (SpaceKeyWatcher::lastEditorInputTime(), 1500u);

    orvantide::platform::publishEditorClick (0xfffffff0u, 1);
    orvantide::platform::publishEditorKey (0x10u);
    // 0x10 comes 32 ms after 0xfffffff0 across the wrap; a plain maximum would pick the click.
    EXPECT_EQ (SpaceKeyWatcher::lastEditorInputTime(), 0x10u);
}
