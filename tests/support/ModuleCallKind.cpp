/*
 * Sorts an imported function into a kind of call by comparing its name, and the name of the
 * library it comes from, with fixed tables; the function itself is never called or inspected.
 * Sanitizer entry points are picked out first, then the library decides whether the name is looked
 * up among the Windows API tables or those of the C and C++ runtimes. In both lookups the tables
 * are tried in a set order and the first match decides. The two differ in what they make of a name
 * no table holds: the Windows lookup answers system call, the runtime lookup answers unknown. A
 * second entry point turns a kind into the words a report can show.
 */
#include "support/ModuleCallKind.h"

#include <algorithm>
#include <cctype>
#include <span>
#include <string>

namespace orvtest
{
namespace
{
    using Names = std::span<const std::string_view>;

    /** The C library's mathematics, each also with "f" and "l" after it (sinf, sinl). */
    constexpr std::string_view mathematics[] = {
        "sin",   "cos",      "tan",       "asin",  "acos",  "atan",      "atan2",  "sinh",    "cosh",
        "tanh",  "exp",      "exp2",      "expm1", "log",   "log2",      "log10",  "log1p",   "pow",
        "sqrt",  "cbrt",     "hypot",     "floor", "ceil",  "round",     "lround", "llround", "rint",
        "lrint", "llrint",   "nearbyint", "trunc", "fmod",  "remainder", "modf",   "frexp",   "ldexp",
        "fabs",  "copysign", "fmin",      "fmax",  "sincos"
    };

    /** Runtime functions that return without allocating, waiting or entering the kernel: memory
        and string functions, locks taken only when free and let go, the thread's own values,
        and the clocks glibc answers from the vDSO. */
    constexpr std::string_view harmlessRuntime[] = { "memcpy",
                                                     "memmove",
                                                     "memset",
                                                     "memcmp",
                                                     "bcmp",
                                                     "memchr",
                                                     "strlen",
                                                     "strnlen",
                                                     "strcmp",
                                                     "strncmp",
                                                     "strchr",
                                                     "strrchr",
                                                     "strstr",
                                                     "wcslen",
                                                     "wcscmp",
                                                     "__memcpy_chk",
                                                     "__memmove_chk",
                                                     "__memset_chk",
                                                     "abs",
                                                     "labs",
                                                     "llabs",
                                                     "pthread_self",
                                                     "pthread_mutex_trylock",
                                                     "pthread_mutex_unlock",
                                                     "pthread_spin_trylock",
                                                     "pthread_spin_unlock",
                                                     "pthread_rwlock_tryrdlock",
                                                     "pthread_rwlock_trywrlock",
                                                     "pthread_rwlock_unlock",
                                                     "pthread_getspecific",
                                                     "__tls_get_addr",
                                                     "__errno_location",
                                                     "_errno",
                                                     "clock_gettime",
                                                     "gettimeofday",
                                                     "time",
                                                     "sched_getcpu" };

    /** std::chrono's clocks, which read the same vDSO clocks. */
    constexpr std::string_view harmlessClocks[] = { "_ZNSt6chrono3_V212steady_clock3nowEv",
                                                    "_ZNSt6chrono3_V212system_clock3nowEv" };

    /** Besides operator new and new[] ("_Znw", "_Zna"). */
    constexpr std::string_view runtimeAllocations[] = {
        "malloc",          "calloc",           "realloc",           "reallocarray",
        "memalign",        "posix_memalign",   "aligned_alloc",     "valloc",
        "pvalloc",         "strdup",           "strndup",           "__strdup",
        "__strndup",       "wcsdup",           "_strdup",           "_wcsdup",
        "_aligned_malloc", "_aligned_realloc", "_aligned_recalloc", "_aligned_offset_malloc",
        "_recalloc",       "_expand"
    };

    /** Besides operator delete and delete[] ("_Zdl", "_Zda"). */
    constexpr std::string_view runtimeReleases[] = { "free", "cfree", "_aligned_free" };

