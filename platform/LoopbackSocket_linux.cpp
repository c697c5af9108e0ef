/*
 * Implements the loopback sockets on POSIX calls, with a descriptor of -1 standing for closed.
 * Opening goes through openBound for sockets that need a fixed address, while senders and outgoing
 * connections make theirs directly. All timed waits end in waitFor, which polls against a
 * steady-clock deadline; the reads and accepts themselves do not block, so callers wait first and
 * then fetch. A TCP connection, whether made by connectTo or by accept, is handed out as a
 * unique_ptr that owns its descriptor.
 */
#include "platform/LoopbackSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Sockets are made with SOCK_CLOEXEC so that no child process inherits them. SO_REUSEPORT is
// never set, and SO_REUSEADDR only on a TCP listener, where Linux still refuses a second socket
// on a port that one listens on: a bound port belongs to this socket alone.

namespace orvantide::platform
{
namespace
{
    using Clock = std::chrono::steady_clock;

    // Port 0 passes here because binding to it asks for a free port; sendTo and connectTo reject
    // it themselves, as it is no destination.
    bool isValidPort (int port) noexcept { return port >= 0 && port <= 65535; }

    sockaddr_in loopbackAddress (int port) noexcept
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons ((std::uint16_t) port);
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        return address;
    }

    // Takes the handle by reference and resets it to -1, so a second close does nothing. Without
    // the reset it could close an unrelated descriptor that has since been given the same number.
    void closeHandle (std::intptr_t& handle) noexcept
    {
        if (handle >= 0)
            ::close ((int) handle);

        handle = -1;
    }

    /** Waits for the events, restarting after signals with the time that is left. */
    SocketWait waitFor (std::intptr_t handle, short events, int timeoutMs)
    {
        if (handle < 0)
            return SocketWait::failed;

        // A negative time-out is treated as 0. Passed straight to poll it would mean waiting
        // without limit.
        const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs < 0 ? 0 : timeoutMs);

        for (;;)
        {
            // Worked out afresh on each pass: if a signal interrupts a 500 ms wait after 200 ms,
            // the next poll gets about 300 ms. Once nothing is left, poll is still called with 0,
            // so readiness is checked at least once.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now());
            pollfd entry{ (int) handle, events, 0 };
            const auto result = ::poll (&entry, 1, left.count() > 0 ? (int) left.count() : 0);

            // A hang-up or socket error also counts as ready, so that the caller's next call on
            // the socket picks up the actual reason. Only an invalid descriptor is a failure here.
            if (result > 0)
                return (entry.revents & POLLNVAL) != 0 ? SocketWait::failed : SocketWait::ready;

            if (result == 0)
                return SocketWait::timedOut;

            if (errno != EINTR)
                return SocketWait::failed;
        }
    }

    int boundPort (std::intptr_t handle)
    {
        if (handle < 0)
            return 0;

        sockaddr_in address{};
        socklen_t length = sizeof (address);

        if (::getsockname ((int) handle, reinterpret_cast<sockaddr*> (&address), &length) != 0)
            return 0;

        return ntohs (address.sin_port);
    }

    /** A socket of the type (with its flags) bound to 127.0.0.1 and the port, or -1. */
    /** `passOverTimeWait`: for a TCP listener only, see LoopbackTcpListener::listenOn. */
    std::intptr_t openBound (int typeAndFlags, int port, bool passOverTimeWait = false)
    {
        if (! isValidPort (port))
            return -1;

        std::intptr_t handle = ::socket (AF_INET, typeAndFlags | SOCK_CLOEXEC, 0);

        if (handle < 0)
            return -1;

        const int on = 1;

        // The option affects bind, so it has to be set before it.
        if (passOverTimeWait && ::setsockopt ((int) handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on)) != 0)
        {
            closeHandle (handle);
            return -1;
        }

        const auto address = loopbackAddress (port);

        // On failure closeHandle also sets the local handle to -1, which is then what the return
        // below hands back.
        if (::bind ((int) handle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0)
            closeHandle (handle);

        return handle;
    }
} // namespace

