/*
 * Decides from rectangles, control numbers and role texts alone which Capture button and role
 * selector belong to a lane; no window is touched here. The pick functions order the controls by
 * top edge, check them against proportions of the editor, and return an index the caller can use
 * in its own list, or -1 with a reason. pickRoleSelector builds on the boxes that
 * pickAccessibleCapture accepted. judgeRoleStep then tells a caller that is stepping the selector
 * whether to stop.
 */
#include "platform/CaptureAutomation.h"

#include <algorithm>
#include <cstdlib>

namespace orvantide::platform
{
bool isCaptureButtonShape (int width, int height, int editorWidth)
{
    // Rules out the divisions by zero below. As an example, a 100 x 25 button in an editor 1000
    // wide has aspect 4 and share 0.1, and passes.
    if (width <= 0 || height <= 0 || editorWidth <= 0)
        return false;

    const auto aspect = static_cast<double> (width) / height;
    const auto share = static_cast<double> (width) / editorWidth;
    return aspect >= 2.5 && aspect <= 8.0 && share >= 0.03 && share <= 0.25;
}

// The candidates are taken by value, so sorting leaves the caller's list alone. The answer is the
// chosen candidate's own `place`, which stays valid whatever the sorted order is.
int pickCaptureButton (std::vector<CaptureButtonCandidate> candidates,
                       int lane,
                       int editorWidth,
                       juce::String& reason)
{
    const auto count = static_cast<int> (candidates.size());

    if (count != 2 && count != 3)
    {
        reason = juce::String (count) + " buttons in the lane column, not 2 (Standard) or 3 (Pro)";
        return -1;
    }

    std::stable_sort (
        candidates.begin(), candidates.end(), [] (const auto& a, const auto& b) { return a.top < b.top; });
    const auto& first = candidates.front();
    const auto& last = candidates.back();

    // Left edges may differ from the topmost button's by 2 % of the width: 20 pixels in an editor
    // 1000 wide.
    for (const auto& candidate : candidates)
        if (std::abs (candidate.left - first.left) > editorWidth / 50)
        {
            reason = "candidates are not in one column";
            return -1;
        }

    if (count == 3)
    {
        const auto& middle = candidates[1];

        // The middle button must start below the top one and lie more than twice as close to the
        // lowest as to the top. Tops at 100, 300 and 360 pass (120 < 200); 100, 200 and 260 fail
        // (120 >= 100).
        if (middle.top < first.bottom || 2 * (last.top - middle.top) >= middle.top - first.top)
        {
            reason = "the top button is not alone in the Guide lane";
            return -1;
        }
    }
    else if (last.top < first.bottom)
    {
        reason = "the Guide's button overlaps the Dub's";
        return -1;
    }

    // Only the top and the lowest button are compared; the number of a middle one plays no part.
    if (last.controlId != first.controlId + 1)
    {
        reason = "the Dub button's number is not the Guide's + 1";
        return -1;
    }

    return lane == 0 ? first.place : last.place;
}

namespace
{
    // Sorts indices rather than boxes, so that a result still points into the caller's unsorted
    // vector.
    std::vector<int> orderByTop (const std::vector<ScreenBox>& boxes, const std::vector<int>& indices)
    {
        auto order = indices;
        std::stable_sort (
            order.begin(), order.end(), [&boxes] (int a, int b) { return boxes[a].top < boxes[b].top; });
        return order;
    }

    std::vector<int> allIndices (size_t count)
    {
        std::vector<int> indices;

        for (size_t i = 0; i < count; ++i)
            indices.push_back (static_cast<int> (i));

        return indices;
    }
} // namespace

int pickAccessibleCapture (const ScreenBox& editor,
                           const std::vector<ScreenBox>& captures,
                           int lane,
                           juce::String& error)
{
    if (captures.size() != 2)
    {
        error = juce::String (static_cast<int> (captures.size())) + " accessible Capture buttons, not 2";
        return -1;
    }

    const auto W = editor.width();
    const auto H = editor.height();
    const auto order = orderByTop (captures, allIndices (captures.size()));

    // One bad box rejects both lanes. With an editor of 1000 x 600 a button must be 40 to 333 wide
    // and 8 to 75 high, and start at most 333 from the left edge.
    for (const auto& box : captures)
        if (! editor.contains (box) || box.width() < W / 25 || box.width() > W / 3 || box.height() < 8
            || box.height() > H / 8 || box.left - editor.left > W / 3)
        {
            error = "Capture bounds are outside the measured lane column";
            return -1;
        }

    const auto& first = captures[static_cast<size_t> (order[0])];
    const auto& second = captures[static_cast<size_t> (order[1])];

    // Boxes that merely touch are rejected too, and in an editor 600 high the tops must be at
    // least 60 apart.
    if (first.bottom >= second.top || second.top - first.top < H / 10)
    {
        error = "Guide and Dub Capture buttons are not in separate lanes";
        return -1;
    }

    return lane == 0 ? order[0] : order[1];
}

int pickRoleSelector (const ScreenBox& editor,
                      const std::vector<ScreenBox>& selectors,
                      const std::vector<ScreenBox>& captures,
                      int lane,
                      juce::String& error)
{
    const auto W = editor.width();
    const auto captureOrder = orderByTop (captures, allIndices (captures.size()));

    // Checked again here because the two lookups below index the order without a test of their
    // own.
    if (captureOrder.size() != 2)
    {
        error = juce::String (static_cast<int> (captures.size())) + " accessible Capture buttons, not 2";
        return -1;
    }

    const auto& guideCapture = captures[static_cast<size_t> (captureOrder[0])];
    const auto& dubCapture = captures[static_cast<size_t> (captureOrder[1])];
    std::vector<int> inColumn;

    for (size_t i = 0; i < selectors.size(); ++i)
    {
        const auto& box = selectors[i];

        // Combo boxes elsewhere in the editor are left out rather than treated as an error; only
        // those in the column are counted.
        if (box.left >= editor.left && box.right <= editor.left + W / 3 && box.top >= editor.top
            && box.bottom <= editor.bottom)
            inColumn.push_back (static_cast<int> (i));
    }

    const auto order = orderByTop (selectors, inColumn);

    // The count must be tested first: it keeps the two index expressions after it from running on
    // a shorter list.
    if (order.size() != 2 || selectors[static_cast<size_t> (order[0])].top < guideCapture.top
        || selectors[static_cast<size_t> (order[1])].top < dubCapture.top)
    {
        error = juce::String (static_cast<int> (order.size()))
                + " track-role selectors did not match the Capture lanes";
        return -1;
    }

    return lane == 0 ? order[0] : order[1];
}

juce::String trackRoleTarget (int lane) { return lane == 0 ? "Guide (Guide)" : "Dub track (Guide)"; }

bool isRoleOnTheWay (const juce::String& role, int lane)
{
    return role == "No assignment" || (lane != 0 && role == "Guide (Dub)");
}

// The target is tested first because it is not itself a role on the way. In the Dub lane "No
// assignment" to "Guide (Dub)" keeps going, and from there "Dub track (Guide)" is reached; in the
// Guide lane "Guide (Dub)" is stuck.
RoleStep judgeRoleStep (const juce::String& before, const juce::String& after, int lane)
{
    if (after == trackRoleTarget (lane))
        return RoleStep::reached;

    if (after == before || ! isRoleOnTheWay (after, lane))
        return RoleStep::stuck;

    return RoleStep::keepGoing;
}
} // namespace orvantide::platform
