/*
 * Checks the arithmetic that decides where a panel goes, how tall and how large it may be, and how
 * its height changes over time. The functions work on plain rectangles, a list of displays and a
 * remembered state passed in by the caller, so no window or real screen is needed. Placement picks
 * a display first and then fits the rectangle into it; the fitting and animation functions take
 * over when the content height changes.
 */
#include "panel/PanelPlacement.h"

#include <gtest/gtest.h>

using namespace orvantide::panel::placement;

namespace
{
// Side by side, the second starting where the first ends. Their heights differ, so a result
// limited by height shows which display was used.
const std::vector<DisplayArea> twoDisplays = {
    { "DISPLAY1", { 0, 0, 1920, 1080 } },
    { "DISPLAY2", { 1920, 0, 1280, 800 } },
};

void expectRect (const LogicalRect& r, double x, double y, double w, double h, const char* what)
{
    EXPECT_DOUBLE_EQ (r.x, x) << what;
    EXPECT_DOUBLE_EQ (r.y, y) << what;
    EXPECT_DOUBLE_EQ (r.width, w) << what;
    EXPECT_DOUBLE_EQ (r.height, h) << what;
}
} // namespace

TEST (PanelPlacementTest, TheDisplayThatOverlapsMostWins)
{
    struct Case
    {
        LogicalRect rect;
        int display;
    };

    const Case cases[] = {
        { { 100, 100, 440, 300 }, 0 },
        { { 1800, 100, 440, 300 }, 1 },   // 120 on the first, 320 on the second
        { { 1700, 100, 440, 300 }, 0 },   // 220 each: the first wins ties
        { { 5000, 5000, 440, 300 }, -1 }, // overlaps nothing
        { { 1919, 0, 0, 300 }, -1 },      // no area
    };

    for (const auto& c : cases)
        EXPECT_EQ (displayForRect (twoDisplays, c.rect), c.display) << c.rect.x;

    // Displays are named by their index in the list, with -1 for a name that is not there.
    EXPECT_EQ (displayByName (twoDisplays, "DISPLAY2"), 1);
    EXPECT_EQ (displayByName (twoDisplays, "gone"), -1);
}

TEST (PanelPlacementTest, PlacementFollowsLastDisplayThenLiveThenTheFirst)
{
    // Its last display is present, so it wins even when Live is on the other one.
    Remembered onSecond;
    onSecond.lastDisplay = "DISPLAY2";
    onSecond.savedPositions["DISPLAY2"] = { 2000, 50 };

    // Its last display is gone, so Live's display is used, and the saved place counts only if it
    // belongs to that display.
    Remembered missingLast;
    missingLast.lastDisplay = "UNPLUGGED";
    missingLast.savedPositions["DISPLAY2"] = { 2100, 60 };

    Remembered outside;
    outside.lastDisplay = "DISPLAY1";
    outside.savedPositions["DISPLAY1"] = { 1900, -40 };

    expectRect (
        computePlacement (twoDisplays, onSecond, "DISPLAY1", 440, 300), 2000, 50, 440, 300, "saved place");
    expectRect (computePlacement (twoDisplays, missingLast, "DISPLAY2", 440, 300),
                2100,
                60,
                440,
                300,
                "missing last display goes to Live's, at its saved place there");
    expectRect (computePlacement (twoDisplays, missingLast, "DISPLAY1", 440, 300),
                1920 - 440 - 12,
                12,
                440,
                300,
                "never moved on Live's display: top right");
    expectRect (computePlacement (twoDisplays, {}, "", 440, 300), 1468, 12, 440, 300, "first display");
    // At x 1900 the panel would end at 2340, so it is moved left to 1920 - 440 = 1480, and y rises
    // from -40 to 0. A saved place may touch the edge; the 12 margin belongs to the default
    // corner.
    expectRect (computePlacement (twoDisplays, outside, "", 440, 300), 1480, 0, 440, 300, "kept inside");
    // The height is cut to 800 - 24 = 776. From the saved y of 50 that would end at 826, so the
    // panel moves up to 24.
    expectRect (computePlacement (twoDisplays, onSecond, "", 440, 5000),
                2000,
                24,
                440,
                776,
                "taller than the display");
    // 10 - 24 would be negative, so the height stops at 1 and y becomes 10 - 1 = 9. The width is
    // not reduced, and a panel wider than its display starts at the left edge.
    expectRect (computePlacement ({ { "tiny", { 0, 0, 300, 10 } } }, {}, "", 440, 300),
                0,
                9,
                440,
                1,
                "never below 1");
    expectRect (computePlacement ({}, onSecond, "", 440, 300), 0, 0, 440, 300, "no displays");
}