    /** Locks, waits for other threads or processes, sleeps and yields; msvcrt's _lock is the
        runtime's own lock. */
    constexpr std::string_view runtimeWaits[] = { "pthread_mutex_lock",
                                                  "pthread_mutex_timedlock",
                                                  "pthread_mutex_clocklock",
                                                  "pthread_rwlock_rdlock",
                                                  "pthread_rwlock_wrlock",
                                                  "pthread_rwlock_timedrdlock",
                                                  "pthread_rwlock_timedwrlock",
                                                  "pthread_rwlock_clockrdlock",
                                                  "pthread_rwlock_clockwrlock",
                                                  "pthread_spin_lock",
                                                  "pthread_cond_wait",
                                                  "pthread_cond_timedwait",
                                                  "pthread_cond_clockwait",
                                                  "pthread_join",
                                                  "pthread_timedjoin_np",
                                                  "pthread_barrier_wait",
                                                  "sem_wait",
                                                  "sem_timedwait",
                                                  "sem_clockwait",
                                                  "nanosleep",
                                                  "clock_nanosleep",
                                                  "usleep",
                                                  "sleep",
                                                  "sched_yield",
                                                  "pause",
                                                  "sigsuspend",
                                                  "sigwait",
                                                  "sigwaitinfo",
                                                  "sigtimedwait",
                                                  "poll",
                                                  "ppoll",
                                                  "select",
                                                  "pselect",
                                                  "epoll_wait",
                                                  "epoll_pwait",
                                                  "waitpid",
                                                  "wait",
                                                  "wait4",
                                                  "waitid",
                                                  "flock",
                                                  "lockf",
                                                  "__cxa_guard_acquire",
                                                  "_lock",
                                                  "_unlock",
                                                  "_sleep" };

    /** The C++ runtime's waits: condition variables, joins and futex waits. */
    constexpr std::string_view runtimeWaitPrefixes[] = {
        "_ZNSt18condition_variable4wait",
        "_ZNSt22condition_variable_any4wait",
        "_ZNSt6thread4join",
        "_ZNSt28__atomic_futex_unsigned_base19_M_futex_wait"
    };

    /** Wrappers of system calls: files, sockets, mappings, processes and signals, threads,
        wake-ups of waiting threads, the dynamic loader, standard streams. */
    constexpr std::string_view runtimeSystemCalls[] = { "read",
                                                        "write",
                                                        "pread64",
                                                        "pwrite64",
                                                        "pread",
                                                        "pwrite",
                                                        "readv",
                                                        "writev",
                                                        "open",
                                                        "open64",
                                                        "openat",
                                                        "openat64",
                                                        "creat",
                                                        "close",
                                                        "lseek",
                                                        "lseek64",
                                                        "fsync",
                                                        "fdatasync",
                                                        "ftruncate",
                                                        "ftruncate64",
                                                        "mmap",
                                                        "mmap64",
                                                        "munmap",
                                                        "mremap",
                                                        "mprotect",
                                                        "madvise",
                                                        "msync",
                                                        "mlock",
                                                        "munlock",
                                                        "stat",
                                                        "stat64",
                                                        "fstat",
                                                        "fstat64",
                                                        "lstat",
                                                        "lstat64",
                                                        "fstatat",
                                                        "fstatat64",
                                                        "__xstat",
                                                        "__xstat64",
                                                        "__fxstat",
                                                        "__fxstat64",
                                                        "__lxstat",
                                                        "__lxstat64",
                                                        "statx",
                                                        "access",
                                                        "faccessat",
                                                        "unlink",
                                                        "unlinkat",
                                                        "rename",
                                                        "renameat",
                                                        "mkdir",
                                                        "rmdir",
                                                        "chdir",
                                                        "getcwd",
                                                        "readlink",
                                                        "realpath",
                                                        "opendir",
                                                        "readdir",
                                                        "readdir64",
                                                        "closedir",
                                                        "ioctl",
                                                        "fcntl",
                                                        "fcntl64",
                                                        "dup",
                                                        "dup2",
                                                        "pipe",
                                                        "pipe2",
                                                        "socket",
                                                        "connect",
                                                        "bind",
                                                        "listen",
                                                        "accept",
                                                        "accept4",
                                                        "send",
                                                        "sendto",
                                                        "sendmsg",
                                                        "recv",
                                                        "recvfrom",
                                                        "recvmsg",
                                                        "shutdown",
                                                        "setsockopt",
                                                        "getsockopt",
                                                        "getsockname",
                                                        "shm_open",
                                                        "shm_unlink",
                                                        "syscall",
                                                        "getpid",
                                                        "gettid",
                                                        "getppid",
                                                        "kill",
                                                        "raise",
                                                        "tgkill",
                                                        "pthread_kill",
                                                        "sigaction",
                                                        "sigprocmask",
                                                        "pthread_sigmask",
                                                        "getrusage",
                                                        "sysconf",
                                                        "uname",
                                                        "eventfd",
                                                        "pthread_create",
                                                        "pthread_setschedparam",
                                                        "sched_setscheduler",
                                                        "setpriority",
                                                        "prctl",
                                                        "pthread_cond_signal",
                                                        "pthread_cond_broadcast",
                                                        "sem_post",
                                                        "dlopen",
                                                        "dlsym",
                                                        "dlclose",
                                                        "dladdr",
                                                        "dlerror",
                                                        "dl_iterate_phdr",
                                                        "fopen",
                                                        "fopen64",
                                                        "_wfopen",
                                                        "fclose",
                                                        "fread",
                                                        "fwrite",
                                                        "fflush",
                                                        "fputs",
                                                        "fputc",
                                                        "fprintf",
                                                        "printf",
                                                        "vfprintf",
                                                        "vprintf",
                                                        "puts",
                                                        "putchar",
                                                        "perror",
                                                        "syslog",
                                                        "vsyslog",
                                                        "abort",
                                                        "exit",
                                                        "_exit",
                                                        "_write",
                                                        "_read",
                                                        "_open",
                                                        "_wopen",
                                                        "_close",
                                                        "_lseek",
                                                        "_lseeki64",
                                                        "_fstat",
                                                        "_stat",
                                                        "_wstat",
                                                        "_stat64",
                                                        "_fstat64",
                                                        "_wstat64",
                                                        "_access",
                                                        "_waccess",
                                                        "_mkdir",
                                                        "_wmkdir",
                                                        "_unlink",
                                                        "_wunlink",
                                                        "remove",
                                                        "_wrename",
                                                        "_getcwd",
                                                        "_wgetcwd",
                                                        "_beginthreadex",
                                                        "_endthreadex",
                                                        "system",
                                                        "_popen",
                                                        "_pclose" };

