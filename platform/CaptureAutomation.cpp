#include "platform/CaptureAutomation.h"

#include <algorithm>
#include <cstdlib>

namespace orvantide::platform
{
bool isCaptureButtonShape (int width, int height, int editorWidth)
{
    if (width <= 0 || height <= 0 || editorWidth <= 0)
        return false;

    const auto aspect = static_cast<double> (width) / height;
    const auto share = static_cast<double> (width) / editorWidth;
    return aspect >= 2.5 && aspect <= 8.0 && share >= 0.03 && share <= 0.25;
}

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

    for (const auto& candidate : candidates)
        if (std::abs (candidate.left - first.left) > editorWidth / 50)
        {
            reason = "candidates are not in one column";
            return -1;
        }

    if (count == 3)
    {
        const auto& middle = candidates[1];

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

    if (last.controlId != first.controlId + 1)
    {
        reason = "the Dub button's number is not the Guide's + 1";
        return -1;
    }

    return lane == 0 ? first.place : last.place;
}
} // namespace orvantide::platform
