#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::records
{
/** The signature of one audio file as the recovery records store it: where it is, its size and
    time on disk, and its audio format. Proves later that a file is still the one recorded. */
struct AudioFileFacts
{
    juce::String path;
    int64_t size = 0;
    int64_t modifiedMilliseconds = 0;
    double sampleRate = 0.0;
    int32_t bitDepth = 0;
    int32_t channels = 0;
    int64_t frames = 0;

    /** The file's signature now; all numbers 0 when it does not exist or cannot be read as audio. */
    static AudioFileFacts capture (const juce::File& file);

    /** A path and all six numbers above 0. */
    static bool isComplete (const AudioFileFacts& facts);

    /** The file is still exactly the recorded one: same path, size, time and format. */
    static bool stillMatches (const juce::File& file, const AudioFileFacts& facts);

    /** The file holds audio of the same size and format, wherever it lies and whenever written. */
    static bool matches (const juce::File& file, const AudioFileFacts& facts);

    bool operator== (const AudioFileFacts&) const = default;
};
} // namespace orvantide::records
