#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace orvtest
{
/** UTF-16 from UTF-8. */
inline std::wstring widen (const std::string& text)
{
    if (text.empty())
        return {};
    const int length = ::MultiByteToWideChar (CP_UTF8, 0, text.data(), (int) text.size(), nullptr, 0);
    std::wstring wide ((std::size_t) length, L'\0');
    ::MultiByteToWideChar (CP_UTF8, 0, text.data(), (int) text.size(), wide.data(), length);
    return wide;
}

/** One argument quoted the way CommandLineToArgvW reads it back. */
inline std::wstring quoteArgument (const std::wstring& argument)
{
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const auto c : argument)
    {
        if (c == L'\\')
        {
            ++backslashes;
            continue;
        }
        quoted.append (c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append (backslashes * 2, L'\\');
    return quoted + L"\"";
}

/** The file beside this test program. */
inline std::wstring besideThisProgram (const std::wstring& fileName)
{
    std::wstring path (MAX_PATH * 4, L'\0');
    const auto length = ::GetModuleFileNameW (nullptr, path.data(), (DWORD) path.size());
    path.resize (length);
    return path.substr (0, path.find_last_of (L"\\/") + 1) + fileName;
}

/** Runs the platform test helper with UTF-8 arguments and waits (bounded) for it to end.
    Its exit code, or -1 when it could not be started or did not end in time. */
inline long runPlatformHelper (const std::vector<std::string>& arguments, DWORD limitMs = 20000)
{
    const auto program = besideThisProgram (L"orv_platform_test_helper.exe");
    std::wstring commandLine = quoteArgument (program);
    for (const auto& argument : arguments)
        commandLine += L" " + quoteArgument (widen (argument));

    STARTUPINFOW startup{};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION process{};
    if (! ::CreateProcessW (program.c_str(),
                            commandLine.data(),
                            nullptr,
                            nullptr,
                            FALSE,
                            0,
                            nullptr,
                            nullptr,
                            &startup,
                            &process))
        return -1;

    ::CloseHandle (process.hThread);
    DWORD exitCode = 0;
    const bool ended = ::WaitForSingleObject (process.hProcess, limitMs) == WAIT_OBJECT_0;
    if (! ended)
        ::TerminateProcess (process.hProcess, 99);
    ::GetExitCodeProcess (process.hProcess, &exitCode);
    ::CloseHandle (process.hProcess);
    return ended ? (long) exitCode : -1;
}
} // namespace orvtest
