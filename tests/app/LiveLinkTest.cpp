// The Live link's own rules, without starting its sockets: the ping and error handling and what
// it remembers about the lease.

#include "app/LiveLink.h"
#include "AppTestSupport.h"
#include "app/TestHooks.h"
#include "sim/SimBridge.h"

#include <gtest/gtest.h>

using namespace orvantide::app;
using namespace orvantide::live;

using orvantide::app::DiagnosticsFeed;
using orvantide::app::GuardedSteps;
using orvantide::app::LiveLink;

namespace
{
// The fixture is itself the link's owner, so what the link reports lands in lost and pings in the
// order it was reported. The inheritance is private, which means the conversion to Owner that the
// link's initialiser needs works only inside this class.
struct LiveLinkTest : public ::testing::Test, private LiveLink::Owner
{
    orvtest::TemporaryHome home;
    // The link takes references to the steps and the diagnostics, so both are declared before it:
    // they are built first and destroyed after it.
    GuardedSteps steps;
    DiagnosticsFeed diagnostics{ steps, {} };
    LiveLink link{ steps, diagnostics, *this };
    juce::StringArray lost;
    std::vector<bool> pings;

    // The text is read anew on each call, so a check sees the log as it stands at that point.
    juce::String log() const { return diagnostics.getRuntimeLog().copyText(); }

    void liveConnectionLost (const juce::String& text) override { lost.add (text); }
    void livePinged (bool firstPing) override { pings.push_back (firstPing); }
};

// Only the two fields that noteLease is tested on are filled in. The others keep their defaults,
// so no snapshot made here describes a lease that ran.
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

    // The handlers are called directly, as the bridge would call them, and their effects are
    // checked straight away without running a message loop.
    link.bridgePingHandler();
    link.bridgePingHandler();
    EXPECT_TRUE (link.isLiveSeen());
    EXPECT_EQ (pings, (std::vector<bool>{ true, false }));
    // The first and the last position agree only if the text occurs no more than once, so a second
    // log line for the second ping would fail here.
    EXPECT_EQ (log().indexOf ("Live bridge: ping from Live"),
               log().lastIndexOf ("Live bridge: ping from Live"));

    // Forgetting resets what counts as first: the third ping reports true again, although the link
    // has been pinged before.
    link.forgetLiveSeen();
    link.bridgePingHandler();
    EXPECT_EQ (pings.back(), true);
}

TEST_F (LiveLinkTest, ARefusedRequestIsLoggedAndALostConnectionForgetsLive)
{
    link.bridgePingHandler();

    // The line break inside the text must come out as a space, so that one refusal stays one log
    // line. The break at the start of the expected text shows that the entry begins a line of its
    // own, after the ping's entry.
    link.bridgeErrorHandler ("bad\nrequest", LiveBridgeServer::ErrorKind::request);
    EXPECT_TRUE (link.isLiveSeen()) << "the link that carried the refusal works";
    EXPECT_TRUE (lost.isEmpty());
    EXPECT_TRUE (log().contains ("\nLive bridge: request refused: bad request")) << log();

    // A connection error, unlike a refused request, clears the seen state and hands its text to
    // the owner unchanged.
    link.bridgeErrorHandler ("port closed", LiveBridgeServer::ErrorKind::connection);
    EXPECT_FALSE (link.isLiveSeen());
    EXPECT_EQ (lost, juce::StringArray ("port closed"));

    // Once shutdown began, neither reaches the owner.
    steps.beginShutdown();
    link.bridgePingHandler();
    link.bridgeErrorHandler ("late", LiveBridgeServer::ErrorKind::connection);
    // Both counts are those from before the shutdown: one lost connection, "port closed", and the
    // one ping at the start.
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
        // Tells whether there was an owner before the call, not after it.
        bool hadOwner;
    };

    // The rows build on each other, since each is compared with what the link noted from the row
    // before. Claim 1 of device-a is a change without an earlier owner, and its repeat is none.
    // Claim 2 by the same device is a change through the count alone, and giving up the lease at
    // count 3 is one through the owner alone.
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

