/*
 * Appends bytes to a log file while keeping its size in check, with two ways to trim. Both
 * functions create missing folders, open or create the file, check through the open handle that it
 * is neither a link nor a folder, trim it if it is already over the limit, then write at the end.
 * One trim empties the file, the other keeps its second half. Each call opens and closes its own
 * handle, so no state lasts between calls.
 */
#include "platform/LogFile.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/WideText_windows.h"

#include <algorithm>

// The handle is opened without security attributes, so child processes never inherit it, and
// with FILE_FLAG_OPEN_REPARSE_POINT, so a link planted at the log's name is opened as itself
// (and then refused) instead of being followed.

namespace orvantide::platform
{
namespace
{
    // The search starts at index 3 to skip a drive root such as C:\. For C:\logs\app\a.log it
    // creates C:\logs and then C:\logs\app, parents first; the file name has no separator after it
    // and is left out. Results are ignored, since a folder that already exists also makes the call
    // fail.
    void createParentFolders (const std::wstring& path)
    {
        for (auto separator = path.find_first_of (L"\\/", 3); separator != std::wstring::npos;
             separator = path.find_first_of (L"\\/", separator + 1))
            ::CreateDirectoryW (path.substr (0, separator).c_str(), nullptr);
    }

    bool writeAll (HANDLE handle, const std::string& bytes)
    {
        std::size_t written = 0;

        while (written < bytes.size())
        {
            DWORD done = 0;
            // WriteFile takes a 32-bit count, so a long string goes out in pieces of at most 1
            // MiB: 2.5 MiB needs at least three writes.
            const auto chunk = (DWORD) std::min<std::size_t> (bytes.size() - written, 1u << 20);

            // A successful write of zero bytes also counts as failure, or the loop could spin
            // forever.
            if (! ::WriteFile (handle, bytes.data() + written, chunk, &done, nullptr) || done == 0)
                return false;

            written += done;
        }

        return true;
    }
} // namespace

bool appendToLogFile (const std::string& path, const std::string& bytes, std::int64_t maxBytes)
{
    if (path.empty())
        return false;

    const auto widePath = widenUtf8 (path);
    createParentFolders (widePath);

    const auto handle = ::CreateFileW (widePath.c_str(),
                                       GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr,
                                       OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                       nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return false;

    BY_HANDLE_FILE_INFORMATION facts{};
    bool ok = ::GetFileInformationByHandle (handle, &facts) != 0
              && (facts.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;

    if (ok)
    {
        const auto size = ((std::int64_t) facts.nFileSizeHigh << 32) | (std::int64_t) facts.nFileSizeLow;
        LARGE_INTEGER start{};

        // The size is checked before the append: a file of exactly maxBytes is kept and then grows
        // past the limit by the new bytes. SetEndOfFile cuts at the file pointer, hence the move
        // to the start first.
        if (size > maxBytes)
            ok = ::SetFilePointerEx (handle, start, nullptr, FILE_BEGIN) != 0 && ::SetEndOfFile (handle) != 0;

        LARGE_INTEGER end{};
        ok = ok && ::SetFilePointerEx (handle, end, nullptr, FILE_END) != 0 && writeAll (handle, bytes);
    }

    ::CloseHandle (handle);
    return ok;
}

// Needs read access as well, because the part to keep is read into memory before the file is cut
// to zero and rewritten.
bool appendToLogFileKeepingNewerHalf (const std::string& path,
                                      const std::string& bytes,
                                      std::int64_t maxBytes)
{
    if (path.empty())
        return false;

    const auto widePath = widenUtf8 (path);
    createParentFolders (widePath);

    const auto handle = ::CreateFileW (widePath.c_str(),
                                       GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr,
                                       OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                       nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return false;

    BY_HANDLE_FILE_INFORMATION facts{};
    bool ok = ::GetFileInformationByHandle (handle, &facts) != 0
              && (facts.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0;

    if (ok)
    {
        const auto size = ((std::int64_t) facts.nFileSizeHigh << 32) | (std::int64_t) facts.nFileSizeLow;

        if (size > maxBytes)
        {
            LARGE_INTEGER middle{};
            // For 1001 bytes the middle is 500 and the tail has room for 501.
            middle.QuadPart = size / 2;
            std::string tail ((std::size_t) (size - middle.QuadPart), '\0');
            DWORD read = 0;
            ok = ::SetFilePointerEx (handle, middle, nullptr, FILE_BEGIN) != 0
                 && ::ReadFile (handle, tail.data(), (DWORD) tail.size(), &read, nullptr) != 0;
            // After a failed read the tail is emptied and ok is false, so the truncation below is
            // skipped and the file keeps its contents.
            tail.resize (ok ? (std::size_t) read : 0);
            const auto kept = linesAfterFirstBreak (tail);
            LARGE_INTEGER start{};
            ok = ok && ::SetFilePointerEx (handle, start, nullptr, FILE_BEGIN) != 0
                 && ::SetEndOfFile (handle) != 0 && writeAll (handle, kept);
        }

        LARGE_INTEGER end{};
        ok = ok && ::SetFilePointerEx (handle, end, nullptr, FILE_END) != 0 && writeAll (handle, bytes);
    }

    ::CloseHandle (handle);
    return ok;
}
} // namespace orvantide::platform
