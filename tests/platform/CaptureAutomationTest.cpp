#include "platform/CaptureAutomation.h"

#include <gtest/gtest.h>

using orvantide::platform::CaptureButtonCandidate;
using orvantide::platform::pickCaptureButton;

namespace
{
constexpr int editorWidth = 1000;

CaptureButtonCandidate button (int left, int top, int controlId, int place)
{
    return { left, top, left + 100, top + 25, controlId, place };
}
} // namespace

TEST (CaptureAutomation, TheLaneColumnGivesTheGuideTheTopButtonAndTheDubTheLowest)
{
    // Listed out of order: the pick sorts by top edge. The Pro layout's middle button (a lane
    // button between the two) is never pressed.
    const std::vector<CaptureButtonCandidate> pro{ button (10, 300, 8, 0),
                                                   button (12, 40, 7, 1),
                                                   button (10, 240, 9, 2) };
    const std::vector<CaptureButtonCandidate> standard{ button (10, 40, 3, 0), button (10, 300, 4, 1) };
    juce::String reason;

    EXPECT_EQ (pickCaptureButton (pro, 0, editorWidth, reason), 1);
    EXPECT_EQ (pickCaptureButton (pro, 1, editorWidth, reason), 0);
    EXPECT_EQ (pickCaptureButton (standard, 0, editorWidth, reason), 0);
    EXPECT_EQ (pickCaptureButton (standard, 2, editorWidth, reason), 1);
}

TEST (CaptureAutomation, LayoutsThatAreNotTheLaneColumnAreRefusedWithTheirReason)
{
    const std::vector<std::pair<std::vector<CaptureButtonCandidate>, const char*>> cases{
        { { button (10, 40, 1, 0) }, "1 buttons in the lane column, not 2 (Standard) or 3 (Pro)" },
        { { button (10, 40, 1, 0), button (31, 300, 2, 1) }, "candidates are not in one column" },
        { { button (10, 40, 1, 0), button (10, 50, 2, 1) }, "the Guide's button overlaps the Dub's" },
        { { button (10, 40, 1, 0), button (10, 300, 3, 1) },
          "the Dub button's number is not the Guide's + 1" },
        { { button (10, 40, 1, 0), button (10, 100, 5, 1), button (10, 300, 2, 2) },
          "the top button is not alone in the Guide lane" },
    };

    for (const auto& [candidates, expected] : cases)
    {
        juce::String reason;
        EXPECT_EQ (pickCaptureButton (candidates, 0, editorWidth, reason), -1) << expected;
        EXPECT_EQ (reason, expected);
    }

    EXPECT_TRUE (orvantide::platform::isCaptureButtonShape (100, 25, editorWidth));
    EXPECT_FALSE (orvantide::platform::isCaptureButtonShape (25, 25, editorWidth));
    EXPECT_FALSE (orvantide::platform::isCaptureButtonShape (400, 60, editorWidth));
}
