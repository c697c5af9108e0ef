/*
 * Tests the loopback UDP and TCP wrappers with real sockets on ports chosen by the system, so
 * parallel runs do not collide. The shared tests send data, wait with time limits and check what a
 * closed peer looks like. The Linux part finds newly opened descriptors by comparing two listings
 * and reads their options from the kernel. On both systems, plain sockets then try to take the
 * same ports, and on Windows a child process checks that no socket handle is inherited.
 */
#include "platform/LoopbackSocket.h"

#include <gtest/gtest.h>

#include <set>

#if defined(__linux__)
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

using namespace orvantide::platform;

namespace
{
#if defined(__linux__)
std::set<int> openSocketDescriptors()
{
    std::set<int> descriptors;

    for (const auto& entry :
         juce::File ("/proc/self/fd").findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        const auto fd = entry.getFileName().getIntValue();
        char target[256] = {};

        // readlink adds no terminating zero. The buffer starts zeroed and one byte is held back,
        // so the text stays terminated even when the target is cut.
        if (::readlink (entry.getFullPathName().toRawUTF8(), target, sizeof (target) - 1) > 0
            && juce::String (target).startsWith ("socket:"))
            descriptors.insert (fd);
    }

    return descriptors;
}

struct SocketFacts
{
    // The defaults are the unwanted answers, so a fact that was never filled in does not look like
    // a good one.
    bool closeOnExec = false;
    bool reuseAddress = true;
    bool reusePort = true;
    bool loopbackOnly = false;
    bool stream = false;
};

SocketFacts factsOf (int fd)
{
    SocketFacts facts;
    facts.closeOnExec = (::fcntl (fd, F_GETFD) & FD_CLOEXEC) != 0;

    // The value is set to the bad answer before the call: if getsockopt fails, the socket counts
    // as sharing its address and the test notices.
    int value = 1;
    socklen_t length = sizeof (value);
    ::getsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &value, &length);
    facts.reuseAddress = value != 0;
    value = 1;
    ::getsockopt (fd, SOL_SOCKET, SO_REUSEPORT, &value, &length);
    facts.reusePort = value != 0;
    // Here zero is the bad answer, as it differs from SOCK_STREAM.
    value = 0;
    ::getsockopt (fd, SOL_SOCKET, SO_TYPE, &value, &length);
    facts.stream = value == SOCK_STREAM;

    sockaddr_in address{};
    socklen_t addressLength = sizeof (address);
    ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &addressLength);
    // A socket that was never bound has port 0 and no address yet, so it is accepted too; this is
    // the case for the one opened just for sending.
    facts.loopbackOnly = address.sin_addr.s_addr == htonl (INADDR_LOOPBACK) || address.sin_port == 0;
    return facts;
}
#endif
} // namespace

TEST (LoopbackSocket, UdpDatagramsTravelBetweenTwoSockets)
{
    LoopbackUdpSocket receiver;
    // Port 0 lets the system pick a free port, which localPort must then report.
    ASSERT_TRUE (receiver.bindTo (0));
    ASSERT_GT (receiver.localPort(), 0);
    EXPECT_TRUE (receiver.requestReceiveBuffer (4 * 1024 * 1024));

    LoopbackUdpSocket sender;
    ASSERT_TRUE (sender.bindTo (0));
    EXPECT_TRUE (sender.sendTo (receiver.localPort(), "hello", 5));

    ASSERT_EQ (receiver.waitUntilReadable (2000), SocketWait::ready);
    char buffer[16] = {};
    const auto received = receiver.receive (buffer, sizeof (buffer));
    EXPECT_EQ (received.size, 5);
    EXPECT_FALSE (received.failed);
    EXPECT_EQ (received.senderPort, sender.localPort());
    EXPECT_TRUE (received.senderIsLocalHost);
    EXPECT_EQ (std::string (buffer, 5), "hello");

    // Nothing waiting: an empty read, not a failure, and never a block.
    EXPECT_EQ (receiver.waitUntilReadable (10), SocketWait::timedOut);
    const auto nothing = receiver.receive (buffer, sizeof (buffer));
    EXPECT_EQ (nothing.size, 0);
    EXPECT_FALSE (nothing.failed);

    EXPECT_FALSE (sender.sendTo (0, "x", 1));
    // 70000 does not fit into 16 bits and would wrap to 4464 if merely cast, so it has to be
    // refused before that.
    EXPECT_FALSE (sender.sendTo (70000, "x", 1));
}

