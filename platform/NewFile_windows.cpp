#include "platform/NewFile.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/WideText_windows.h"

#include <fcntl.h>
#include <io.h>

// CREATE_NEW fails on any name that exists, a link or junction included; with
// FILE_FLAG_OPEN_REPARSE_POINT a reparse point is never followed either. No security attributes
// are given, so child processes never inherit the handle.

namespace orvantide::platform
{
NewFile createNewFile (const std::string& utf8Path)
{
    const auto widePath = widenUtf8 (utf8Path);
    if (widePath.empty())
        return {};

    const auto handle = ::CreateFileW (widePath.c_str(),
                                       GENERIC_WRITE,
                                       FILE_SHARE_READ,
                                       nullptr,
                                       CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                       nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        const auto error = ::GetLastError();
        const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        return { taken ? NewFileOutcome::pathTaken : NewFileOutcome::failed, -1 };
    }

    const int descriptor = ::_open_osfhandle ((intptr_t) handle, _O_WRONLY | _O_BINARY);
    if (descriptor < 0)
    {
        ::CloseHandle (handle);
        ::DeleteFileW (widePath.c_str());
        return {};
    }
    return { NewFileOutcome::created, descriptor };
}

bool keepWritableByOwnerOnly (const std::string& utf8Path)
{
    const auto widePath = widenUtf8 (utf8Path);
    const auto attributes =
        widePath.empty() ? INVALID_FILE_ATTRIBUTES : ::GetFileAttributesW (widePath.c_str());

    if (attributes == INVALID_FILE_ATTRIBUTES
        || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
        return false;

    return (attributes & FILE_ATTRIBUTE_READONLY) == 0
           || ::SetFileAttributesW (widePath.c_str(),
                                    attributes & ~static_cast<DWORD> (FILE_ATTRIBUTE_READONLY))
                  != 0;
}

NewFileOutcome claimNewFile (const std::string& utf8Path)
{
    const auto file = createNewFile (utf8Path);
    if (file.descriptor >= 0)
        ::_close (file.descriptor);
    return file.outcome;
}
} // namespace orvantide::platform