namespace
{
/** The member names of a push, in the order they arrived. */
juce::StringArray memberNames (const juce::var& push)
{
    // A message that is not an object gives an empty list. JUCE keeps an object's properties in
    // insertion order, so the result can be compared as one joined string.
    juce::StringArray names;
    if (auto* object = push.getDynamicObject())
        for (const auto& property : object->getProperties())
            names.add (property.name.toString());
    return names;
}

// A message without a cmd member reads as an empty string here and so matches none of the commands
// asked for.
bool isPush (const juce::var& message, const char* command) { return message["cmd"].toString() == command; }
} // namespace

TEST_F (LiveLinkTest, TheEditorBarActionsCountTheirIdsAndApplyIsLogged)
{
    using namespace std::chrono_literals;
    // The endpoint must exist before the first push: a datagram sent to a port where nobody
    // listens is lost.
    orvsim::UdpEndpoint liveSide (testhooks::linkPorts().reply);

    // Code 2 becomes editCommit, code 1 editOriginal with the argument 1, and code 0 is sent with
    // the argument 0. Code 7 is unknown.
    link.pushEditBarAction (2);
    link.pushEditBarAction (1);
    link.pushEditBarAction (0);
    link.pushEditBarAction (7);

    const auto apply =
        liveSide.waitFor ([] (const juce::var& m) { return isPush (m, "editBarAction"); }, 3000ms);
    ASSERT_TRUE (apply.has_value());
    // Comparing the whole list also proves what is absent: Apply carries no arg member.
    EXPECT_EQ (memberNames (*apply).joinIntoString (","), "v,ok,push,cmd,action,actionId");
    EXPECT_EQ ((*apply)["action"].toString(), "editCommit");
    EXPECT_EQ ((*apply)["actionId"].toString(), "eb-1");

    const auto original =
        liveSide.waitFor ([] (const juce::var& m) { return isPush (m, "editBarAction"); }, 3000ms);
    ASSERT_TRUE (original.has_value());
    EXPECT_EQ ((*original)["action"].toString(), "editOriginal");
    EXPECT_EQ ((*original)["arg"].toString(), "1");
    EXPECT_EQ ((*original)["actionId"].toString(), "eb-2");

    const auto edited =
        liveSide.waitFor ([] (const juce::var& m) { return isPush (m, "editBarAction"); }, 3000ms);
    ASSERT_TRUE (edited.has_value());
    EXPECT_EQ ((*edited)["arg"].toString(), "0");
    EXPECT_TRUE (liveSide.staysQuiet (200ms)) << "an unknown action sends nothing";

    // Both positions would also agree at -1 if the line were missing, which the contains check
    // below rules out.
    EXPECT_EQ (log().indexOf ("\nKIVO: Apply from the editor window."),
               log().lastIndexOf ("\nKIVO: Apply from the editor window."));
    EXPECT_TRUE (log().contains ("\nKIVO: Apply from the editor window."));
}