    /** The C++ runtime's wake-ups of futex waiters. */
    constexpr std::string_view runtimeWakePrefixes[] = {
        "_ZNSt28__atomic_futex_unsigned_base19_M_futex_notify"
    };

    /** The entry points of the sanitizers' runtimes that instrumented code calls. */
    constexpr std::string_view sanitizerPrefixes[] = { "__asan_",
                                                       "__ubsan_",
                                                       "__tsan_",
                                                       "__lsan_",
                                                       "__sanitizer_" };

    /** The libraries of the Windows API itself (not its C runtime), without ".dll". */
    constexpr std::string_view windowsApiLibraries[] = {
        "kernel32", "kernelbase", "ntdll",    "user32", "gdi32",    "advapi32", "ws2_32",   "ole32",
        "oleaut32", "shell32",    "shlwapi",  "winmm",  "version",  "imm32",    "comdlg32", "comctl32",
        "dwmapi",   "opengl32",   "uxtheme",  "dwrite", "d2d1",     "crypt32",  "bcrypt",   "secur32",
        "winhttp",  "wininet",    "iphlpapi", "psapi",  "setupapi", "winspool", "userenv",  "netapi32",
        "rpcrt4",   "shcore",     "dbghelp",  "mswsock"
    };

    /** Windows functions that stay in user mode (besides the Interlocked family). */
    constexpr std::string_view harmlessWindowsApi[] = { "TryEnterCriticalSection",
                                                        "LeaveCriticalSection",
                                                        "RtlLeaveCriticalSection",
                                                        "TryAcquireSRWLockExclusive",
                                                        "TryAcquireSRWLockShared",
                                                        "ReleaseSRWLockExclusive",
                                                        "ReleaseSRWLockShared",
                                                        "GetCurrentThreadId",
                                                        "GetCurrentThread",
                                                        "GetCurrentProcess",
                                                        "GetCurrentProcessId",
                                                        "GetLastError",
                                                        "SetLastError",
                                                        "TlsGetValue",
                                                        "TlsSetValue",
                                                        "FlsGetValue",
                                                        "FlsSetValue",
                                                        "QueryPerformanceCounter",
                                                        "QueryPerformanceFrequency",
                                                        "GetTickCount",
                                                        "GetTickCount64",
                                                        "GetSystemTimeAsFileTime",
                                                        "GetSystemTimePreciseAsFileTime",
                                                        "EncodePointer",
                                                        "DecodePointer" };

