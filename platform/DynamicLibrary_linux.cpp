#include "platform/DynamicLibrary.h"

#include <dlfcn.h>

namespace orvantide::platform
{
std::unique_ptr<DynamicLibrary> DynamicLibrary::open (const std::string& path, std::string& error)
{
    error.clear();

    // RTLD_LOCAL keeps the library's symbols from resolving anyone else's; glibc opens the
    // file itself with O_CLOEXEC and closes it once mapped.
    if (auto* handle = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL))
        return std::unique_ptr<DynamicLibrary> (new DynamicLibrary (handle));

    const char* reason = ::dlerror();
    error = reason != nullptr ? reason : "The library could not be loaded.";
    return nullptr;
}

DynamicLibrary::~DynamicLibrary()
{
    if (handle != nullptr)
        ::dlclose (handle);
}

void* DynamicLibrary::findSymbol (const char* name) const { return ::dlsym (handle, name); }
} // namespace orvantide::platform
