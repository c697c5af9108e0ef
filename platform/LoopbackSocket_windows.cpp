/*
 * Implements the loopback sockets on Winsock, with the same -1 for closed. New sockets come from
 * openSocket, which starts Winsock on first use and makes the socket non-blocking; openBound adds
 * the exclusive address and the bind. Because of that mode, sends and receives return at once and
 * wouldBlock sorts their errors into "try later" and real failures. Waits go through waitFor,
 * except in connectTo, which runs its own select to tell a refused connection from a finished one.
 */
#include "platform/LoopbackSocket.h"

#include <chrono>
#include <mutex>

#include <winsock2.h>
#include <ws2tcpip.h>
#include <mstcpip.h>
#include <windows.h>

// Winsock: every socket is made with WSA_FLAG_NO_HANDLE_INHERIT (and its handle marked not
// inheritable as well), binds to 127.0.0.1 with SO_EXCLUSIVEADDRUSE, so that no other socket can
// take or share its port, and never sets SO_REUSEADDR. Sockets are non-blocking underneath; the
// waits use select. UDP sockets ignore the "port unreachable" reports of earlier sends
// (SIO_UDP_CONNRESET off), which would otherwise fail the next receive.

#ifndef SIO_UDP_CONNRESET
#define SIO_UDP_CONNRESET _WSAIOW (IOC_VENDOR, 12)
#endif

#ifndef WSA_FLAG_NO_HANDLE_INHERIT
#define WSA_FLAG_NO_HANDLE_INHERIT 0x80
#endif

namespace orvantide::platform
{
namespace
{
    using Clock = std::chrono::steady_clock;

    /** Winsock is started once per process, before the first socket, and kept. */
    bool startWinsock()
    {
        static std::once_flag once;
        static bool started = false;
        // Threads that arrive together wait here until the first has finished, so started is set
        // before anyone reads it. A failed start is remembered and not tried again: each later
        // openSocket then returns -1.
        std::call_once (once,
                        []
                        {
                            WSADATA data{};
                            started = ::WSAStartup (MAKEWORD (2, 2), &data) == 0;
                        });
        return started;
    }

    bool isValidPort (int port) noexcept { return port >= 0 && port <= 65535; }

    // The shared header stores handles as std::intptr_t, which keeps Winsock types out of it; this
    // turns one back for the system calls.
    SOCKET toSocket (std::intptr_t handle) noexcept { return (SOCKET) handle; }

    sockaddr_in loopbackAddress (int port) noexcept
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons ((u_short) port);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        return address;
    }

    // Resetting the caller's handle to -1 makes a repeated close harmless. Otherwise a second call
    // could close another socket that has since received the same value.
    void closeHandle (std::intptr_t& handle) noexcept
    {
        if (handle >= 0)
            ::closesocket (toSocket (handle));

        handle = -1;
    }

    bool makeNonBlocking (SOCKET socket)
    {
        u_long on = 1;
        return ::ioctlsocket (socket, FIONBIO, &on) == 0;
    }

