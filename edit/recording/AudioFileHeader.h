#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace orvantide::edit
{
/** The sample layout of a WAV or AIFF file, as the group Apply and the recording write need
    it to write samples in place: where the frames start, how many there are, and how each
    sample is stored. Only the formats KIVO writes are accepted: 16, 24 or 32-bit integers and
    32-bit floats. Every field is 0 when the file is refused early. */
struct AudioFileHeader
{
    bool ok = false;
    juce::String error;
    std::int64_t dataOffset = 0;
    std::int64_t frames = 0;
    std::int32_t channels = 0;
    std::int32_t bits = 0;
    bool bigEndian = false;
    bool isFloat = false;
    /** WAV only: an odd-sized data chunk ends exactly at the end of the file. */
    bool padByteMissing = false;
    double sampleRate = 0.0;

    /** Reads the header; never throws. [any thread] */
    static AudioFileHeader read (const juce::File& file);
};
} // namespace orvantide::edit