LoopbackUdpSocket::~LoopbackUdpSocket() { close(); }

bool LoopbackUdpSocket::bindTo (int port)
{
    close();
    // Blocking for sends (a full send buffer waits); receives never block (MSG_DONTWAIT).
    handle = openBound (SOCK_DGRAM, port);
    return handle >= 0;
}

bool LoopbackUdpSocket::openForSending()
{
    close();
    handle = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    return handle >= 0;
}

// After bindTo (0) this is how the caller learns which port the system chose.
int LoopbackUdpSocket::localPort() const { return boundPort (handle); }

bool LoopbackUdpSocket::requestReceiveBuffer (int bytes)
{
    return handle >= 0 && ::setsockopt ((int) handle, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof (bytes)) == 0;
}

SocketWait LoopbackUdpSocket::waitUntilReadable (int timeoutMs) const
{
    return waitFor (handle, POLLIN, timeoutMs);
}

LoopbackUdpSocket::Received LoopbackUdpSocket::receive (void* buffer, int capacity)
{
    Received received;

    if (handle < 0 || capacity <= 0)
    {
        received.failed = true;
        return received;
    }

    sockaddr_in sender{};
    socklen_t senderLength = sizeof (sender);
    const auto size = ::recvfrom ((int) handle,
                                  buffer,
                                  (size_t) capacity,
                                  MSG_DONTWAIT,
                                  reinterpret_cast<sockaddr*> (&sender),
                                  &senderLength);

    if (size < 0)
    {
        // An empty queue or an interrupted call leaves both size 0 and failed false, which callers
        // read as nothing waiting.
        received.failed = errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
        return received;
    }

    received.size = (int) size;
    // The sender fields are used only when the system filled in a whole IPv4 address; otherwise
    // the port stays 0 and the sender is not taken for local.
    const bool senderKnown = senderLength >= sizeof (sender);
    received.senderPort = senderKnown ? ntohs (sender.sin_port) : 0;
    received.senderIsLocalHost = senderKnown && sender.sin_addr.s_addr == htonl (INADDR_LOOPBACK);
    return received;
}

bool LoopbackUdpSocket::sendTo (int port, const void* data, std::size_t size)
{
    if (handle < 0 || port <= 0 || ! isValidPort (port))
        return false;

    const auto address = loopbackAddress (port);

    // Only an interrupted send is repeated. Nothing was sent in that case, so the retry cannot
    // duplicate the datagram.
    for (;;)
    {
        const auto sent = ::sendto ((int) handle,
                                    data,
                                    size,
                                    MSG_NOSIGNAL,
                                    reinterpret_cast<const sockaddr*> (&address),
                                    sizeof (address));

        if (sent >= 0)
            return (std::size_t) sent == size;

        if (errno != EINTR)
            return false;
    }
}

void LoopbackUdpSocket::close() { closeHandle (handle); }

