/*
 * Gives one process per user and channel name the role of running instance and lets further
 * launches send it messages. A claim picks a private folder and takes a flock on a file in it;
 * listening, which needs that lock, binds a datagram socket beside it and starts a thread that
 * checks, decodes and passes on messages. Senders take no lock: they work out the folder and
 * socket path by the same rules and send a single datagram, so both sides meet only when their
 * environments lead to the same folder. Stopping wakes the thread through a pipe and joins it
 * before closing its descriptors.
 */
#include "platform/InstanceChannel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvantide::platform
{
namespace
{
    /** A folder that only this user can reach: a real folder (not a link), owned by the
        effective user, with no permission bits for group or others. */
    bool isPrivateFolder (const std::string& path)
    {
        struct stat info
        {
        };
        if (::lstat (path.c_str(), &info) != 0)
            return false;
        // A single group or other bit rules the folder out: 0700 & 077 is 0, while 0750 & 077 is
        // 050.
        return S_ISDIR (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
    }

    /** Makes (or checks) one private folder; true when it can be used. */
    bool makePrivateFolder (const std::string& path)
    {
        if (::mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;

        struct stat info
        {
        };
        // lstat sees a link itself, so a link is turned away here, before chmod, which would
        // follow it.
        if (::lstat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
            return false;

        // A folder of ours with loose permissions is tightened; one of another user is never used.
        if ((info.st_mode & 077) != 0 && ::chmod (path.c_str(), 0700) != 0)
            return false;

        return isPrivateFolder (path);
    }

    bool isAbsolute (const char* path) { return path != nullptr && path[0] == '/'; }

    /** Room for "<folder>/<name>.sock" in a socket address. */
    bool fitsSocketAddress (const std::string& folder, const std::string& name)
    {
        // The 5 is the length of ".sock", and the strict comparison leaves a byte for the ending
        // zero: "/run/user/1000/orvantide" with "Orvantide" needs 24 + 1 + 9 + 5 = 39 bytes.
        return folder.size() + 1 + name.size() + 5 < sizeof (sockaddr_un::sun_path);
    }

    std::string socketPathFor (const std::string& folder, const std::string& name)
    {
        return folder + "/" + name + ".sock";
    }

    bool fillAddress (const std::string& path, sockaddr_un& address)
    {
        std::memset (&address, 0, sizeof (address));
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof (address.sun_path))
            return false;
        std::memcpy (address.sun_path, path.c_str(), path.size());
        return true;
    }

    std::string folderFor (const std::string& name)
    {
        std::vector<std::string> candidates;

        if (const char* runtime = std::getenv ("XDG_RUNTIME_DIR");
            isAbsolute (runtime) && isPrivateFolder (runtime))
            candidates.push_back (std::string (runtime) + "/orvantide");

        if (const char* home = std::getenv ("HOME"); isAbsolute (home))
        {
            const std::string cache = std::string (home) + "/.cache";
            ::mkdir (cache.c_str(), 0700);
            candidates.push_back (cache + "/orvantide");
        }

        candidates.push_back ("/tmp/orvantide-" + std::to_string (::geteuid()));

        for (const auto& folder : candidates)
            if (fitsSocketAddress (folder, name) && makePrivateFolder (folder))
                return folder;

        return {};
    }

    // Resetting to -1 makes a second call do nothing and marks the descriptor as not open, which
    // the channel's methods test.
    void closeQuietly (int& fd)
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }
} // namespace

// The channel thread uses this state without a mutex: the fields its loop reads are set before the
// thread starts and cleared only after it is joined.
struct InstanceChannel::Impl
{
    std::string name;
    int lockFd = -1;
    int socketFd = -1;
    int wakeRead = -1;
    int wakeWrite = -1;
    std::string socketPath;
    Receiver receiver;
    std::thread thread;

    void receiveLoop()
    {
        // The first line, the longest kind word and its newline take 21 + 16 + 1 = 38 bytes, so
        // the extra 4096 leave ample room beside the longest text.
        std::vector<char> buffer (maxInstanceMessageText + 4096);

        for (;;)
        {
            pollfd fds[2] = { { socketFd, POLLIN, 0 }, { wakeRead, POLLIN, 0 } };
            if (::poll (fds, 2, -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }

            // Stopping is looked at first, so datagrams still queued at that moment are dropped.
            if (fds[1].revents != 0)
                return;

            if ((fds[0].revents & POLLIN) == 0)
                continue;

            iovec part{ buffer.data(), buffer.size() };
            alignas (cmsghdr) char control[CMSG_SPACE (sizeof (ucred))];
            msghdr message{};
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof (control);

            const auto received = ::recvmsg (socketFd, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
            if (received < 0)
                continue;

            // A cut message or cut control data is dropped whole, since the text or the sender's
            // credentials could be incomplete.
            if ((message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0)
                continue;

            // Only messages from processes of this same user count.
            bool sameUser = false;
            for (auto* header = CMSG_FIRSTHDR (&message); header != nullptr;
                 header = CMSG_NXTHDR (&message, header))
            {
                // The kernel attaches these because startListening sets SO_PASSCRED; without them
                // sameUser stays false.
                if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS)
                {
                    ucred credentials{};
                    std::memcpy (&credentials, CMSG_DATA (header), sizeof (credentials));
                    sameUser = credentials.uid == ::geteuid();
                }
            }

            if (! sameUser)
                continue;

            if (auto decoded =
                    decodeInstanceMessage (std::string (buffer.data(), static_cast<std::size_t> (received))))
                if (receiver)
                    receiver (decoded->first, decoded->second);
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
    // Listening ends while the lock is still held. Were the lock released first, a new instance
    // could bind its own socket at this path and stopListening would then unlink it.
    stopListening();
    closeQuietly (impl->lockFd);
}

std::string InstanceChannel::privateFolder() { return folderFor ("Orvantide"); }

InstanceChannel::Claim InstanceChannel::claim()
{
    // A repeated claim must not open the file again: flock treats a second open of it as a rival,
    // and the answer would be heldByAnother.
    if (impl->lockFd >= 0)
        return Claim::claimed;

    const auto folder = folderFor (impl->name);
    if (folder.empty())
        return Claim::unavailable;

    const auto lockPath = folder + "/" + impl->name + ".lock";
    const int fd = ::open (lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return Claim::unavailable;

    struct stat info
    {
    };
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid())
    {
        ::close (fd);
        return Claim::unavailable;
    }

    // The lock belongs to the open file, so the system drops it when the process ends, even by a
    // crash, and a lock file left on disk blocks nobody.
    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        // errno is read before close, which may change it.
        const bool busy = errno == EWOULDBLOCK;
        ::close (fd);
        return busy ? Claim::heldByAnother : Claim::unavailable;
    }

    impl->lockFd = fd;
    impl->socketPath = socketPathFor (folder, impl->name);
    return Claim::claimed;
}

bool InstanceChannel::isClaimed() const { return impl->lockFd >= 0; }

bool InstanceChannel::startListening (Receiver receiver)
{
    if (impl->lockFd < 0 || impl->socketFd >= 0)
        return false;

    // Holding the lock makes any socket file left there a stale one of an ended instance.
    struct stat info
    {
    };
    if (::lstat (impl->socketPath.c_str(), &info) == 0)
    {
        if (! S_ISSOCK (info.st_mode) || ::unlink (impl->socketPath.c_str()) != 0)
            return false;
    }

    sockaddr_un address{};
    if (! fillAddress (impl->socketPath, address))
        return false;

    impl->socketFd = ::socket (AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (impl->socketFd < 0)
        return false;

    const int on = 1;
    int pipeFds[2] = { -1, -1 };
    // SO_PASSCRED comes before bind, so credentials are asked for before a datagram can arrive.
    // The steps stop at the first failure, and pipe2 is last, so a failure leaves no pipe to
    // close.
    if (::setsockopt (impl->socketFd, SOL_SOCKET, SO_PASSCRED, &on, sizeof (on)) != 0
        || ::bind (impl->socketFd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) != 0
        || ::chmod (impl->socketPath.c_str(), 0600) != 0 || ::pipe2 (pipeFds, O_CLOEXEC) != 0)
    {
        closeQuietly (impl->socketFd);
        ::unlink (impl->socketPath.c_str());
        return false;
    }

    impl->wakeRead = pipeFds[0];
    impl->wakeWrite = pipeFds[1];
    impl->receiver = std::move (receiver);
    impl->thread = std::thread ([this] { impl->receiveLoop(); });
    return true;
}

// Does nothing when not listening, so the destructor may call it after an explicit stop. It must
// not run inside the receiver, because that is the thread being joined.
void InstanceChannel::stopListening()
{
    if (impl->socketFd < 0)
        return;

    const char wake = 1;
    [[maybe_unused]] const auto written = ::write (impl->wakeWrite, &wake, 1);
    if (impl->thread.joinable())
        impl->thread.join();

    ::unlink (impl->socketPath.c_str());
    closeQuietly (impl->socketFd);
    closeQuietly (impl->wakeRead);
    closeQuietly (impl->wakeWrite);
    impl->receiver = nullptr;
}

bool InstanceChannel::send (const std::string& channelName, InstanceMessage kind, const std::string& text)
{
    const auto folder = folderFor (channelName);
    if (folder.empty())
        return false;

    const auto path = socketPathFor (folder, channelName);

    // Only a socket of this user is spoken to.
    struct stat info
    {
    };
    if (::lstat (path.c_str(), &info) != 0 || ! S_ISSOCK (info.st_mode) || info.st_uid != ::geteuid())
        return false;

    sockaddr_un address{};
    if (! fillAddress (path, address))
        return false;

    const int fd = ::socket (AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;

    // One second and no microseconds: the longest that a full queue at the receiver may hold up
    // the sender.
    const timeval limit{ 1, 0 };
    ::setsockopt (fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof (limit));

    const auto bytes = encodeInstanceMessage (kind, text);
    const auto sent = ::sendto (fd,
                                bytes.data(),
                                bytes.size(),
                                MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*> (&address),
                                sizeof (address));
    ::close (fd);
    // A datagram goes out whole or fails with -1; true means it was queued for the running
    // instance, not that it was decoded.
    return sent == static_cast<ssize_t> (bytes.size());
}
} // namespace orvantide::platform
