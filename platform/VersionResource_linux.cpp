/*
 * Answers for a VST3 module with what its bundle says in its own files. The module path has to be
 * absolute, name an existing file and sit exactly where a bundle keeps its module; then the
 * bundle's folder goes to the callback and its answer is completed with the bundle's name. A check
 * that fails ends in nothing.
 */
#include "platform/VersionResource.h"

#include "platform/Vst3ModuleConventions.h"

#include <juce_core/juce_core.h>

namespace orvantide::platform
{
namespace
{
    /** The bundle folder when the file lies at <bundle>/Contents/<architecture>/<module>. */
    std::optional<juce::File> bundleHoldingModule (const juce::File& module)
    {
        const auto architectureFolder = module.getParentDirectory();
        const auto contents = architectureFolder.getParentDirectory();
        const auto bundle = contents.getParentDirectory();

        // The three names are compared with letter case. For
        // /p/Foo.vst3/Contents/x86_64-linux/Foo.so the bundle is Foo.vst3, which calls for a
        // module named Foo.so; Bar.so in the same folder is turned down.
        if (architectureFolder.getFileName().toStdString() != vst3ArchitectureFolderName()
            || contents.getFileName() != "Contents"
            || module.getFileName().toStdString() != vst3ModuleFileName (bundle.getFileName().toStdString()))
            return std::nullopt;

        return bundle;
    }

    class BundleVersionResourceReader final : public IVersionResourceReader
    {
    public:
        explicit BundleVersionResourceReader (BundleVersionReader readBundleIn)
            : readBundle (std::move (readBundleIn))
        {
        }

        std::optional<VersionStrings> read (const std::string& moduleFile) const override
        {
            const auto path = juce::String::fromUTF8 (moduleFile.c_str());

            // Tested before the File is made, because juce::File expects an absolute path.
            if (! juce::File::isAbsolutePath (path))
                return std::nullopt;

            const juce::File module (path);

            if (! module.existsAsFile())
                return std::nullopt;

            const auto bundle = bundleHoldingModule (module);

            if (! bundle)
                return std::nullopt;

            // Calling an empty std::function throws, so a reader made without a callback answers
            // nothing instead.
            auto strings = readBundle ? readBundle (bundle->getFullPathName().toStdString()) : std::nullopt;

            if (! strings)
                return std::nullopt;

            // Replaces whatever the callback put there.
            strings->originalFilename = bundle->getFileName().toStdString();
            return strings;
        }

    private:
        BundleVersionReader readBundle;
    };
} // namespace

std::unique_ptr<IVersionResourceReader> makeSystemVersionResourceReader (BundleVersionReader readBundle)
{
    return std::make_unique<BundleVersionResourceReader> (std::move (readBundle));
}
} // namespace orvantide::platform