TEST (LoopbackSocket, APortBelongsToOneSocketOnly)
{
    LoopbackUdpSocket first;
    ASSERT_TRUE (first.bindTo (0));
    LoopbackUdpSocket second;
    // Both sockets come from the same class, so the class itself must not ask for an option that
    // lets them share.
    EXPECT_FALSE (second.bindTo (first.localPort()));

    LoopbackTcpListener listener;
    ASSERT_TRUE (listener.listenOn (0));
    LoopbackTcpListener otherListener;
    EXPECT_FALSE (otherListener.listenOn (listener.localPort()));
}

TEST (LoopbackSocket, TcpConnectionCarriesBytesBothWays)
{
    LoopbackTcpListener listener;
    ASSERT_TRUE (listener.listenOn (0));
    EXPECT_EQ (listener.waitForConnection (10), SocketWait::timedOut);
    EXPECT_EQ (listener.accept(), nullptr);

    // The connection completes in the listener's queue, so connectTo can return before accept is
    // called and one thread can play both sides.
    auto client = LoopbackTcpConnection::connectTo (listener.localPort(), 2000);
    ASSERT_NE (client, nullptr);
    ASSERT_EQ (listener.waitForConnection (2000), SocketWait::ready);
    auto server = listener.accept();
    ASSERT_NE (server, nullptr);

    const std::string line = "request\n";
    EXPECT_TRUE (client->writeAll (line.data(), line.size(), 2000));
    ASSERT_EQ (server->waitUntilReadable (2000), SocketWait::ready);

    char buffer[64] = {};
    const auto read = server->read (buffer, sizeof (buffer));
    EXPECT_EQ (read.status, LoopbackTcpConnection::ReadStatus::data);
    EXPECT_EQ (std::string (buffer, (size_t) read.size), line);

    // A closed peer reads as closed; writing to it fails without a signal.
    client.reset();
    // The end of the stream also makes a socket readable; the read that follows then reports
    // closed rather than an empty result.
    ASSERT_EQ (server->waitUntilReadable (2000), SocketWait::ready);
    EXPECT_EQ (server->read (buffer, sizeof (buffer)).status, LoopbackTcpConnection::ReadStatus::closed);

    const std::string big (1 << 20, 'x');
    bool wroteEverything = true;

    // The first writes after the peer has closed may still succeed, because the data just goes
    // into a system buffer. Up to eight writes of 1 MiB give the reset time to arrive.
    for (int i = 0; i < 8 && wroteEverything; ++i)
        wroteEverything = server->writeAll (big.data(), big.size(), 500);

    EXPECT_FALSE (wroteEverything);

    // Expects nothing to listen on port 1, and moves to port 2 in case the test's own listener was
    // given port 1.
    EXPECT_EQ (LoopbackTcpConnection::connectTo (listener.localPort() == 1 ? 2 : 1, 500), nullptr);
}

#if defined(__linux__)
TEST (LoopbackSocket, EverySocketIsLoopbackOnlyNotInheritedAndNotShared)
{
    // Sockets that were open before the test belong to others and are skipped below, so this
    // listing must come before the first socket is made.
    const auto before = openSocketDescriptors();

    LoopbackUdpSocket bound;
    ASSERT_TRUE (bound.bindTo (0));
    LoopbackUdpSocket unbound;
    ASSERT_TRUE (unbound.openForSending());
    LoopbackTcpListener listener;
    ASSERT_TRUE (listener.listenOn (0));
    auto client = LoopbackTcpConnection::connectTo (listener.localPort(), 2000);
    ASSERT_NE (client, nullptr);
    ASSERT_EQ (listener.waitForConnection (2000), SocketWait::ready);
    auto accepted = listener.accept();
    ASSERT_NE (accepted, nullptr);

    int checked = 0;

    for (const auto fd : openSocketDescriptors())
    {
        if (before.count (fd) != 0)
            continue;

        // Only the TCP listener (and what it accepts) passes over an earlier run's TIME_WAIT;
        // below, no socket can share its port all the same.
        const auto facts = factsOf (fd);
        EXPECT_TRUE (facts.closeOnExec) << fd;
        EXPECT_TRUE (! facts.reuseAddress || facts.stream) << fd;
        EXPECT_FALSE (facts.reusePort) << fd;
        EXPECT_TRUE (facts.loopbackOnly) << fd;
        ++checked;
    }

    // The five are bound, unbound, listener, client and accepted. Without the exact count, a
    // listing that misses a socket would skip its checks and still pass.
    EXPECT_EQ (checked, 5);

    for (const auto& [type, port] :
         { std::pair{ SOCK_DGRAM, bound.localPort() }, std::pair{ SOCK_STREAM, listener.localPort() } })
    {
        // The wildcard address covers loopback too, so binding it to the same port must fail just
        // like binding the exact address.
        for (const auto address : { htonl (INADDR_LOOPBACK), htonl (INADDR_ANY) })
        {
            const int intruder = ::socket (AF_INET, type, 0);
            ASSERT_GE (intruder, 0);
            // The intruder asks for address reuse, the friendliest case for it; the bind must be
            // refused even so.
            const int on = 1;
            ::setsockopt (intruder, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));
            sockaddr_in target{};
            target.sin_family = AF_INET;
            target.sin_port = htons ((std::uint16_t) port);
            target.sin_addr.s_addr = address;
            EXPECT_NE (::bind (intruder, reinterpret_cast<const sockaddr*> (&target), sizeof (target)), 0)
                << (type == SOCK_STREAM ? "tcp " : "udp ") << port;
            ::close (intruder);
        }
    }
}
#endif

