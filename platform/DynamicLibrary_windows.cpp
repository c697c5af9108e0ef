#include "platform/DynamicLibrary.h"

#include "platform/WideText_windows.h"

namespace orvantide::platform
{
std::unique_ptr<DynamicLibrary> DynamicLibrary::open (const std::string& path, std::string& error)
{
    error.clear();
    const auto widePath = widenUtf8 (path);

    // No "missing DLL" dialog may stop an unattended probe; the library's own dependencies are
    // looked for beside it first, as in a VST3 bundle.
    DWORD previousMode = 0;
    ::SetThreadErrorMode (SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
    const auto handle = widePath.empty()
                            ? nullptr
                            : ::LoadLibraryExW (widePath.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    const auto code = ::GetLastError();
    ::SetThreadErrorMode (previousMode, nullptr);

    if (handle != nullptr)
        return std::unique_ptr<DynamicLibrary> (new DynamicLibrary (reinterpret_cast<void*> (handle)));

    error = "The library could not be loaded (Windows error " + std::to_string (code) + ").";
    return nullptr;
}

DynamicLibrary::~DynamicLibrary()
{
    if (handle != nullptr)
        ::FreeLibrary (reinterpret_cast<HMODULE> (handle));
}

void* DynamicLibrary::findSymbol (const char* name) const
{
    return reinterpret_cast<void*> (::GetProcAddress (reinterpret_cast<HMODULE> (handle), name));
}
} // namespace orvantide::platform
