#include "platform/CrashHandling.h"

#include <windows.h>

#include <thread>

namespace orvantide::platform
{
namespace
{
    /** Ends the process with the fault's code before Windows Error Reporting or a debugger
        can hold it. */
    LONG WINAPI endOnUnhandledFault (EXCEPTION_POINTERS* fault)
    {
        const auto code = fault != nullptr && fault->ExceptionRecord != nullptr
                              ? fault->ExceptionRecord->ExceptionCode
                              : (DWORD) EXCEPTION_NONCONTINUABLE_EXCEPTION;
        ::TerminateProcess (::GetCurrentProcess(), code);
        return EXCEPTION_EXECUTE_HANDLER;
    }
} // namespace

void endAtOnceOnFaults()
{
    ::SetErrorMode (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::SetUnhandledExceptionFilter (endOnUnhandledFault);
}

void endAtOnceAfter (std::chrono::milliseconds limit, int exitCode)
{
    std::thread (
        [limit, exitCode]
        {
            std::this_thread::sleep_for (limit);
            // Not ExitProcess: it waits for the loader lock, which a hung module load may hold.
            ::TerminateProcess (::GetCurrentProcess(), (UINT) exitCode);
        })
        .detach();
}
} // namespace orvantide::platform
