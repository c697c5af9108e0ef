/*
 * Feeds hand-made button and selector rectangles to the layout rules that choose which control
 * belongs to a lane, with no window involved. A pick answers a number for the chosen entry, or -1
 * with a reason, and the refusal tables compare that reason word for word. The last test covers
 * the role rules: which roles may be passed through, and what a change after one key means.
 */
#include "platform/CaptureAutomation.h"

#include <gtest/gtest.h>

using orvantide::platform::CaptureButtonCandidate;
using orvantide::platform::pickCaptureButton;

namespace
{
constexpr int editorWidth = 1000;

// Every button is 100 by 25. In each list here place equals the entry's position, so an expected
// answer can be read as either.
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

    // By top edge the order is 40, 240, 300. The Guide gets the one at 40, entry 1 with number 7;
    // the Dub gets the one at 300, entry 0 with number 8, which is the Guide's + 1.
    EXPECT_EQ (pickCaptureButton (pro, 0, editorWidth, reason), 1);
    EXPECT_EQ (pickCaptureButton (pro, 1, editorWidth, reason), 0);
    EXPECT_EQ (pickCaptureButton (standard, 0, editorWidth, reason), 0);
    EXPECT_EQ (pickCaptureButton (standard, 2, editorWidth, reason), 1);
}

TEST (CaptureAutomation, LayoutsThatAreNotTheLaneColumnAreRefusedWithTheirReason)
{
    // Each row breaks one rule. Left edges 10 and 31 are too far apart, while 10 and 12 pass
    // above. A button at 40 reaches down to 65 and so overlaps one at 50. In the last row the
    // middle button is 60 below the Guide's and 200 above the Dub's, the reverse of the accepted
    // Pro column.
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
        // New for each row, so a reason left by the row before cannot satisfy the comparison.
        juce::String reason;
        EXPECT_EQ (pickCaptureButton (candidates, 0, editorWidth, reason), -1) << expected;
        EXPECT_EQ (reason, expected);
    }

    EXPECT_TRUE (orvantide::platform::isCaptureButtonShape (100, 25, editorWidth));
    EXPECT_FALSE (orvantide::platform::isCaptureButtonShape (25, 25, editorWidth));
    EXPECT_FALSE (orvantide::platform::isCaptureButtonShape (400, 60, editorWidth));
}

//==============================================================================
// VocAlign 7's accessible controls: the two Capture buttons and the two role selectors of the
// lane column, the same rules on both systems.

namespace
{
using orvantide::platform::ScreenBox;

// The corner is away from (0, 0), so a rule that took screen coordinates for offsets inside the
// editor would give different results.
const ScreenBox editorBox{ 100, 50, 900, 550 }; // W 800, H 500

ScreenBox at (int left, int top, int width = 100, int height = 24)
{
    return { left, top, left + width, top + height };
}
} // namespace

TEST (CaptureAutomation, TheTwoCaptureButtonsOfTheLaneColumnGiveEachLaneItsOwn)
{
    // Listed out of order: the Guide's is the upper one whatever the order met.
    const std::vector<ScreenBox> captures{ at (110, 250), at (110, 90) };
    juce::String error;

    EXPECT_EQ (orvantide::platform::pickAccessibleCapture (editorBox, captures, 0, error), 1);
    EXPECT_EQ (orvantide::platform::pickAccessibleCapture (editorBox, captures, 1, error), 0);
    EXPECT_EQ (orvantide::platform::pickAccessibleCapture (editorBox, captures, 3, error), 0)
        << "every Dub number presses the Dub lane";

    // The selector at 500 starts 400 into an editor 800 wide and is left out; the other two start
    // at 120. Answers still count positions in the full list, so the Guide's selector is 2 and not
    // 1.
    const std::vector<ScreenBox> selectors{ at (220, 250, 140), at (500, 90, 140), at (220, 90, 140) };
    EXPECT_EQ (orvantide::platform::pickRoleSelector (editorBox, selectors, captures, 0, error), 2)
        << "the selector outside the lane column is not counted";
    EXPECT_EQ (orvantide::platform::pickRoleSelector (editorBox, selectors, captures, 1, error), 0);
}

