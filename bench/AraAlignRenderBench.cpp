// Times TELVA's ARA Dub renders: a Guide and 8 Dubs of 3 minutes (48 kHz, stereo, 32-bit float)
// rendered together through the test aligner, one thread per Dub, and reports the wall time, the
// peak heap memory allocated through new during the renders (the framework's buffers come from
// malloc and are not counted there) and the process's peak resident memory (Linux).
// Usage: orv_ara_render_bench [seconds per Dub] [Dubs]

#include "BenchSupport.h"

#include "ara/ARAHost.h"
#include "ara/ARASession.h"
#include "plugins/Vst3AraFactorySource.h"
#include "plugins/Vst3Probe.h"
#include "records/SharedTempoMap.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace orvantide::plugins;
using namespace orvantide::records;

#if ! defined(_WIN32)
#include <sys/resource.h>
#endif

namespace
{
// The takes are written and the plug-ins prepared at this one rate, so neither side has to
// convert.
constexpr double rate = 48000.0;

// Writes a stereo 32-bit float take block by block, so memory stays at one block of 65,536 frames
// whatever the length. The writer closes the file as it goes out of scope, so the returned file is
// complete.
juce::File writeTake (const juce::File& folder, const juce::String& name, int take, int frames)
{
    const auto file = folder.getChildFile (name);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), rate, 2, 32, {}, 0));
    juce::AudioBuffer<float> block (2, 65536);

    for (int start = 0; start < frames; start += block.getNumSamples())
    {
        // The last block is cut to what is left: 8,640,000 frames make 131 full blocks and one of
        // 54,784.
        const auto n = std::min (block.getNumSamples(), frames - start);

        // The remainder keeps the sine's argument small enough for float precision. It wraps
        // almost without a step, as 62832 * 0.01 is very near 200 pi. Each take is shifted by 1
        // radian and the right channel by 0.01, so no two signals are equal.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block.setSample (
                    c,
                    i,
                    0.25f * std::sin (0.01f * static_cast<float> ((start + i) % 62832 + take * 100 + c)));

        writer->writeFromAudioSampleBuffer (block, 0, n);
    }

    return file;
}

/** The process's peak resident memory in MB, or -1 where it is not measured. */
double peakResidentMegabytes()
{
#if defined(_WIN32)
    return -1.0;
#else
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes. It is the highest value of the whole process so far,
    // setup included, not of the renders alone.
    return static_cast<double> (usage.ru_maxrss) / 1024.0;
#endif
}

juce::PluginDescription alignerDescription()
{
    const juce::File bundle (juce::String (ORV_TEST_VST3_FOLDER) + "/VocAlign.vst3");
#if defined(_WIN32)
    const auto path = moduleFileForBundle (bundle.getFullPathName());
#else
    const auto path = bundle.getFullPathName();
#endif
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, path);
    return found.isEmpty() ? juce::PluginDescription() : *found.getFirst();
}
} // namespace

int main (int argc, char** argv)
{
    const auto seconds = argc > 1 ? std::atof (argv[1]) : 180.0;
    // Text that is not a number reads as 0 and becomes 1 Dub; 12 becomes 8.
    const auto dubs = argc > 2 ? std::clamp (std::atoi (argv[2]), 1, 8) : 8;
    const auto frames = static_cast<int> (seconds * rate);
    const juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::createTempFile ("ara-render-bench");
    folder.createDirectory();

    const auto description = alignerDescription();
    SharedTempoMap tempoMap;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    orvantide::plugins::Vst3AraFactorySource factorySource;
    orvantide::ara::ARAHost host (factorySource);
    orvantide::ara::ARASession session (tempoMap, formats);

    juce::StringArray added;

    // Dub 1 is passed to loadAudioSources on its own, so the list starts at 2 and stays empty for
    // a single Dub.
    for (int n = 2; n <= dubs; ++n)
        added.add (writeTake (folder, "dub" + juce::String (n) + ".wav", n, frames).getFullPathName());

    // The chain stops at the first failure, which keeps later steps from using a factory or an
    // editor instance that was not created. The guide and the first Dub are written only once the
    // chain gets that far.
    const auto ready = host.createFactory (description) && session.createDocument (host.factory())
                       && host.createEditorInstance (description, rate)
                       && (dubs < 2 || host.createAddedDubInstances (description, rate, dubs - 1))
                       && session.loadAudioSources (writeTake (folder, "guide.wav", 0, frames),
                                                    writeTake (folder, "dub.wav", 1, frames),
                                                    added)
                       && session.bindEditorInstance (*host.editorInstance());
    bool bound = ready;

    for (int i = 0; bound && i < host.dubInstanceCount(); ++i)
        bound = session.bindDubInstance (*host.dubInstance (i));

    if (! bound || ! session.buildPlaybackGraph() || ! host.prepareToPlay (rate, 512))
    {
        std::printf ("could not set up the session: %s / %s\n",
                     host.statusText().toRawUTF8(),
                     session.statusText().toRawUTF8());
        folder.deleteRecursively();
        return 1;
    }

    std::vector<orvantide::ara::ARAHost::DubRequest> requests;

    for (int n = 1; n <= dubs; ++n)
        requests.emplace_back (n, folder.getChildFile ("aligned" + juce::String (n) + ".wav"));

    // Taken after setup, so memory already held by the session and the requests lies in the
    // baseline and only what the renders add shows in the peak.
    const auto baseline = orvantide::bench::startHeapPeak();
    const auto start = std::chrono::steady_clock::now();
    const auto results = host.renderDubs (session, requests, 24, false);
    const auto wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    int failed = 0;

    // A failed Dub does not end the report; it only turns the exit code to 1.
    for (const auto& result : results)
        if (! result.ok)
        {
            ++failed;
            std::printf ("Dub %d failed: %s\n", result.dub, result.message.toRawUTF8());
        }

    const auto resident = peakResidentMegabytes();
    const auto residentText =
        resident >= 0.0 ? juce::String (resident, 1) + " MB" : juce::String ("not measured here");
    // The speed is per Dub because all render within the same wall time: 180 s in 6 s is 30x. The
    // last figure is for comparison: 8 Dubs of 8,640,000 frames, 2 channels and 4 bytes make 527.3
    // MB.
    std::printf (
        "%d Dubs of %.0f s stereo at 48 kHz through the test aligner: wall %.2f s (%.1fx real time "
        "per Dub), peak heap through new during the renders %.2f MB, peak resident memory of the process %s "
        "(the whole Dubs would take %.1f MB)\n",
        dubs,
        seconds,
        wall,
        seconds / wall,
        orvantide::bench::heapPeakMegabytesSince (baseline),
        residentText.toRawUTF8(),
        dubs * static_cast<double> (frames) * 2.0 * 4.0 / (1024.0 * 1024.0));

    // Teardown runs against the setup order: instances are unbound before they are released, and
    // the document is closed before its plug-in is unloaded. The folder goes last because the
    // session's sources lie in it.
    session.unbindInstances();
    host.releaseInstances();
    session.closeDocument();
    host.unloadPlugin();
    folder.deleteRecursively();
    return failed == 0 ? 0 : 1;
}
