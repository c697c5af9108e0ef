/*
 * Creates, writes, syncs and closes new files through Win32 handles wrapped in C runtime
 * descriptors. createNewFile hands its handle over to a descriptor, which the write, seek, sync
 * and close steps then use; where a Win32 call is needed, the handle is fetched back from it.
 * Paths are widened from UTF-8 first, and an empty result counts as failure. The two functions
 * that look at an existing name open it as itself and judge it through that handle.
 */
#include "platform/NewFile.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/WideText_windows.h"

#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>

// CREATE_NEW fails on any name that exists, a link or junction included; with
// FILE_FLAG_OPEN_REPARSE_POINT a reparse point is never followed either. No security attributes
// are given, so child processes never inherit the handle.

namespace orvantide::platform
{
NewFile createNewFile (const std::string& utf8Path, NewFileAccess)
{
    const auto widePath = widenUtf8 (utf8Path);
    if (widePath.empty())
        return {};

    // While this handle is open, others may open the file for reading, but not for writing or
    // deleting.
    const auto handle = ::CreateFileW (widePath.c_str(),
                                       GENERIC_WRITE,
                                       FILE_SHARE_READ,
                                       nullptr,
                                       CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                       nullptr);

    if (handle == INVALID_HANDLE_VALUE)
    {
        // Read straight after the failed call, before another system call can replace it.
        const auto error = ::GetLastError();
        const bool taken = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        return { taken ? NewFileOutcome::pathTaken : NewFileOutcome::failed, -1 };
    }

    // On success the descriptor owns the handle, and closing the descriptor closes both. _O_BINARY
    // stops the runtime from turning each LF into CR LF.
    const int descriptor = ::_open_osfhandle ((intptr_t) handle, _O_WRONLY | _O_BINARY);
    // No descriptor owns the handle yet, so it is closed here. The empty file is removed too, or a
    // retry would find the name taken.
    if (descriptor < 0)
    {
        ::CloseHandle (handle);
        ::DeleteFileW (widePath.c_str());
        return {};
    }
    // Reached only once the descriptor exists, so the hook never hears of a file that was given
    // up.
    noteNewFileCreated (utf8Path);
    return { NewFileOutcome::created, descriptor };
}

bool keepWritableByOwnerOnly (const std::string& utf8Path)
{
    // Opened as itself (a link or junction is not followed, a folder is not opened), checked,
    // then changed through the handle, so that what is checked is what is changed.
    const auto widePath = widenUtf8 (utf8Path);
    const auto handle = widePath.empty()
                            ? INVALID_HANDLE_VALUE
                            : ::CreateFileW (widePath.c_str(),
                                             FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr,
                                             OPEN_EXISTING,
                                             FILE_FLAG_OPEN_REPARSE_POINT,
                                             nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;

    FILE_BASIC_INFO info{};
    // The order matters: the attributes are tested only after the query has filled them in. The
    // type test turns away pipes and devices.
    bool done = ::GetFileType (handle) == FILE_TYPE_DISK
                && ::GetFileInformationByHandleEx (handle, FileBasicInfo, &info, sizeof (info)) != 0
                && (info.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;

    // A file that is not read-only needs no change, and done stays true.
    if (done && (info.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0)
    {
        // Zero times are left as they are; zero attributes would be too, hence NORMAL.
        FILE_BASIC_INFO change{};
        // Read-only plus archive (0x21) becomes archive alone (0x20); read-only alone (0x01)
        // becomes 0 and takes the branch below.
        change.FileAttributes = info.FileAttributes & ~static_cast<DWORD> (FILE_ATTRIBUTE_READONLY);
        if (change.FileAttributes == 0)
            change.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        done = ::SetFileInformationByHandle (handle, FileBasicInfo, &change, sizeof (change)) != 0;
    }

    ::CloseHandle (handle);
    return done;
}

bool writeToNewFile (int descriptor, const void* data, std::size_t bytes)
{
    const auto* next = static_cast<const char*> (data);

    while (bytes > 0)
    {
        // _write takes an unsigned int count but returns an int, so a chunk stops at 1 GiB, which
        // fits both: 2.5 GiB goes out as 1, 1 and 0.5 GiB.
        const auto chunk = static_cast<unsigned int> (std::min<std::size_t> (bytes, 1u << 30));
        const auto written = ::_write (descriptor, next, chunk);

        // Zero counts as failure as well, since a write that makes no progress would loop forever.
        if (written <= 0)
            return false;

        // _write may take fewer bytes than asked, so the loop moves on by what was really written.
        next += written;
        bytes -= static_cast<std::size_t> (written);
    }

    return true;
}

bool seekInNewFile (int descriptor, std::int64_t position)
{
    // A failed seek returns -1, which cannot equal a position already known to be non-negative.
    return position >= 0 && ::_lseeki64 (descriptor, position, SEEK_SET) == position;
}

bool syncNewFileToDisk (int descriptor)
{
    // The handle is only borrowed: the descriptor still owns it, so it must not be closed here.
    const auto handle = reinterpret_cast<HANDLE> (::_get_osfhandle (descriptor));
    return handle != INVALID_HANDLE_VALUE && ::FlushFileBuffers (handle) != 0;
}

bool closeNewFile (int descriptor) { return ::_close (descriptor) == 0; }

namespace
{
    // Takes an invalid handle as a plain false, so callers can pass the result of a failed open
    // directly.
    bool identityOf (HANDLE handle, BY_HANDLE_FILE_INFORMATION& info)
    {
        return handle != INVALID_HANDLE_VALUE && ::GetFileInformationByHandle (handle, &info) != 0;
    }
} // namespace

bool newFileIsStillAt (int descriptor, const std::string& utf8Path)
{
    BY_HANDLE_FILE_INFORMATION written{};
    if (! identityOf (reinterpret_cast<HANDLE> (::_get_osfhandle (descriptor)), written))
        return false;

    // Only the attributes are asked for, so the open never conflicts with the writer's sharing;
    // a link or junction at the name is opened as itself.
    const auto widePath = widenUtf8 (utf8Path);
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder at the name be opened too; the attribute test below
    // then rejects it.
    const auto named = widePath.empty()
                           ? INVALID_HANDLE_VALUE
                           : ::CreateFileW (widePath.c_str(),
                                            FILE_READ_ATTRIBUTES,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr,
                                            OPEN_EXISTING,
                                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                            nullptr);
    BY_HANDLE_FILE_INFORMATION found{};
    // The volume serial number and the two halves of the file index together identify a file. Both
    // handles are open during the comparison, so the index cannot pass to another file in between.
    const bool same =
        identityOf (named, found)
        && (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0
        && found.dwVolumeSerialNumber == written.dwVolumeSerialNumber
        && found.nFileIndexHigh == written.nFileIndexHigh && found.nFileIndexLow == written.nFileIndexLow;

    if (named != INVALID_HANDLE_VALUE)
        ::CloseHandle (named);

    return same;
}

NewFileOutcome claimNewFile (const std::string& utf8Path, NewFileAccess access)
{
    // The outcome is that of the creation alone. When nothing was created the descriptor is -1 and
    // there is nothing to close.
    const auto file = createNewFile (utf8Path, access);
    if (file.descriptor >= 0)
        ::_close (file.descriptor);
    return file.outcome;
}
} // namespace orvantide::platform
