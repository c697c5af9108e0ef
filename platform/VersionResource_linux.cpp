#include "platform/VersionResource.h"

#include "platform/Vst3ModuleConventions.h"
#include "plugins/Vst3Probe.h"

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

            if (architectureFolder.getFileName().toStdString() != vst3ArchitectureFolderName()
                || contents.getFileName() != "Contents"
                || module.getFileName().toStdString()
                       != vst3ModuleFileName (bundle.getFileName().toStdString()))
                return std::nullopt;

            return bundle;
        }

        class ModuleInfoVersionReader final : public IVersionResourceReader
        {
        public:
            std::optional<VersionStrings> read (const std::string& moduleFile) const override
            {
                const auto path = juce::String::fromUTF8 (moduleFile.c_str());

                if (!juce::File::isAbsolutePath (path))
                    return std::nullopt;

                const juce::File module (path);

                if (!module.existsAsFile())
                    return std::nullopt;

                const auto bundle = bundleHoldingModule (module);

                if (!bundle)
                    return std::nullopt;

                const auto info = readModuleInfo (bundle->getFullPathName());

                if (!info)
                    return std::nullopt;

                VersionStrings strings;
                strings.productName = info->name.trim().toStdString();
                strings.companyName = info->vendor.trim().toStdString();
                strings.originalFilename = bundle->getFileName().toStdString();
                strings.fileVersion = info->version.trim().toStdString();
                return strings;
            }
        };
    }

    const IVersionResourceReader& systemVersionResourceReader()
    {
        static const ModuleInfoVersionReader reader;
        return reader;
    }
}
