/*
 * The Windows side of the VST3 folder and module rules. The install folders come from the shell's
 * known folders, converted to UTF-8, and the start and stop exports are looked up by name and
 * called without arguments.
 */
#include "platform/Vst3ModuleConventions.h"

#include "platform/WideText_windows.h"

#include <knownfolders.h>
#include <shlobj.h>

namespace orvantide::platform
{
std::string vst3ArchitectureFolderName() { return "x86_64-win"; }

std::string perUserVst3Folder()
{
    // Starts as null so that the free below is harmless when the call hands nothing back; the
    // memory is the caller's to free either way.
    PWSTR folder = nullptr;
    std::string result;

    if (SUCCEEDED (::SHGetKnownFolderPath (FOLDERID_LocalAppData, 0, nullptr, &folder)))
        result = narrowToUtf8 (folder) + "\\Programs\\Common\\VST3";

    ::CoTaskMemFree (folder);
    return result;
}

std::string sharedVst3Folder()
{
    PWSTR folder = nullptr;
    std::string result;

    if (SUCCEEDED (::SHGetKnownFolderPath (FOLDERID_ProgramFiles, 0, nullptr, &folder)))
        result = narrowToUtf8 (folder) + "\\Common Files\\VST3";

    ::CoTaskMemFree (folder);
    return result;
}

// Bundle folder and module share one name, such as Foo.vst3\Contents\x86_64-win\Foo.vst3.
std::string vst3ModuleFileName (const std::string& bundleFolderName) { return bundleFolderName; }

bool enterVst3Module (DynamicLibrary& library)
{
    using InitDllFunction = bool (*)();

    if (auto* initDll = reinterpret_cast<InitDllFunction> (library.findSymbol ("InitDll")))
        return initDll();

    // A module without the export counts as started.
    return true;
}

void exitVst3Module (DynamicLibrary& library)
{
    using ExitDllFunction = bool (*)();

    if (auto* exitDll = reinterpret_cast<ExitDllFunction> (library.findSymbol ("ExitDll")))
        exitDll();
}
} // namespace orvantide::platform
