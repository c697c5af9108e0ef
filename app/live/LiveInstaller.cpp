#include "app/live/LiveInstaller.h"

#include "live/LiveFiles.h"
#include "platform/Vst3ModuleConventions.h"
#include "records/FileReplacement.h"
#include "records/SessionStore.h"

#include <filesystem>

using namespace orvantide::live;
using namespace orvantide::records;

namespace orvantide::app
{
namespace
{
    const char* const deviceFileName = "Orvantide.amxd";
    const char* const bridgeBundleName = "Orvantide KIVO Bridge.vst3";

    juce::File deviceFolderIn (const juce::File& userLibrary)
    {
        return userLibrary.getChildFile ("Presets")
            .getChildFile ("Audio Effects")
            .getChildFile ("Max Audio Effect");
    }

    /** The path with every link resolved (as far as the path exists), or empty. */
    std::filesystem::path resolved (const juce::File& file)
    {
        std::error_code error;
        auto path = std::filesystem::weakly_canonical (
            std::filesystem::path (file.getFullPathName().toStdString()), error);
        return error ? std::filesystem::path() : path;
    }

    /** Whether `folder`, with every link resolved, is `library` itself or lies inside it. The old
        script folders are deleted with everything in them, so nothing outside the User Library
        may be reached, not even through a linked "Remote Scripts". */
    bool staysInside (const juce::File& folder, const juce::File& library)
    {
        if (folder != library && ! folder.isAChildOf (library))
            return false;

        const auto realFolder = resolved (folder);
        const auto realLibrary = resolved (library);

        if (realFolder.empty() || realLibrary.empty())
            return false;

        const auto relative = realFolder.lexically_relative (realLibrary);
        return ! relative.empty() && *relative.begin() != "..";
    }

    /** Deletes a folder of the script folder with everything in it, links not followed; true when
        it is gone afterwards. */
    bool deleteOldScriptFolder (const juce::File& folder, const juce::File& scriptFolder)
    {
        if (! folder.isAChildOf (scriptFolder))
            return false;

        folder.deleteRecursively (false);
        return ! folder.exists() && ! folder.isSymbolicLink();
    }

    void installScript (const InstallerPlaces& places)
    {
        if (! places.scriptSource.isDirectory())
            return;

        const auto library = places.userLibrary();
        const auto scriptFolder = library.getChildFile ("Remote Scripts");

        if (! scriptFolder.createDirectory() || ! staysInside (scriptFolder, library))
            return;

        const auto camelCase = scriptFolder.getChildFile ("Orvantide");
        if (camelCase.isDirectory() || camelCase.isSymbolicLink())
            deleteOldScriptFolder (camelCase, scriptFolder);

        const auto target = scriptFolder.getChildFile ("orvantide");
        if ((target.exists() || target.isSymbolicLink()) && ! deleteOldScriptFolder (target, scriptFolder))
            return;

        places.scriptSource.copyDirectoryTo (target);
    }

    void writeHelperAppFile (const InstallerPlaces& places)
    {
        const auto root = places.dataRoot();

        if (root.createDirectory())
            replaceFileText (root.getChildFile ("helper-app.txt"), places.programFile.getFullPathName());
    }
} // namespace

bool isInstallerCommandLine (const juce::String& parameters)
{
    return parameters.contains ("--install-device");
}

InstallerPlaces InstallerPlaces::forThisProgram()
{
    InstallerPlaces places;
    places.programFile = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    places.deviceSource = places.programFile.getSiblingFile (deviceFileName);
    places.scriptSource = places.programFile.getSiblingFile ("Remote Scripts").getChildFile ("orvantide");
    places.userLibrary = [] { return findLiveUserLibrary(); };

    const auto vst3 = orvantide::platform::perUserVst3Folder();
    if (! vst3.empty())
        places.perUserVst3Folder = juce::File (juce::String::fromUTF8 (vst3.c_str()));

    // The data-root rule without an override folder: "Orvantide" in the Music folder, or the
    // legacy "Quendale" when only that exists.
    places.dataRoot = [] { return appDataFolder(); };
    return places;
}

bool installLiveDeviceAndScript() { return installLiveDeviceAndScript (InstallerPlaces::forThisProgram()); }

bool installLiveDeviceAndScript (const InstallerPlaces& places)
{
    if (! places.deviceSource.existsAsFile())
        return false;

    bool deviceCopied = false;
    const auto deviceFolder = deviceFolderIn (places.userLibrary());

    if (deviceFolder.createDirectory())
        deviceCopied = places.deviceSource.copyFileTo (deviceFolder.getChildFile (deviceFileName));

    installScript (places);

    if (places.perUserVst3Folder != juce::File())
        removeUserBridgeBundle (places.perUserVst3Folder);

    writeHelperAppFile (places);
    return deviceCopied;
}

bool removeUserBridgeBundle (const juce::File& vst3Folder)
{
    const auto bundle = vst3Folder.getChildFile (bridgeBundleName);

    if (! bundle.isDirectory())
        return false;

    const auto contents = bundle.getChildFile ("Contents");
    juce::Array<juce::File> moduleFiles{
        contents.getChildFile ("x86_64-win").getChildFile (bridgeBundleName),
        contents.getChildFile ("arm64x-win").getChildFile (bridgeBundleName),
        contents.getChildFile ("MacOS").getChildFile ("Orvantide KIVO Bridge"),
    };

    // This system's own module file, where it differs from those above.
    moduleFiles.addIfNotAlreadyThere (
        contents.getChildFile (orvantide::platform::vst3ArchitectureFolderName())
            .getChildFile (orvantide::platform::vst3ModuleFileName (bridgeBundleName)));

    for (const auto& file : moduleFiles)
        if (file.existsAsFile())
            return bundle.deleteRecursively (false);

    return false;
}
} // namespace orvantide::app
