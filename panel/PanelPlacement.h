#pragma once

#include "platform/PanelWindow.h"

#include <map>
#include <string>
#include <vector>

namespace orvantide::panel
{
/** Where a panel sits and at what size, in logical desktop units. The rules are pure
    functions so that the host only moves windows. [message thread] */
namespace placement
{
    using platform::DisplayArea;
    using platform::LogicalPoint;
    using platform::LogicalRect;

    constexpr double baseWidth = 440.0;
    constexpr double displayMargin = 24.0;
    constexpr double defaultInset = 12.0;
    constexpr double heightTolerance = 1.05;
    constexpr double animationThreshold = 3.0;
    constexpr double animationTimeConstantMs = 40.0;
    constexpr double longestAnimationStepMs = 50.0;
    constexpr double minimumScale = 0.7;
    constexpr double maximumScale = 1.3;
    constexpr double maximumHeightProbe = 100000.0;
    constexpr int saveDelayMs = 400;

    /** What a panel remembers between runs: its place per display, the display it was last
        moved on, and its scale. */
    struct Remembered
    {
        std::map<std::string, LogicalPoint> savedPositions;
        std::string lastDisplay;
        double scale = 1.0;
    };

    /** The display that overlaps the rectangle most (the first wins ties); -1 when none. */
    int displayForRect (const std::vector<DisplayArea>& displays, const LogicalRect& rect);

    /** The first display of that name; -1 when none. */
    int displayByName (const std::vector<DisplayArea>& displays, const std::string& name);

    /** The panel's rectangle on the display it was last moved on, else on Live's display,
        else on the first: at its remembered place there, else top-right; never taller than
        the display less its margin, never shorter than 1. */
    LogicalRect computePlacement (const std::vector<DisplayArea>& displays,
                                  const Remembered& remembered,
                                  const std::string& liveDisplay,
                                  double width,
                                  double wantedHeight);

    /** The content's tallest height at this scale, below a frame of frameHeight. */
    int maximumContentHeight (const std::vector<DisplayArea>& displays,
                              const Remembered& remembered,
                              const std::string& liveDisplay,
                              double frameHeight);

    /** Where a panel of the wanted height goes from its current bounds, kept inside the display
        it overlaps most. */
    LogicalRect
    fitTarget (const std::vector<DisplayArea>& displays, const LogicalRect& current, double wantedHeight);

    /** The content height for a window content area of areaHeight: the preferred height while
        the area is within a pixel of it, else the area scaled back. */
    int contentHeightFor (double areaHeight, double scale, int preferredHeight);

    /** The scale a scale drag gives, clamped to 0.7..1.3 and rounded to 0.01. */
    double scaleFromDrag (double cursorX, double startCursorX, double scaleAtStart);

    /** Whether a newly computed scale differs enough from the current one to apply. */
    bool scaleChanges (double newScale, double currentScale);

    /** One height animation toward a target. */
    struct HeightAnimation
    {
        LogicalRect start, target;
        double lastTickMs = 0.0;
    };

    /** The bounds one tick later, easing out toward the target; finished is set when this is
        the end state. */
    LogicalRect
    animationStep (HeightAnimation& animation, const LogicalRect& current, double nowMs, bool& finished);

    /** The end state of an animation from the current bounds. */
    LogicalRect animationEnd (const HeightAnimation& animation, const LogicalRect& current);
} // namespace placement
} // namespace orvantide::panel
