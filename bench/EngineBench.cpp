// Times the built-in alignment engine's analysis, take offset estimate, path search and confidence
// model on generated Guide/Dub pairs of 60 s and 480 s (48 kHz, 24-bit mono), and reports frames
// per second and the peak heap memory of each stage, and the time per FFT frame, per resampled
// sample and per path cell beside the floors of this kind of machine. Then lines up 8 Dubs of 60 s
// with one Guide through the built-in aligner (analysis, search and render on its worker pool) and
// reports the wall time. Last, times the time-stretchers alone on a 48 kHz stereo Dub through maps
// of several ratios, and measures how well they keep a voice (bench/VoiceMeasurements.h).
//
// Usage: orv_engine_bench [seconds ...] [--dubs=seconds] [--render=seconds] [--voice=seconds]
//        (--dubs=0 leaves the 8-Dub run out, --render=0 the stretcher run, --voice=0 the voice run)

#include "BenchSupport.h"
#include "SyntheticVoice.h"
#include "VoiceMeasurements.h"

#include "align/engine/AnalysisBuffers.h"
#include "align/engine/BuiltInAlignAdapter.h"
#include "align/engine/PowerSpectrum.h"
#include "align/engine/TakeOffset.h"
#include "align/engine/ConfidenceModel.h"
#include "align/engine/WavWriter.h"
#include "align/engine/WsolaRenderer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>

namespace
{
namespace engine = orvantide::align::engine;
using Clock = std::chrono::steady_clock;

constexpr double rate = 48000.0;

/** Starts measuring one stage: the peak is counted from the memory in use now. */
struct Stage
{
    Stage()
        : start (Clock::now())
        , processorStart (orvantide::bench::threadProcessorSeconds())
        , baseline (orvantide::bench::startHeapPeak())
    {
    }

    double seconds() const { return std::chrono::duration<double> (Clock::now() - start).count(); }
    /** The processor time this thread had since the start: on a loaded machine, the part of
        the wall time the stage really ran. */
    double processorSeconds() const { return orvantide::bench::threadProcessorSeconds() - processorStart; }
    double peakMegabytes() const { return orvantide::bench::heapPeakMegabytesSince (baseline); }

