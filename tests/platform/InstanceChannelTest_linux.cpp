/*
 * Checks the files that the Linux channel leaves on disk and how it behaves towards other
 * processes. Forked children play the second instance or the one that crashed, and report through
 * their exit code, because a failed expectation in a child would not reach the parent's test run.
 * The fixture points XDG_RUNTIME_DIR at a fresh folder before each test; the last two tests spoil
 * or remove that setting to reach the fallback under HOME.
 */
#include "platform/InstanceChannel.h"
#include "InstanceChannelFixture.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The Linux channel: a lock file and a socket in a private folder of the user, checked with
// other processes and folder permissions.

using orvantide::platform::InstanceChannel;
using orvantide::platform::InstanceMessage;
using orvtest::ChannelInbox;

namespace
{
// lstat does not follow links, so a symbolic link in place of the folder or socket fails the type
// checks. If the path is missing, the zeroed struct gives mode 0, which fails them too.
mode_t modeOf (const std::string& path)
{
    struct stat info
    {
    };
    ::lstat (path.c_str(), &info);
    return info.st_mode;
}
} // namespace

TEST_F (ChannelTest, TheLockIsHeldAgainstAnotherProcess)
{
    InstanceChannel holder ("OrvTestProcess");
    ASSERT_EQ (holder.claim(), InstanceChannel::Claim::claimed);

    const pid_t child = ::fork();
    // The child leaves by _exit, which runs no destructors: its copies of the holder and of the
    // fixture's temporary folder must not clean up what the parent still uses.
    if (child == 0)
    {
        InstanceChannel other ("OrvTestProcess");
        ::_exit (other.claim() == InstanceChannel::Claim::heldByAnother ? 0 : 1);
    }

    int status = -1;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    EXPECT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
}

TEST_F (ChannelTest, FolderAndSocketAreReachableByTheUserOnly)
{
    InstanceChannel channel ("OrvTestModes");
    ASSERT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    ChannelInbox inbox;
    ASSERT_TRUE (channel.startListening (inbox.receiver()));

    const auto folder = runtime.path() + "/orvantide";
    EXPECT_EQ (InstanceChannel::privateFolder(), folder);
    EXPECT_TRUE (S_ISDIR (modeOf (folder)));
    // The mask drops the file type bits, leaving the permissions: 0700 for the folder, 0600 for
    // the socket and the lock file.
    EXPECT_EQ (modeOf (folder) & 0777, 0700u);
    EXPECT_TRUE (S_ISSOCK (modeOf (folder + "/OrvTestModes.sock")));
    EXPECT_EQ (modeOf (folder + "/OrvTestModes.sock") & 0777, 0600u);
    EXPECT_EQ (modeOf (folder + "/OrvTestModes.lock") & 0777, 0600u);
}

TEST_F (ChannelTest, AStaleSocketFileIsReplacedByTheNextInstance)
{
    const auto folder = InstanceChannel::privateFolder();
    ASSERT_FALSE (folder.empty());

    const pid_t child = ::fork();
    if (child == 0)
    {
        // An instance that ends without cleaning up, as terminateSelf does.
        InstanceChannel crashed ("OrvTestStale");
        // The receiver may be empty as nobody sends to this instance. Leaving by _exit skips the
        // channel's destructor, so the socket file stays behind, while the claim ends with the
        // process.
        if (crashed.claim() != InstanceChannel::Claim::claimed || ! crashed.startListening ({}))
            ::_exit (1);
        ::_exit (0);
    }
    int status = -1;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_EQ (WEXITSTATUS (status), 0);
    // Without this check the test could pass with no stale file at all. Binding a socket to a path
    // that exists fails, so the next instance has to remove the old file first.
    ASSERT_TRUE (S_ISSOCK (modeOf (folder + "/OrvTestStale.sock")));

    InstanceChannel next ("OrvTestStale");
    ASSERT_EQ (next.claim(), InstanceChannel::Claim::claimed);
    ChannelInbox inbox;
    ASSERT_TRUE (next.startListening (inbox.receiver()));
    EXPECT_TRUE (InstanceChannel::send ("OrvTestStale", InstanceMessage::commandLine, "again"));
    ASSERT_TRUE (inbox.waitFor (1));
    EXPECT_EQ (inbox.messages[0].second, "again");
}

TEST_F (ChannelTest, ARuntimeFolderOthersMayEnterIsNotUsed)
{
    // A runtime folder that others may enter is not private: the fallback in the home is used.
    orvtest::TemporaryFolder home;
    ::chmod (runtime.path().c_str(), 0777);
    // HOME is redirected as well, so that the fallback is made in a temporary folder and not in
    // the real home of whoever runs the tests.
    orvtest::ScopedEnvironment homeVariable ("HOME", home.path());

    EXPECT_EQ (InstanceChannel::privateFolder(), home.path() + "/.cache/orvantide");
    // No channel exists yet at this point: privateFolder itself has made the folder, with its
    // permissions, and has not only worked out its name.
    EXPECT_EQ (modeOf (home.path() + "/.cache/orvantide") & 0777, 0700u);

    InstanceChannel channel ("OrvTestFallback");
    EXPECT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    ::chmod (runtime.path().c_str(), 0700);
}

TEST_F (ChannelTest, WithoutRuntimeFolderTheHomeFolderServes)
{
    orvtest::TemporaryFolder home;
    orvtest::ScopedEnvironment homeVariable ("HOME", home.path());
    // Takes away the variable that the fixture set; here it is missing, where the test above has
    // it naming a folder that is too open.
    orvtest::ScopedEnvironment noRuntime ("XDG_RUNTIME_DIR", std::nullopt);

    EXPECT_EQ (InstanceChannel::privateFolder(), home.path() + "/.cache/orvantide");
}