std::unique_ptr<LoopbackTcpConnection> LoopbackTcpConnection::connectTo (int port, int timeoutMs)
{
    if (port <= 0 || ! isValidPort (port))
        return nullptr;

    std::intptr_t handle = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    if (handle < 0)
        return nullptr;

    // From here the connection object owns the descriptor, so each early return of nullptr below
    // also closes it. The local handle is just a copy for the calls that follow.
    auto connection = std::make_unique<LoopbackTcpConnection> (handle);
    const auto address = loopbackAddress (port);

    if (::connect ((int) handle, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
        return connection;

    // A non-blocking connect normally reports EINPROGRESS and finishes in the background; the
    // socket turns writable when the attempt is over.
    if (errno != EINPROGRESS || waitFor (handle, POLLOUT, timeoutMs) != SocketWait::ready)
        return nullptr;

    // Writable only says that the attempt has ended, well or badly. SO_ERROR tells which: 0 means
    // connected, while a refused connection leaves its error code here.
    int error = 0;
    socklen_t length = sizeof (error);

    if (::getsockopt ((int) handle, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0)
        return nullptr;

    return connection;
}

LoopbackTcpConnection::~LoopbackTcpConnection() { close(); }

SocketWait LoopbackTcpConnection::waitUntilReadable (int timeoutMs) const
{
    return waitFor (handle, POLLIN, timeoutMs);
}

LoopbackTcpConnection::ReadResult LoopbackTcpConnection::read (void* buffer, int capacity)
{
    if (handle < 0 || capacity <= 0)
        return { ReadStatus::failed, 0 };

    const auto size = ::recv ((int) handle, buffer, (size_t) capacity, MSG_DONTWAIT);

    if (size > 0)
        return { ReadStatus::data, (int) size };

    // For a stream, zero bytes means the peer has ended its side; the capacity check above rules
    // out a zero-length request as the cause.
    if (size == 0)
        return { ReadStatus::closed, 0 };

    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
        return { ReadStatus::nothingYet, 0 };

    return { ReadStatus::failed, 0 };
}

// Sends as much as the socket accepts and waits for room only when it is full. The time limit
// covers the whole write, not each piece. On false, part of the data may already be on its way,
// and the caller is not told how much.
bool LoopbackTcpConnection::writeAll (const void* data, std::size_t size, int timeoutMs)
{
    if (handle < 0)
        return false;

    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs < 0 ? 0 : timeoutMs);
    auto* next = static_cast<const char*> (data);
    auto left = size;

    while (left > 0)
    {
        // MSG_NOSIGNAL turns a write to a vanished peer into an EPIPE error instead of a SIGPIPE,
        // which by default ends the process.
        const auto sent = ::send ((int) handle, next, left, MSG_NOSIGNAL | MSG_DONTWAIT);

        if (sent > 0)
        {
            next += sent;
            left -= (std::size_t) sent;
            continue;
        }

        if (sent < 0 && errno == EINTR)
            continue;

        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;

        // Rounded down to whole milliseconds, so less than 1 ms left counts as timed out. With a
        // limit of 0 only what fits at once is sent.
        const auto remaining =
            std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now());

        if (remaining.count() <= 0 || waitFor (handle, POLLOUT, (int) remaining.count()) != SocketWait::ready)
            return false;
    }

    return true;
}

// Only the sending half ends; data from the peer can still be read until close.
void LoopbackTcpConnection::shutdownSending()
{
    if (handle >= 0)
        ::shutdown ((int) handle, SHUT_WR);
}

void LoopbackTcpConnection::close() { closeHandle (handle); }

LoopbackTcpListener::~LoopbackTcpListener() { close(); }

bool LoopbackTcpListener::listenOn (int port)
{
    close();
    // On Linux SO_REUSEADDR on a listener lets it bind over connections of an earlier run
    // that wait out their TIME_WAIT, and never over a socket that listens: the port stays
    // this listener's alone.
    handle = openBound (SOCK_STREAM | SOCK_NONBLOCK, port, true);

    // A socket that is bound but cannot listen is closed again, so isOpen is true only for a
    // working listener.
    if (handle >= 0 && ::listen ((int) handle, 16) != 0)
        closeHandle (handle);

    return handle >= 0;
}

int LoopbackTcpListener::localPort() const { return boundPort (handle); }

SocketWait LoopbackTcpListener::waitForConnection (int timeoutMs) const
{
    return waitFor (handle, POLLIN, timeoutMs);
}

// The listener is non-blocking, so this returns null at once if the connection seen by
// waitForConnection has gone in the meantime. The caller owns the result.
std::unique_ptr<LoopbackTcpConnection> LoopbackTcpListener::accept()
{
    if (handle < 0)
        return nullptr;

    for (;;)
    {
        // On Linux an accepted socket does not take over the listener's non-blocking or
        // close-on-exec setting, so both are asked for again.
        const auto accepted = ::accept4 ((int) handle, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);

        if (accepted >= 0)
            return std::make_unique<LoopbackTcpConnection> ((std::intptr_t) accepted);

        if (errno != EINTR)
            return nullptr;
    }
}

void LoopbackTcpListener::close() { closeHandle (handle); }
} // namespace orvantide::platform