    Clock::time_point start;
    double processorStart;
    std::int64_t baseline;
};

/** The Guide performed again: late by `late` seconds, drifting by up to +-drift over 20 s,
    with its own noise. */
std::vector<float> performAgain (const std::vector<float>& guide,
                                 double late = 0.06,
                                 double drift = 0.03,
                                 std::uint32_t noiseSeed = 99)
{
    return orvtest::performedWithDrift (guide, rate, late, drift, noiseSeed);
}

void writeWav (const std::string& path, const std::vector<float>& samples)
{
    engine::WavInfo format;
    format.sampleRate = (std::uint32_t) rate;
    format.channels = 1;
    format.bitsPerSample = 24;
    format.formatTag = 1;
    engine::WavWriter writer;
    writer.open (path, format);
    writer.write ({ samples }, (std::int64_t) samples.size());
    writer.finalise();
}

/** What a step costs when done about as fast as machines of the project's kind allow, estimated
    when the engine's analysis and search were last made faster: a real-input 512-point FFT from
    a well-kept library, a single-precision polyphase filter of the analysis's 109 taps, and a
    band cell's costs in vectorised single precision. Printed beside what the engine takes, so
    that each run shows how far it is from them. */
constexpr double fftFrameFloorMicroseconds[2] = { 0.5, 1.0 };
constexpr double decimatedSampleFloorNanoseconds[2] = { 7.0, 10.0 };
constexpr double pathCellFloorNanoseconds = 7.0;

/** The fastest of three runs of a step, in seconds. */
template <typename Step>
double fastestOfThree (Step step)
{
    double fastest = 1e30;
    for (int run = 0; run < 3; ++run)
    {
        const auto start = Clock::now();
        step();
        fastest = std::min (fastest, std::chrono::duration<double> (Clock::now() - start).count());
    }
    return fastest;
}

/** Times the analysis's FFT frame and resampled sample on the Dub, and prints them and the search's
    time per band cell beside their floors. */
void printFloors (const std::string& dubPath, double searchSeconds, double guideFrames)
{
    const auto source = engine::read_mono_wav (dubPath);
    std::vector<float> signal;
    const double resampling = fastestOfThree (
        [&] {
            engine::resample_to_16k (source.samples.data(), source.samples.size(), source.sampleRate, signal);
        });
    const auto outputs = (double) signal.size();

    // Four frames per call, as the analysis takes them.
    engine::PowerSpectrum spectrum;
    constexpr std::size_t lanes = engine::PowerSpectrum::lanes;
    std::vector<float> power ((std::size_t) engine::PowerSpectrum::bins * lanes);
    float* powers[lanes];
    for (std::size_t lane = 0; lane < lanes; ++lane)
        powers[lane] = power.data() + lane * (std::size_t) engine::PowerSpectrum::bins;
    const auto frames = signal.size() < 400 ? (std::size_t) 0 : (signal.size() - 400) / 160 + 1;
    const double spectra = fastestOfThree (
        [&]
        {
            for (std::size_t t = 0; t + lanes <= frames; t += lanes)
            {
                const float* four[lanes];
                for (std::size_t lane = 0; lane < lanes; ++lane)
                    four[lane] = signal.data() + (t + lane) * 160;
                spectrum.computeFour (four, powers);
            }
        });

    const double perFrame = spectra / (double) std::max<std::size_t> (frames, 1) * 1e6;
    const double perSample = resampling / std::max (outputs, 1.0) * 1e9;
    const double perCell = searchSeconds / (guideFrames * (2.0 * engine::pathBandHalfWidth + 1.0)) * 1e9;
    std::printf ("  per FFT frame        %7.2f us  (floor about %.1f-%.1f us: %.1f-%.1fx)\n",
                 perFrame,
                 fftFrameFloorMicroseconds[0],
                 fftFrameFloorMicroseconds[1],
                 perFrame / fftFrameFloorMicroseconds[1],
                 perFrame / fftFrameFloorMicroseconds[0]);
    std::printf ("  per resampled sample %7.2f ns  (floor about %.0f-%.0f ns: %.1f-%.1fx)\n",
                 perSample,
                 decimatedSampleFloorNanoseconds[0],
                 decimatedSampleFloorNanoseconds[1],
                 perSample / decimatedSampleFloorNanoseconds[1],
                 perSample / decimatedSampleFloorNanoseconds[0]);
    std::printf ("  per path cell        %7.2f ns  (floor about %.0f ns: %.1fx)\n",
                 perCell,
                 pathCellFloorNanoseconds,
                 perCell / pathCellFloorNanoseconds);
}

void runPair (double seconds, const std::filesystem::path& scratch)
{
    // Each duration has its own files: the writer never replaces a file.
    char name[32];
    std::snprintf (name, sizeof (name), "pair-%.3f", seconds);
    const auto folder = scratch / name;
    std::filesystem::create_directories (folder);
    const auto guidePath = (folder / "guide.wav").string();
    const auto dubPath = (folder / "dub.wav").string();
    {
        const auto guide = orvtest::makeVoice ({ rate, seconds, 2024, 0.3, 1e-4 });
        writeWav (guidePath, guide);
        writeWav (dubPath, performAgain (guide));
    }

    Stage analysis;
    const auto pair = engine::analyse_pair (guidePath, dubPath, {});
    const double analysisSeconds = analysis.seconds();
    const double analysisProcessorSeconds = analysis.processorSeconds();
    const double analysisPeak = analysis.peakMegabytes();
    const auto guideFrames = (double) pair.guide.frameTimes.size();
    const auto dubFrames = (double) pair.dub.frameTimes.size();

    // The search and the model are repeated and the fastest run is reported: other work on
    // the machine only ever makes a run slower. The search keeps its buffers from run to run,
    // as a worker of an Align does from Dub to Dub; the first run makes them.
    constexpr int repeats = 3;
    double searchSeconds = 1e30, searchProcessorSeconds = 1e30, firstSearchSeconds = 0.0, searchPeak = 0.0,
           confidenceSeconds = 1e30, confidencePeak = 0.0, offsetSeconds = 1e30,
           offsetProcessorSeconds = 1e30, offsetPeak = 0.0;
    engine::TakeOffset offset;
    engine::SearchResult result;
    engine::Confidence judged;
    engine::AnalysisBuffers buffers;
    for (int run = 0; run < repeats; ++run)
    {
        Stage estimate;
        offset = engine::estimate_take_offset (pair.guide, pair.dub, engine::pathBandHalfWidth);
        offsetSeconds = std::min (offsetSeconds, estimate.seconds());
        offsetProcessorSeconds = std::min (offsetProcessorSeconds, estimate.processorSeconds());
        offsetPeak = std::max (offsetPeak, estimate.peakMegabytes());

        result = {};
        Stage search;
        result = engine::search_path (pair, {}, &buffers);
        if (run == 0)
            firstSearchSeconds = search.seconds();
        searchSeconds = std::min (searchSeconds, search.seconds());
        searchProcessorSeconds = std::min (searchProcessorSeconds, search.processorSeconds());
        searchPeak = std::max (searchPeak, search.peakMegabytes());

        Stage confidence;
        judged = engine::confidence_model (result, result.rows, pair, {});
        confidenceSeconds = std::min (confidenceSeconds, confidence.seconds());
        confidencePeak = std::max (confidencePeak, confidence.peakMegabytes());
    }

    std::printf ("pair %.0f s (48 kHz mono, %.0f Guide frames, %.0f Dub frames; search and confidence: "
                 "fastest of %d)\n",
                 seconds,
                 guideFrames,
                 dubFrames,
                 repeats);
    std::printf (
        "  analysis    %8.3f s  %10.0f frames/s  peak heap %7.1f MB  (read, resample, STFT, onsets)\n",
        analysisSeconds,
        (guideFrames + dubFrames) / analysisSeconds,
        analysisPeak);
    std::printf ("  take offset %8.3f s  %10.0f frames/s  peak heap %7.1f MB  (%.1f ms on the processor; "
                 "found %+.2f s, before the search)\n",
                 offsetSeconds,
                 guideFrames / offsetSeconds,
                 offsetPeak,
                 offsetProcessorSeconds * 1000.0,
                 offset.seconds);
    std::printf ("  path search %8.3f s  %10.0f frames/s  peak heap %7.1f MB  (%zu points, labels:%s; the "
                 "first run, making its buffers: %.3f s)\n",
                 searchSeconds,
                 guideFrames / searchSeconds,
                 searchPeak,
                 result.path.size(),
                 result.qualityLabels.empty() ? " none" : (" " + result.qualityLabels.front()).c_str(),
                 firstSearchSeconds);
    std::printf ("  confidence  %8.3f s  %10.0f frames/s  peak heap %7.1f MB  (overall %.3f%s)\n",
                 confidenceSeconds,
                 guideFrames / confidenceSeconds,
                 confidencePeak,
                 judged.overall,
                 judged.rejected ? ", rejected" : "");
    std::printf ("  on the processor: analysis %.3f s, path search %.3f s (%.2f ns a cell): what the thread "
                 "ran of the wall times, the rest went to other work on the machine\n",
                 analysisProcessorSeconds,
                 searchProcessorSeconds,
                 searchProcessorSeconds / (guideFrames * (2.0 * engine::pathBandHalfWidth + 1.0)) * 1e9);
    printFloors (dubPath, searchSeconds, guideFrames);
}
} // namespace

