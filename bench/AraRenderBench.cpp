// Times the KIVO ARA host's renders through the test ARA editor: the offline render of a whole
// clip session to a 24-bit WAV file (seconds of audio per second of wall time) and the positioned
// block render of 512 frames that the lane renderers call (microseconds per block).
// Usage: orv_ara_render_bench [clip seconds]   (default 60)

#include "ara/EditAraHost.h"
#include "plugins/Vst3AraFactorySource.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace orvantide::records;

namespace
{
constexpr double rate = 48000.0;

/** The build tree's test editor; under wine the build's Unix paths lie on drive Z:. */
juce::File editorBundle()
{
    juce::String folder (ORV_TEST_VST3_FOLDER);
#if defined(_WIN32)
    folder = "Z:" + folder.replaceCharacter ('/', '\\');
#endif
    return juce::File (folder).getChildFile ("Vovious.vst3");
}

// Builds the whole clip in memory and writes it in one call; false when no writer could be made or
// the write failed. The right channel runs at twice the left one's frequency, so the two differ.
bool writeSource (const juce::File& file, int seconds)
{
    const auto frames = static_cast<int> (rate) * seconds;
    juce::AudioBuffer<float> audio (2, frames);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, 0.25f * std::sin (0.01f * static_cast<float> (i) * (c + 1.0f)));

    // A FileOutputStream appends to a file that exists, so an old one has to go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 24, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, frames);
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    // At least one second, also for text that reads as 0. That gives 93 blocks or more, so the
    // statistics below never divide by zero or index an empty list.
    const auto seconds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 60;
    const auto folder = juce::File::createTempFile ("ara-render-bench");
    folder.createDirectory();
    const auto source = folder.getChildFile ("clip.wav");

    if (! writeSource (source, seconds))
    {
        std::printf ("could not write the source\n");
        return 1;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    SharedTempoMap tempoMap;
    orvantide::plugins::Vst3AraFactorySource factorySource;
    orvantide::ara::EditAraHost host (tempoMap, formats, factorySource);
    orvantide::ara::EditAraHost::ClipSessionRequest request;
    request.preparedSource = source;
    request.sampleRate = rate;

    // The session is opened only after the plug-in has loaded; the status text is printed for
    // whichever step failed.
    if (! host.loadPlugin (editorBundle(), rate, {}) || ! host.openClipSession (request))
    {
        std::printf ("%s\n", host.statusText().toRawUTF8());
        return 1;
    }

    const auto renderStart = std::chrono::steady_clock::now();
    const bool rendered = host.renderToFile (folder.getChildFile ("edited.wav"), 24);
    // Read before the result is checked, so the time covers the render and its file writing but no
    // printing.
    const auto renderSeconds = secondsSince (renderStart);

    if (! rendered)
    {
        std::printf ("%s\n", host.statusText().toRawUTF8());
        return 1;
    }

    std::printf ("offline render: %d s of stereo audio in %.3f s = %.1f s of audio per second\n",
                 seconds,
                 renderSeconds,
                 seconds / renderSeconds);

    juce::AudioBuffer<float> out (2, 512);
    // Whole blocks only: 60 s make exactly 5,625, while 1 s makes 93 and leaves its last 384
    // frames out.
    const auto blocks = static_cast<int> (rate) * seconds / 512;
    std::vector<double> times;
    // Room for all the times up front, so the list does not reallocate between timed blocks.
    times.reserve (static_cast<std::size_t> (blocks));

    for (int b = 0; b < blocks; ++b)
    {
        const auto start = std::chrono::steady_clock::now();
        host.renderBlockAt (out.getArrayOfWritePointers(), 2, static_cast<std::int64_t> (b) * 512, 512);
        // The elapsed time is worked out before push_back runs, so storing it is not part of the
        // measurement.
        times.push_back (secondsSince (start) * 1.0e6);
    }

    // Sorting lets the report pick its figures by index: of 5,625 times the median is at 2812, the
    // 99th percentile at 5568 and the maximum at the end.
    std::sort (times.begin(), times.end());
    double total = 0.0;

    for (const auto t : times)
        total += t;

    std::printf ("block render, 512 frames stereo: mean %.2f us, median %.2f us, 99th percentile %.2f us, "
                 "max %.2f us (%d blocks; real time allows %.0f us)\n",
                 total / static_cast<double> (times.size()),
                 times[times.size() / 2],
                 times[times.size() * 99 / 100],
                 times.back(),
                 blocks,
                 512.0 / rate * 1.0e6);

    // The session is closed before the folder holding its source clip is deleted.
    host.closeSession();
    folder.deleteRecursively();
    return 0;
}
