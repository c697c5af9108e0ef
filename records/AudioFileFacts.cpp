/*
 * Captures a file's size, time and audio format, and compares a fresh capture with a stored one.
 * Both comparisons go through comparable, which demands complete facts and equal size and format;
 * stillMatches then adds path and time. Samples are not compared.
 */
#include "records/AudioFileFacts.h"

#include "records/AudioFileHelpers.h"

#include <cmath>

namespace orvantide::records
{
namespace
{
    bool allNumbersPositive (const AudioFileFacts& facts)
    {
        return facts.size > 0 && facts.modifiedMilliseconds > 0 && facts.sampleRate > 0.0
               && facts.bitDepth > 0 && facts.channels > 0 && facts.frames > 0;
    }

    bool sameSizeAndFormat (const AudioFileFacts& a, const AudioFileFacts& b)
    {
        // Path and time are left out so that a copy elsewhere can match.
        return a.size == b.size && a.bitDepth == b.bitDepth && a.channels == b.channels
               && a.frames == b.frames && std::abs (a.sampleRate - b.sampleRate) <= 0.000001;
    }

    bool comparable (const juce::File& file, const AudioFileFacts& stored, AudioFileFacts& captured)
    {
        // Incomplete stored facts fail before any audio is read.
        if (! file.existsAsFile() || ! AudioFileFacts::isComplete (stored))
            return false;

        captured = AudioFileFacts::capture (file);
        return allNumbersPositive (captured) && sameSizeAndFormat (captured, stored);
    }
} // namespace

AudioFileFacts AudioFileFacts::capture (const juce::File& file)
{
    AudioFileFacts facts;
    facts.path = file.getFullPathName();

    if (! file.existsAsFile())
        return facts;

    facts.size = file.getSize();
    facts.modifiedMilliseconds = file.getLastModificationTime().toMilliseconds();

    // If a WAV header needs repair, these values may come from a repaired temporary copy, while
    // size and time remain the file's own.
    const auto info = readAudioFileInfo (file);
    facts.sampleRate = info.sampleRate;
    facts.bitDepth = info.bitDepth;
    facts.channels = info.channels;
    facts.frames = info.lengthInSamples;
    return facts;
}

bool AudioFileFacts::isComplete (const AudioFileFacts& facts)
{
    return facts.path.isNotEmpty() && allNumbersPositive (facts);
}

bool AudioFileFacts::stillMatches (const juce::File& file, const AudioFileFacts& facts)
{
    AudioFileFacts captured;
    // The order matters: captured is filled only once comparable has passed its first checks.
    return comparable (file, facts, captured) && captured.path == facts.path
           && captured.modifiedMilliseconds == facts.modifiedMilliseconds;
}

bool AudioFileFacts::matches (const juce::File& file, const AudioFileFacts& facts)
{
    AudioFileFacts captured;
    return comparable (file, facts, captured);
}
} // namespace orvantide::records
