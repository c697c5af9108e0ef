/*
 * Turns the waveform entries of a parsed view into PanelWave values and tolerates bad input: a
 * missing or non-numeric fraction leaves the default, one out of range is clamped, and a faulty
 * warp list is dropped as a whole. readWaves hands the entries of a row to readPanelWave, which
 * gets the time mapping from readWarp.
 */
#include "panel/PanelWave.h"

#include "panel/ViewValues.h"

#include <cmath>

namespace orvantide::panel
{
namespace
{
    bool readNumber (const juce::var& value, double& out)
    {
        // Strings and booleans are refused, so "0.5" in quotes counts as no number.
        if (! (value.isInt() || value.isInt64() || value.isDouble()))
            return false;

        out = (double) value;
        return std::isfinite (out);
    }

    bool isFraction (double value) { return value >= 0.0 && value <= 1.0; }

    std::vector<WarpPoint> readWarp (const juce::var& value)
    {
        const auto* entries = value.getArray();

        if (entries == nullptr || entries->size() < 2 || entries->size() > maxWarpPoints)
            return {};

        std::vector<WarpPoint> points;
        points.reserve ((size_t) entries->size());

        for (const auto& entry : *entries)
        {
            const auto* pair = entry.getArray();
            WarpPoint point;

            // One bad point discards the whole list. Two points may share an x, but x may not step
            // back.
            if (pair == nullptr || pair->size() != 2 || ! readNumber (pair->getReference (0), point.x)
                || ! readNumber (pair->getReference (1), point.y) || ! isFraction (point.x)
                || ! isFraction (point.y) || (! points.empty() && point.x < points.back().x))
                return {};

            points.push_back (point);
        }

        if (points.size() < 2 || points.front().x != 0.0 || points.back().x != 1.0)
            return {};

        return points;
    }
} // namespace

PanelWave readPanelWave (const juce::var& value)
{
    PanelWave wave;

    if (! isViewObject (value))
        return wave;

    wave.file = viewText (value, "file", 2048);

    double number = 0.0;

    if (readNumber (value["from"], number))
        wave.from = juce::jlimit (0.0, 1.0, number);

    // Read after from, which is its lower bound: from 0.6 with to 0.4 gives an empty part at 0.6,
    // and to 1.7 gives 1.0.
    if (readNumber (value["to"], number))
        wave.to = number < wave.from ? wave.from : juce::jmin (number, 1.0);

    if (value.hasProperty ("color"))
        wave.color = viewColour (value["color"], 0);

    wave.warp = readWarp (value["warp"]);
    return wave;
}

std::vector<PanelWave> readWaves (const juce::var& row, int maxCount)
{
    std::vector<PanelWave> waves;
    forEachViewObject (
        row["wave"], maxCount, [&] (const juce::var& element) { waves.push_back (readPanelWave (element)); });
    return waves;
}
} // namespace orvantide::panel