    // Functions that obtain memory or change the size of a block. The resizing ones, such as
    // HeapReAlloc, can also give memory back, but they stand here alone, so such a call has the
    // kind allocation and not release. HeapCreate is here as the counterpart of HeapDestroy in the
    // table of releases. These names are looked up only for a library that isWindowsApiLibrary
    // accepts; the same name imported from elsewhere goes to the runtime tables, which do not hold
    // it.
    constexpr std::string_view windowsAllocations[] = {
        "HeapAlloc",         "HeapReAlloc",           "HeapCreate",
        "VirtualAlloc",      "VirtualAllocEx",        "LocalAlloc",
        "LocalReAlloc",      "GlobalAlloc",           "GlobalReAlloc",
        "CoTaskMemAlloc",    "CoTaskMemRealloc",      "SysAllocString",
        "SysAllocStringLen", "SysAllocStringByteLen", "SysReAllocString",
        "RtlAllocateHeap",   "RtlReAllocateHeap"
    };

    // Kept apart from the allocations because releasing memory has a kind of its own. A new pair
    // of functions needs an entry in both tables: a release left out here does not become unknown
    // but falls through to system call at the end of windowsApiKind.
    constexpr std::string_view windowsReleases[] = { "HeapFree",      "HeapDestroy", "VirtualFree",
                                                     "LocalFree",     "GlobalFree",  "CoTaskMemFree",
                                                     "SysFreeString", "RtlFreeHeap" };

    // Locks, waits on objects and messages, sleeps and yields. The kind follows from the name
    // alone, so EnterCriticalSection is a blocking wait even when the lock turns out to be free;
    // the Try forms and the calls that let go of a lock are in the harmless table instead.
    // Critical sections are listed under both their kernel32 and their ntdll names, and GetMessage
    // under both its W and A names, since an import carries the exact exported name.
    constexpr std::string_view windowsWaits[] = { "EnterCriticalSection",
                                                  "RtlEnterCriticalSection",
                                                  "AcquireSRWLockExclusive",
                                                  "AcquireSRWLockShared",
                                                  "SleepConditionVariableCS",
                                                  "SleepConditionVariableSRW",
                                                  "WaitForSingleObject",
                                                  "WaitForSingleObjectEx",
                                                  "WaitForMultipleObjects",
                                                  "WaitForMultipleObjectsEx",
                                                  "MsgWaitForMultipleObjects",
                                                  "MsgWaitForMultipleObjectsEx",
                                                  "SignalObjectAndWait",
                                                  "WaitOnAddress",
                                                  "Sleep",
                                                  "SleepEx",
                                                  "SwitchToThread",
                                                  "NtWaitForSingleObject",
                                                  "NtDelayExecution",
                                                  "WaitMessage",
                                                  "GetMessageW",
                                                  "GetMessageA" };

    // Whole-name, case-sensitive lookup. The tables are plain arrays that convert to the span with
    // their length, so an entry can be added to one without changing a size anywhere. Neither the
    // span nor the views own any text: the tables live as long as the program, and the name has to
    // stay alive only during the call.
    bool isOneOf (std::string_view name, Names names)
    {
        // Compares complete names, which keeps near namesakes apart: TryEnterCriticalSection does
        // not match EnterCriticalSection, and SleepEx needs its own entry beside Sleep. The search
        // is linear, so the order of the entries within a table has no effect on the result.
        return std::find (names.begin(), names.end(), name) != names.end();
    }

    // For C++ names, whose mangled form goes on with the parameter types, and for families with a
    // common beginning. A full-name lookup would need an entry for each overload; here
    // "_ZNSt6thread4join" is enough to match "_ZNSt6thread4joinEv".
    bool startsWithOneOf (std::string_view name, Names prefixes)
    {
        // An empty string must never be put into a table of prefixes: every name starts with it,
        // so the first lookup in that table would claim whatever reaches it. A prefix also has to
        // be long enough not to take in functions of another kind.
        return std::any_of (prefixes.begin(),
                            prefixes.end(),
                            [name] (std::string_view prefix) { return name.starts_with (prefix); });
    }

