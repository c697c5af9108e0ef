/*
 * Checks the life of an InstanceChannel within one process: claim the name, start listening,
 * receive, stop, and let go when the object is destroyed. Senders need no channel object, since
 * send is static and finds the listener by name alone. Messages reach the test through a
 * ChannelInbox filled on the channel's own thread, so a test waits for a number of messages before
 * it looks at them.
 */
#include "platform/InstanceChannel.h"
#include "InstanceChannelFixture.h"

#include <gtest/gtest.h>

// The rules of the instance channel on both systems; InstanceChannelTest_linux.cpp and
// InstanceChannelTest_windows.cpp hold what each system does on its own.

using orvantide::platform::InstanceChannel;
using orvantide::platform::InstanceMessage;
using orvtest::ChannelInbox;
using orvtest::channelNameOf;

// Both channels live in the same process, so the lock must belong to the object and not to the
// process. A refused claim leaves the second channel unclaimed.
TEST_F (ChannelTest, OnlyOneHolderOfTheLockAtATime)
{
    const auto name = channelNameOf ("OrvTestLock");
    InstanceChannel first (name);
    InstanceChannel second (name);

    EXPECT_EQ (first.claim(), InstanceChannel::Claim::claimed);
    EXPECT_TRUE (first.isClaimed());
    EXPECT_EQ (second.claim(), InstanceChannel::Claim::heldByAnother);
    EXPECT_FALSE (second.isClaimed());
}

TEST_F (ChannelTest, TheLockIsFreeAgainWhenItsHolderGoes)
{
    const auto name = channelNameOf ("OrvTestRelease");
    {
        // The inner scope destroys the holder, and nothing else gives up the claim before the
        // second channel asks.
        InstanceChannel first (name);
        ASSERT_EQ (first.claim(), InstanceChannel::Claim::claimed);
    }
    InstanceChannel second (name);
    EXPECT_EQ (second.claim(), InstanceChannel::Claim::claimed);
}

TEST_F (ChannelTest, MessagesArriveInTheOrderSent)
{
    const auto name = channelNameOf ("OrvTestOrder");
    InstanceChannel channel (name);
    ASSERT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    ChannelInbox inbox;
    ASSERT_TRUE (channel.startListening (inbox.receiver()));

    EXPECT_TRUE (InstanceChannel::send (name, InstanceMessage::openedByPerson, ""));
    // The text looks like the switch for a launch by a person, yet it must arrive as plain text of
    // a command line: the kind comes from the sender and is not read out of the text.
    EXPECT_TRUE (InstanceChannel::send (name, InstanceMessage::commandLine, "--opened-by-person"));
    EXPECT_TRUE (InstanceChannel::send (name, InstanceMessage::commandLine, "second"));
    ASSERT_TRUE (inbox.waitFor (3));

    // The list is read without its lock because all three messages have come and no more are sent.
    EXPECT_EQ (inbox.messages[0].first, InstanceMessage::openedByPerson);
    EXPECT_EQ (inbox.messages[1].first, InstanceMessage::commandLine);
    EXPECT_EQ (inbox.messages[1].second, "--opened-by-person");
    EXPECT_EQ (inbox.messages[2].second, "second");
}

TEST_F (ChannelTest, ASendReachesNobodyWhenNoInstanceListens)
{
    const auto name = channelNameOf ("OrvTestNobody");
    // Both kinds are tried, as they may travel different ways (on Windows there is a named event
    // besides the pipe); neither may report success with nobody there.
    EXPECT_FALSE (InstanceChannel::send (name, InstanceMessage::commandLine, "x"));
    EXPECT_FALSE (InstanceChannel::send (name, InstanceMessage::openedByPerson, ""));

    // What an instance that ended left behind is not listened to either.
    {
        InstanceChannel ended (name);
        ASSERT_EQ (ended.claim(), InstanceChannel::Claim::claimed);
        ChannelInbox inbox;
        ASSERT_TRUE (ended.startListening (inbox.receiver()));
    }
    EXPECT_FALSE (InstanceChannel::send (name, InstanceMessage::commandLine, "x"));
    EXPECT_FALSE (InstanceChannel::send (name, InstanceMessage::openedByPerson, ""));
}

TEST_F (ChannelTest, NothingIsReceivedAfterStopListening)
{
    const auto name = channelNameOf ("OrvTestStop");
    InstanceChannel channel (name);
    ASSERT_EQ (channel.claim(), InstanceChannel::Claim::claimed);
    ChannelInbox inbox;
    ASSERT_TRUE (channel.startListening (inbox.receiver()));
    // Stopping ends the listening but keeps the claim, which is why the channel can start again
    // below without a second claim.
    channel.stopListening();

    // The stop has joined the listener: nothing can come in after it.
    EXPECT_FALSE (InstanceChannel::send (name, InstanceMessage::commandLine, "late"));
    EXPECT_EQ (inbox.count(), 0u);

    // Listening again after a stop works.
    ASSERT_TRUE (channel.startListening (inbox.receiver()));
    EXPECT_TRUE (InstanceChannel::send (name, InstanceMessage::commandLine, "again"));
    // The inbox was still empty before this send, so one message is enough to show that the new
    // listener works.
    EXPECT_TRUE (inbox.waitFor (1));
}
