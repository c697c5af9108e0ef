#pragma once

#include <string_view>

namespace orvtest
{
/** What a call out of a module does, as far as real-time code cares. */
enum class ModuleCallKind
{
    /** Returns without allocating, waiting or entering the kernel (memcpy, sin, a try-lock). */
    harmless,
    /** Takes memory from the heap or the system (malloc, operator new, HeapAlloc). */
    allocation,
    /** Gives memory back (free, operator delete, HeapFree). */
    release,
    /** Can wait for another thread or for time (a mutex lock, a condition wait, a sleep). */
    blockingWait,
    /** Enters the kernel (file and socket calls, mappings, signals, every other Windows API). */
    systemCall,
    /** A function these tables do not know: never expected in real-time code either. */
    unknown,
    /** The instrumentation of a sanitized build (make test-sanitized, make test-tsan): calls the
        compiler adds for the sanitizer (its fake stack frames, its checks), which the module's
        own code does not make and the builds users run do not carry. */
    sanitizer
};

/** The kind of an imported function by its name and, on Windows, the library it comes from
    ("KERNEL32.dll", "msvcrt.dll"); the library is not needed on Linux. */
ModuleCallKind kindOfModuleCall (std::string_view name, std::string_view library);

/** "allocation", "blocking wait" and so on. */
const char* moduleCallKindText (ModuleCallKind kind) noexcept;
} // namespace orvtest
