/*
 * Checks the POSIX shared memory behind NamedFileMapping from outside the class. The tests open a
 * region through it, then look at the object by its system name with shm_open and fstat, or at
 * this process's mappings in /proc/self/maps. They cover how a region name becomes a system name,
 * the object's mode, owner and size, the refusal of another user's object, and what is left after
 * a failed open. The last test forks processes that run churn on one name and takes their exit
 * codes as the verdict.
 */
#include "platform/NamedFileMapping.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using orvantide::platform::NamedFileMapping;

namespace
{
// Not a multiple of a 4096-byte page: rounded up it would be 802816, so the exact size check below
// also catches an object sized in whole pages.
constexpr std::size_t regionBytes = 802184;

std::string uid() { return std::to_string (::geteuid()); }

// Shared-memory objects outlive the process that made them, so a random name keeps a run clear of
// leftovers and of other runs.
std::string uniqueStem() { return "OrvTest." + juce::Uuid().toString().toStdString(); }

/** The shared-memory object of that system name as it stands: its mode and owner, or errno. */
struct ObjectState
{
    // Zero when the object could be opened; otherwise info stays zeroed and means nothing.
    int error = 0;
    struct stat info = {};
};

ObjectState objectState (const std::string& systemName)
{
    ObjectState state;
    // Without O_CREAT, looking cannot make the object, so a missing one shows as ENOENT.
    const int descriptor = ::shm_open (systemName.c_str(), O_RDONLY, 0);

    if (descriptor < 0)
    {
        // Taken at once, before another call can overwrite errno.
        state.error = errno;
        return state;
    }

    ::fstat (descriptor, &state.info);
    ::close (descriptor);
    return state;
}

/** The inode of the file mapped at that address in this process, from /proc/self/maps. */
ino_t inodeMappedAt (const void* address)
{
    std::ifstream maps ("/proc/self/maps");
    std::string line;

    while (std::getline (maps, line))
    {
        std::istringstream fields (line);
        std::string range, permissions, offset, device;
        unsigned long long inode = 0;
        fields >> range >> permissions >> offset >> device >> inode;

        // Only the start of a range is compared, so the address must be the first byte of a
        // mapping. For a line "7f10a000-7f1ce000 rw-s 00000000 00:1b 42" the text before the dash
        // parses to 0x7f10a000 and the answer is 42.
        if (std::stoull (range.substr (0, range.find ('-')), nullptr, 16) == (std::uintptr_t) address)
            return (ino_t) inode;
    }

    // Nothing is mapped from that address; the kernel also prints 0 for anonymous memory.
    return 0;
}

/** True when the name leads to the object mapped at that address. */
bool nameLeadsToMapping (const std::string& systemName, const void* address)
{
    const auto state = objectState (systemName);
    // The error is tested first because a missing name leaves st_ino at 0, which would equal the 0
    // of an address that is not mapped.
    return state.error == 0 && state.info.st_ino == inodeMappedAt (address);
}

/** One of the processes that open and close the region over and over: each time, the name must
    lead to what it mapped, and nobody may clear the region under it. Exit 0 when it always did. */
int churn (const std::string& name, int slot, int rounds)
{
    const auto systemName = NamedFileMapping::systemObjectName (name);

    // Rounds start at 1, so a mark cleared to zero by another process can never pass for the
    // current round.
    for (int round = 1; round <= rounds; ++round)
    {
        NamedFileMapping region;

        // The exit codes tell the failures apart: 1 the open failed, 2 the name led elsewhere
        // right after it, 3 the mark or the name changed while the region was held.
        if (! region.open (name, regionBytes))
            return 1;

        auto* marks = static_cast<int*> (region.data());

        if (! nameLeadsToMapping (systemName, region.data()))
            return 2;

        // Each process writes its own int, so a changed mark means the region was cleared, not
        // that a neighbour wrote there.
        marks[slot] = round;
        // The pause differs by process and round (round 1 gives 37 µs for slot 0 and 70 µs for
        // slot 3), so opens and closes keep shifting against each other.
        std::this_thread::sleep_for (std::chrono::microseconds ((round * 37 + slot * 11) % 200));

        if (marks[slot] != round || ! nameLeadsToMapping (systemName, region.data()))
            return 3;
    }

    return 0;
}

/** Sets the umask for a while. */
struct ScopedUmask
{
    explicit ScopedUmask (mode_t mask)
        : previous (::umask (mask))
    {
    }
    ~ScopedUmask() { ::umask (previous); }
    mode_t previous;
};
} // namespace

