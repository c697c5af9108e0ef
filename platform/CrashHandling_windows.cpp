#include "platform/CrashHandling.h"

#include <windows.h>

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
} // namespace orvantide::platform
