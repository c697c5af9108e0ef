/*
 * Uses CREATE_NEW, which makes CreateFileW fail when the name exists, so checking and creating are
 * one step; the empty file's handle is closed at once.
 */
#include "platform/ExclusiveFileCreation.h"

#include "platform/WideText_windows.h"

#include <windows.h>

namespace orvantide::platform
{
    bool createFileExclusively (const std::string& path)
    {
        const auto handle = ::CreateFileW (
            widenUtf8 (path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            return false;

        return ::CloseHandle (handle) != 0;
    }
} // namespace orvantide::platform