    // The table holds just the double forms, and the float and long double forms are derived from
    // them by taking off one letter. A new function therefore needs one entry, not three.
    bool isMathematics (std::string_view name)
    {
        // The name as it stands has to be tried before a letter is taken off, because some base
        // names end in "f" or "l" themselves: "ceil" would be cut to "cei" and "modf" to "mod",
        // and neither is in the table.
        if (isOneOf (name, mathematics))
            return true;

        // Takes off exactly one letter: "sinf" becomes "sin" and matches, "modff" becomes "modf"
        // and matches, while "strtol" becomes "strto" and does not. The ends_with tests come first
        // for a second reason: they fail for an empty name, so size() - 1 is computed only when
        // there is at least one character and cannot wrap around.
        return (name.ends_with ("f") || name.ends_with ("l"))
               && isOneOf (name.substr (0, name.size() - 1), mathematics);
    }

    /** Functions of the C and C++ runtimes, glibc's and Windows' (msvcrt) alike. */
    ModuleCallKind runtimeKind (std::string_view name)
    {
        // The first match in this function decides, so a name entered both in a harmless table and
        // in a later one would count as harmless and disappear from the other kinds. Check the
        // tables further up before adding a name to one of those below.
        if (isMathematics (name) || isOneOf (name, harmlessRuntime) || isOneOf (name, harmlessClocks))
            return ModuleCallKind::harmless;

        // The mangled names of operator new go on with the type of the size and any further
        // parameters, for example "_Znwm" where size_t is unsigned long, or "_ZnwmSt11align_val_t"
        // for the aligned form. The prefixes cover them all. They cannot catch names in namespace
        // std, which begin with "_ZN" and a capital N.
        if (name.starts_with ("_Znw") || name.starts_with ("_Zna") || isOneOf (name, runtimeAllocations))
            return ModuleCallKind::allocation;

        // The same for operator delete: "_ZdlPv", the sized "_ZdlPvm" and the array form "_ZdaPv"
        // all match by their first four characters. A realloc has already been answered as an
        // allocation above and does not get here.
        if (name.starts_with ("_Zdl") || name.starts_with ("_Zda") || isOneOf (name, runtimeReleases))
            return ModuleCallKind::release;

        // The futex waits and the futex wake-ups of the C++ runtime share the beginning
        // "_ZNSt28__atomic_futex_unsigned_base" and differ only in what follows it. As waits are
        // tried first, shortening the wait prefix to that common part would turn each wake-up into
        // a blocking wait.
        if (startsWithOneOf (name, runtimeWaitPrefixes) || isOneOf (name, runtimeWaits))
            return ModuleCallKind::blockingWait;

        // Waking another thread counts here and not as a wait, since the caller does not stop for
        // it: pthread_cond_signal and sem_post are in this table, pthread_cond_wait and sem_wait
        // in the one before. As with the locks, the name decides, whether or not a particular call
        // would really enter the kernel.
        if (startsWithOneOf (name, runtimeWakePrefixes) || isOneOf (name, runtimeSystemCalls))
            return ModuleCallKind::systemCall;

        // A name without an entry is not assumed to be harmless. A call to "qsort", for instance,
        // passes all the checks above and comes out as unknown, so it stays distinguishable until
        // someone decides on a table for it.
        return ModuleCallKind::unknown;
    }

    // Decides which set of tables a name is looked up in. "KERNEL32.dll" becomes "kernel32" and is
    // found in the list; "msvcrt.dll" becomes "msvcrt" and is not, so its functions are judged as
    // C runtime functions. A Linux name such as "libc.so.6" and an empty name give false as well.
    bool isWindowsApiLibrary (std::string_view library)
    {
        // A copy, because the view cannot be written to and the text behind it belongs to the
        // caller. A long library name can make this string allocate, so classifying a call may
        // itself use the heap.
        std::string lower (library);
        // Windows treats the names of DLLs without regard to case and import tables spell them in
        // various ways, while the table here is all in lower case. The lambda takes an unsigned
        // char because std::tolower is undefined for negative values other than EOF, which a plain
        // char above 127 could give.
        std::transform (
            lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return std::tolower (c); });

        // Has to follow the change to lower case, otherwise "USER32.DLL" would keep its ending and
        // miss the entry "user32". The length is cut by the four characters of ".dll" only after
        // the test has shown that they are there; a name without the ending is compared as it is.
        if (lower.ends_with (".dll"))
            lower.resize (lower.size() - 4);

