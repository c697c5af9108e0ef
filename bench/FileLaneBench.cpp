// Times the file lanes of a session that plays its clips from files: how long a lane takes to
// open, check and map its files (setClips), and how long the renderer's 512-frame block takes
// (microseconds, mean and longest) over a lane of clips with fades, for 8 lanes in turn, as
// 8 lane renderers would ask for them.
// Usage: orv_file_lane_bench [seconds of audio per lane] [clips per lane]   (default 120 and 20)

#include "edit/renderer/FileLaneSource.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#if ! defined(_WIN32)
#include <sys/resource.h>
#endif

using orvantide::edit::FileLaneSource;

namespace
{
constexpr double rate = 48000.0;
constexpr int lanes = 8;
constexpr int blockFrames = 512;

bool writeTake (const juce::File& file, int frames, int bits)
{
    juce::AudioBuffer<float> audio (2, frames);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, 0.25f * std::sin (0.01f * static_cast<float> (i) * (c + 1.0f)));

    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, bits, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (audio, 0, frames);
}

/** Page faults of this process so far (minor + major); 0 where the system does not say. */
long pageFaults()
{
#if ! defined(_WIN32)
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
#else
    return 0;
#endif
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}
} // namespace

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? std::max (1, std::atoi (argv[1])) : 120;
    const auto clipsPerLane = argc > 2 ? std::max (1, std::atoi (argv[2])) : 20;
    const auto frames = static_cast<int> (rate) * seconds;

    const auto folder = juce::File::createTempFile ("file-lane-bench");
    folder.createDirectory();

    std::vector<std::shared_ptr<FileLaneSource>> sources;
    double openSeconds = 0.0;

    for (int lane = 0; lane < lanes; ++lane)
    {
        // Each lane's take at 24 bits, its clips end to end over it, each its own span of the file.
        const auto take = folder.getChildFile ("take-" + juce::String (lane) + ".wav");

        if (! writeTake (take, frames, 24))
        {
            std::fprintf (stderr, "could not write %s\n", take.getFullPathName().toRawUTF8());
            return 1;
        }

        std::vector<FileLaneSource::LaneClip> clips;
        const auto length = std::int64_t (frames / clipsPerLane);

        for (int k = 0; k < clipsPerLane; ++k)
        {
            const auto start = std::int64_t (k) * length;
            clips.push_back (
                { "clip-" + juce::String (k), start, length, 0.8f, { take.getFullPathName(), 0 }, {} });
        }

        auto source = std::make_shared<FileLaneSource>();
        juce::String error;
        const auto opening = std::chrono::steady_clock::now();

        if (! source->setClips (std::move (clips), rate, error))
        {
            std::fprintf (stderr, "setClips: %s\n", error.toRawUTF8());
            return 1;
        }

        openSeconds += secondsSince (opening);
        source->setPlayEdits (true);
        sources.push_back (std::move (source));
    }

    std::vector<float> left (blockFrames), right (blockFrames);
    float* channels[] = { left.data(), right.data() };
    double longest = 0.0;
    double total = 0.0;
    std::int64_t over100us = 0;
    std::int64_t blocks = 0;
    double checksum = 0.0;
    const auto faultsBefore = pageFaults();

    for (std::int64_t position = 0; position + blockFrames <= frames; position += blockFrames)
    {
        for (auto& source : sources)
        {
            const auto start = std::chrono::steady_clock::now();
            source->render (channels, 2, position, blockFrames);
            const auto took = secondsSince (start);
            longest = std::max (longest, took);
            over100us += took > 100.0e-6 ? 1 : 0;
            total += took;
            ++blocks;
            checksum += left[0] + right[blockFrames - 1];
        }
    }

    const auto faults = pageFaults() - faultsBefore;
    const auto audioSeconds = double (blocks) * blockFrames / rate;
    std::printf (
        "file lanes: %d lanes x %d clips, %d s of 24-bit stereo each\n", lanes, clipsPerLane, seconds);
    std::printf ("setClips (open, check, map, warm): %.2f ms per lane\n", openSeconds * 1000.0 / lanes);
    std::printf (
        "render: %lld blocks of %d frames, mean %.2f us, longest %.2f us, %.0fx real time per lane\n",
        static_cast<long long> (blocks),
        blockFrames,
        total * 1.0e6 / double (blocks),
        longest * 1.0e6,
        audioSeconds / std::max (total, 1.0e-9));
    std::printf ("page faults while rendering: %ld (the files were mapped and warmed when set)\n", faults);
    std::printf ("blocks above 100 us: %lld (a loaded machine preempts some)\n",
                 static_cast<long long> (over100us));
    std::printf ("(checksum %.3f)\n", checksum);

    sources.clear();
    folder.deleteRecursively();
    return 0;
}
