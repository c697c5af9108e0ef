// The Live link's own rules, without starting its sockets: the ping and error handling and what
// it remembers about the lease.

#include "app/LiveLink.h"
#include "AppTestSupport.h"

#include <gtest/gtest.h>

using orvantide::app::DiagnosticsFeed;
using orvantide::app::GuardedSteps;
using orvantide::app::LiveLink;

namespace
{
struct LiveLinkTest : public ::testing::Test, private LiveLink::Owner
{
    orvtest::TemporaryHome home;
    GuardedSteps steps;
    DiagnosticsFeed diagnostics{ steps, {} };
    LiveLink link{ steps, diagnostics, *this };
    juce::StringArray lost;
    std::vector<bool> pings;

    juce::String log() const { return diagnostics.getRuntimeLog().copyText(); }

    void liveConnectionLost (const juce::String& text) override { lost.add (text); }
    void livePinged (bool firstPing) override { pings.push_back (firstPing); }
};

LeaseSnapshot leaseOf (const juce::String& owner, std::uint64_t ownerChanges)
{
    LeaseSnapshot lease;
    lease.owner = owner;
    lease.ownerChanges = ownerChanges;
    return lease;
}
} // namespace

TEST_F (LiveLinkTest, OnlyTheFirstPingSinceLiveWasSeenIsLogged)
{
    EXPECT_FALSE (link.isLiveSeen());

    link.bridgePingHandler();
    link.bridgePingHandler();
    EXPECT_TRUE (link.isLiveSeen());
    EXPECT_EQ (pings, (std::vector<bool>{ true, false }));
    EXPECT_EQ (log().indexOf ("Live bridge: ping from Live"),
               log().lastIndexOf ("Live bridge: ping from Live"));

    link.forgetLiveSeen();
    link.bridgePingHandler();
    EXPECT_EQ (pings.back(), true);
}

TEST_F (LiveLinkTest, ARefusedRequestIsLoggedAndALostConnectionForgetsLive)
{
    link.bridgePingHandler();

    link.bridgeErrorHandler ("bad\nrequest", LiveBridgeServer::ErrorKind::request);
    EXPECT_TRUE (link.isLiveSeen()) << "the link that carried the refusal works";
    EXPECT_TRUE (lost.isEmpty());
    EXPECT_TRUE (log().contains ("\nLive bridge: request refused: bad request")) << log();

    link.bridgeErrorHandler ("port closed", LiveBridgeServer::ErrorKind::connection);
    EXPECT_FALSE (link.isLiveSeen());
    EXPECT_EQ (lost, juce::StringArray ("port closed"));

    // Once shutdown began, neither reaches the owner.
    steps.beginShutdown();
    link.bridgePingHandler();
    link.bridgeErrorHandler ("late", LiveBridgeServer::ErrorKind::connection);
    EXPECT_EQ (lost.size(), 1);
    EXPECT_EQ (pings.size(), 1u);
}

TEST_F (LiveLinkTest, ALeaseChangeIsANewOwnerOrANewClaimOfTheSameOne)
{
    struct Case
    {
        const char* owner;
        std::uint64_t ownerChanges;
        bool changed;
        bool hadOwner;
    };

    const Case cases[] = {
        { "", 0, false, false },       { "device-a", 1, true, false }, { "device-a", 1, false, true },
        { "device-a", 2, true, true }, { "device-b", 3, true, true },  { "", 3, true, true },
        { "", 3, false, false },
    };

    for (const auto& item : cases)
    {
        const auto change = link.noteLease (leaseOf (item.owner, item.ownerChanges));
        EXPECT_EQ (change.changed, item.changed) << item.owner << " " << item.ownerChanges;
        EXPECT_EQ (change.hadOwner, item.hadOwner) << item.owner << " " << item.ownerChanges;
    }

    EXPECT_FALSE (link.leaseExpiredAfterUse()) << "the lease never ran, so it never expired";
}