#if defined(_WIN32)
#include "WindowsTestProcess.h"

TEST (LoopbackSocket, APortTakenExclusivelyCannotBeSharedEvenWithAddressReuse)
{
    // SO_EXCLUSIVEADDRUSE: another socket asking for address reuse must still be refused, on the
    // loopback address and on the wildcard address alike.
    LoopbackUdpSocket udp;
    ASSERT_TRUE (udp.bindTo (0));
    LoopbackTcpListener tcp;
    ASSERT_TRUE (tcp.listenOn (0));

    for (const auto& [type, port] :
         { std::pair{ SOCK_DGRAM, udp.localPort() }, std::pair{ SOCK_STREAM, tcp.localPort() } })
    {
        for (const auto address : { htonl (INADDR_LOOPBACK), htonl (INADDR_ANY) })
        {
            // A raw socket is used instead of the wrapper, because the wrapper would not ask for
            // address reuse.
            const SOCKET intruder = ::socket (AF_INET, type, 0);
            ASSERT_NE (intruder, INVALID_SOCKET);
            const BOOL reuse = TRUE;
            ::setsockopt (
                intruder, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*> (&reuse), sizeof (reuse));

            sockaddr_in where{};
            where.sin_family = AF_INET;
            where.sin_port = htons ((u_short) port);
            where.sin_addr.s_addr = address;
            EXPECT_NE (::bind (intruder, reinterpret_cast<const sockaddr*> (&where), sizeof (where)), 0)
                << "type " << type << " port " << port << " address " << ntohl (address);
            ::closesocket (intruder);
        }
    }
}

TEST (LoopbackSocket, AChildThatInheritsEverythingInheritableGetsNoSocket)
{
    // A child started the careless way (inheriting every inheritable handle) must not keep our
    // listener's port: after we close it, the port is free again at once.
    LoopbackTcpListener listener;
    ASSERT_TRUE (listener.listenOn (0));
    // The ports are read while the sockets are open, as the same numbers are needed after closing.
    const auto port = listener.localPort();
    LoopbackUdpSocket udp;
    ASSERT_TRUE (udp.bindTo (0));
    const auto udpPort = udp.localPort();

    const auto program = orvtest::besideThisProgram (L"orv_platform_test_helper.exe");
    std::wstring commandLine = orvtest::quoteArgument (program) + L" sleep 4000";
    STARTUPINFOW startup{};
    startup.cb = sizeof (startup);
    PROCESS_INFORMATION child{};
    // The child must start while both sockets are open and with handle inheritance on; started
    // after the close, it would have nothing to inherit and the test would prove nothing.
    ASSERT_TRUE (::CreateProcessW (
        program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child));

    listener.close();
    udp.close();

    LoopbackTcpListener again;
    // EXPECT is used here so that a failure still reaches the lines that end the child and close
    // its handles.
    EXPECT_TRUE (again.listenOn (port)) << "the child holds the listening socket";
    LoopbackUdpSocket udpAgain;
    EXPECT_TRUE (udpAgain.bindTo (udpPort)) << "the child holds the UDP socket";

    ::TerminateProcess (child.hProcess, 0);
    ::WaitForSingleObject (child.hProcess, 10000);
    ::CloseHandle (child.hThread);
    ::CloseHandle (child.hProcess);
}
#endif
