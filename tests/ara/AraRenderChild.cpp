// A helper program for the render interruption tests: it opens one clip in the test editor and
// renders it to a WAV file the way KIVO does, so that a test can kill it half way, or limit the
// size of the files it may write (which makes its writes fail the way a full disk does).
//
//   AraRenderChild <editor bundle> <source wav> <target wav> <hang at seconds, or -1> [<bytes>]
//
// It prints "rendering" once the render begins, then one line "result=<0|1> <status>".

#include "ara/EditAraHost.h"
#include "plugins/Vst3AraFactorySource.h"
#include "platform/DynamicLibrary.h"
#include "plugins/Vst3Probe.h"
#include "tests/fixtures/TestAraEditorControl.h"
#include "tests/support/FileSizeLimit.h"

#include <cstdlib>
#include <iostream>

using namespace orvantide::plugins;
using namespace orvantide::records;

int main (int argc, char** argv)
{
    if (argc != 5 && argc != 6)
    {
        std::cerr
            << "usage: AraRenderChild <editor bundle> <source wav> <target wav> <hang seconds> [<bytes>]\n";
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const juce::File bundle (juce::String::fromUTF8 (argv[1]));
    const juce::File source (juce::String::fromUTF8 (argv[2]));
    const juce::File target (juce::String::fromUTF8 (argv[3]));
    const auto hangAt = juce::String (argv[4]).getDoubleValue();

    std::string error;
    const auto module = orvantide::platform::DynamicLibrary::open (
        moduleFileForBundle (bundle.getFullPathName()).toStdString(), error);
    using Export = orvtest::ITestAraEditorControl* (*) ();
    auto* controlExport =
        module != nullptr
            ? reinterpret_cast<Export> (module->findSymbol (orvtest::testAraEditorControlExport))
            : nullptr;

    if (controlExport == nullptr)
    {
        std::cout << "result=1 the test editor did not load: " << error << std::endl;
        return 1;
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    SharedTempoMap tempoMap;
    orvantide::plugins::Vst3AraFactorySource factorySource;
    orvantide::ara::EditAraHost host (tempoMap, formats, factorySource);

    orvantide::ara::EditAraHost::ClipSessionRequest request;
    request.preparedSource = source;

    if (! host.loadPlugin (bundle, 48000.0, {}) || ! host.openClipSession (request))
    {
        std::cout << "result=1 " << host.statusText() << std::endl;
        return 1;
    }

    if (hangAt >= 0.0)
        controlExport()->setRenderFault (orvtest::renderFault::hang, hangAt, 1.0e9, 1);

    if (argc == 6 && ! orvtest::limitFileSizes (std::atoll (argv[5])))
    {
        std::cout << "result=1 no file-size limit on this system" << std::endl;
        return 1;
    }

    std::cout << "rendering" << std::endl;
    const bool rendered = host.renderToFile (target, 24);
    std::cout << "result=" << (rendered ? 0 : 1) << " " << host.statusText() << std::endl;
    return rendered ? 0 : 1;
}
