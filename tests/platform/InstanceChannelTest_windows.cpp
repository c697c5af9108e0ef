#include "platform/InstanceChannel.h"
#include "WindowsTestProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <sddl.h>
#include <thread>
#include <vector>

using orvantide::platform::InstanceChannel;
using orvantide::platform::InstanceMessage;

namespace
{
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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
        while (count() < wanted && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        return count() >= wanted;
    }
};

/** A channel name of this test process alone: tests run in parallel processes. */
std::string uniqueName (const std::string& stem)
{
    return stem + "-" + std::to_string (::GetCurrentProcessId());
}

std::wstring currentUserSid()
{
    HANDLE token = nullptr;
    ::OpenProcessToken (::GetCurrentProcess(), TOKEN_QUERY, &token);
    DWORD size = 0;
    ::GetTokenInformation (token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer (size);
    ::GetTokenInformation (token, TokenUser, buffer.data(), size, &size);
    ::CloseHandle (token);
    LPWSTR text = nullptr;
    ::ConvertSidToStringSidW (reinterpret_cast<TOKEN_USER*> (buffer.data())->User.Sid, &text);
    std::wstring sid (text);
    ::LocalFree (text);
    return sid;
}
} // namespace

TEST (InstanceChannelWindows, OnlyOneHolderOfTheLockAtATime)
{
    const auto name = uniqueName ("OrvTestLock");
    InstanceChannel first (name);
    InstanceChannel second (name);

    EXPECT_EQ (first.claim(), InstanceChannel::Claim::claimed);
    EXPECT_TRUE (first.isClaimed());
    EXPECT_EQ (second.claim(), InstanceChannel::Claim::heldByAnother);
    EXPECT_FALSE (second.isClaimed());
}

TEST (InstanceChannelWindows, TheLockIsFreeAgainWhenItsHolderGoes)
{
    const auto name = uniqueName ("OrvTestRelease");
    {
        InstanceChannel first (name);
        ASSERT_EQ (first.claim(), InstanceChannel::Claim::claimed);
    }
    InstanceChannel second (name);
    EXPECT_EQ (second.claim(), InstanceChannel::Claim::claimed);
}

TEST (InstanceChannelWindows, TheLockIsHeldAgainstAnotherProcess)
{
    const auto name = uniqueName ("OrvTestProcess");
    InstanceChannel holder (name);
    ASSERT_EQ (holder.claim(), InstanceChannel::Claim::claimed);

    EXPECT_EQ (orvtest::runPlatformHelper ({ "claim", name }), 0);
}

TEST (InstanceChannelWindows, MessagesArriveInTheOrderSent)
{
    const auto name = uniqueName ("OrvTestOrder");
    InstanceChannel channel (name);
    ASSERT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    Inbox inbox;
    ASSERT_TRUE (channel.startListening (inbox.receiver()));

    EXPECT_TRUE (InstanceChannel::send (name, InstanceMessage::openedByPerson, ""));
    EXPECT_TRUE (InstanceChannel::send (name, InstanceMessage::commandLine, "--opened-by-person"));
    EXPECT_TRUE (InstanceChannel::send (name, InstanceMessage::commandLine, "second"));
    ASSERT_TRUE (inbox.waitFor (3));

    EXPECT_EQ (inbox.messages[0].first, InstanceMessage::openedByPerson);
    EXPECT_EQ (inbox.messages[1].first, InstanceMessage::commandLine);
    EXPECT_EQ (inbox.messages[1].second, "--opened-by-person");
    EXPECT_EQ (inbox.messages[2].second, "second");
}

TEST (InstanceChannelWindows, AnotherProcessHandsOverItsCommandLineAndWakesTheInstance)
{
    const auto name = uniqueName ("OrvTestHandOver");
    InstanceChannel channel (name);
    ASSERT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    Inbox inbox;
    ASSERT_TRUE (channel.startListening (inbox.receiver()));

    const std::string commandLine = "\"C:\\Users\\Zoë O’Brien\\Set [1].als\" --opened-by-person 日本";
    EXPECT_EQ (orvtest::runPlatformHelper ({ "send", name, "person", "" }), 0);
    EXPECT_EQ (orvtest::runPlatformHelper ({ "send", name, "command", commandLine }), 0);
    ASSERT_TRUE (inbox.waitFor (2));

    EXPECT_EQ (inbox.messages[0].first, InstanceMessage::openedByPerson);
    EXPECT_EQ (inbox.messages[1].first, InstanceMessage::commandLine);
    EXPECT_EQ (inbox.messages[1].second, commandLine);
}

TEST (InstanceChannelWindows, TheNamedEventOfTheSessionWakesTheInstance)
{
    // Any launch that sets "Local\<channel>-opened-by-person" counts, as the program's own
    // second launch does with "Local\Orvantide-opened-by-person".
    const auto name = uniqueName ("OrvTestEvent");
    InstanceChannel channel (name);
    ASSERT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    Inbox inbox;
    ASSERT_TRUE (channel.startListening (inbox.receiver()));

    const auto eventName = L"Local\\" + orvtest::widen (name) + L"-opened-by-person";
    const HANDLE event = ::OpenEventW (EVENT_MODIFY_STATE, FALSE, eventName.c_str());
    ASSERT_NE (event, nullptr);
    ::SetEvent (event);
    ::CloseHandle (event);

    ASSERT_TRUE (inbox.waitFor (1));
    EXPECT_EQ (inbox.messages[0].first, InstanceMessage::openedByPerson);
}

