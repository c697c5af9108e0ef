#pragma once

#include "align/engine/EngineFile.h"
#include "align/engine/WavReader.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvantide::align::engine
{
/** Reads a WAV file for analysis block by block, as one channel-averaged signal: the header is
    read and checked when the reader is made, and read() decodes the next frames into the
    caller's memory, so a recording need not be held whole at its own rate.

    Throws Fail as read_mono_wav does (codes 3 to 6, the same messages). Used by one thread. */
class MonoWavReader
{
public:
    explicit MonoWavReader (const std::string& path);

    /** The recording's rate, channels, bits, encoding and frame count (no samples). */
    const MonoAudio& format() const { return description; }

    std::int64_t framesLeft() const { return description.frames - framesRead; }

    /** Decodes the next count frames (at most framesLeft()) into out, calling the checkpoint
        once per buffer of at most 1 MiB read. */
    void read (float* out, std::int64_t count);

private:
    InputFile file;
    MonoAudio description;
    std::int64_t dataStart = 0;
    std::int64_t frameBytes = 0;
    std::int64_t framesRead = 0;
    bool positioned = false;
    std::vector<unsigned char> buffer;
};
} // namespace orvantide::align::engine