    /** A new socket that no child process inherits, non-blocking, or -1. */
    std::intptr_t openSocket (int type, int protocol)
    {
        if (! startWinsock())
            return -1;

        const SOCKET socket = ::WSASocketW (
            AF_INET, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
        if (socket == INVALID_SOCKET)
            return -1;

        ::SetHandleInformation ((HANDLE) socket, HANDLE_FLAG_INHERIT, 0);

        // A socket that stays blocking is given up, because recvfrom, recv and send below are
        // called without any per-call flag and would hang on it.
        if (! makeNonBlocking (socket))
        {
            ::closesocket (socket);
            return -1;
        }

        // The result of this call is not checked: the socket is handed out even if the setting is
        // refused.
        if (type == SOCK_DGRAM)
        {
            BOOL report = FALSE;
            DWORD returned = 0;
            ::WSAIoctl (
                socket, SIO_UDP_CONNRESET, &report, sizeof (report), nullptr, 0, &returned, nullptr, nullptr);
        }

        return (std::intptr_t) socket;
    }

    /** A socket of the type bound to 127.0.0.1 and the port, with its address its own alone, or -1. */
    std::intptr_t openBound (int type, int protocol, int port)
    {
        // Port 0 is allowed and lets the system choose; localPort then reads the choice back.
        if (! isValidPort (port))
            return -1;

        auto handle = openSocket (type, protocol);
        if (handle < 0)
            return -1;

        const BOOL exclusive = TRUE;
        const auto address = loopbackAddress (port);

        // The order matters: exclusive use has to be set before bind to apply to it. If either
        // step fails, the handle is closed and becomes -1, which is what gets returned.
        if (::setsockopt (toSocket (handle),
                          SOL_SOCKET,
                          SO_EXCLUSIVEADDRUSE,
                          reinterpret_cast<const char*> (&exclusive),
                          sizeof (exclusive))
                != 0
            || ::bind (toSocket (handle), reinterpret_cast<const sockaddr*> (&address), sizeof (address))
                   != 0)
            closeHandle (handle);

        return handle;
    }

    // Selects which of the two select sets waitFor passes on; the other is left null.
    enum class Readiness
    {
        readable,
        writable
    };

    /** Waits (bounded) until the socket is readable or writable; a failed connection counts
        as ready (the next call reports the failure). */
    SocketWait waitFor (std::intptr_t handle, Readiness readiness, int timeoutMs)
    {
        if (handle < 0)
            return SocketWait::failed;

        fd_set wanted, failed;
        FD_ZERO (&wanted);
        FD_ZERO (&failed);
        FD_SET (toSocket (handle), &wanted);
        FD_SET (toSocket (handle), &failed);

        // Negative limits become 0, a plain check without waiting. The rest is split into seconds
        // and microseconds: 2500 ms gives 2 and 500000.
        const auto limit = timeoutMs < 0 ? 0 : timeoutMs;
        timeval time{ limit / 1000, (limit % 1000) * 1000 };
        // Winsock ignores the first argument. The socket is also in the exception set, so a failed
        // one ends the wait early and counts as ready.
        const auto result = ::select (0,
                                      readiness == Readiness::readable ? &wanted : nullptr,
                                      readiness == Readiness::writable ? &wanted : nullptr,
                                      &failed,
                                      &time);

        if (result > 0)
            return SocketWait::ready;

        return result == 0 ? SocketWait::timedOut : SocketWait::failed;
    }

    int boundPort (std::intptr_t handle)
    {
        if (handle < 0)
            return 0;

        sockaddr_in address{};
        int length = sizeof (address);

        // An unbound socket has no name yet and makes this call fail, so a socket from
        // openForSending reports 0 until its first send.
        if (::getsockname (toSocket (handle), reinterpret_cast<sockaddr*> (&address), &length) != 0)
            return 0;

        return ntohs (address.sin_port);
    }

    // Errors that mean "not now" rather than "broken". Each caller must read the error straight
    // after the failing call, before another Winsock call can replace it.
    bool wouldBlock (int error) noexcept
    {
        return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS;
    }

    /** How long one send waits for room before it gives up (a full send buffer). */
    constexpr int sendRoomWaitMs = 2000;
} // namespace

LoopbackUdpSocket::~LoopbackUdpSocket() { close(); }

bool LoopbackUdpSocket::bindTo (int port)
{
    close();
    handle = openBound (SOCK_DGRAM, IPPROTO_UDP, port);
    return handle >= 0;
}

// No exclusive option is needed here, as the socket does not claim a particular port.
bool LoopbackUdpSocket::openForSending()
{
    close();
    handle = openSocket (SOCK_DGRAM, IPPROTO_UDP);
    return handle >= 0;
}

int LoopbackUdpSocket::localPort() const { return boundPort (handle); }

bool LoopbackUdpSocket::requestReceiveBuffer (int bytes)
{
    return handle >= 0
           && ::setsockopt (toSocket (handle),
                            SOL_SOCKET,
                            SO_RCVBUF,
                            reinterpret_cast<const char*> (&bytes),
                            sizeof (bytes))
                  == 0;
}

SocketWait LoopbackUdpSocket::waitUntilReadable (int timeoutMs) const
{
    return waitFor (handle, Readiness::readable, timeoutMs);
}

LoopbackUdpSocket::Received LoopbackUdpSocket::receive (void* buffer, int capacity)
{
    Received received;

    // An unusable call is reported as failed, which keeps it apart from an empty queue, where size
    // is 0 and failed is false.
    if (handle < 0 || capacity <= 0)
    {
        received.failed = true;
        return received;
    }

    sockaddr_in sender{};
    int senderLength = sizeof (sender);
    const auto size = ::recvfrom (toSocket (handle),
                                  static_cast<char*> (buffer),
                                  capacity,
                                  0,
                                  reinterpret_cast<sockaddr*> (&sender),
                                  &senderLength);

    if (size == SOCKET_ERROR)
    {
        const auto error = ::WSAGetLastError();
        // A datagram larger than the buffer is dropped as a failure, as a truncated one would be wrong.
        received.failed = ! wouldBlock (error);
        return received;
    }

    received.size = (int) size;
    // The sender's port and address count only if a full IPv4 address came back; otherwise the
    // port is 0 and the sender is not treated as local.
    const bool senderKnown = senderLength >= (int) sizeof (sender);
    received.senderPort = senderKnown ? ntohs (sender.sin_port) : 0;
    received.senderIsLocalHost = senderKnown && sender.sin_addr.s_addr == htonl (INADDR_LOOPBACK);
    return received;
}

bool LoopbackUdpSocket::sendTo (int port, const void* data, std::size_t size)
{
    // sendto takes an int length, so larger sizes are turned away before the cast below could
    // change them.
    if (handle < 0 || port <= 0 || ! isValidPort (port) || size > (std::size_t) INT_MAX)
        return false;

    const auto address = loopbackAddress (port);
    // One deadline for the whole call: however often the send is retried, it gives up about 2000
    // ms after it began.
    const auto deadline = Clock::now() + std::chrono::milliseconds (sendRoomWaitMs);

    for (;;)
    {
        const auto sent = ::sendto (toSocket (handle),
                                    static_cast<const char*> (data),
                                    (int) size,
                                    0,
                                    reinterpret_cast<const sockaddr*> (&address),
                                    sizeof (address));

        if (sent != SOCKET_ERROR)
            return (std::size_t) sent == size;

        if (! wouldBlock (::WSAGetLastError()))
            return false;

        // If a first wait used 1500 ms and the buffer is full again, the next wait gets at most
        // about 500 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now());
        if (left.count() <= 0
            || waitFor (handle, Readiness::writable, (int) left.count()) != SocketWait::ready)
            return false;
    }
}

void LoopbackUdpSocket::close() { closeHandle (handle); }

std::unique_ptr<LoopbackTcpConnection> LoopbackTcpConnection::connectTo (int port, int timeoutMs)
{
    if (port <= 0 || ! isValidPort (port))
        return nullptr;

    const auto handle = openSocket (SOCK_STREAM, IPPROTO_TCP);
    if (handle < 0)
        return nullptr;

    // The connection object now owns the socket, so the failing returns below close it without
    // further code.
    auto connection = std::make_unique<LoopbackTcpConnection> (handle);
    const auto address = loopbackAddress (port);

    if (::connect (toSocket (handle), reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
        return connection;

    // A non-blocking connect usually ends with WSAEWOULDBLOCK while the attempt goes on; any error
    // outside wouldBlock is final.
    if (! wouldBlock (::WSAGetLastError()))
        return nullptr;

    // Writable means connected; a refused connection shows in the exception set.
    fd_set writable, failed;
    FD_ZERO (&writable);
    FD_ZERO (&failed);
    FD_SET (toSocket (handle), &writable);
    FD_SET (toSocket (handle), &failed);
    const auto limit = timeoutMs < 0 ? 0 : timeoutMs;
    timeval time{ limit / 1000, (limit % 1000) * 1000 };

    // Calling waitFor would not do here, since it reports ready for both sets. Time-out (0) and
    // select errors (negative) are covered by the first test, a refused connection by the second.
    if (::select (0, nullptr, &writable, &failed, &time) <= 0 || FD_ISSET (toSocket (handle), &failed))
        return nullptr;

    // A last check before the connection is handed out: a pending error on the socket still counts
    // as a failed attempt.
    int error = 0;
    int length = sizeof (error);

    if (::getsockopt (toSocket (handle), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*> (&error), &length) != 0
        || error != 0)
        return nullptr;

    return connection;
}

LoopbackTcpConnection::~LoopbackTcpConnection() { close(); }

SocketWait LoopbackTcpConnection::waitUntilReadable (int timeoutMs) const
{
    return waitFor (handle, Readiness::readable, timeoutMs);
}

// Relies on the socket's non-blocking mode. One call reads at most the given capacity; whatever is
// left stays queued for the next.
LoopbackTcpConnection::ReadResult LoopbackTcpConnection::read (void* buffer, int capacity)
{
    if (handle < 0 || capacity <= 0)
        return { ReadStatus::failed, 0 };

    const auto size = ::recv (toSocket (handle), static_cast<char*> (buffer), capacity, 0);

    if (size > 0)
        return { ReadStatus::data, (int) size };

    if (size == 0)
        return { ReadStatus::closed, 0 };

    const auto error = ::WSAGetLastError();

    if (wouldBlock (error))
        return { ReadStatus::nothingYet, 0 };

    // A connection that was reset or aborted is reported like an orderly end, so callers handle a
    // vanished peer in one place.
    if (error == WSAECONNRESET || error == WSAECONNABORTED || error == WSAESHUTDOWN)
        return { ReadStatus::closed, 0 };

    return { ReadStatus::failed, 0 };
}

// Sends until the socket is full, waits for room, and goes on within one overall time limit. False
// may come after part of the data has gone out, so the stream cannot simply be resumed by sending
// everything again.
bool LoopbackTcpConnection::writeAll (const void* data, std::size_t size, int timeoutMs)
{
    if (handle < 0)
        return false;

    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs < 0 ? 0 : timeoutMs);
    auto* next = static_cast<const char*> (data);
    auto left = size;

    while (left > 0)
    {
        // send takes an int length, so each call offers at most 1 MiB: 3 MiB needs at least three
        // calls. The socket may accept less, which is why next and left move by sent and not by
        // chunk.
        const auto chunk = (int) std::min<std::size_t> (left, 1 << 20);
        const auto sent = ::send (toSocket (handle), next, chunk, 0);

        if (sent > 0)
        {
            next += sent;
            left -= (std::size_t) sent;
            continue;
        }

        if (sent == SOCKET_ERROR && ! wouldBlock (::WSAGetLastError()))
            return false;

        // The deadline matters only once the socket has no room, so data that fits at once is
        // written even with a limit of 0.
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now());

        if (remaining.count() <= 0
            || waitFor (handle, Readiness::writable, (int) remaining.count()) != SocketWait::ready)
            return false;
    }

    return true;
}

// Ends only the sending half: the peer sees the end of the stream, while its remaining data can
// still be read here.
void LoopbackTcpConnection::shutdownSending()
{
    if (handle >= 0)
        ::shutdown (toSocket (handle), SD_SEND);
}

void LoopbackTcpConnection::close() { closeHandle (handle); }

LoopbackTcpListener::~LoopbackTcpListener() { close(); }

bool LoopbackTcpListener::listenOn (int port)
{
    close();
    handle = openBound (SOCK_STREAM, IPPROTO_TCP, port);

    // If listen fails the bound socket is closed as well, which frees the port and leaves isOpen
    // false.
    if (handle >= 0 && ::listen (toSocket (handle), 16) != 0)
        closeHandle (handle);

    return handle >= 0;
}

int LoopbackTcpListener::localPort() const { return boundPort (handle); }

SocketWait LoopbackTcpListener::waitForConnection (int timeoutMs) const
{
    return waitFor (handle, Readiness::readable, timeoutMs);
}

std::unique_ptr<LoopbackTcpConnection> LoopbackTcpListener::accept()
{
    if (handle < 0)
        return nullptr;

    // Any error gives null, so an empty queue and a failed accept look the same to the caller. The
    // listener stays open either way.
    const SOCKET accepted = ::accept (toSocket (handle), nullptr, nullptr);
    if (accepted == INVALID_SOCKET)
        return nullptr;

    // An accepted socket takes the listener's non-blocking mode; its handle is made private too.
    ::SetHandleInformation ((HANDLE) accepted, HANDLE_FLAG_INHERIT, 0);
    // Accepted sockets do not pass through openSocket, so the mode that read and writeAll depend
    // on is set here explicitly.
    makeNonBlocking (accepted);
    return std::make_unique<LoopbackTcpConnection> ((std::intptr_t) accepted);
}

void LoopbackTcpListener::close() { closeHandle (handle); }
} // namespace orvantide::platform
