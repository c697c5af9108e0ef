/*
 * Walks an absolute path from its first element to the whole and stops at the first link whose
 * owner is neither this process's user nor a system account. The user's SID is read once per call
 * and compared with the owner of each link found. Doubt about an owner counts against the link:
 * when the link cannot be opened or its owner cannot be read, it is foreign. An element that does
 * not exist is passed over.
 */
#include "platform/FileLinks.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include "platform/WideText_windows.h"

#include <vector>

namespace orvantide::platform
{
namespace
{
    /** The user of this process's token; empty on failure. */
    std::vector<unsigned char> processUserSid()
    {
        HANDLE token = nullptr;

        if (! ::OpenProcessToken (::GetCurrentProcess(), TOKEN_QUERY, &token))
            return {};

        // The first call only reports the needed size, since the SID that comes with TOKEN_USER
        // varies in length.
        DWORD size = 0;
        ::GetTokenInformation (token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer (size);

        if (size == 0 || ! ::GetTokenInformation (token, TokenUser, buffer.data(), size, &size))
        {
            ::CloseHandle (token);
            return {};
        }

        ::CloseHandle (token);
        // User.Sid points into buffer, which ends with this function, so the SID's own bytes are
        // copied out.
        const auto* user = reinterpret_cast<const TOKEN_USER*> (buffer.data());
        const auto length = ::GetLengthSid (user->User.Sid);
        const auto* bytes = static_cast<const unsigned char*> (user->User.Sid);
        return { bytes, bytes + length };
    }

    bool isSystemOwner (PSID owner)
    {
        return ::IsWellKnownSid (owner, WinLocalSystemSid)
               || ::IsWellKnownSid (owner, WinBuiltinAdministratorsSid)
               || ::IsWellKnownSid (owner, WinNtAuthoritySid);
    }

    /** A symbolic link or junction at the path (the element itself, not what it leads to). */
    bool isLinkElement (const std::wstring& path)
    {
        const auto attributes = ::GetFileAttributesW (path.c_str());

        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            return false;

        // The attributes tell only that there is a reparse point; the find data adds its tag in
        // dwReserved0.
        WIN32_FIND_DATAW found{};
        const auto search = ::FindFirstFileW (path.c_str(), &found);

        if (search == INVALID_HANDLE_VALUE)
            return false;

        ::FindClose (search);
        return found.dwReserved0 == IO_REPARSE_TAG_SYMLINK || found.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
    }

    bool linkOwnedByOther (const std::wstring& path, const std::vector<unsigned char>& user)
    {
        // FILE_FLAG_OPEN_REPARSE_POINT opens the link itself, as otherwise the owner of its target
        // would be read; FILE_FLAG_BACKUP_SEMANTICS is needed to open folders. READ_CONTROL is
        // enough to read the owner.
        const auto handle = ::CreateFileW (path.c_str(),
                                           READ_CONTROL,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr,
                                           OPEN_EXISTING,
                                           FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                           nullptr);

        if (handle == INVALID_HANDLE_VALUE)
            return true; // a link whose owner cannot be read is not trusted

        // GetSecurityInfo makes owner point into descriptor, so descriptor is freed only after the
        // comparisons.
        PSID owner = nullptr;
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const auto result = ::GetSecurityInfo (handle,
                                               SE_FILE_OBJECT,
                                               OWNER_SECURITY_INFORMATION,
                                               &owner,
                                               nullptr,
                                               nullptr,
                                               nullptr,
                                               &descriptor);
        ::CloseHandle (handle);

        if (result != ERROR_SUCCESS || owner == nullptr)
        {
            if (descriptor != nullptr)
                ::LocalFree (descriptor);
            return true;
        }

        // An empty user, from a token that could not be read, matches nobody, so only system-owned
        // links pass.
        const auto same = ! user.empty() && ::EqualSid (owner, (PSID) user.data());
        const auto system = isSystemOwner (owner);
        ::LocalFree (descriptor);
        return ! same && ! system;
    }
} // namespace

bool pathHasForeignLink (const std::string& utf8Path)
{
    const auto wide = widenUtf8 (utf8Path);
    const auto user = processUserSid();

    // For "C:\a\b" the prefixes are "C:", "C:\a" and "C:\a\b"; the first is skipped below and the
    // others are tested.
    for (std::size_t end = 1; end <= wide.size(); ++end)
    {
        if (end < wide.size() && wide[end] != L'\\' && wide[end] != L'/')
            continue;

        const auto element = wide.substr (0, end);

        // "C:" alone names the drive's current folder, not the drive.
        if (element.size() == 2 && element[1] == L':')
            continue;

        if (isLinkElement (element) && linkOwnedByOther (element, user))
            return true;
    }

    return false;
}
} // namespace orvantide::platform
