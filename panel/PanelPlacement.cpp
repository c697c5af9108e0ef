/*
 * Works out where a panel window goes, how tall and how large it may be, and how its height moves
 * to a new value. Displays are picked by name or by overlap, and heights and positions are then
 * limited to the chosen display. Sizes on screen are content sizes times the scale, and the
 * functions here convert between the two. The only state is the HeightAnimation the caller passes
 * to animationStep on each tick until it reports finished.
 */
#include "panel/PanelPlacement.h"

#include <algorithm>
#include <cmath>

namespace orvantide::panel::placement
{
namespace
{
    double overlap (double a, double aLength, double b, double bLength)
    {
        return std::max (0.0, std::min (a + aLength, b + bLength) - std::max (a, b));
    }

    double heightOnDisplay (const LogicalRect& display, double wantedHeight)
    {
        // Leaves the margin free but never goes below 1, even on a display smaller than the
        // margin.
        return std::max (std::min (wantedHeight, std::max (display.height - displayMargin, 0.0)), 1.0);
    }

    double clampInto (double value, double low, double high)
    {
        // When the window is larger than the display, high falls below low and low wins, which
        // keeps the top left corner visible.
        return std::max (low, std::min (value, high));
    }

    bool movesVertically (const HeightAnimation& animation)
    {
        // Compares target with start, not with the current position, so the answer stays the same
        // through the whole animation.
        return std::abs (animation.target.y - animation.start.y) > 0.5;
    }
} // namespace

int displayForRect (const std::vector<DisplayArea>& displays, const LogicalRect& rect)
{
    int best = -1;
    double bestArea = 0.0;

    for (size_t i = 0; i < displays.size(); ++i)
    {
        const auto& d = displays[i].bounds;
        const auto area =
            overlap (d.x, d.width, rect.x, rect.width) * overlap (d.y, d.height, rect.y, rect.height);

        // Strictly greater, so equal overlaps go to the earlier display, and a rectangle that
        // merely touches one gives -1.
        if (area > bestArea)
        {
            bestArea = area;
            best = (int) i;
        }
    }

    return best;
}

int displayByName (const std::vector<DisplayArea>& displays, const std::string& name)
{
    for (size_t i = 0; i < displays.size(); ++i)
        if (displays[i].name == name)
            return (int) i;

    return -1;
}

LogicalRect computePlacement (const std::vector<DisplayArea>& displays,
                              const Remembered& remembered,
                              const std::string& liveDisplay,
                              double width,
                              double wantedHeight)
{
    if (displays.empty())
        return { 0.0, 0.0, width, wantedHeight };

    auto index = displayByName (displays, remembered.lastDisplay);
    if (index < 0)
        index = displayByName (displays, liveDisplay);
    if (index < 0)
        index = 0;

    const auto& display = displays[(size_t) index];
    const auto& d = display.bounds;
    const auto height = heightOnDisplay (d, wantedHeight);

    // Looked up under the display finally chosen, so a fallback display uses its own saved
    // position. Clamping brings the window back if the display has shrunk since.
    if (const auto saved = remembered.savedPositions.find (display.name);
        saved != remembered.savedPositions.end())
        return { clampInto (saved->second.x, d.x, d.x + d.width - width),
                 clampInto (saved->second.y, d.y, d.y + d.height - height),
                 width,
                 height };

    return { std::max (d.x, d.x + d.width - width - defaultInset),
             clampInto (d.y + defaultInset, d.y, d.y + d.height - height),
             width,
             height };
}

int maximumContentHeight (const std::vector<DisplayArea>& displays,
                          const Remembered& remembered,
                          const std::string& liveDisplay,
                          double frameHeight)
{
    // Asks for the probe height and reads back what the display allows. Rounding down keeps the
    // content inside: 900 usable with a frame of 30 at scale 1.5 gives 580.
    const auto usable =
        computePlacement (displays, remembered, liveDisplay, baseWidth * remembered.scale, maximumHeightProbe)
            .height;
    return (int) std::floor ((usable - frameHeight) / remembered.scale);
}

LogicalRect
fitTarget (const std::vector<DisplayArea>& displays, const LogicalRect& current, double wantedHeight)
{
    const auto index = displayForRect (displays, current);

    if (index < 0)
        return { current.x, current.y, current.width, wantedHeight };

    const auto& d = displays[(size_t) index].bounds;
    const auto height = heightOnDisplay (d, wantedHeight);
    return { clampInto (current.x, d.x, d.x + d.width - current.width),
             clampInto (current.y, d.y, d.y + d.height - height),
             current.width,
             height };
}

int contentHeightFor (double areaHeight, double scale, int preferredHeight)
{
    // Absorbs rounding from scaling, so the height does not creep between passes. An area of 601
    // at scale 1.5 is 400.67, which would round to 401; a preferred 400 is kept if that 0.67 is
    // under the limit.
    if (std::abs (areaHeight / scale - preferredHeight) < heightTolerance / scale + 0.5)
        return preferredHeight;

    return (int) std::lround (areaHeight / scale);
}

double scaleFromDrag (double cursorX, double startCursorX, double scaleAtStart)
{
    // Dragging right by a tenth of baseWidth from scale 1.0 gives 1.1, before the limits and the
    // rounding to hundredths.
    const auto scale = (cursorX - startCursorX + scaleAtStart * baseWidth) / baseWidth;
    return std::round (clampInto (scale, minimumScale, maximumScale) * 100.0) / 100.0;
}

bool scaleChanges (double newScale, double currentScale)
{
    // Half of one hundredth, so neighbouring steps such as 1.00 and 1.01 count as a change but
    // floating-point noise does not.
    return std::abs (newScale - currentScale) >= 0.005;
}

LogicalRect
animationStep (HeightAnimation& animation, const LogicalRect& current, double nowMs, bool& finished)
{
    // A clock that steps back gives no movement, and a long stall is capped so the window does not
    // jump.
    const auto dt = clampInto (nowMs - animation.lastTickMs, 0.0, longestAnimationStepMs);
    animation.lastTickMs = nowMs;
    // The share of the remaining distance depends on elapsed time, not on the tick rate. After one
    // time constant k is about 0.632, taking 100 towards 200 to 163.2.
    const auto k = 1.0 - std::exp (-dt / animationTimeConstantMs);
    const auto height = current.height + (animation.target.height - current.height) * k;

    // An exponential approach never quite arrives, so a small remainder ends it and animationEnd
    // sets the exact target.
    finished = std::abs (animation.target.height - height) < 0.75
               || std::abs (animation.target.height - current.height) < 2.5;

    if (finished)
        return animationEnd (animation, current);

    auto next = current;
    next.height = height;

    if (movesVertically (animation))
        next.y = current.y + (animation.target.y - current.y) * k;

    return next;
}

LogicalRect animationEnd (const HeightAnimation& animation, const LogicalRect& current)
{
    // x and width come from the current rectangle, so a sideways move made during the animation is
    // kept.
    return { current.x,
             movesVertically (animation) ? animation.target.y : current.y,
             current.width,
             animation.target.height };
}
} // namespace orvantide::panel::placement
