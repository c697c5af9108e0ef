#include "platform/ProcessControl.h"
#include "platform/RestartCommand.h"
#include "platform/WideText_windows.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <windows.h>
#include <avrt.h>
#include <mmsystem.h>
#include <tlhelp32.h>

namespace orvantide::platform
{
namespace
{
    /** Turns execution-speed and timer-resolution throttling off for this process. The call
        exists from Windows 8 on; it is looked up so that the program still starts without it. */
    void switchPowerThrottlingOff()
    {
        using SetProcessInformationFunction =
            BOOL (WINAPI*) (HANDLE, PROCESS_INFORMATION_CLASS, LPVOID, DWORD);

        const auto kernel = ::GetModuleHandleW (L"kernel32.dll");
        if (kernel == nullptr)
            return;

        const auto setProcessInformation = reinterpret_cast<SetProcessInformationFunction> (
            reinterpret_cast<void*> (::GetProcAddress (kernel, "SetProcessInformation")));
        if (setProcessInformation == nullptr)
            return;

        PROCESS_POWER_THROTTLING_STATE state{};
        state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
        state.ControlMask =
            PROCESS_POWER_THROTTLING_EXECUTION_SPEED | PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
        state.StateMask = 0;
        setProcessInformation (::GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof (state));
    }
} // namespace

void configureProcessTiming()
{
    switchPowerThrottlingOff();

    // Kept for the life of the process: never given back.
    ::timeBeginPeriod (1);
}

ProAudioRegistration enableProAudioThread()
{
    DWORD taskIndex = 0;
    const HANDLE registration = ::AvSetMmThreadCharacteristicsW (L"Pro Audio", &taskIndex);
    return reinterpret_cast<ProAudioRegistration> (registration);
}

void revertProAudioThread (ProAudioRegistration registration)
{
    if (registration != 0)
        ::AvRevertMmThreadCharacteristics (reinterpret_cast<HANDLE> (registration));
}

double processCpuSeconds()
{
    FILETIME created{}, exited{}, kernel{}, user{};
    if (! ::GetProcessTimes (::GetCurrentProcess(), &created, &exited, &kernel, &user))
        return -1.0;

    const auto ticks = [] (const FILETIME& time)
    { return (unsigned long long) time.dwHighDateTime << 32 | time.dwLowDateTime; };

    return (double) (ticks (kernel) + ticks (user)) / 10000000.0;
}

void removeEnvironmentVariable (const std::string& name)
{
    const auto wide = widenUtf8 (name);
    if (! wide.empty())
        ::SetEnvironmentVariableW (wide.c_str(), nullptr);

    // The C runtime keeps a copy of its own, which getenv reads; "NAME=" removes it there.
    ::_putenv ((name + "=").c_str());
}

int currentProcessId() { return (int) ::GetCurrentProcessId(); }

std::string parentProcessName()
{
    // One snapshot of all processes: this process's entry names its parent, whose entry
    // (when it is still listed) gives the executable name ("explorer.exe").
    const HANDLE snapshot = ::CreateToolhelp32Snapshot (TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return {};

    std::vector<PROCESSENTRY32W> entries;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof (entry);
    for (bool more = ::Process32FirstW (snapshot, &entry) != FALSE; more;
         more = ::Process32NextW (snapshot, &entry) != FALSE)
        entries.push_back (entry);
    ::CloseHandle (snapshot);

    const auto self = ::GetCurrentProcessId();
    DWORD parent = 0;
    bool found = false;
    for (const auto& candidate : entries)
        if (candidate.th32ProcessID == self)
        {
            parent = candidate.th32ParentProcessID;
            found = true;
        }

    if (! found || parent == 0)
        return {};

    for (const auto& candidate : entries)
        if (candidate.th32ProcessID == parent)
            return narrowToUtf8 (candidate.szExeFile);

    return {};
}

void terminateSelf (int exitCode)
{
    std::fflush (nullptr);
    ::TerminateProcess (::GetCurrentProcess(), (UINT) exitCode);

    // TerminateProcess on the own process does not return; should it ever, end all the same.
    ::ExitProcess ((UINT) exitCode);
}

bool restartSelf (const std::string& programPath)
{
    const auto commandLine =
        widenUtf8 (restartCommandLine ((std::uint32_t)::GetCurrentProcessId(), programPath));
    if (commandLine.empty())
        return false;

    // CreateProcessW may write into the command line, so it gets a copy of its own.
    std::vector<wchar_t> writable (commandLine.begin(), commandLine.end());
    writable.push_back (L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION process{};

    if (! ::CreateProcessW (nullptr,
                            writable.data(),
                            nullptr,
                            nullptr,
                            FALSE,
                            CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS,
                            nullptr,
                            nullptr,
                            &startup,
                            &process))
        return false;

    ::CloseHandle (process.hThread);
    ::CloseHandle (process.hProcess);
    return true;
}
} // namespace orvantide::platform