TEST (CaptureAutomation, AccessibleLayoutsThatAreNotTheLaneColumnAreRefusedWithTheirReason)
{
    // A button at 540 ends at 564, below the editor's bottom at 550. Buttons at 90 and 100
    // overlap, since the first ends at 114. Those at 90 and 130 do not, yet they are still too
    // close to be two lanes; the accepted pair is 160 apart.
    const std::vector<std::pair<std::vector<ScreenBox>, const char*>> captureCases{
        { { at (110, 90) }, "1 accessible Capture buttons, not 2" },
        { { at (110, 90), at (110, 250), at (110, 400) }, "3 accessible Capture buttons, not 2" },
        { { at (110, 90), at (110, 540) }, "Capture bounds are outside the measured lane column" },
        { { at (110, 90, 20), at (110, 250) }, "Capture bounds are outside the measured lane column" },
        { { at (110, 90, 100, 7), at (110, 250) }, "Capture bounds are outside the measured lane column" },
        { { at (110, 90, 100, 63), at (110, 250) }, "Capture bounds are outside the measured lane column" },
        { { at (110, 90), at (400, 250) }, "Capture bounds are outside the measured lane column" },
        { { at (110, 90), at (110, 100) }, "Guide and Dub Capture buttons are not in separate lanes" },
        { { at (110, 90), at (110, 130) }, "Guide and Dub Capture buttons are not in separate lanes" },
    };

    for (const auto& [captures, expected] : captureCases)
    {
        juce::String error;
        EXPECT_EQ (orvantide::platform::pickAccessibleCapture (editorBox, captures, 0, error), -1)
            << expected;
        EXPECT_EQ (error, expected);
    }

    const std::vector<ScreenBox> captures{ at (110, 90), at (110, 250) };
    // A selector 10 above its button's top is refused, even in the Guide's row when the Dub is
    // asked for, so both rows must match. The one at 300 is outside the column and is dropped
    // before counting, hence "1" in the reason for two selectors.
    const std::vector<std::pair<std::vector<ScreenBox>, const char*>> selectorCases{
        { { at (220, 90, 140) }, "1 track-role selectors did not match the Capture lanes" },
        { { at (220, 80, 140), at (220, 250, 140) },
          "2 track-role selectors did not match the Capture lanes" },
        { { at (220, 90, 140), at (220, 240, 140) },
          "2 track-role selectors did not match the Capture lanes" },
        { { at (220, 90, 140), at (300, 250, 140) },
          "1 track-role selectors did not match the Capture lanes" },
    };

    for (const auto& [selectors, expected] : selectorCases)
    {
        juce::String error;
        EXPECT_EQ (orvantide::platform::pickRoleSelector (editorBox, selectors, captures, 1, error), -1)
            << expected;
        EXPECT_EQ (error, expected);
    }
}

TEST (CaptureAutomation, TheRoleSelectorIsSteppedOnlyThroughRolesOnTheWayToTheLanesRole)
{
    using orvantide::platform::judgeRoleStep;
    using orvantide::platform::RoleStep;

    EXPECT_EQ (orvantide::platform::trackRoleTarget (0), "Guide (Guide)");
    EXPECT_EQ (orvantide::platform::trackRoleTarget (2), "Dub track (Guide)");
    EXPECT_TRUE (orvantide::platform::isRoleOnTheWay ("No assignment", 0));
    EXPECT_FALSE (orvantide::platform::isRoleOnTheWay ("Guide (Dub)", 0));
    EXPECT_TRUE (orvantide::platform::isRoleOnTheWay ("Guide (Dub)", 1));

    // One key press: the role shown before it, the role shown after it, and the verdict for that
    // lane.
    struct Step
    {
        const char* before;
        const char* after;
        int lane;
        RoleStep verdict;
    };

    // The lane's wanted role after the key is reached. Otherwise the role must have changed, and
    // to one on the way, to keep going: "Guide (Dub)" is that for lane 1 but stuck for lane 0. An
    // unchanged role is stuck even when it is on the way.
    const Step steps[]{
        { "No assignment", "Guide (Guide)", 0, RoleStep::reached },
        { "No assignment", "No assignment", 0, RoleStep::stuck },
        { "No assignment", "Guide (Dub)", 0, RoleStep::stuck },
        { "No assignment", "Guide (Dub)", 1, RoleStep::keepGoing },
        { "Guide (Dub)", "Dub track (Guide)", 1, RoleStep::reached },
        { "Guide (Dub)", "Guide (Dub)", 1, RoleStep::stuck },
        { "Guide (Dub)", "Guide (Guide)", 1, RoleStep::stuck },
        { "Dub track (Guide)", "No assignment", 1, RoleStep::keepGoing },
    };

    for (const auto& step : steps)
        EXPECT_EQ (judgeRoleStep (step.before, step.after, step.lane), step.verdict)
            << step.before << " -> " << step.after << " on lane " << step.lane;
}