TEST (InstanceChannelWindows, ASignalLeftFromBeforeIsNotANewLaunch)
{
    const auto name = uniqueName ("OrvTestLeftOver");
    const auto eventName = L"Local\\" + orvtest::widen (name) + L"-opened-by-person";
    const HANDLE early = ::CreateEventW (nullptr, FALSE, FALSE, eventName.c_str());
    ASSERT_NE (early, nullptr);
    ::SetEvent (early);

    InstanceChannel channel (name);
    ASSERT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    Inbox inbox;
    ASSERT_TRUE (channel.startListening (inbox.receiver()));

    // A message sent after the start arrives alone: the signal left from before, had it
    // counted, was already there when the listener first looked.
    EXPECT_TRUE (InstanceChannel::send (name, InstanceMessage::commandLine, "after the start"));
    ASSERT_TRUE (inbox.waitFor (1));
    EXPECT_EQ (inbox.count(), 1u);
    EXPECT_EQ (inbox.messages[0].first, InstanceMessage::commandLine);

    EXPECT_TRUE (InstanceChannel::send (name, InstanceMessage::openedByPerson, ""));
    EXPECT_TRUE (inbox.waitFor (2));
    ::CloseHandle (early);
}

TEST (InstanceChannelWindows, ASendReachesNobodyWhenNoInstanceListens)
{
    const auto name = uniqueName ("OrvTestNobody");
    EXPECT_FALSE (InstanceChannel::send (name, InstanceMessage::commandLine, "x"));
    EXPECT_FALSE (InstanceChannel::send (name, InstanceMessage::openedByPerson, ""));

    {
        InstanceChannel ended (name);
        ASSERT_EQ (ended.claim(), InstanceChannel::Claim::claimed);
        Inbox inbox;
        ASSERT_TRUE (ended.startListening (inbox.receiver()));
    }
    EXPECT_FALSE (InstanceChannel::send (name, InstanceMessage::commandLine, "x"));
    EXPECT_FALSE (InstanceChannel::send (name, InstanceMessage::openedByPerson, ""));
}

TEST (InstanceChannelWindows, NothingIsReceivedAfterStopListening)
{
    const auto name = uniqueName ("OrvTestStop");
    InstanceChannel channel (name);
    ASSERT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    Inbox inbox;
    ASSERT_TRUE (channel.startListening (inbox.receiver()));
    channel.stopListening();

    // The stop has joined the listener: nothing can come in after it.
    EXPECT_FALSE (InstanceChannel::send (name, InstanceMessage::commandLine, "late"));
    EXPECT_EQ (inbox.count(), 0u);

    // Listening again after a stop works.
    ASSERT_TRUE (channel.startListening (inbox.receiver()));
    EXPECT_TRUE (InstanceChannel::send (name, InstanceMessage::commandLine, "again"));
    EXPECT_TRUE (inbox.waitFor (1));
}

TEST (InstanceChannelWindows, APipeSomeoneMadeFirstIsNeverShared)
{
    // Another process that made the pipe name first must neither hear command lines nor make
    // the running instance share its pipe.
    const auto name = uniqueName ("OrvTestSquat");
    const auto pipeName = L"\\\\.\\pipe\\" + orvtest::widen (name) + L"-" + currentUserSid();
    const HANDLE squatter = ::CreateNamedPipeW (pipeName.c_str(),
                                                PIPE_ACCESS_INBOUND,
                                                PIPE_TYPE_MESSAGE | PIPE_WAIT,
                                                PIPE_UNLIMITED_INSTANCES,
                                                0,
                                                4096,
                                                0,
                                                nullptr);
    ASSERT_NE (squatter, INVALID_HANDLE_VALUE);

    const HANDLE probe = ::CreateNamedPipeW (pipeName.c_str(),
                                             PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                             PIPE_TYPE_MESSAGE | PIPE_WAIT,
                                             PIPE_UNLIMITED_INSTANCES,
                                             0,
                                             4096,
                                             0,
                                             nullptr);
    if (probe != INVALID_HANDLE_VALUE)
    {
        // wine accepts a further "first" instance; Windows refuses it.
        ::CloseHandle (probe);
        ::CloseHandle (squatter);
        GTEST_SKIP() << "this system does not enforce FILE_FLAG_FIRST_PIPE_INSTANCE";
    }

    InstanceChannel channel (name);
    ASSERT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    Inbox inbox;
    EXPECT_FALSE (channel.startListening (inbox.receiver()));
    ::CloseHandle (squatter);

    EXPECT_TRUE (channel.startListening (inbox.receiver()));
}

TEST (InstanceChannelWindows, LongTextsArriveWhole)
{
    const auto name = uniqueName ("OrvTestLong");
    InstanceChannel channel (name);
    ASSERT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    Inbox inbox;
    ASSERT_TRUE (channel.startListening (inbox.receiver()));

    const std::string text (orvantide::platform::maxInstanceMessageText, 'x');
    EXPECT_TRUE (InstanceChannel::send (name, InstanceMessage::commandLine, text));
    ASSERT_TRUE (inbox.waitFor (1));
    EXPECT_EQ (inbox.messages[0].second, text);
}