        // This test has to stay ahead of the next one, since "api-ms-win-crt-" begins with
        // "api-ms-win-" too. In the other order, malloc imported from
        // "api-ms-win-crt-heap-l1-1-0.dll" would be looked up in the Windows tables, which do not
        // name it, and would come out as a system call instead of an allocation.
        if (lower.starts_with ("api-ms-win-crt-"))
            return false; // the universal C runtime's names are the C runtime's

        // The remaining API sets, such as "api-ms-win-core-synch-l1-2-0", carry a subject and a
        // version in their names and so are recognised by their beginning. Other libraries must
        // equal an entry exactly, without the ending. A Windows library missing from the list is
        // treated as a runtime library, and its functions mostly end up as unknown.
        return lower.starts_with ("api-ms-win-") || isOneOf (lower, windowsApiLibraries);
    }

    /** Every function of the Windows API that these tables do not name enters the kernel. */
    ModuleCallKind windowsApiKind (std::string_view name)
    {
        // The prefix covers the Interlocked functions of all widths and operations without listing
        // them. As in runtimeKind, the first table that matches wins, so an entry here overrides
        // one in the tables below.
        if (name.starts_with ("Interlocked") || isOneOf (name, harmlessWindowsApi))
            return ModuleCallKind::harmless;

        // Without this test and the two after it, the functions in their tables would still be
        // reported, but all as system calls, and the difference between allocating, releasing and
        // waiting would be lost.
        if (isOneOf (name, windowsAllocations))
            return ModuleCallKind::allocation;

        // HeapFree gives release here, while HeapReAlloc has been answered above as an allocation.
        if (isOneOf (name, windowsReleases))
            return ModuleCallKind::release;

        // Tried last of the tables, so what is left for the line below are functions that neither
        // handle memory nor wait according to these lists.
        if (isOneOf (name, windowsWaits))
            return ModuleCallKind::blockingWait;

        // The default is the strict one: "CreateFileW" from kernel32 is in no table and becomes a
        // system call, and so does a function that never leaves user mode until it is added to
        // harmlessWindowsApi. The result of this function is therefore never unknown, unlike that
        // of runtimeKind.
        return ModuleCallKind::systemCall;
    }
} // namespace

// Needs both names, because the library chooses the tables: "Sleep" from "KERNEL32.dll" is a
// blocking wait, but "Sleep" from a library that is not part of the Windows API is unknown. The
// function name must be the exported one, mangled for C++ and without a version suffix, as the
// tables compare it letter by letter.
ModuleCallKind kindOfModuleCall (std::string_view name, std::string_view library)
{
    // Comes before the library is looked at, so instrumentation has the same kind wherever its
    // runtime lives. Otherwise "__asan_memcpy" would fall through the runtime tables to unknown,
    // and a sanitized build could not be told apart from one that makes unclassified calls.
    if (startsWithOneOf (name, sanitizerPrefixes))
        return ModuleCallKind::sanitizer;

    // On this side of the choice the library no longer matters: a function called "read" in any
    // library outside the Windows API is taken for the system call wrapper, even if that library
    // defines something else under the name.
    return isWindowsApiLibrary (library) ? windowsApiKind (name) : runtimeKind (name);
}

// Gives back string literals, which last as long as the program: the caller must not free them and
// may keep the pointer. Nothing is allocated, in keeping with noexcept.
const char* moduleCallKindText (ModuleCallKind kind) noexcept
{
    // There is no default label, so that compilers which check switches over enumerations can
    // point out a kind added later without a text. Each case but the last returns directly.
    switch (kind)
    {
        case ModuleCallKind::harmless:
            return "harmless";
        case ModuleCallKind::allocation:
            return "allocation";
        case ModuleCallKind::release:
            return "release of memory";
        case ModuleCallKind::blockingWait:
            return "blocking wait";
        case ModuleCallKind::systemCall:
            return "system call";
        case ModuleCallKind::sanitizer:
            return "sanitizer instrumentation";
        // Leaves the switch to share the return below with values that match no case, so the
        // function has a result on every path and never yields a null pointer.
        case ModuleCallKind::unknown:
            break;
    }

    // Also reached by a number cast to ModuleCallKind that none of the cases covers.
    return "unknown call";
}
} // namespace orvtest
