/*
 * Gives tests access to the test aligner plug-in: its bundle, its scanned description, and the
 * control object its module exports. Setup problems throw with a message, so a missing fixture
 * isn't mistaken for a failed check.
 */
#include "TestAlignerModule.h"

#include "TestEditorModule.h"
#include "platform/DynamicLibrary.h"
#include "plugins/Vst3Probe.h"

#include <stdexcept>

using namespace orvantide::plugins;

namespace orvtest
{
juce::File testAlignerBundle() { return fixtureBundle ("VocAlign"); }

juce::PluginDescription testAlignerDescription()
{
    // The framework finds a VST3 plug-in by its module file on Windows and by its bundle
    // folder elsewhere.
#if defined(_WIN32)
    const auto path = moduleFileForBundle (testAlignerBundle().getFullPathName());
#else
    const auto path = testAlignerBundle().getFullPathName();
#endif
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, path);

    if (found.isEmpty())
        throw std::runtime_error ("the test aligner was not found by a scan");

    // Returns a copy, since the array deletes its descriptions when it goes out of scope.
    return *found.getFirst();
}

ITestAraAlignerControl& testAlignerControl()
{
    // Loaded once and kept for the process, so the returned control stays usable. If loading
    // throws, the static remains uninitialised and the next call tries again.
    static const auto module = []
    {
        std::string error;
        auto library = orvantide::platform::DynamicLibrary::open (
            moduleFileForBundle (testAlignerBundle().getFullPathName()).toStdString(), error);

        if (library == nullptr)
            throw std::runtime_error ("the test aligner's module did not load: " + error);

        return library;
    }();

    using Export = ITestAraAlignerControl* (*) ();
    auto* control = reinterpret_cast<Export> (module->findSymbol (testAraAlignerControlExport));

    if (control == nullptr)
        throw std::runtime_error ("the test aligner has no control export");

    return *control();
}

// Returns an empty string when the aligner noted no breach, so a test can compare the result with
// "" and see the details on failure.
std::string testAlignerFailures()
{
    auto& control = testAlignerControl();
    std::string lines;

    for (std::int32_t i = 0; i < control.failureCount(); ++i)
        lines += std::string (control.failure (i)) + "\n";

    return lines;
}
} // namespace orvtest
