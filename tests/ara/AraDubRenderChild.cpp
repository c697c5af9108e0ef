// A helper program for the TELVA render tests: it renders the first Dub with the test aligner
// the way TELVA does, with a limit on the size of the files it may write (which makes its writes
// fail the way a full disk does).
//
//   AraDubRenderChild <aligner bundle> <guide wav> <dub wav> <target wav> <bits> <bytes, or -1 for no limit>
//
// It prints one line "result=<0|1> <status>"; the status is the host's, on one line.

#include "ara/ARAHost.h"
#include "ara/ARASession.h"
#include "plugins/Vst3AraFactorySource.h"
#include "plugins/Vst3Probe.h"
#include "tests/support/FileSizeLimit.h"

#include <iostream>

using namespace orvantide::records;

namespace
{
bool limitFileSize (long long bytes) { return bytes < 0 || orvtest::limitFileSizes (bytes); }

int report (bool result, const juce::String& status)
{
    std::cout << "result=" << (result ? 0 : 1) << " " << status.replace ("\n", " | ") << std::endl;
    return result ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 7)
    {
        std::cerr << "usage: AraDubRenderChild <aligner bundle> <guide wav> <dub wav> <target wav> <bits> "
                     "<bytes>\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto bundle = juce::String::fromUTF8 (argv[1]);
    const juce::File guide (juce::String::fromUTF8 (argv[2]));
    const juce::File dub (juce::String::fromUTF8 (argv[3]));
    const juce::File target (juce::String::fromUTF8 (argv[4]));
    const auto bits = juce::String (argv[5]).getIntValue();
    const auto limit = juce::String (argv[6]).getLargeIntValue();

    // The framework finds a VST3 plug-in by its module file on Windows and by its bundle
    // folder elsewhere.
#if defined(_WIN32)
    const auto path = orvantide::plugins::moduleFileForBundle (bundle);
#else
    const auto path = bundle;
#endif
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, path);

    if (found.isEmpty())
        return report (false, "the test aligner was not found by a scan");

    const auto description = *found.getFirst();
    constexpr double rate = 48000.0;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    SharedTempoMap tempoMap;
    orvantide::plugins::Vst3AraFactorySource factorySource;
    auto host = std::make_unique<orvantide::ara::ARAHost> (factorySource);
    auto session = std::make_unique<orvantide::ara::ARASession> (tempoMap, formats);

    const auto opened = host->createFactory (description) && session->createDocument (host->factory())
                        && host->createEditorInstance (description, rate)
                        && session->loadAudioSources (guide, dub, {})
                        && session->bindEditorInstance (*host->editorInstance())
                        && session->buildPlaybackGraph() && host->prepareToPlay (rate, 512);

    auto result = false;
    juce::String status;

    if (! opened)
        status = "the session did not open: " + host->statusText() + " / " + session->statusText();
    else if (! limitFileSize (limit))
        status = "no file-size limit on this system";
    else
    {
        result = host->renderDub (*session, 1, target, bits, false);
        status = host->statusText();
    }

    // The owner's order: takes out of the renderers, instances gone, then the document.
    host->finishPendingRender();
    session->unbindInstances();
    host->releaseInstances();
    session.reset();
    host.reset();
    return report (result, status);
}
