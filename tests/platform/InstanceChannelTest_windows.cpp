/*
 * Checks the Windows channel from outside, through the system objects it is made of, whose names
 * the tests build themselves. Those names are therefore part of what is tested: a change to how
 * the channel forms its event or pipe name must be made here too. The helper program plays the
 * second instance and answers by its exit code, while messages come back through a ChannelInbox.
 * Two tests create the event or the pipe before the channel does, to see how it treats an object
 * that is already there.
 */
#include "platform/InstanceChannel.h"
#include "InstanceChannelFixture.h"
#include "WindowsTestProcess.h"

#include <gtest/gtest.h>

#include <sddl.h>
#include <vector>

// The Windows channel: a named mutex, a message pipe of the user and the session's named event,
// checked with a second process (orv_platform_test_helper).

using orvantide::platform::InstanceChannel;
using orvantide::platform::InstanceMessage;
using orvtest::ChannelInbox;
using orvtest::channelNameOf;

namespace
{
// The SID of the user as text, which ends the channel's pipe name. The first GetTokenInformation
// call has no buffer and only tells the size needed; the second fills it.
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
    // Copied before LocalFree, because the system allocated the text and it is gone afterwards.
    std::wstring sid (text);
    ::LocalFree (text);
    return sid;
}
} // namespace

TEST (InstanceChannelWindows, TheLockIsHeldAgainstAnotherProcess)
{
    const auto name = channelNameOf ("OrvTestProcess");
    InstanceChannel holder (name);
    ASSERT_EQ (holder.claim(), InstanceChannel::Claim::claimed);

    // The name is handed over because it contains this process's id; the helper, with an id of its
    // own, could not form the same one.
    EXPECT_EQ (orvtest::runPlatformHelper ({ "claim", name }), 0);
}

TEST (InstanceChannelWindows, AnotherProcessHandsOverItsCommandLineAndWakesTheInstance)
{
    const auto name = channelNameOf ("OrvTestHandOver");
    InstanceChannel channel (name);
    ASSERT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    ChannelInbox inbox;
    ASSERT_TRUE (channel.startListening (inbox.receiver()));

    // Quotes, backslashes, a space and letters outside ASCII have to survive two trips: the
    // helper's command line and then the channel's message.
    const std::string commandLine = "\"C:\\Users\\Zoë O’Brien\\Set [1].als\" --opened-by-person 日本";
    // The call returns the helper's exit code, so this process has ended before the next one
    // starts, and the order checked below is settled.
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
    const auto name = channelNameOf ("OrvTestEvent");
    InstanceChannel channel (name);
    ASSERT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    ChannelInbox inbox;
    ASSERT_TRUE (channel.startListening (inbox.receiver()));

    // With process id 1234 this gives "Local\OrvTestEvent-1234-opened-by-person".
    const auto eventName = L"Local\\" + orvtest::widen (name) + L"-opened-by-person";
    // Opened and not created: the call succeeds only if the listening channel has already made the
    // event. EVENT_MODIFY_STATE is the one right that SetEvent needs.
    const HANDLE event = ::OpenEventW (EVENT_MODIFY_STATE, FALSE, eventName.c_str());
    ASSERT_NE (event, nullptr);
    ::SetEvent (event);
    ::CloseHandle (event);

    // An event carries no text, so only the kind of message is checked.
    ASSERT_TRUE (inbox.waitFor (1));
    EXPECT_EQ (inbox.messages[0].first, InstanceMessage::openedByPerson);
}

TEST (InstanceChannelWindows, ASignalLeftFromBeforeIsNotANewLaunch)
{
    const auto name = channelNameOf ("OrvTestLeftOver");
    const auto eventName = L"Local\\" + orvtest::widen (name) + L"-opened-by-person";
    // An auto-reset event, not yet signalled. The handle stays open until the end of the test,
    // since a named event disappears with its last handle and would take the early signal with it.
    const HANDLE early = ::CreateEventW (nullptr, FALSE, FALSE, eventName.c_str());
    ASSERT_NE (early, nullptr);
    ::SetEvent (early);

    InstanceChannel channel (name);
    ASSERT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    ChannelInbox inbox;
    ASSERT_TRUE (channel.startListening (inbox.receiver()));

    // A message sent after the start arrives alone: the signal left from before, had it
    // counted, was already there when the listener first looked.
    EXPECT_TRUE (InstanceChannel::send (name, InstanceMessage::commandLine, "after the start"));
    ASSERT_TRUE (inbox.waitFor (1));
    // The exact number matters: a counted old signal would have added an openedByPerson message
    // before this one.
    EXPECT_EQ (inbox.count(), 1u);
    EXPECT_EQ (inbox.messages[0].first, InstanceMessage::commandLine);

    // The start must drop only the old signal. A launch by a person after it still arrives, so the
    // event that existed before has not made the channel deaf to new ones.
    EXPECT_TRUE (InstanceChannel::send (name, InstanceMessage::openedByPerson, ""));
    EXPECT_TRUE (inbox.waitFor (2));
    ::CloseHandle (early);
}

TEST (InstanceChannelWindows, APipeSomeoneMadeFirstIsNeverShared)
{
    // Another process that made the pipe name first must neither hear command lines nor make
    // the running instance share its pipe.
    const auto name = channelNameOf ("OrvTestSquat");
    // The form is "\\.\pipe\", the channel name, a dash and the user's SID.
    const auto pipeName = L"\\\\.\\pipe\\" + orvtest::widen (name) + L"-" + currentUserSid();
    // Made without the first-instance flag and with unlimited instances, so the system would let
    // another process add an instance of its own. A refusal below can then come only from the
    // channel's insisting on being first.
    const HANDLE squatter = ::CreateNamedPipeW (pipeName.c_str(),
                                                PIPE_ACCESS_INBOUND,
                                                PIPE_TYPE_MESSAGE | PIPE_WAIT,
                                                PIPE_UNLIMITED_INSTANCES,
                                                0,
                                                4096,
                                                0,
                                                nullptr);
    ASSERT_NE (squatter, INVALID_HANDLE_VALUE);

    // Asks the system the same question beforehand: with the squatter's pipe in place, a request
    // to be first should fail. Where it succeeds, the test has nothing to show and is skipped.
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
    // The claim still succeeds, because the lock is a separate object from the pipe; only
    // listening is refused.
    ASSERT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    ChannelInbox inbox;
    EXPECT_FALSE (channel.startListening (inbox.receiver()));
    ::CloseHandle (squatter);

    // A failed start leaves the channel usable: once the squatter's handle is closed the name is
    // free, and the same claimed channel can listen without claiming again.
    EXPECT_TRUE (channel.startListening (inbox.receiver()));
}

TEST (InstanceChannelWindows, LongTextsArriveWhole)
{
    const auto name = channelNameOf ("OrvTestLong");
    InstanceChannel channel (name);
    ASSERT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    ChannelInbox inbox;
    ASSERT_TRUE (channel.startListening (inbox.receiver()));

    // The longest text allowed, not one character less, so that a buffer too small by a little
    // shows as a cut or lost message.
    const std::string text (orvantide::platform::maxInstanceMessageText, 'x');
    EXPECT_TRUE (InstanceChannel::send (name, InstanceMessage::commandLine, text));
    ASSERT_TRUE (inbox.waitFor (1));
    EXPECT_EQ (inbox.messages[0].second, text);
}
