#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace orvantide::panel
{
/** One point of a wave's time mapping: x of the drawn part maps to y of the file's part. */
struct WarpPoint
{
    double x = 0.0;
    double y = 0.0;

    bool operator== (const WarpPoint&) const = default;
};

/** One piece of waveform drawn in a panel row: an audio file and the part of it shown. Also
    what the waveform-peaks thread is asked for. */
struct PanelWave
{
    juce::String file;
    /** Start and end of the drawn part as fractions of the file; 0 <= from <= to <= 1. */
    double from = 0.0;
    double to = 1.0;
    /** ARGB; 0 means the piece has no colour of its own. */
    juce::uint32 color = 0;
    /** Empty for a straight mapping; else at least two points from x 0 to x 1, x never
        decreasing, every value in 0..1. */
    std::vector<WarpPoint> warp;

    bool operator== (const PanelWave&) const = default;
};

constexpr int maxWavesPerRow = 64;
constexpr int maxWarpPoints = 64;

/** Reads one wave; a value that is not an object gives the defaults. [message thread] */
PanelWave readPanelWave (const juce::var& value);

/** Reads the array "wave" of a row, at most maxCount pieces. */
std::vector<PanelWave> readWaves (const juce::var& row, int maxCount = maxWavesPerRow);
} // namespace orvantide::panel
