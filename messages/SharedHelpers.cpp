/*
 * Helpers for curves, audio levels, byte buffers and paths that work on their arguments alone and
 * do not call one another.
 */
#include "messages/SharedHelpers.h"

namespace orvantide::messages
{
void clipCurveAtX (std::vector<CurvePoint>& points, double limit, bool keepFromLimit)
{
    auto isInside = [&] (const CurvePoint& p) { return keepFromLimit ? p.first >= limit : p.first <= limit; };

    std::vector<CurvePoint> kept;

    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& point = points[i];

        // The neighbours lie on different sides of the limit, so x1 differs from x0 and the
        // division is defined. From (0, 0) to (4, 8) with limit 1 the new point is (1, 2).
        if (i > 0 && isInside (points[i - 1]) != isInside (point))
        {
            const auto& [x0, y0] = points[i - 1];
            const auto& [x1, y1] = point;
            kept.emplace_back (limit, y0 + (y1 - y0) * (limit - x0) / (x1 - x0));
        }

        if (isInside (point))
            kept.push_back (point);
    }

    points = std::move (kept);
}

double rmsOfRange (const juce::AudioBuffer<float>& buffer, int start, int count)
{
    jassert (count > 0 && buffer.getNumChannels() > 0 && start >= 0
             && start + count <= buffer.getNumSamples());
    double sum = 0.0;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        const auto* samples = buffer.getReadPointer (channel);

        for (int i = start; i < start + count; ++i)
            sum += (double) samples[i] * (double) samples[i];
    }

    // The mean is taken over all channels together, not per channel.
    return std::sqrt (sum / ((double) count * (double) buffer.getNumChannels())) + 0.0000001;
}

void appendZeroPaddedString (std::vector<uint8_t>& bytes, const juce::String& text)
{
    const auto utf8 = text.toStdString();
    bytes.insert (bytes.end(), utf8.begin(), utf8.end());
    bytes.push_back (0);

    // In an empty buffer "abc" takes 4 bytes and "abcd" takes 8, because the closing zero is
    // written first.
    while (bytes.size() % 4 != 0)
        bytes.push_back (0);
}

juce::String pathSeparatorOf (const juce::String& path)
{
    return path.containsChar ('\\') && ! path.containsChar ('/') ? "\\" : "/";
}
} // namespace orvantide::messages