namespace
{
/** One Align press with 8 Dubs: the adapter's whole run, wall clock. */
void runEightDubs (double seconds, const std::filesystem::path& folder)
{
    namespace align = orvantide::align;
    constexpr int dubs = align::BuiltInAlignAdapter::maximumDubs;

    const auto guidePath = folder / "guide-8.wav";
    juce::Array<juce::File> furtherDubs;
    juce::File firstDub;
    {
        const auto guide = orvtest::makeVoice ({ rate, seconds, 77, 0.3, 1e-4 });
        writeWav (guidePath.string(), guide);
        for (int i = 0; i < dubs; ++i)
        {
            const auto path = folder / ("dub-" + std::to_string (i + 1) + ".wav");
            writeWav (path.string(),
                      performAgain (guide, 0.02 + 0.015 * i, 0.01 + 0.005 * i, 100u + (unsigned) i));
            const juce::File file (juce::String (path.string()));
            if (i == 0)
                firstDub = file;
            else
                furtherDubs.add (file);
        }
    }

    align::BuiltInAlignAdapter adapter;
    juce::String error;
    if (! adapter.selectIntegration (align::makeBuiltInIntegration(), error)
        || ! adapter.prepareDubs (
            juce::File (juce::String (guidePath.string())), firstDub, furtherDubs, rate, error))
    {
        std::fprintf (stderr, "8-Dub run could not start: %s\n", error.toRawUTF8());
        return;
    }

    const auto workers =
        align::BuiltInAlignAdapter::workerCountFor (dubs, (int) std::thread::hardware_concurrency());
    Stage run;
    const auto results = adapter.alignAll();
    const double wall = run.seconds();

    int aligned = 0;
    for (const auto& result : results)
        aligned += result.status == align::BuiltInAlignAdapter::DubStatus::aligned ? 1 : 0;
    std::printf (
        "8 Dubs of %.0f s against one Guide (48 kHz mono, %d worker threads of %u hardware threads)\n",
        seconds,
        workers,
        std::thread::hardware_concurrency());
    std::printf ("  whole run   %8.3f s wall  %6.2f s per Dub  %5.1fx real time  peak heap %7.1f MB  (%d of "
                 "%d aligned)\n",
                 wall,
                 wall / dubs,
                 seconds * dubs / wall,
                 run.peakMegabytes(),
                 aligned,
                 dubs);
    for (const auto& result : results)
        if (result.status != align::BuiltInAlignAdapter::DubStatus::aligned)
            std::printf ("  Dub %d not aligned: %s\n", result.dubNumber, result.note.toRawUTF8());
}
} // namespace

