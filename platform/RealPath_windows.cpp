/*
 * Finds the real path by opening the file or folder and asking the system for the name behind the
 * handle. The answer comes with a long-path prefix, which is removed before the text is turned
 * back into UTF-8.
 */
#include "platform/RealPath.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/WideText_windows.h"

#include <vector>

// The handle is opened for no access at all (folders need FILE_FLAG_BACKUP_SEMANTICS), through
// every link and junction, and the system names the file it reached.

namespace orvantide::platform
{
namespace
{
    /** "\\?\C:\x" to "C:\x" and "\\?\UNC\server\share" to "\\server\share". */
    std::wstring withoutLongPathPrefix (const std::wstring& path)
    {
        const std::wstring longPrefix = L"\\\\?\\";
        const std::wstring uncPrefix = L"\\\\?\\UNC\\";

        // The network form is tested first because it also begins with the shorter prefix; the
        // other order would turn "\\?\UNC\server\share" into "UNC\server\share".
        if (path.rfind (uncPrefix, 0) == 0)
            return L"\\\\" + path.substr (uncPrefix.size());

        if (path.rfind (longPrefix, 0) == 0)
            return path.substr (longPrefix.size());

        return path;
    }
} // namespace

std::string realPathOf (const std::string& utf8Path)
{
    const auto wide = widenUtf8 (utf8Path);

    if (wide.empty())
        return {};

    const auto handle = ::CreateFileW (wide.c_str(),
                                       0,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr,
                                       OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS,
                                       nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return {};

    std::vector<wchar_t> buffer (MAX_PATH + 1);
    auto length = ::GetFinalPathNameByHandleW (
        handle, buffer.data(), (DWORD) buffer.size(), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);

    // On success the length leaves out the terminating zero; when the buffer is too small it is
    // the size needed. With 261 characters of room, a result of 300 leads to a second call with
    // 301.
    if (length >= buffer.size())
    {
        buffer.resize ((std::size_t) length + 1);
        length = ::GetFinalPathNameByHandleW (
            handle, buffer.data(), (DWORD) buffer.size(), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }

    ::CloseHandle (handle);

    // Zero means failure, and the path may have grown again between the two calls.
    if (length == 0 || length >= buffer.size())
        return {};

    return narrowToUtf8 (withoutLongPathPrefix (std::wstring (buffer.data(), length)));
}
} // namespace orvantide::platform