TEST (PanelPlacementTest, MaximumContentHeightIsTheDisplayLessItsMarginAtTheScale)
{
    Remembered scaled;
    scaled.scale = 1.2;
    // 1080 less 24 is 1056. A scale of 1.2 divides that to 880, and the last argument is taken off
    // the height: 1056 - 30 = 1026.
    EXPECT_EQ (maximumContentHeight (twoDisplays, {}, "", 0.0), 1056);
    EXPECT_EQ (maximumContentHeight (twoDisplays, scaled, "", 0.0), 880);
    EXPECT_EQ (maximumContentHeight (twoDisplays, {}, "", 30.0), 1026);
}

TEST (PanelPlacementTest, FittingKeepsThePanelInsideItsDisplay)
{
    // At y 900 a height of 400 would end at 1300, so the top moves up to 1080 - 400 = 680.
    expectRect (fitTarget (twoDisplays, { 100, 900, 440, 100 }, 400),
                100,
                680,
                440,
                400,
                "grows upward at the bottom");
    // The height is cut to 1056. It then ends at 1066, still on the display, so y stays at 10.
    expectRect (
        fitTarget (twoDisplays, { 100, 10, 440, 100 }, 2000), 100, 10, 440, 1056, "clamped to the display");
    // With no display to fit into, the new height is taken as asked.
    expectRect (
        fitTarget (twoDisplays, { 9000, 10, 440, 100 }, 300), 9000, 10, 440, 300, "off every display");
}

TEST (PanelPlacementTest, ContentHeightSnapsToThePreferredHeightWithinAPixel)
{
    EXPECT_EQ (contentHeightFor (500.0, 1.0, 500), 500);
    // 501.4 is close enough to become the preferred 500, while 400 is left as it is. With a scale,
    // the height is divided first: 600 / 1.2 = 500 and 300 / 1.2 = 250.
    EXPECT_EQ (contentHeightFor (501.4, 1.0, 500), 500);
    EXPECT_EQ (contentHeightFor (400.0, 1.0, 500), 400);
    EXPECT_EQ (contentHeightFor (600.0, 1.2, 500), 500);
    EXPECT_EQ (contentHeightFor (300.0, 1.2, 500), 250);
}

TEST (PanelPlacementTest, ScaleDragsClampRoundAndIgnoreTinyChanges)
{
    struct Case
    {
        double cursor, startCursor, startScale, scale;
    };

    // A drag of 440 changes the scale by 1, so 44 gives 0.1 and 4.4 gives 0.01. The result stays
    // between 0.7 and 1.3 however far the cursor goes.
    const Case cases[] = {
        { 100, 100, 1.0, 1.0 },  { 144, 100, 1.0, 1.1 },   { 233.76, 100, 1.0, 1.3 }, // 1.304
        { 1000, 100, 1.0, 1.3 }, { -1000, 100, 1.0, 0.7 }, { 104.4, 100, 1.0, 1.01 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (scaleFromDrag (c.cursor, c.startCursor, c.startScale), c.scale, 1e-9) << c.cursor;

    EXPECT_FALSE (scaleChanges (1.004, 1.0));
    EXPECT_TRUE (scaleChanges (1.01, 1.0));
}

TEST (PanelPlacementTest, AnimationEasesOutAndEndsNearTheTarget)
{
    HeightAnimation animation;
    animation.start = { 100, 100, 440, 200 };
    animation.target = { 100, 100, 440, 400 };
    animation.lastTickMs = 0.0;

    LogicalRect current = animation.start;
    bool finished = false;
    int ticks = 0;
    double lastHeight = current.height;

    // Ticks of 16 ms stand in for a timer; the limit of 200 ends the loop if the animation never
    // finishes.
    for (double now = 16.0; ! finished && ticks < 200; now += 16.0, ++ticks)
    {
        // Each result is fed back in, so a step starts from where the previous one ended.
        current = animationStep (animation, current, now, finished);
        EXPECT_GE (current.height, lastHeight);
        EXPECT_DOUBLE_EQ (current.y, 100.0); // no vertical move asked for
        lastHeight = current.height;
    }

    EXPECT_TRUE (finished);
    EXPECT_LT (ticks, 60);
    // Exact, because the closing step must land on the target and not merely near it.
    EXPECT_DOUBLE_EQ (current.height, 400.0);

    // A long stall counts as one 50 ms step, not a jump to the end.
    HeightAnimation stalled{ { 0, 0, 440, 200 }, { 0, 0, 440, 400 }, 0.0 };
    const auto after = animationStep (stalled, stalled.start, 10000.0, finished);
    EXPECT_FALSE (finished);
    // The remaining distance shrinks with a time constant of 40 ms. In 50 ms about 71 percent of
    // the 200 is covered, which gives roughly 342.7.
    EXPECT_NEAR (after.height, 200.0 + 200.0 * (1.0 - std::exp (-50.0 / 40.0)), 1e-9);

    // With a vertical move the end state takes the target's y.
    HeightAnimation moving{ { 0, 500, 440, 200 }, { 0, 300, 440, 400 }, 0.0 };
    const auto end = animationEnd (moving, { 0, 420, 440, 390 });
    EXPECT_DOUBLE_EQ (end.y, 300.0);
    EXPECT_DOUBLE_EQ (end.height, 400.0);
}
