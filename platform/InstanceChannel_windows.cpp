#include "platform/InstanceChannel.h"

#include "platform/WideText_windows.h"

#include <atomic>
#include <thread>
#include <vector>

#include <windows.h>
#include <sddl.h>

// Windows: the lock is a named mutex and the opened-by-person signal the named event of the
// session's "Local\" namespace (for the program: "Local\Orvantide-opened-by-person"); command
// lines travel through a message-mode named pipe whose name carries the user's SID and which
// only that user may open. Every handle is made not inheritable.

namespace orvantide::platform
{
namespace
{
    constexpr DWORD pipeBufferBytes = (DWORD) (maxInstanceMessageText + 4096);
    constexpr DWORD sendWaitMs = 1000;

    /** Closes a handle once and forgets it. */
    void closeQuietly (HANDLE& handle)
    {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            ::CloseHandle (handle);
        handle = nullptr;
    }

    /** The user of a process's token as a string SID; empty when it cannot be read. */
    std::wstring userSidOfProcess (HANDLE process)
    {
        HANDLE token = nullptr;
        if (! ::OpenProcessToken (process, TOKEN_QUERY, &token))
            return {};

        DWORD size = 0;
        ::GetTokenInformation (token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer (size > 0 ? size : 1);
        std::wstring result;

        if (size > 0 && ::GetTokenInformation (token, TokenUser, buffer.data(), size, &size))
        {
            LPWSTR text = nullptr;
            if (::ConvertSidToStringSidW (reinterpret_cast<TOKEN_USER*> (buffer.data())->User.Sid, &text))
            {
                result = text;
                ::LocalFree (text);
            }
        }

        ::CloseHandle (token);
        return result;
    }

    std::wstring currentUserSid() { return userSidOfProcess (::GetCurrentProcess()); }

    /** The user of the process with that id; empty when it cannot be read. */
    std::wstring userSidOfProcessId (ULONG processId)
    {
        const HANDLE process = ::OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
        if (process == nullptr)
            return {};

        auto sid = userSidOfProcess (process);
        ::CloseHandle (process);
        return sid;
    }

    std::wstring lockNameFor (const std::string& name)
    {
        return L"Local\\" + widenUtf8 (name) + L"-instance";
    }
    std::wstring eventNameFor (const std::string& name)
    {
        return L"Local\\" + widenUtf8 (name) + L"-opened-by-person";
    }

    std::wstring pipeNameFor (const std::string& name, const std::wstring& sid)
    {
        return L"\\\\.\\pipe\\" + widenUtf8 (name) + L"-" + sid;
    }

    /** Security attributes that give only this user access, not inheritable. */
    struct OwnerOnlySecurity
    {
        SECURITY_ATTRIBUTES attributes{};
        PSECURITY_DESCRIPTOR descriptor = nullptr;

        explicit OwnerOnlySecurity (const std::wstring& sid)
        {
            attributes.nLength = sizeof (attributes);
            attributes.bInheritHandle = FALSE;
            const auto text = L"D:P(A;;GA;;;" + sid + L")";
            if (! sid.empty()
                && ::ConvertStringSecurityDescriptorToSecurityDescriptorW (
                    text.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
                attributes.lpSecurityDescriptor = descriptor;
        }

        ~OwnerOnlySecurity()
        {
            if (descriptor != nullptr)
                ::LocalFree (descriptor);
        }

        bool isValid() const { return descriptor != nullptr; }

        OwnerOnlySecurity (const OwnerOnlySecurity&) = delete;
        OwnerOnlySecurity& operator= (const OwnerOnlySecurity&) = delete;
    };

    /** Waits for an overlapped operation or the stop event. True when the operation
        completed (bytes in transferred); false on stop, failure or time-out (the operation
        is then cancelled and finished before returning). */
    bool finishOverlapped (HANDLE pipe,
                           OVERLAPPED& overlapped,
                           HANDLE stop,
                           DWORD limitMs,
                           DWORD& transferred,
                           bool& moreData)
    {
        const HANDLE handles[] = { stop, overlapped.hEvent };
        const auto waited = ::WaitForMultipleObjects (2, handles, FALSE, limitMs);
        if (waited != WAIT_OBJECT_0 + 1)
        {
            ::CancelIoEx (pipe, &overlapped);
            ::GetOverlappedResult (pipe, &overlapped, &transferred, TRUE);
            return false;
        }

        if (::GetOverlappedResult (pipe, &overlapped, &transferred, FALSE))
            return true;

        moreData = ::GetLastError() == ERROR_MORE_DATA;
        return false;
    }
} // namespace

struct InstanceChannel::Impl
{
    std::string name;
    std::wstring userSid;
    HANDLE lock = nullptr;
    HANDLE personEvent = nullptr;
    HANDLE stopEvent = nullptr;
    HANDLE ioEvent = nullptr;
    HANDLE pipe = nullptr;
    Receiver receiver;
    std::thread thread;

    void deliver (InstanceMessage kind, const std::string& text)
    {
        if (receiver)
            receiver (kind, text);
    }

    /** Reads one message from the connected client; empty when none came whole in time. */
    std::string readMessage (std::vector<char>& buffer)
    {
        OVERLAPPED overlapped{};
        overlapped.hEvent = ioEvent;
        ::ResetEvent (ioEvent);

        DWORD got = 0;
        bool moreData = false;
        if (! ::ReadFile (pipe, buffer.data(), (DWORD) buffer.size(), &got, &overlapped))
        {
            const auto error = ::GetLastError();
            if (error == ERROR_MORE_DATA)
                return {};
            if (error != ERROR_IO_PENDING
                || ! finishOverlapped (pipe, overlapped, stopEvent, sendWaitMs * 2, got, moreData))
                return {};
        }
        else
        {
            ::GetOverlappedResult (pipe, &overlapped, &got, FALSE);
        }

        return std::string (buffer.data(), got);
    }

    /** Tells the client that its message arrived whole, so that it may close its end. */
    void acknowledge()
    {
        OVERLAPPED overlapped{};
        overlapped.hEvent = ioEvent;
        ::ResetEvent (ioEvent);

        const char ack = 1;
        DWORD written = 0;
        bool moreData = false;
        if (! ::WriteFile (pipe, &ack, 1, &written, &overlapped) && ::GetLastError() == ERROR_IO_PENDING)
            finishOverlapped (pipe, overlapped, stopEvent, sendWaitMs, written, moreData);

        // Disconnecting throws away what the client has not read yet: wait (bounded) until
        // the client has closed its end, which ends this read.
        OVERLAPPED closing{};
        closing.hEvent = ioEvent;
        ::ResetEvent (ioEvent);
        char unused = 0;
        DWORD got = 0;
        if (! ::ReadFile (pipe, &unused, 1, &got, &closing) && ::GetLastError() == ERROR_IO_PENDING)
            finishOverlapped (pipe, closing, stopEvent, sendWaitMs, got, moreData);
    }

    /** True when the connected client runs as this same user. */
    bool clientIsSameUser()
    {
        ULONG clientId = 0;
        if (! ::GetNamedPipeClientProcessId (pipe, &clientId))
            return false;
        return userSidOfProcessId (clientId) == userSid;
    }

    void receiveLoop()
    {
        std::vector<char> buffer (pipeBufferBytes);

        for (;;)
        {
            OVERLAPPED overlapped{};
            overlapped.hEvent = ioEvent;
            ::ResetEvent (ioEvent);

            bool connected = ::ConnectNamedPipe (pipe, &overlapped) != FALSE;
            if (! connected)
            {
                const auto error = ::GetLastError();
                if (error == ERROR_PIPE_CONNECTED)
                {
                    connected = true;
                }
                else if (error != ERROR_IO_PENDING)
                {
                    // A client that went before it was served: make room for the next one.
                    ::DisconnectNamedPipe (pipe);
                    if (::WaitForSingleObject (stopEvent, 10) == WAIT_OBJECT_0)
                        return;
                    continue;
                }
            }

            // The event comes first: a launch that signals it and then hands over its
            // command line is seen in that order.
            while (! connected)
            {
                const HANDLE handles[] = { stopEvent, personEvent, ioEvent };
                const auto waited = ::WaitForMultipleObjects (3, handles, FALSE, INFINITE);
                if (waited == WAIT_OBJECT_0 + 1)
                {
                    deliver (InstanceMessage::openedByPerson, {});
                    continue;
                }

                if (waited != WAIT_OBJECT_0 + 2)
                {
                    DWORD ignored = 0;
                    ::CancelIoEx (pipe, &overlapped);
                    ::GetOverlappedResult (pipe, &overlapped, &ignored, TRUE);
                    return;
                }

                DWORD ignored = 0;
                connected = ::GetOverlappedResult (pipe, &overlapped, &ignored, FALSE) != FALSE;
                if (! connected)
                    break;
            }

            // A launch sets the event before it connects: a signal that is pending now came
            // first, also when the client was already connected before the wait began.
            if (::WaitForSingleObject (personEvent, 0) == WAIT_OBJECT_0)
                deliver (InstanceMessage::openedByPerson, {});

            if (connected && clientIsSameUser())
            {
                const auto bytes = readMessage (buffer);
                if (auto decoded = decodeInstanceMessage (bytes))
                {
                    acknowledge();
                    deliver (decoded->first, decoded->second);
                }
            }

            ::DisconnectNamedPipe (pipe);

            if (::WaitForSingleObject (stopEvent, 0) == WAIT_OBJECT_0)
                return;
        }
    }
};

InstanceChannel::InstanceChannel (std::string channelName)
    : impl (std::make_unique<Impl>())
{
    impl->name = std::move (channelName);
}

InstanceChannel::~InstanceChannel()
{
    stopListening();
    closeQuietly (impl->lock);
}

std::string InstanceChannel::privateFolder()
{
    // The lock and the channel are kernel objects of the user's session: no folder holds them.
    return {};
}

InstanceChannel::Claim InstanceChannel::claim()
{
    if (impl->lock != nullptr)
        return Claim::claimed;

    impl->userSid = currentUserSid();
    const auto name = lockNameFor (impl->name);
    const HANDLE mutex = ::CreateMutexW (nullptr, FALSE, name.c_str());
    const auto error = ::GetLastError();

    if (mutex == nullptr)
        return error == ERROR_ACCESS_DENIED ? Claim::heldByAnother : Claim::unavailable;

    if (error == ERROR_ALREADY_EXISTS)
    {
        ::CloseHandle (mutex);
        return Claim::heldByAnother;
    }

    impl->lock = mutex;
    return Claim::claimed;
}

bool InstanceChannel::isClaimed() const { return impl->lock != nullptr; }

bool InstanceChannel::startListening (Receiver receiver)
{
    if (impl->lock == nullptr || impl->pipe != nullptr || impl->userSid.empty())
        return false;

    OwnerOnlySecurity security (impl->userSid);
    if (! security.isValid())
        return false;

    // Only the first instance of the name: a pipe someone made before us is never shared.
    const auto pipeName = pipeNameFor (impl->name, impl->userSid);
    const HANDLE pipe = ::CreateNamedPipeW (
        pipeName.c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE | FILE_FLAG_OVERLAPPED,
        PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        1,
        16,
        pipeBufferBytes,
        0,
        &security.attributes);
    if (pipe == INVALID_HANDLE_VALUE)
        return false;

    const auto eventName = eventNameFor (impl->name);
    impl->personEvent = ::CreateEventW (nullptr, FALSE, FALSE, eventName.c_str());
    impl->stopEvent = ::CreateEventW (nullptr, TRUE, FALSE, nullptr);
    impl->ioEvent = ::CreateEventW (nullptr, TRUE, FALSE, nullptr);
    impl->pipe = pipe;

    if (impl->personEvent == nullptr || impl->stopEvent == nullptr || impl->ioEvent == nullptr)
    {
        closeQuietly (impl->pipe);
        closeQuietly (impl->personEvent);
        closeQuietly (impl->stopEvent);
        closeQuietly (impl->ioEvent);
        return false;
    }

    // A signal left from before this instance listened is not a new launch.
    ::WaitForSingleObject (impl->personEvent, 0);

    impl->receiver = std::move (receiver);
    impl->thread = std::thread ([this] { impl->receiveLoop(); });
    return true;
}

void InstanceChannel::stopListening()
{
    if (impl->pipe == nullptr)
        return;

    ::SetEvent (impl->stopEvent);
    if (impl->thread.joinable())
        impl->thread.join();

    closeQuietly (impl->pipe);
    closeQuietly (impl->personEvent);
    closeQuietly (impl->stopEvent);
    closeQuietly (impl->ioEvent);
    impl->receiver = nullptr;
}

bool InstanceChannel::send (const std::string& channelName, InstanceMessage kind, const std::string& text)
{
    if (kind == InstanceMessage::openedByPerson)
    {
        // The running instance holds the event; without it nobody listens and the signal is lost.
        const auto eventName = eventNameFor (channelName);
        const HANDLE event = ::OpenEventW (EVENT_MODIFY_STATE, FALSE, eventName.c_str());
        if (event == nullptr)
            return false;

        const bool set = ::SetEvent (event) != FALSE;
        ::CloseHandle (event);
        return set;
    }

    const auto sid = currentUserSid();
    if (sid.empty())
        return false;

    const auto pipeName = pipeNameFor (channelName, sid);
    HANDLE pipe = INVALID_HANDLE_VALUE;
    const auto deadline = ::GetTickCount64() + sendWaitMs;

    for (;;)
    {
        pipe = ::CreateFileW (pipeName.c_str(),
                              GENERIC_READ | GENERIC_WRITE,
                              0,
                              nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                              nullptr);
        if (pipe != INVALID_HANDLE_VALUE)
            break;

        // Busy: the running instance is serving another launch; wait a little for our turn.
        if (::GetLastError() != ERROR_PIPE_BUSY || ::GetTickCount64() >= deadline)
            return false;
        ::WaitNamedPipeW (pipeName.c_str(), (DWORD) (deadline - ::GetTickCount64()));
    }

    // Only an instance of this same user hears our command line.
    ULONG serverId = 0;
    const bool sameUser =
        ::GetNamedPipeServerProcessId (pipe, &serverId) && userSidOfProcessId (serverId) == sid;

    bool sent = false;
    const HANDLE done = ::CreateEventW (nullptr, TRUE, FALSE, nullptr);
    DWORD mode = PIPE_READMODE_MESSAGE;

    if (sameUser && done != nullptr && ::SetNamedPipeHandleState (pipe, &mode, nullptr, nullptr))
    {
        // Write the message, then wait (bounded) for the one-byte answer that says it arrived.
        const auto bytes = encodeInstanceMessage (kind, text);
        const auto step = [&] (bool writing, void* data, DWORD size, DWORD limitMs)
        {
            OVERLAPPED overlapped{};
            overlapped.hEvent = done;
            ::ResetEvent (done);
            DWORD transferred = 0;
            const BOOL started = writing ? ::WriteFile (pipe, data, size, &transferred, &overlapped)
                                         : ::ReadFile (pipe, data, size, &transferred, &overlapped);
            if (! started && ::GetLastError() != ERROR_IO_PENDING)
                return false;
            if (::WaitForSingleObject (done, limitMs) != WAIT_OBJECT_0)
            {
                ::CancelIoEx (pipe, &overlapped);
                ::GetOverlappedResult (pipe, &overlapped, &transferred, TRUE);
                return false;
            }
            return ::GetOverlappedResult (pipe, &overlapped, &transferred, FALSE) && transferred == size;
        };

        char ack = 0;
        sent = step (true, const_cast<char*> (bytes.data()), (DWORD) bytes.size(), sendWaitMs)
               && step (false, &ack, 1, sendWaitMs * 3) && ack == 1;
    }

    if (done != nullptr)
        ::CloseHandle (done);
    ::CloseHandle (pipe);
    return sent;
}
} // namespace orvantide::platform
