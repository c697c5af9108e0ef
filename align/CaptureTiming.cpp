#include "align/CaptureTiming.h"

namespace orvantide::align
{
namespace
{
    constexpr int shortestDelayMs = 50;
    constexpr int longestDelayMs = 5000;

    bool takeDelay (const juce::var& settings, const char* key, std::uint32_t& delayMs)
    {
        const auto value = settings.getProperty (key, {});

        if (! (value.isInt() || value.isInt64() || value.isDouble()))
            return false;

        const auto number = static_cast<double> (value);

        if (! std::isfinite (number))
            return false;

        const auto clamped = juce::jlimit ((double) shortestDelayMs, (double) longestDelayMs, number);
        delayMs = static_cast<std::uint32_t> (static_cast<int> (clamped));
        return true;
    }
} // namespace

CaptureTiming loadCaptureTiming (const juce::File& dataRoot)
{
    CaptureTiming timing;
    const auto file = dataRoot.getChildFile ("capture-timing.json");

    if (! file.existsAsFile())
        return timing;

    const auto settings = juce::JSON::parse (file.loadFileAsString());

    if (! settings.isObject())
        return timing;

    bool taken = false;
    taken |= takeDelay (settings, "editorPaintMs", timing.editorPaintMs);
    taken |= takeDelay (settings, "selectionMs", timing.selectionMs);
    taken |= takeDelay (settings, "settleMs", timing.settleMs);
    taken |= takeDelay (settings, "betweenLanesMs", timing.betweenLanesMs);
    timing.fromFile = taken;
    return timing;
}
} // namespace orvantide::align
