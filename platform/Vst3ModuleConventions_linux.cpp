/*
 * The Linux side of the VST3 folder and module rules: fixed folder names, a module name derived
 * from the bundle's, and the start and stop exports looked up by name. enterVst3Module has to
 * succeed before the module is used, and exitVst3Module belongs only after such a success.
 */
#include "platform/Vst3ModuleConventions.h"

#include <cstdlib>

namespace orvantide::platform
{
namespace
{
    bool endsWithVst3 (const std::string& name)
    {
        static constexpr const char* suffix = ".vst3";

        // Also keeps the unsigned subtraction below from wrapping round.
        if (name.size() < 5)
            return false;

        for (std::size_t i = 0; i < 5; ++i)
        {
            auto c = name[name.size() - 5 + i];

            // Folds ASCII letters only, so "Foo.VST3" counts and the locale plays no part.
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char> (c - 'A' + 'a');

            if (c != suffix[i])
                return false;
        }

        return true;
    }
} // namespace

std::string vst3ArchitectureFolderName() { return "x86_64-linux"; }

std::string perUserVst3Folder()
{
    const char* home = std::getenv ("HOME");

    // An empty HOME would otherwise give "/.vst3", and a relative one a folder that depends on the
    // working directory.
    if (home == nullptr || home[0] != '/')
        return {};

    return std::string (home) + "/.vst3";
}

std::string sharedVst3Folder() { return "/usr/lib/vst3"; }

std::string vst3ModuleFileName (const std::string& bundleFolderName)
{
    // "Foo.vst3" has 8 characters and keeps its first 3, giving "Foo.so"; a name without the
    // suffix is kept whole.
    const auto stem = endsWithVst3 (bundleFolderName)
                          ? bundleFolderName.substr (0, bundleFolderName.size() - 5)
                          : bundleFolderName;
    return stem + ".so";
}

bool enterVst3Module (DynamicLibrary& library)
{
    using ModuleEntryFunction = bool (*) (void*);

    if (auto* entry = reinterpret_cast<ModuleEntryFunction> (library.findSymbol ("ModuleEntry")))
        return entry (library.nativeHandle());

    // The export is optional here: a module without it counts as started.
    return true;
}

void exitVst3Module (DynamicLibrary& library)
{
    using ModuleExitFunction = bool (*)();

    if (auto* exitFunction = reinterpret_cast<ModuleExitFunction> (library.findSymbol ("ModuleExit")))
        exitFunction();
}
} // namespace orvantide::platform
