/*
 * Lists processes from a Toolhelp snapshot and watches single ones through open process handles.
 * The finder keeps no state; a held process owns its handle and closes it when destroyed. While
 * that handle is open the system does not give the id to another process, so no start time has to
 * be compared.
 */
#include "platform/ProcessFinder.h"

#include "platform/WideText_windows.h"

#include <algorithm>
#include <cctype>

#include <tlhelp32.h>

namespace orvantide::platform
{
namespace
{
    // Takes over the handle it is given, which must be valid and opened with SYNCHRONIZE, as the
    // wait in stillRuns needs that right.
    class WindowsHeldProcess final : public HeldProcess
    {
    public:
        explicit WindowsHeldProcess (HANDLE openProcess)
            : process (openProcess)
        {
        }
        ~WindowsHeldProcess() override { ::CloseHandle (process); }

        // A process handle becomes signalled when the process ends. With a zero timeout,
        // WAIT_TIMEOUT therefore means that it still runs; a failed wait counts as not running.
        bool stillRuns() override { return ::WaitForSingleObject (process, 0) == WAIT_TIMEOUT; }

    private:
        HANDLE process;
    };

    class WindowsProcessFinder final : public IProcessFinder
    {
    public:
        std::optional<std::vector<ProcessEntry>> snapshot() override
        {
            const HANDLE list = ::CreateToolhelp32Snapshot (TH32CS_SNAPPROCESS, 0);

            if (list == INVALID_HANDLE_VALUE)
                return std::nullopt;

            std::vector<ProcessEntry> entries;
            PROCESSENTRY32W entry{};
            // Process32FirstW fails unless the structure's size is filled in beforehand.
            entry.dwSize = sizeof (entry);

            for (BOOL more = ::Process32FirstW (list, &entry); more; more = ::Process32NextW (list, &entry))
                entries.push_back ({ (int) entry.th32ProcessID,
                                     (int) entry.th32ParentProcessID,
                                     narrowToUtf8 (entry.szExeFile) });

            ::CloseHandle (list);
            return entries;
        }

        std::unique_ptr<HeldProcess> hold (int processId) override
        {
            // Only the right to wait is asked for, which is granted in more cases than wider
            // access would be.
            const HANDLE process = ::OpenProcess (SYNCHRONIZE, FALSE, (DWORD) processId);

            if (process == nullptr)
                return nullptr;

            return std::make_unique<WindowsHeldProcess> (process);
        }

        int currentProcessId() override { return (int) ::GetCurrentProcessId(); }
    };
} // namespace

IProcessFinder& systemProcessFinder()
{
    static WindowsProcessFinder finder;
    return finder;
}

std::string executableSuffix() { return ".exe"; }

bool isDesktopShellName (const std::string& executableName)
{
    std::string name (executableName);
    std::transform (
        name.begin(), name.end(), name.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    // Only the complete name matches: "Explorer.EXE" does, a full path ending in it does not.
    return name == "explorer.exe";
}
} // namespace orvantide::platform
