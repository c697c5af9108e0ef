#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

namespace orvantide::records
{
/** The waveform overview of one file for the clip rows of the main window. */
struct AudioAnalysis
{
    static constexpr int columnCount = 480;

    std::vector<float> minimums;
    std::vector<float> maximums;
    double durationSeconds = 0.0;
    double sampleRate = 0.0;
    int32_t channels = 0;
    bool valid = false;
};

/** Keeps the overviews of the last 8 files analysed, keyed by path, modification time and size.
    Its lock is never held while audio is read, so two threads missing on one file both analyse it
    and the later result replaces the earlier. Any thread.
*/
class AudioAnalysisCache
{
public:
    AudioAnalysisCache();

    static constexpr size_t maxEntries = 8;

    /** The file's overview, from the cache or freshly computed; not valid when unreadable. */
    AudioAnalysis get (const juce::File& file);

private:
    struct Entry
    {
        juce::String path;
        int64_t modifiedMilliseconds = 0;
        int64_t size = 0;
        AudioAnalysis analysis;
    };

    AudioAnalysis analyse (const juce::File& file);

    juce::AudioFormatManager formats;
    juce::CriticalSection lock;
    std::vector<Entry> entries;
};
} // namespace orvantide::records