TEST_F (LiveLinkTest, TheTransportTheBridgeStateAndTheEngineKindArePushed)
{
    using namespace std::chrono_literals;
    orvsim::UdpEndpoint liveSide (testhooks::linkPorts().reply);
    // Waits up to three seconds for a push with the given command, so each push is read before the
    // next of the same command is sent.
    const auto next = [&liveSide] (const char* command)
    { return liveSide.waitFor ([command] (const juce::var& m) { return isPush (m, command); }, 3000ms); };

    // Request 2 is sent as position. At 0.0 the clipStart member is present even when no clip
    // start is given, and the position stays 0.0.
    link.pushEditTransport (2, 0.0, 0.0, std::nullopt);
    auto push = next ("editTransport");
    ASSERT_TRUE (push.has_value());
    EXPECT_EQ (memberNames (*push).joinIntoString (","), "v,ok,cmd,push,action,a,b,clipStart");
    EXPECT_EQ ((*push)["action"].toString(), "position");
    EXPECT_EQ ((double) (*push)["a"], 0.0);

    link.pushEditTransport (2, 0.0, 0.0, 12.5);
    push = next ("editTransport");
    ASSERT_TRUE (push.has_value());
    EXPECT_EQ ((double) (*push)["a"], 12.5) << "the move to the beginning goes to the clip's start";
    EXPECT_TRUE ((bool) (*push)["clipStart"]);

    // Only a move to exactly 0.0 is redirected to the clip's start. With 0.5 the position goes out
    // as given, and clipStart is left out although 12.5 is known.
    link.pushEditTransport (2, 0.5, 0.0, 12.5);
    push = next ("editTransport");
    ASSERT_TRUE (push.has_value());
    EXPECT_EQ ((double) (*push)["a"], 0.5);
    EXPECT_FALSE (push->hasProperty ("clipStart"));

    // Request 3 is sent as cycleRange and uses the second number as well.
    link.pushEditTransport (3, 1.0, 4.0, std::nullopt);
    push = next ("editTransport");
    ASSERT_TRUE (push.has_value());
    EXPECT_EQ ((*push)["action"].toString(), "cycleRange");
    EXPECT_EQ ((double) (*push)["b"], 4.0);

    link.pushEditTransport (9, 0.0, 0.0, std::nullopt);
    link.pushEditBridgeState ({});
    EXPECT_TRUE (liveSide.staysQuiet (200ms)) << "an unknown request and an empty track list send nothing";

    link.pushEditBridgeState ({ { 2, "Vox", false }, { 5, "Choir", true } });
    push = next ("editBridgeState");
    ASSERT_TRUE (push.has_value());
    EXPECT_TRUE ((bool) (*push)["editBridgeNeedsUpdate"]);
    // The size is asserted first because the lines below index into the array. The tracks keep the
    // order they were passed in.
    ASSERT_EQ ((*push)["editBridgeOtherTracks"].size(), 2);
    EXPECT_EQ ((int) (*push)["editBridgeOtherTracks"][1]["trackIndex"], 5);
    EXPECT_EQ ((*push)["editBridgeOtherTracks"][0]["trackName"].toString(), "Vox");

    // Presence travels under the same command as the track list, so only the members tell the two
    // apart.
    link.pushEditBridgePresence (false);
    push = next ("editBridgeState");
    ASSERT_TRUE (push.has_value());
    EXPECT_FALSE ((bool) (*push)["editBridgeConnected"]);
    EXPECT_TRUE ((bool) (*push)["editBridgeMissing"]);

    link.pushAlignEngineState (true);
    push = next ("alignEngine");
    ASSERT_TRUE (push.has_value());
    EXPECT_EQ (memberNames (*push).joinIntoString (","), "v,ok,cmd,push,alignBuiltIn");
    EXPECT_TRUE ((bool) (*push)["alignBuiltIn"]);
}

TEST_F (LiveLinkTest, AnUpdateFoundThenInstalledIsPushedTwice)
{
    using namespace std::chrono_literals;
    orvsim::UdpEndpoint liveSide (testhooks::linkPorts().reply);
    const auto next = [&liveSide]
    { return liveSide.waitFor ([] (const juce::var& m) { return isPush (m, "updateState"); }, 3000ms); };

    // Three calls make two pushes: the repeated version equals what was last sent and is dropped,
    // while the empty one differs from it and goes out.
    link.pushUpdateState ("1.3.0");
    link.pushUpdateState ("1.3.0");
    link.pushUpdateState ({});

    const auto found = next();
    ASSERT_TRUE (found.has_value());
    EXPECT_EQ ((*found)["updateAvailable"].toString(), "1.3.0");
    const auto installed = next();
    ASSERT_TRUE (installed.has_value());
    EXPECT_EQ ((*installed)["updateAvailable"].toString(), "");
    EXPECT_TRUE (liveSide.staysQuiet (200ms)) << "an unchanged update is not pushed again";
}