namespace
{
/** Counts what a render delivers and keeps nothing. */
class CountingSink : public engine::BlockSink
{
public:
    void write (const std::vector<std::vector<float>>&, std::int64_t n) override { frames += n; }
    std::int64_t frames = 0;
};

/** A map whose ratio alternates between 0.8 and 1.25 every half second of output. */
engine::WarpMap varyingMap (double seconds)
{
    engine::WarpMap map;
    double input = 0.0;
    for (int i = 0; i * 0.5 <= seconds; ++i)
    {
        map.anchors.push_back ({ i * 0.5, input });
        input += 0.5 * (i % 2 == 0 ? 0.8 : 1.25);
    }
    return map;
}

/** Each stretcher of this build renders `seconds` of output through maps of ratio 1, 0.5, 2
    and a varying one; reports the time, the speed as a multiple of real time and the peak heap. */
void runRenders (double seconds)
{
    const auto voice = orvtest::makeVoice ({ rate, 2.0 * seconds + 1.0, 31, 0.3, 1e-4 });
    engine::SourceAudio source;
    source.sampleRate = (std::uint32_t) rate;
    source.channels = 2;
    source.bitsPerSample = 24;
    source.formatTag = 1;
    source.samples = { voice, orvtest::delayed (voice, 11, true) };
    source.frames = (std::int64_t) voice.size();
    const auto frames = (std::int64_t) (seconds * rate);

    auto constant = [&] (double ratio)
    {
        engine::WarpMap map;
        map.anchors = { { 0.0, 0.0 }, { seconds, ratio * seconds } };
        return map;
    };
    const std::pair<const char*, engine::WarpMap> maps[] = { { "ratio 1", {} },
                                                             { "ratio 0.5", constant (0.5) },
                                                             { "ratio 2", constant (2.0) },
                                                             { "0.8/1.25", varyingMap (seconds) } };

    std::vector<std::unique_ptr<engine::Renderer>> renderers;
    renderers.push_back (std::make_unique<engine::WsolaRenderer> (engine::renderSeed));
    if (auto own = engine::make_renderer (engine::renderSeed); own->name() != renderers.front()->name())
        renderers.push_back (std::move (own));

    std::printf ("time-stretchers, %.0f s of 48 kHz stereo output (one thread)\n  engine: %s\n",
                 seconds,
                 engine::describe_engine().c_str());
    for (const auto& renderer : renderers)
        for (const auto& [label, map] : maps)
        {
            CountingSink sink;
            Stage render;
            renderer->render (source, map, frames, sink);
            const double taken = render.seconds();
            std::printf ("  %-16s %-10s %8.3f s  %6.1fx real time  peak heap %7.1f MB  (%lld frames)\n",
                         renderer->name().c_str(),
                         label,
                         taken,
                         seconds / taken,
                         render.peakMegabytes(),
                         (long long) sink.frames);
        }
}
} // namespace

int main (int argc, char** argv)
{
    std::vector<double> durations;
    double eightDubSeconds = 60.0;
    double renderSeconds = 60.0;
    double voiceSeconds = 8.0;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg (argv[i]);
        if (arg.rfind ("--dubs=", 0) == 0)
            eightDubSeconds = std::atof (arg.c_str() + 7);
        else if (arg.rfind ("--render=", 0) == 0)
            renderSeconds = std::atof (arg.c_str() + 9);
        else if (arg.rfind ("--voice=", 0) == 0)
            voiceSeconds = std::atof (arg.c_str() + 8);
        else
            durations.push_back (std::atof (argv[i]));
    }
    if (durations.empty())
        durations = { 60.0, 480.0 };

    std::random_device entropy;
    const auto folder =
        std::filesystem::temp_directory_path() / ("orvantide-engine-bench-" + std::to_string (entropy()));
    std::filesystem::create_directories (folder);

    int status = 0;
    try
    {
        for (double seconds : durations)
            if (seconds > 0.0)
                runPair (seconds, folder);
        if (eightDubSeconds > 0.0)
            runEightDubs (eightDubSeconds, folder);
        if (renderSeconds > 0.0)
            runRenders (renderSeconds);
        if (voiceSeconds > 0.0)
            orvantide::bench::runVoiceMeasurements (voiceSeconds, folder);
    }
    catch (const engine::Fail& failure)
    {
        std::fprintf (stderr, "engine failure %d: %s\n", failure.code, failure.message.c_str());
        status = 1;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "failure: %s\n", e.what());
        status = 1;
    }

    std::error_code ignored;
    std::filesystem::remove_all (folder, ignored);
    return status;
}
