/*
 * Reads a whole file into memory, provided that it is a plain disk file within the size limit.
 * readRegularFile converts the path, checks the attributes and opens the file; readOpened then
 * judges the handle and reads from it in blocks. Every refusal comes back as an outcome with empty
 * bytes, so partial content never reaches the caller.
 */
#include "platform/RegularFileRead.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/WideText_windows.h"

// The attributes are read first (through links, as the open will go), so that no folder or
// device is opened; the opened handle is then checked again, since something else may take the
// name in between: only a file on a disk (FILE_TYPE_DISK, no folder) is read, never a pipe or a
// character device.

namespace orvantide::platform
{
namespace
{
    // Separates "nothing is there" from other failures such as denied access. A malformed name or
    // an unreachable network path also counts as missing.
    bool isMissingError (DWORD error)
    {
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME
               || error == ERROR_BAD_NETPATH;
    }

    // Leaves the handle open on every return; the caller closes it.
    RegularFileRead readOpened (HANDLE handle, std::size_t maximumBytes)
    {
        // Comes before the size query and the first read, since reading from a pipe could wait for
        // its other end.
        if (::GetFileType (handle) != FILE_TYPE_DISK)
            return { RegularFileReadOutcome::notRegular, {} };

        BY_HANDLE_FILE_INFORMATION information{};

        if (! ::GetFileInformationByHandle (handle, &information))
            return { RegularFileReadOutcome::failed, {} };

        if ((information.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
            return { RegularFileReadOutcome::notRegular, {} };

        LARGE_INTEGER size{};

        if (! ::GetFileSizeEx (handle, &size))
            return { RegularFileReadOutcome::failed, {} };

        // The sign is checked before the cast, which would turn a negative size into a huge one. A
        // file of exactly maximumBytes is accepted.
        if (size.QuadPart < 0 || static_cast<unsigned long long> (size.QuadPart) > maximumBytes)
            return { RegularFileReadOutcome::tooLarge, {} };

        RegularFileRead result;
        char buffer[16384];

        for (;;)
        {
            DWORD n = 0;

            if (! ::ReadFile (handle, buffer, sizeof (buffer), &n, nullptr))
                return { RegularFileReadOutcome::failed, {} };

            // A successful read of zero bytes marks the end of the file.
            if (n == 0)
                break;

            // The file is shared for writing, so it may grow after its size was checked; the limit
            // is therefore applied again before each block is added.
            if (result.bytes.size() + n > maximumBytes)
                return { RegularFileReadOutcome::tooLarge, {} };

            result.bytes.append (buffer, n);
        }

        result.outcome = RegularFileReadOutcome::read;
        return result;
    }
} // namespace

RegularFileRead readRegularFile (const std::string& utf8Path, std::size_t maximumBytes)
{
    const auto widePath = widenUtf8 (utf8Path);

    if (widePath.empty())
        return { RegularFileReadOutcome::missing, {} };

    const auto attributes = ::GetFileAttributesW (widePath.c_str());

    // GetLastError must be asked straight after the failing call, before another system call can
    // replace its value.
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return { isMissingError (::GetLastError()) ? RegularFileReadOutcome::missing
                                                   : RegularFileReadOutcome::failed,
                 {} };

    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
        return { RegularFileReadOutcome::notRegular, {} };

    // Sharing everything lets the open succeed while another program has the file open for
    // writing, and does not stop others from renaming or deleting it.
    const auto handle = ::CreateFileW (widePath.c_str(),
                                       GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr,
                                       OPEN_EXISTING,
                                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN,
                                       nullptr);

    if (handle == INVALID_HANDLE_VALUE)
        return { isMissingError (::GetLastError()) ? RegularFileReadOutcome::missing
                                                   : RegularFileReadOutcome::failed,
                 {} };

    // Keeping the checks in a function of their own lets one CloseHandle serve all of its early
    // returns.
    auto result = readOpened (handle, maximumBytes);
    ::CloseHandle (handle);
    return result;
}
} // namespace orvantide::platform
