#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

/** Sockets on the loopback interface only (127.0.0.1), for the local channels with Live's side.

    Every socket is created so that it is not inherited by child processes and never shares its
    address: no address or port reuse, so a second program cannot bind a port one of these holds.
    Ports are plain numbers; 0 asks the system for a free one.

    One thread may receive on a socket while another sends on it; opening and closing belong to
    the thread that owns the object. */
namespace orvantide::platform
{
/** The outcome of a bounded wait for a socket to become ready. */
enum class SocketWait
{
    ready,
    timedOut,
    failed
};

/** A UDP socket on 127.0.0.1. */
class LoopbackUdpSocket
{
public:
    LoopbackUdpSocket() = default;
    ~LoopbackUdpSocket();

    LoopbackUdpSocket (const LoopbackUdpSocket&) = delete;
    LoopbackUdpSocket& operator= (const LoopbackUdpSocket&) = delete;

    /** Opens the socket bound to 127.0.0.1 and the port; false when the port is taken or the
        socket cannot be made. */
    bool bindTo (int port);

    /** Opens an unbound socket for sending; the system gives it a source port on first send. */
    bool openForSending();

    bool isOpen() const noexcept { return handle >= 0; }

    /** The bound port, or 0. */
    int localPort() const;

    /** Asks for a receive buffer of the given size; the system may grant less. */
    bool requestReceiveBuffer (int bytes);

    SocketWait waitUntilReadable (int timeoutMs) const;

    /** One received datagram: `size` bytes from `senderPort`. A size of 0 means nothing was
        waiting; `failed` means the system reported an error instead, for example one left
        behind by an earlier send to a port nobody listens on. Neither ends the socket. */
    struct Received
    {
        int size = 0;
        int senderPort = 0;
        bool senderIsLocalHost = false; ///< the sender's address is exactly 127.0.0.1
        bool failed = false;
    };

    /** Reads one waiting datagram without blocking. */
    Received receive (void* buffer, int capacity);

    /** Sends one datagram to 127.0.0.1 and the port. */
    bool sendTo (int port, const void* data, std::size_t size);

    void close();

private:
    std::intptr_t handle = -1;
};

/** One TCP connection on 127.0.0.1, non-blocking underneath. */
class LoopbackTcpConnection
{
public:
    /** Connects to 127.0.0.1 and the port within the time limit; null when that fails. */
    static std::unique_ptr<LoopbackTcpConnection> connectTo (int port, int timeoutMs);

    explicit LoopbackTcpConnection (std::intptr_t openHandle) noexcept
        : handle (openHandle)
    {
    }
    ~LoopbackTcpConnection();

    LoopbackTcpConnection (const LoopbackTcpConnection&) = delete;
    LoopbackTcpConnection& operator= (const LoopbackTcpConnection&) = delete;

    SocketWait waitUntilReadable (int timeoutMs) const;

    enum class ReadStatus
    {
        data,       ///< `size` bytes were read
        nothingYet, ///< nothing is waiting
        closed,     ///< the peer has closed its side
        failed
    };

    struct ReadResult
    {
        ReadStatus status = ReadStatus::failed;
        int size = 0;
    };

    /** Reads what is waiting, up to the capacity, without blocking. */
    ReadResult read (void* buffer, int capacity);

    /** Writes all bytes, waiting for room at most until the time limit has passed; false on
        failure or time-out. A peer that has gone never raises a signal. */
    bool writeAll (const void* data, std::size_t size, int timeoutMs);

    /** Tells the peer that nothing more will be sent. */
    void shutdownSending();

    void close();

private:
    std::intptr_t handle = -1;
};

/** A TCP listener on 127.0.0.1. */
class LoopbackTcpListener
{
public:
    LoopbackTcpListener() = default;
    ~LoopbackTcpListener();

    LoopbackTcpListener (const LoopbackTcpListener&) = delete;
    LoopbackTcpListener& operator= (const LoopbackTcpListener&) = delete;

    /** Starts listening on 127.0.0.1 and the port; false when the port is taken. */
    bool listenOn (int port);

    bool isOpen() const noexcept { return handle >= 0; }

    /** The listening port, or 0. */
    int localPort() const;

    SocketWait waitForConnection (int timeoutMs) const;

    /** Accepts one waiting connection without blocking; null when none is waiting. */
    std::unique_ptr<LoopbackTcpConnection> accept();

    void close();

private:
    std::intptr_t handle = -1;
};
} // namespace orvantide::platform
