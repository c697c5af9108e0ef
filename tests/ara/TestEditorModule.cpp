/*
 * Gives the ARA tests their way to the test editor, plus a writer for WAV input. A bundle name
 * becomes a path in the build tree, and from it comes the module file that both the control and
 * the factory are loaded from. Failures are read through that control, so they cover what the
 * module recorded for the whole process, not for one test.
 */
#include "TestEditorModule.h"

#include "plugins/Vst3AraFactorySource.h"
#include "platform/DynamicLibrary.h"
#include "plugins/Vst3Probe.h"
#include "support/BuildPaths.h"

#include <gtest/gtest.h>

using namespace orvantide::plugins;

namespace orvtest
{
juce::File fixtureBundle (const juce::String& name)
{
    return juce::File (
        buildTreePath (std::string (ORV_TEST_VST3_FOLDER) + "/" + name.toStdString() + ".vst3"));
}

juce::File testEditorBundle() { return fixtureBundle ("Vovious"); }

ITestAraEditorControl& testEditorControl()
{
    // Loaded once and kept: the module's record is the process's, as the host's loads share it.
    static const auto module = []
    {
        std::string error;
        auto library = orvantide::platform::DynamicLibrary::open (
            moduleFileForBundle (testEditorBundle().getFullPathName()).toStdString(), error);

        // A throw leaves the static uninitialised, so the next call tries to load the module
        // again.
        if (library == nullptr)
            throw std::runtime_error ("the test editor's module did not load: " + error);

        return library;
    }();

    using Export = ITestAraEditorControl* (*) ();
    auto* control = reinterpret_cast<Export> (module->findSymbol (testAraEditorControlExport));

    if (control == nullptr)
        throw std::runtime_error ("the test editor has no control export");

    return *control();
}

orvantide::araport::AraFactoryWrapper testEditorFactory()
{
    juce::PluginDescription description;
    description.name = "Vovious";
    description.hasARAExtension = true;
    description.fileOrIdentifier = moduleFileForBundle (testEditorBundle().getFullPathName());

    // The callback writes to this local by reference, so it has to run before
    // createAraFactoryAsync returns; the wrapper is handed back right after.
    orvantide::araport::AraFactoryWrapper factory;
    orvantide::plugins::Vst3AraFactorySource source;
    source.createAraFactoryAsync (description,
                                  [&factory] (orvantide::araport::AraFactoryResult result)
                                  { factory = std::move (result.araFactory); });
    return factory;
}

std::string testEditorFailures()
{
    auto& control = testEditorControl();
    std::string lines;

    // No failures give an empty string, so a test can compare with that and get the lines as its
    // message.
    for (std::int32_t i = 0; i < control.failureCount(); ++i)
        lines += std::string (control.failure (i)) + "\n";

    return lines;
}

void writeFloatWav (const juce::File& file,
                    double sampleRate,
                    int channels,
                    int frames,
                    const std::function<float (int, int)>& sample,
                    int bitsPerSample)
{
    juce::AudioBuffer<float> buffer (channels, frames);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            buffer.setSample (c, i, sample (c, i));

    // A JUCE FileOutputStream continues at the end of an existing file, so an old one has to go
    // first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file),
                             sampleRate,
                             static_cast<unsigned int> (channels),
                             bitsPerSample,
                             {},
                             0));
    // ASSERT leaves just this helper, and the calling test runs on. On success the writer owns the
    // stream and completes the file when it goes out of scope.
    ASSERT_NE (writer, nullptr);
    writer->writeFromAudioSampleBuffer (buffer, 0, frames);
}
} // namespace orvtest
