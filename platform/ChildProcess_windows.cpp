/*
 * Runs a child process with its output, and its error output if asked, on pipes that the caller
 * polls without blocking. Starting builds one quoted command line, the child's three standard
 * handles and a job, creates the process suspended, puts it in the job and then lets it run. Reads
 * take only what a pipe already holds. Running checks, timed waits and killing go through one
 * poll, which records the exit the first time it sees the process ended; that record then answers
 * later calls. An object starts one child at most, since its process handle stays set after the
 * exit.
 */
#include "platform/ChildProcess.h"

#include "platform/WideText_windows.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace orvantide::platform
{
namespace
{
    /** Exit codes from this value up are NTSTATUS failures: the process faulted or was ended. */
    constexpr DWORD firstFailureStatus = 0xC0000000;

    /** What a killed child reports. */
    constexpr DWORD killedExitCode = 0xC000013A;

    // Resetting the handle to null makes a second call do nothing, so cleanup paths may overlap.
    // Both empty values are checked because CreateFileW reports failure as INVALID_HANDLE_VALUE,
    // not null.
    void closeHandle (HANDLE& handle)
    {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            ::CloseHandle (handle);

        handle = nullptr;
    }

    /** One argument as the C runtime of the child splits its command line back apart. */
    std::wstring quoted (const std::wstring& argument)
    {
        // An empty argument must go on to be quoted as "", or it would vanish from the command
        // line.
        if (! argument.empty() && argument.find_first_of (L" \t\n\v\"") == std::wstring::npos)
            return argument;

        std::wstring result = L"\"";

        for (std::size_t i = 0;; ++i)
        {
            // Backslashes are special only before a quote, so each run is counted first and
            // written once the next character is known.
            std::size_t backslashes = 0;

            while (i < argument.size() && argument[i] == L'\\')
            {
                ++backslashes;
                ++i;
            }

            if (i == argument.size())
            {
                result.append (backslashes * 2, L'\\');
                break;
            }

            // Before a quote the run is doubled and one more backslash escapes the quote itself,
            // so a\"b c gives a\\\"b c inside the outer quotes.
            if (argument[i] == L'"')
                result.append (backslashes * 2 + 1, L'\\');
            else
                result.append (backslashes, L'\\');

            result.push_back (argument[i]);
        }

        result.push_back (L'"');
        return result;
    }

    HANDLE openNullDevice (DWORD access)
    {
        SECURITY_ATTRIBUTES inheritable{ sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };
        return ::CreateFileW (
            L"NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
    }

    /** A pipe whose write end only is inheritable. */
    bool makePipe (HANDLE& readEnd, HANDLE& writeEnd)
    {
        SECURITY_ATTRIBUTES inheritable{ sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE };

        if (! ::CreatePipe (&readEnd, &writeEnd, &inheritable, 0))
            return false;

        ::SetHandleInformation (readEnd, HANDLE_FLAG_INHERIT, 0);
        return true;
    }

    // Returns the bytes read, 0 when nothing is waiting yet, or -1 once the pipe has ended or was
    // never opened. Peeking first matters because ReadFile on an empty pipe would block.
    int readAvailable (HANDLE& pipe, char* buffer, int maxBytes)
    {
        if (pipe == nullptr)
            return -1;

        DWORD available = 0;

        if (! ::PeekNamedPipe (pipe, nullptr, 0, nullptr, &available, nullptr))
        {
            closeHandle (pipe); // broken pipe: the writer has gone and nothing is left
            return -1;
        }

        if (available == 0)
            return 0;

        DWORD read = 0;

        // Capped by both counts: with 5000 bytes waiting and room for 4096, this call takes 4096
        // and the next finds 904.
        if (! ::ReadFile (pipe, buffer, std::min<DWORD> (available, (DWORD) maxBytes), &read, nullptr))
        {
            closeHandle (pipe);
            return -1;
        }

        return (int) read;
    }

    /** The handles a child may inherit, and nothing else. */
    class InheritedHandles
    {
    public:
        explicit InheritedHandles (std::vector<HANDLE> handlesIn)
            : handles (std::move (handlesIn))
        {
            // The first call only reports how many bytes the list needs; its failure is expected.
            SIZE_T size = 0;
            ::InitializeProcThreadAttributeList (nullptr, 1, 0, &size);
            storage.resize (size);
            list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST> (storage.data());

            ready = ::InitializeProcThreadAttributeList (list, 1, 0, &size)
                    && ::UpdateProcThreadAttribute (list,
                                                    0,
                                                    PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                                    handles.data(),
                                                    handles.size() * sizeof (HANDLE),
                                                    nullptr,
                                                    nullptr);
        }

        ~InheritedHandles()
        {
            if (list != nullptr)
                ::DeleteProcThreadAttributeList (list);
        }

        // The attribute list keeps a pointer to this array rather than a copy, so it has to live
        // until the process is created and the list deleted.
        std::vector<HANDLE> handles;
        std::vector<char> storage;
        LPPROC_THREAD_ATTRIBUTE_LIST list = nullptr;
        bool ready = false;
    };
} // namespace

struct ChildProcess::Impl
{
    HANDLE process = nullptr;
    HANDLE job = nullptr;
    HANDLE outputRead = nullptr;
    HANDLE errorRead = nullptr;
    std::optional<ChildExit> exit;

    ~Impl()
    {
        closeHandle (outputRead);
        closeHandle (errorRead);
        closeHandle (process);
        closeHandle (job); // the job ends whatever of the child is left
    }

    // Waits up to waitMs and returns true once the child has ended, or if none was started. The
    // exit is stored once: code 3 gives { true, 3 }, while 0xC000013A is not below
    // firstFailureStatus and gives { false, -1073741510 }.
    bool poll (DWORD waitMs)
    {
        if (process == nullptr || exit)
            return true;

        if (::WaitForSingleObject (process, waitMs) != WAIT_OBJECT_0)
            return false;

        DWORD code = 0;
        ::GetExitCodeProcess (process, &code);
        exit = ChildExit{ code < firstFailureStatus, (int) code };
        return true;
    }
};

ChildProcess::ChildProcess()
    : impl (std::make_unique<Impl>())
{
}

ChildProcess::~ChildProcess() { kill(); }

bool ChildProcess::start (const std::vector<std::string>& arguments, Options options)
{
    if (impl->process != nullptr || arguments.empty() || arguments.front().empty())
        return false;

    const auto program = widenUtf8 (arguments.front());
    std::wstring commandLine;

    // Quoting never yields an empty string, so an empty commandLine marks the first argument, the
    // only one without a space before it.
    for (const auto& argument : arguments)
        commandLine += (commandLine.empty() ? L"" : L" ") + quoted (widenUtf8 (argument));

    HANDLE outputRead = nullptr, outputWrite = nullptr, errorRead = nullptr, errorWrite = nullptr;
    HANDLE input = openNullDevice (GENERIC_READ);

    // Without capture the child's errors go to the null device and errorRead stays null, so
    // readErrorOutput returns -1.
    const bool pipesMade = makePipe (outputRead, outputWrite)
                           && (options.captureStandardError
                                   ? makePipe (errorRead, errorWrite)
                                   : (errorWrite = openNullDevice (GENERIC_WRITE)) != INVALID_HANDLE_VALUE);

    auto closeAll = [&]
    {
        for (auto* handle : { &outputRead, &outputWrite, &errorRead, &errorWrite, &input })
            closeHandle (*handle);
    };

    if (! pipesMade || input == INVALID_HANDLE_VALUE)
    {
        closeAll();
        return false;
    }

    InheritedHandles inherited ({ input, outputWrite, errorWrite });

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof (startup);
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input;
    startup.StartupInfo.hStdOutput = outputWrite;
    startup.StartupInfo.hStdError = errorWrite;
    startup.lpAttributeList = inherited.list;

    // The job ends the child's own children with it; killing it on close keeps none behind.
    HANDLE job = ::CreateJobObjectW (nullptr, nullptr);

    if (job != nullptr)
    {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject (job, JobObjectExtendedLimitInformation, &limits, sizeof (limits));
    }

    PROCESS_INFORMATION info{};
    const bool started = inherited.ready
                         && ::CreateProcessW (program.c_str(),
                                              commandLine.data(),
                                              nullptr,
                                              nullptr,
                                              TRUE,
                                              EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW
                                                  | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT,
                                              nullptr,
                                              nullptr,
                                              &startup.StartupInfo,
                                              &info);

    // The parent must drop its own copies of the write ends, or the pipes would never break and
    // reads would go on returning 0 after the child ended.
    closeHandle (outputWrite);
    closeHandle (errorWrite);
    closeHandle (input);

    if (! started)
    {
        closeAll();
        closeHandle (job);
        return false;
    }

    // The child is still suspended here, so it cannot start a process outside the job first. If
    // assignment fails, the child runs without a job.
    if (job != nullptr && ! ::AssignProcessToJobObject (job, info.hProcess))
        closeHandle (job);

    ::ResumeThread (info.hThread);
    ::CloseHandle (info.hThread);

    impl->process = info.hProcess;
    impl->job = job;
    impl->outputRead = outputRead;
    impl->errorRead = errorRead;
    return true;
}

int ChildProcess::readOutput (char* buffer, int maxBytes)
{
    return readAvailable (impl->outputRead, buffer, maxBytes);
}

int ChildProcess::readErrorOutput (char* buffer, int maxBytes)
{
    return readAvailable (impl->errorRead, buffer, maxBytes);
}

bool ChildProcess::isRunning() { return impl->process != nullptr && ! impl->poll (0); }

// Negative timeouts become 0; cast directly, -1 would turn into INFINITE.
bool ChildProcess::waitForExit (int timeoutMs) { return impl->poll ((DWORD) std::max (0, timeoutMs)); }

void ChildProcess::kill()
{
    if (impl->process == nullptr || impl->exit)
        return;

    // Ends the child's descendants in the job too; the call on the process below covers a child
    // without a job. The final wait fills in the exit status before returning.
    if (impl->job != nullptr)
        ::TerminateJobObject (impl->job, killedExitCode);

    ::TerminateProcess (impl->process, killedExitCode);
    impl->poll (INFINITE);
}

std::optional<ChildExit> ChildProcess::exitStatus() const { return impl->exit; }
} // namespace orvantide::platform
