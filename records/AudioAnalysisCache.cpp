/*
 * Reduces an audio file to 480 columns of lowest and highest sample level and remembers recent
 * results. A lookup compares path, time and size under the lock; a miss reads the audio unlocked,
 * then locks again to store the result. The entries stay in the order they were stored.
 */
#include "records/AudioAnalysisCache.h"

#include "records/AudioFileHelpers.h"

#include <algorithm>

namespace orvantide::records
{
AudioAnalysisCache::AudioAnalysisCache() { formats.registerBasicFormats(); }

AudioAnalysis AudioAnalysisCache::get (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    const auto path = file.getFullPathName();
    // Time and size are taken before the audio is read, so a file changed meanwhile misses on the
    // next call.
    const auto modified = file.getLastModificationTime().toMilliseconds();
    const auto size = file.getSize();

    {
        const juce::ScopedLock scope (lock);

        for (const auto& entry : entries)
            if (entry.path == path && entry.modifiedMilliseconds == modified && entry.size == size)
                return entry.analysis;
    }

    // Read the audio without holding the lock. A reader that fails inside gives no overview.
    AudioAnalysis analysis;

    try
    {
        analysis = analyse (file);
    }
    catch (const std::exception&)
    {
        // The invalid result is stored too, so the file is not tried again until its time or size
        // changes.
        analysis = {};
    }

    const juce::ScopedLock scope (lock);
    // Matching by path alone drops outdated entries and keeps one per file.
    entries.erase (
        std::remove_if (entries.begin(), entries.end(), [&] (const Entry& e) { return e.path == path; }),
        entries.end());

    // The front is the entry stored longest ago; a hit does not move an entry back.
    if (entries.size() >= maxEntries)
        entries.erase (entries.begin());

    entries.push_back ({ path, modified, size, analysis });
    return analysis;
}

AudioAnalysis AudioAnalysisCache::analyse (const juce::File& file)
{
    AudioAnalysis analysis;
    const auto reader = openCheckedReader (formats, file);

    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->sampleRate <= 0.0)
        return analysis;

    const auto length = reader->lengthInSamples;
    const auto channelsToRead = reader->numChannels >= 2 ? 2 : 1;
    analysis.sampleRate = reader->sampleRate;
    analysis.channels = (int32_t) reader->numChannels;
    analysis.durationSeconds = (double) length / reader->sampleRate;
    analysis.minimums.resize (AudioAnalysis::columnCount);
    analysis.maximums.resize (AudioAnalysis::columnCount);

    for (int column = 0; column < AudioAnalysis::columnCount; ++column)
    {
        // Multiplying before dividing spreads the remainder: 1000 samples give columns 0-2, 2-4
        // and, last, 997-1000.
        const auto start = (juce::int64) column * length / AudioAnalysis::columnCount;
        const auto end = (juce::int64) (column + 1) * length / AudioAnalysis::columnCount;
        // With fewer than 480 samples some columns are empty; they read one sample, and neighbours
        // repeat it.
        const auto count = std::max<juce::int64> (1, end - start);

        juce::Range<float> levels[2];
        reader->readMaxLevels (start, count, levels, channelsToRead);

        auto low = levels[0].getStart();
        auto high = levels[0].getEnd();

        if (channelsToRead == 2)
        {
            low = std::min (low, levels[1].getStart());
            high = std::max (high, levels[1].getEnd());
        }

        // Floating-point audio can exceed full scale.
        analysis.minimums[(size_t) column] = juce::jlimit (-1.0f, 1.0f, low);
        analysis.maximums[(size_t) column] = juce::jlimit (-1.0f, 1.0f, high);
    }

    analysis.valid = true;
    return analysis;
}
} // namespace orvantide::records
