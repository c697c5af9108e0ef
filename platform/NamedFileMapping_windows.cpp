#include "platform/NamedFileMapping.h"
#include "platform/WideText_windows.h"

#include <windows.h>

// Windows: a pagefile-backed mapping under the given object name ("Local\..." keeps it in the
// logon session's namespace). The system keeps it while any process has a handle or a view, and
// makes a new one zero-filled. The handle is not inherited by child processes.

namespace orvantide::platform
{
std::string NamedFileMapping::systemObjectName (const std::string& name)
{
    if (name.find ('\0') != std::string::npos)
        return {};

    return name;
}

bool NamedFileMapping::openSystemObject (const std::string& name, std::size_t byteCount)
{
    const auto wideName = widenUtf8 (name);

    if (wideName.empty())
    {
        error = "invalid shared region name";
        return false;
    }

    const auto size = (unsigned long long) byteCount;
    HANDLE mapping = ::CreateFileMappingW (INVALID_HANDLE_VALUE,
                                           nullptr,
                                           PAGE_READWRITE,
                                           (DWORD) (size >> 32),
                                           (DWORD) (size & 0xffffffffu),
                                           wideName.c_str());

    if (mapping == nullptr)
    {
        setError ("CreateFileMappingW", ::GetLastError());
        return false;
    }

    void* mapped = ::MapViewOfFile (mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, byteCount);

    if (mapped == nullptr)
    {
        setError ("MapViewOfFile", ::GetLastError());
        ::CloseHandle (mapping);
        return false;
    }

    view = mapped;
    viewSize = byteCount;
    handle = (std::intptr_t) mapping;
    objectName = name;
    return true;
}

void NamedFileMapping::close()
{
    if (view != nullptr)
        ::UnmapViewOfFile (view);

    if (handle != -1)
        ::CloseHandle ((HANDLE) handle);

    view = nullptr;
    viewSize = 0;
    handle = -1;
    objectName.clear();
}
} // namespace orvantide::platform
