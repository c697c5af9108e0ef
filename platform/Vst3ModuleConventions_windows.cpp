#include "platform/Vst3ModuleConventions.h"

namespace orvantide::platform
{
    std::string vst3ArchitectureFolderName() { return "x86_64-win"; }

    std::string vst3ModuleFileName (const std::string& bundleFolderName) { return bundleFolderName; }

    bool enterVst3Module (DynamicLibrary& library)
    {
        using InitDllFunction = bool (*)();

        if (auto* initDll = reinterpret_cast<InitDllFunction> (library.findSymbol ("InitDll")))
            return initDll();

        return true;
    }

    void exitVst3Module (DynamicLibrary& library)
    {
        using ExitDllFunction = bool (*)();

        if (auto* exitDll = reinterpret_cast<ExitDllFunction> (library.findSymbol ("ExitDll")))
            exitDll();
    }
}
