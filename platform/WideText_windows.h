#pragma once

#include <string>

#include <windows.h>

namespace orvantide::platform
{
/** UTF-8 to UTF-16 for the wide Windows calls; empty when the text cannot be converted. */
inline std::wstring widenUtf8 (const std::string& text)
{
    if (text.empty())
        return {};

    const int length = ::MultiByteToWideChar (CP_UTF8, 0, text.data(), (int) text.size(), nullptr, 0);

    if (length <= 0)
        return {};

    std::wstring wide ((std::size_t) length, L'\0');
    ::MultiByteToWideChar (CP_UTF8, 0, text.data(), (int) text.size(), wide.data(), length);
    return wide;
}

/** UTF-16 from a Windows call to UTF-8. */
inline std::string narrowToUtf8 (const std::wstring& text)
{
    if (text.empty())
        return {};

    const int length =
        ::WideCharToMultiByte (CP_UTF8, 0, text.data(), (int) text.size(), nullptr, 0, nullptr, nullptr);

    if (length <= 0)
        return {};

    std::string narrow ((std::size_t) length, '\0');
    ::WideCharToMultiByte (
        CP_UTF8, 0, text.data(), (int) text.size(), narrow.data(), length, nullptr, nullptr);
    return narrow;
}
} // namespace orvantide::platform
