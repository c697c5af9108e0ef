#include "platform/InstanceChannel.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using orvantide::platform::InstanceChannel;
using orvantide::platform::InstanceMessage;

namespace
{
/** A private runtime folder per test, so that tests never meet a real Orvantide. */
struct ChannelTest : public ::testing::Test
{
    orvtest::TemporaryFolder runtime;
    std::unique_ptr<orvtest::ScopedEnvironment> environment;

    void SetUp() override
    {
        ::chmod (runtime.path().c_str(), 0700);
        environment = std::make_unique<orvtest::ScopedEnvironment> ("XDG_RUNTIME_DIR", runtime.path());
    }

    static mode_t modeOf (const std::string& path)
    {
        struct stat info
        {
        };
        ::lstat (path.c_str(), &info);
        return info.st_mode;
    }
};

struct Inbox
{
    std::mutex lock;
    std::vector<std::pair<InstanceMessage, std::string>> messages;

    InstanceChannel::Receiver receiver()
    {
        return [this] (InstanceMessage kind, const std::string& text)
        {
            std::lock_guard<std::mutex> guard (lock);
            messages.emplace_back (kind, text);
        };
    }

    std::size_t count()
    {
        std::lock_guard<std::mutex> guard (lock);
        return messages.size();
    }

    bool waitFor (std::size_t wanted)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (count() < wanted && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        return count() >= wanted;
    }
};
} // namespace

TEST_F (ChannelTest, OnlyOneHolderOfTheLockAtATime)
{
    InstanceChannel first ("OrvTestLock");
    InstanceChannel second ("OrvTestLock");

    EXPECT_EQ (first.claim(), InstanceChannel::Claim::claimed);
    EXPECT_TRUE (first.isClaimed());
    EXPECT_EQ (second.claim(), InstanceChannel::Claim::heldByAnother);
    EXPECT_FALSE (second.isClaimed());
}

TEST_F (ChannelTest, TheLockIsFreeAgainWhenItsHolderGoes)
{
    {
        InstanceChannel first ("OrvTestRelease");
        ASSERT_EQ (first.claim(), InstanceChannel::Claim::claimed);
    }
    InstanceChannel second ("OrvTestRelease");
    EXPECT_EQ (second.claim(), InstanceChannel::Claim::claimed);
}

TEST_F (ChannelTest, TheLockIsHeldAgainstAnotherProcess)
{
    InstanceChannel holder ("OrvTestProcess");
    ASSERT_EQ (holder.claim(), InstanceChannel::Claim::claimed);

    const pid_t child = ::fork();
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
    Inbox inbox;
    ASSERT_TRUE (channel.startListening (inbox.receiver()));

    const auto folder = runtime.path() + "/orvantide";
    EXPECT_EQ (InstanceChannel::privateFolder(), folder);
    EXPECT_TRUE (S_ISDIR (modeOf (folder)));
    EXPECT_EQ (modeOf (folder) & 0777, 0700u);
    EXPECT_TRUE (S_ISSOCK (modeOf (folder + "/OrvTestModes.sock")));
    EXPECT_EQ (modeOf (folder + "/OrvTestModes.sock") & 0777, 0600u);
    EXPECT_EQ (modeOf (folder + "/OrvTestModes.lock") & 0777, 0600u);
}

TEST_F (ChannelTest, MessagesArriveInTheOrderSent)
{
    InstanceChannel channel ("OrvTestOrder");
    ASSERT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    Inbox inbox;
    ASSERT_TRUE (channel.startListening (inbox.receiver()));

    EXPECT_TRUE (InstanceChannel::send ("OrvTestOrder", InstanceMessage::openedByPerson, ""));
    EXPECT_TRUE (InstanceChannel::send ("OrvTestOrder", InstanceMessage::commandLine, "--opened-by-person"));
    ASSERT_TRUE (inbox.waitFor (2));

    EXPECT_EQ (inbox.messages[0].first, InstanceMessage::openedByPerson);
    EXPECT_EQ (inbox.messages[1].first, InstanceMessage::commandLine);
    EXPECT_EQ (inbox.messages[1].second, "--opened-by-person");
}

TEST_F (ChannelTest, ASendReachesNobodyWhenNoInstanceListens)
{
    EXPECT_FALSE (InstanceChannel::send ("OrvTestNobody", InstanceMessage::commandLine, "x"));

    // A socket file left by an instance that ended is not listened to either.
    {
        InstanceChannel ended ("OrvTestNobody");
        ASSERT_EQ (ended.claim(), InstanceChannel::Claim::claimed);
        Inbox inbox;
        ASSERT_TRUE (ended.startListening (inbox.receiver()));
    }
    EXPECT_FALSE (InstanceChannel::send ("OrvTestNobody", InstanceMessage::commandLine, "x"));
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
        if (crashed.claim() != InstanceChannel::Claim::claimed || ! crashed.startListening ({}))
            ::_exit (1);
        ::_exit (0);
    }
    int status = -1;
    ASSERT_EQ (::waitpid (child, &status, 0), child);
    ASSERT_EQ (WEXITSTATUS (status), 0);
    ASSERT_TRUE (S_ISSOCK (modeOf (folder + "/OrvTestStale.sock")));

    InstanceChannel next ("OrvTestStale");
    ASSERT_EQ (next.claim(), InstanceChannel::Claim::claimed);
    Inbox inbox;
    ASSERT_TRUE (next.startListening (inbox.receiver()));
    EXPECT_TRUE (InstanceChannel::send ("OrvTestStale", InstanceMessage::commandLine, "again"));
    ASSERT_TRUE (inbox.waitFor (1));
    EXPECT_EQ (inbox.messages[0].second, "again");
}

TEST_F (ChannelTest, NothingIsReceivedAfterStopListening)
{
    InstanceChannel channel ("OrvTestStop");
    ASSERT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    Inbox inbox;
    ASSERT_TRUE (channel.startListening (inbox.receiver()));
    channel.stopListening();

    // The stop has joined the listener: nothing can come in after it.
    EXPECT_FALSE (InstanceChannel::send ("OrvTestStop", InstanceMessage::commandLine, "late"));
    EXPECT_EQ (inbox.count(), 0u);
}

TEST_F (ChannelTest, ARuntimeFolderOthersMayEnterIsNotUsed)
{
    // A runtime folder that others may enter is not private: the fallback in the home is used.
    orvtest::TemporaryFolder home;
    ::chmod (runtime.path().c_str(), 0777);
    orvtest::ScopedEnvironment homeVariable ("HOME", home.path());

    EXPECT_EQ (InstanceChannel::privateFolder(), home.path() + "/.cache/orvantide");
    EXPECT_EQ (modeOf (home.path() + "/.cache/orvantide") & 0777, 0700u);

    InstanceChannel channel ("OrvTestFallback");
    EXPECT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    ::chmod (runtime.path().c_str(), 0700);
}

TEST_F (ChannelTest, WithoutRuntimeFolderTheHomeFolderServes)
{
    orvtest::TemporaryFolder home;
    orvtest::ScopedEnvironment homeVariable ("HOME", home.path());
    orvtest::ScopedEnvironment noRuntime ("XDG_RUNTIME_DIR", std::nullopt);

    EXPECT_EQ (InstanceChannel::privateFolder(), home.path() + "/.cache/orvantide");
}
