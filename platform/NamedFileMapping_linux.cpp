#include "platform/NamedFileMapping.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Linux: a POSIX shared-memory object per region and user. Windows keeps a named mapping while
// any process has it open and starts a new one zero-filled; here every process that maps the
// object holds a shared flock on it for as long as it does, which gives the same lifetime:
// - the last process to close gets the lock exclusively and removes the name;
// - a process that opens an object nobody holds a lock on (new, or left behind by processes
//   that ended without closing) clears it before it maps it;
// - an object whose name went away while a process was opening it is opened afresh.
// glibc opens shared-memory objects with O_NOFOLLOW and O_CLOEXEC.

namespace orvantide::platform
{
namespace
{
    /** Rounds of create-or-open when the name keeps going away under the opener. */
    constexpr int maxOpenAttempts = 8;

    /** How long an opener waits for another process inside its own open or close. */
    constexpr auto sharedLockWait = std::chrono::seconds (2);

    /** Takes the shared lock, waiting (bounded) while another process holds it exclusively. */
    int lockShared (int descriptor)
    {
        const auto deadline = std::chrono::steady_clock::now() + sharedLockWait;

        for (;;)
        {
            if (::flock (descriptor, LOCK_SH | LOCK_NB) == 0)
                return 0;

            if (errno != EWOULDBLOCK && errno != EINTR)
                return errno;

            if (std::chrono::steady_clock::now() >= deadline)
                return EWOULDBLOCK;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }

    /** True while the object's name still leads to it (shared-memory objects have one link). */
    bool stillNamed (int descriptor)
    {
        struct stat info = {};
        return ::fstat (descriptor, &info) == 0 && info.st_nlink > 0;
    }

    /** Closes the descriptor; removes the name first when no other process holds the object.
        Under the exclusive lock nobody else can remove or replace the name. */
    void release (int descriptor, const std::string& objectName)
    {
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0 && stillNamed (descriptor))
            ::shm_unlink (objectName.c_str());

        ::close (descriptor);
    }

    /** Sets the size to zero and back: the object then reads as zeros. */
    bool clearTo (int descriptor, std::size_t byteCount)
    {
        return ::ftruncate (descriptor, 0) == 0 && ::ftruncate (descriptor, (off_t) byteCount) == 0;
    }
} // namespace

std::string NamedFileMapping::systemObjectName (const std::string& name)
{
    std::string kept;

    for (const auto c : name)
    {
        if (c == '\0')
            return {};

        if (c != '/' && c != '\\')
            kept += c;
    }

    if (kept.empty())
        return {};

    return "/" + kept + "-" + std::to_string (::geteuid());
}

bool NamedFileMapping::openSystemObject (const std::string& name, std::size_t byteCount)
{
    for (int attempt = 0; attempt < maxOpenAttempts; ++attempt)
    {
        int descriptor = ::shm_open (name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        const bool created = descriptor >= 0;

        if (! created)
        {
            if (errno != EEXIST)
            {
                setError ("shm_open", (unsigned long) errno);
                return false;
            }

            descriptor = ::shm_open (name.c_str(), O_RDWR, 0);

            if (descriptor < 0 && errno == ENOENT)
                continue;

            if (descriptor < 0)
            {
                setError ("shm_open", (unsigned long) errno);
                return false;
            }
        }

        // The mode of a new object, whatever the umask.
        if (created && ::fchmod (descriptor, 0600) != 0)
        {
            setError ("fchmod", (unsigned long) errno);
            release (descriptor, name);
            return false;
        }

        struct stat info = {};

        if (::fstat (descriptor, &info) != 0)
        {
            setError ("fstat", (unsigned long) errno);
            ::close (descriptor);
            return false;
        }

        // Another user may have made an object under our name first: never use it, never
        // remove it.
        if (info.st_uid != ::geteuid() || ! S_ISREG (info.st_mode))
        {
            error = "shared region belongs to another user";
            ::close (descriptor);
            return false;
        }

        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
        {
            // Nobody maps it: what it holds belongs to no living process.
            if (! stillNamed (descriptor))
            {
                ::close (descriptor);
                continue;
            }

            if (! clearTo (descriptor, byteCount))
            {
                setError ("ftruncate", (unsigned long) errno);
                release (descriptor, name);
                return false;
            }
        }
        else if (errno != EWOULDBLOCK)
        {
            setError ("flock", (unsigned long) errno);
            ::close (descriptor);
            return false;
        }

        if (const auto failure = lockShared (descriptor); failure != 0)
        {
            setError ("flock", (unsigned long) failure);
            ::close (descriptor);
            return false;
        }

        // The last user may have closed, and removed the name, before the lock was ours.
        if (::fstat (descriptor, &info) != 0 || info.st_nlink == 0)
        {
            ::close (descriptor);
            continue;
        }

        // Grow only: another process may map more of it.
        if ((std::size_t) info.st_size < byteCount && ::ftruncate (descriptor, (off_t) byteCount) != 0)
        {
            setError ("ftruncate", (unsigned long) errno);
            release (descriptor, name);
            return false;
        }

        // Populated at once, so that a reader on an audio thread never waits for a page.
        void* mapped =
            ::mmap (nullptr, byteCount, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, descriptor, 0);

        if (mapped == MAP_FAILED)
        {
            setError ("mmap", (unsigned long) errno);
            release (descriptor, name);
            return false;
        }

        view = mapped;
        viewSize = byteCount;
        handle = descriptor;
        objectName = name;
        return true;
    }

    setError ("shm_open", (unsigned long) ENOENT);
    return false;
}

void NamedFileMapping::close()
{
    if (view != nullptr)
        ::munmap (view, viewSize);

    if (handle >= 0)
        release ((int) handle, objectName);

    view = nullptr;
    viewSize = 0;
    handle = -1;
    objectName.clear();
}
} // namespace orvantide::platform
