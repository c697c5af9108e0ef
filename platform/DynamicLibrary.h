#pragma once

#include <memory>
#include <string>

namespace orvantide::platform
{
/** A shared library loaded into this process (dlopen on Linux, LoadLibrary on Windows).
    The library is unloaded when the object goes. Loading runs the library's own start-up code,
    so only load what this process is meant to run. */
class DynamicLibrary
{
public:
    /** Loads the file with every symbol bound at once; nullptr and a reason when it cannot. */
    static std::unique_ptr<DynamicLibrary> open (const std::string& path, std::string& error);

    ~DynamicLibrary();

    DynamicLibrary (const DynamicLibrary&) = delete;
    DynamicLibrary& operator= (const DynamicLibrary&) = delete;

    /** The address of an exported symbol, or nullptr when the library has none by that name. */
    void* findSymbol (const char* name) const;

    /** The operating system's handle of the library (what a VST3 module's entry takes on Linux). */
    void* nativeHandle() const noexcept { return handle; }

private:
    explicit DynamicLibrary (void* handleIn)
        : handle (handleIn)
    {
    }

    void* handle = nullptr;
};
} // namespace orvantide::platform
