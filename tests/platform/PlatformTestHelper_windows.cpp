// A second process for the Windows platform tests: plays the other launch, or a process that
// ends itself, as the test asks.
//
//   orv_platform_test_helper claim <channel>                exit 0 when another holds the lock
//   orv_platform_test_helper send <channel> person|command <text>   exit 0 when it was sent
//   orv_platform_test_helper terminate <code> <witness file>  ends itself through terminateSelf
//   orv_platform_test_helper echo <arguments...>          prints each argument on a line of its own
//   orv_platform_test_helper exit <code>                  prints "out" and "err", ends with the code
//   orv_platform_test_helper crash                        ends through an access violation
//   orv_platform_test_helper sleep <ms>                   waits, then ends with 0
//   orv_platform_test_helper touch-later <ms> <file>      waits, then creates the file
//   orv_platform_test_helper grandchild <file>            starts "touch-later 1000 <file>", prints its
//                                                         process id on a line, waits 30 s
//   orv_platform_test_helper                              writes "<its own path>.started": the number
//                                                         of its arguments, then its own path

#include "platform/CrashHandling.h"
#include "platform/InstanceChannel.h"
#include "platform/ProcessControl.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <string>

#include <windows.h>

namespace
{
/** Writes the witness file when destroyed; terminateSelf must not let that happen. */
struct Witness
{
    std::string path;
    ~Witness()
    {
        if (path.empty())
            return;
        if (auto* file = std::fopen (path.c_str(), "w"))
        {
            std::fputs ("static destructors ran", file);
            std::fclose (file);
        }
    }
};

Witness witness;

/** The arguments as UTF-8 (the narrow argv of mingw is in the ANSI code page). */
std::string argumentUtf8 (int index)
{
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW (::GetCommandLineW(), &count);
    std::string result;
    if (arguments != nullptr && index < count)
    {
        const int length =
            ::WideCharToMultiByte (CP_UTF8, 0, arguments[index], -1, nullptr, 0, nullptr, nullptr);
        if (length > 1)
        {
            result.resize ((std::size_t) length - 1);
            ::WideCharToMultiByte (CP_UTF8, 0, arguments[index], -1, result.data(), length, nullptr, nullptr);
        }
    }
    ::LocalFree (arguments);
    return result;
}
} // namespace

int main (int argc, char**)
{
    using namespace orvantide::platform;

    endAtOnceOnFaults();
    ::_setmode (::_fileno (stdout), _O_BINARY);
    ::_setmode (::_fileno (stderr), _O_BINARY);
    const auto mode = argc > 1 ? argumentUtf8 (1) : std::string();

    if (argc == 1)
    {
        // Written beside its place and renamed into it, so that the record appears whole.
        wchar_t self[MAX_PATH * 4] = {};
        ::GetModuleFileNameW (nullptr, self, MAX_PATH * 4);
        const std::wstring record = std::wstring (self) + L".started";
        const std::wstring part = record + L".part";
        int count = 0;
        ::LocalFree (::CommandLineToArgvW (::GetCommandLineW(), &count));
        if (auto* file = ::_wfopen (part.c_str(), L"wb"))
        {
            std::fprintf (file, "%d\n%s\n", count - 1, argumentUtf8 (0).c_str());
            std::fclose (file);
        }
        return ::MoveFileExW (part.c_str(), record.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 1;
    }

    if (mode == "claim" && argc == 3)
    {
        InstanceChannel channel (argumentUtf8 (2));
        return channel.claim() == InstanceChannel::Claim::heldByAnother ? 0 : 1;
    }

    if (mode == "send" && argc == 5)
    {
        const auto kind =
            argumentUtf8 (3) == "person" ? InstanceMessage::openedByPerson : InstanceMessage::commandLine;
        return InstanceChannel::send (argumentUtf8 (2), kind, argumentUtf8 (4)) ? 0 : 1;
    }

    if (mode == "terminate" && argc == 4)
    {
        witness.path = argumentUtf8 (3);
        terminateSelf (std::atoi (argumentUtf8 (2).c_str()));
    }

    if (mode == "echo")
    {
        for (int i = 2; i < argc; ++i)
            std::printf ("[%s]\n", argumentUtf8 (i).c_str());
        return 0;
    }

    if (mode == "exit" && argc == 3)
    {
        std::fputs ("out\n", stdout);
        std::fputs ("err\n", stderr);
        return std::atoi (argumentUtf8 (2).c_str());
    }

    if (mode == "crash")
    {
        volatile int* nowhere = nullptr;
        *nowhere = 1;
        return 0;
    }

    if (mode == "sleep" && argc == 3)
    {
        ::Sleep ((DWORD) std::atoi (argumentUtf8 (2).c_str()));
        return 0;
    }

    if (mode == "touch-later" && argc == 4)
    {
        ::Sleep ((DWORD) std::atoi (argumentUtf8 (2).c_str()));
        if (auto* file = std::fopen (argumentUtf8 (3).c_str(), "w"))
            std::fclose (file);
        return 0;
    }

    if (mode == "grandchild" && argc == 3)
    {
        wchar_t self[MAX_PATH * 4] = {};
        ::GetModuleFileNameW (nullptr, self, MAX_PATH * 4);
        std::wstring commandLine = L"\"" + std::wstring (self) + L"\" touch-later 1000 \"";
        int count = 0;
        LPWSTR* arguments = ::CommandLineToArgvW (::GetCommandLineW(), &count);
        commandLine += std::wstring (arguments[2]) + L"\"";
        ::LocalFree (arguments);

        STARTUPINFOW startup{};
        startup.cb = sizeof (startup);
        PROCESS_INFORMATION process{};
        if (! ::CreateProcessW (
                self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
            return 2;
        ::CloseHandle (process.hThread);
        ::CloseHandle (process.hProcess);
        std::printf ("%lu\n", (unsigned long) process.dwProcessId);
        std::fflush (stdout);
        ::Sleep (30000);
        return 0;
    }

    return 64;
}