TEST (NamedFileMappingLinux, TheSystemNameDropsSlashesAndBackslashesAndEndsInTheUserId)
{
    struct Case
    {
        std::string name;
        std::string expected;
    };

    // What is left after dropping the separators gets one leading slash and the user id:
    // "a/b\c//d\\" becomes "/abcd-1000" for user 1000. A name with nothing left, or with a nul
    // inside, gives an empty result. The explicit length 8 keeps that nul in the string.
    const Case cases[] = {
        { "Local\\ovedit.v1.as2", "/Localovedit.v1.as2-" + uid() },
        { "Local\\Orvantide.2F6F", "/LocalOrvantide.2F6F-" + uid() },
        { "/ovedit.v1.3", "/ovedit.v1.3-" + uid() },
        { "a/b\\c//d\\\\", "/abcd-" + uid() },
        { "", "" },
        { "\\/\\", "" },
        { std::string ("with\0nul", 8), "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (NamedFileMapping::systemObjectName (c.name), c.expected) << c.name;

    NamedFileMapping region;
    EXPECT_FALSE (region.open ("\\/", regionBytes));
    EXPECT_EQ (region.lastError(), "invalid shared region name");
}

TEST (NamedFileMappingLinux, TheObjectIsTheUsersAloneAndGoesWithTheLastClose)
{
    const auto stem = uniqueStem();
    const auto name = "Local\\" + stem + "/x";
    const auto systemName = "/Local" + stem + "x-" + uid();
    ASSERT_EQ (NamedFileMapping::systemObjectName (name), systemName);

    {
        // The mode does not depend on the umask.
        ScopedUmask permissive (0);
        NamedFileMapping region;
        ASSERT_TRUE (region.open (name, regionBytes)) << region.lastError();

        const auto state = objectState (systemName);
        ASSERT_EQ (state.error, 0);
        EXPECT_EQ (state.info.st_mode & 07777, 0600u);
        EXPECT_EQ (state.info.st_uid, ::geteuid());
        EXPECT_EQ ((std::size_t) state.info.st_size, regionBytes);
    }

    // The region was the object's one holder and closed at the end of the block, so the name must
    // be gone.
    EXPECT_EQ (objectState (systemName).error, ENOENT);
}

TEST (NamedFileMappingLinux, ARegionAnotherUserOwnsIsRefusedAndLeftAlone)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making an object of another user needs root";

    const auto name = "Local\\" + uniqueStem();
    const auto systemName = NamedFileMapping::systemObjectName (name);

    // O_EXCL makes sure the object is this test's own and not one that was already there.
    const int descriptor = ::shm_open (systemName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE (descriptor, 0);
    ASSERT_EQ (::write (descriptor, "planted", 7), 7);
    ASSERT_EQ (::fchown (descriptor, 65534, 65534), 0);
    ::close (descriptor);

    NamedFileMapping region;
    EXPECT_FALSE (region.open (name, regionBytes));
    EXPECT_EQ (region.lastError(), "shared region belongs to another user");
    EXPECT_FALSE (region.isOpen());

    // Still 7 bytes and still owned by 65534: the refused open neither resized, replaced nor
    // removed the object.
    const auto state = objectState (systemName);
    EXPECT_EQ (state.error, 0);
    EXPECT_EQ (state.info.st_size, 7);
    EXPECT_EQ (state.info.st_uid, 65534u);
    ::shm_unlink (systemName.c_str());
}

TEST (NamedFileMappingLinux, AFailedOpenLeavesNoObjectBehind)
{
    struct Case
    {
        std::string name;
        std::size_t bytes;
        std::string error;
    };

    // Error 22 is EINVAL. A length of 0 passes shm_open and fails in mmap, when the object already
    // exists and has to be removed again.
    const Case cases[] = {
        { "Local\\" + uniqueStem(), 0, "mmap failed (22)" },
        // A name longer than the system takes.
        { "Local\\" + std::string (300, 'n'), regionBytes, "shm_open failed (22)" },
    };

    for (const auto& c : cases)
    {
        NamedFileMapping region;
        EXPECT_FALSE (region.open (c.name, c.bytes));
        EXPECT_EQ (region.lastError(), c.error);
        // The overlong name cannot be looked up either, so any error counts here, not just ENOENT.
        EXPECT_NE (objectState (NamedFileMapping::systemObjectName (c.name)).error, 0);
    }
}

TEST (NamedFileMappingLinux, ProcessesOpeningAndClosingAtOnceAlwaysShareOneRegion)
{
    const auto name = "Local\\" + uniqueStem();
    constexpr int processes = 4;
    constexpr int rounds = 300;
    std::vector<pid_t> children;

    for (int slot = 0; slot < processes; ++slot)
    {
        const pid_t child = ::fork();

        // _exit skips the exit handlers and stdio buffers the child inherited, so it neither
        // repeats the parent's output nor goes on with the test run.
        if (child == 0)
            ::_exit (churn (name, slot, rounds));

        ASSERT_GT (child, 0);
        children.push_back (child);
    }

    // One limit for all children together, not 60 seconds each.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);

    for (const auto child : children)
    {
        // Should waitpid itself fail, the loop ends with -1 here, which WIFEXITED does not take
        // for a normal exit.
        int status = -1;

        while (::waitpid (child, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() >= deadline)
            {
                ::kill (child, SIGKILL);
                ::waitpid (child, &status, 0);
                // A killed child did not exit by itself, so a hang ends as a failed expectation
                // below.
                break;
            }

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        EXPECT_TRUE (WIFEXITED (status));
        EXPECT_EQ (WEXITSTATUS (status), 0);
    }

    EXPECT_EQ (objectState (NamedFileMapping::systemObjectName (name)).error, ENOENT);
}
