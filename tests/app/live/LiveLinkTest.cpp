// The Live link's own rules, without starting its sockets: the ping and error handling and what
// it remembers about the lease.

#include "app/live/LiveLink.h"
#include "../AppTestSupport.h"
#include "app/TestHooks.h"
#include "sim/SimBridge.h"
#include "sim/SimLease.h"
#include "sim/SimScript.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::app;
using namespace orvantide::live;

using orvantide::app::DiagnosticsFeed;
using orvantide::app::GuardedSteps;
using orvantide::app::LiveLink;

namespace
{
// The fixture is the link's owner itself, so what the link reports ends up in lost and pings. The
// order of the members matters: diagnostics refers to steps, and link refers to both, so they have
// to be built in this order and are destroyed in reverse.
struct LiveLinkTest : public ::testing::Test, private LiveLink::Owner
{
    orvtest::TemporaryHome home;
    GuardedSteps steps;
    // An empty publish callback: these tests read the runtime log directly through log().
    DiagnosticsFeed diagnostics{ steps, {} };
    LiveLink link{ steps, diagnostics, *this };
    juce::StringArray lost;
    std::vector<bool> pings;

    juce::String log() const { return diagnostics.getRuntimeLog().copyText(); }

    void liveConnectionLost (const juce::String& text) override { lost.add (text); }
    void livePinged (bool firstPing) override { pings.push_back (firstPing); }
    void linkListeningAgain() override {}
};

// Fills in only the owner and its change count, the two values the lease cases vary; the rest of
// the snapshot keeps its defaults.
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
    // Both pings reach the owner, and the flag tells them apart. Only the log leaves out the
    // second one.
    EXPECT_EQ (pings, (std::vector<bool>{ true, false }));
    // The first and last positions are equal when the line does not occur twice.
    EXPECT_EQ (log().indexOf ("Live bridge: ping from Live"),
               log().lastIndexOf ("Live bridge: ping from Live"));

    // Forgetting Live makes the next ping a first one again, without a new link.
    link.forgetLiveSeen();
    link.bridgePingHandler();
    EXPECT_EQ (pings.back(), true);
}

TEST_F (LiveLinkTest, ARefusedRequestIsLoggedAndALostConnectionForgetsLive)
{
    link.bridgePingHandler();

    // The line break in the message turns into a space in the log, so the text of a refused
    // request cannot begin a log line of its own.
    link.bridgeErrorHandler ("bad\nrequest", LiveBridgeServer::ErrorKind::request);
    EXPECT_TRUE (link.isLiveSeen()) << "the link that carried the refusal works";
    EXPECT_TRUE (lost.isEmpty());
    EXPECT_TRUE (log().contains ("\nLive bridge: request refused: bad request")) << log();

    // Unlike a refused request, a connection error clears the seen state and passes its text on to
    // the owner.
    link.bridgeErrorHandler ("port closed", LiveBridgeServer::ErrorKind::connection);
    EXPECT_FALSE (link.isLiveSeen());
    EXPECT_EQ (lost, juce::StringArray ("port closed"));

    // Once shutdown began, neither reaches the owner.
    steps.beginShutdown();
    link.bridgePingHandler();
    link.bridgeErrorHandler ("late", LiveBridgeServer::ErrorKind::connection);
    // Both counts stay where they were before shutdown: one lost connection and the one ping from
    // the start of the test.
    EXPECT_EQ (lost.size(), 1);
    EXPECT_EQ (pings.size(), 1u);
}

// The cases run in order on one link, so each expectation depends on the row before it. The first
// row matches the starting state, no owner and count 0, and is no change. "device-a" going from 1
// to 2 is a change through the count alone; the empty owner after "device-b" is a change through
// the name alone, as the count stays 3.
TEST_F (LiveLinkTest, ALeaseChangeIsANewOwnerOrANewClaimOfTheSameOne)
{
    struct Case
    {
        const char* owner;
        std::uint64_t ownerChanges;
        bool changed;
        // Whether the snapshot before this one had an owner. It is true in the row where the owner
        // becomes empty and false in the row after it.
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

namespace
{
/** One program's link with Live: its own steps, log and owner, on the test run's port base. */
struct LinkOwner final : private LiveLink::Owner
{
    // Declared in the order of use: diagnostics refers to steps, and link refers to both and to
    // this object.
    GuardedSteps steps;
    DiagnosticsFeed diagnostics{ steps, {} };
    LiveLink link{ steps, diagnostics, *this };
    int listeningAgain = 0;

    // Lease and bridge are stopped here, while the log and the owner's overrides still exist.
    // Destroying the first program in the ports test depends on this to let go of its ports.
    ~LinkOwner() override
    {
        link.stopDeviceLease();
        link.stopBridge();
    }

    juce::String log() const { return diagnostics.getRuntimeLog().copyText(); }

    void liveConnectionLost (const juce::String&) override {}
    void livePinged (bool) override {}
    void linkListeningAgain() override { ++listeningAgain; }
};
} // namespace

TEST (LiveLinkPorts, ASecondProgramTakesEveryPortOnceTheFirstQuits)
{
    using namespace std::chrono_literals;
    orvtest::TemporaryHome home;
    const auto ports = testhooks::linkPorts();

    // Held by pointer so that the test can end this program midway, while the second one goes on
    // running.
    auto first = std::make_unique<LinkOwner>();
    first->link.startLeaseAndBridge();
    ASSERT_TRUE (first->link.bridge().waitUntilListening (5000));
    // The lease's port is awaited separately, with the message loop running, since the bridge can
    // be listening before the lease has its port.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return first->link.lease().boundPort() != 0; }, 10s));

    // Another user's instance, or the same program restarted quickly, holds the ports.
    LinkOwner second;
    second.link.startLeaseAndBridge();
    // Both halves have to have failed before the first program goes away. Otherwise the second
    // might get a port at its first attempt, and the recovery would not be tested.
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [&] { return second.link.bridge().listenFailed() && second.link.lease().hasBindFailed(); }, 10s));
    EXPECT_FALSE (second.link.bridge().isFullyListening());
    EXPECT_EQ (second.link.lease().boundPort(), 0);

    // Runs the destructor, which stops the lease and the bridge and so frees the ports.
    first.reset();

    // Nothing is called on the second link here; it has to try again by itself while the message
    // loop runs.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return second.listeningAgain > 0; }, 30s))
        << "every port is taken soon after the first program let go of them";
    // The bridge and the lease both recover, but the owner is told once for the two together.
    EXPECT_EQ (second.listeningAgain, 1);
    EXPECT_TRUE (second.link.bridge().isFullyListening());
    EXPECT_FALSE (second.link.bridge().listenFailed());
    // The lease has to come back on the run's own port, not on whichever one is free.
    EXPECT_EQ (second.link.lease().boundPort(), ports.lease);
    EXPECT_FALSE (second.link.lease().hasBindFailed());
    EXPECT_TRUE (
        second.log().contains ("\nLive bridge listening on 127.0.0.1:" + juce::String (ports.request)))
        << second.log();
    EXPECT_TRUE (second.log().contains ("[DEVICE-LEASE] TELVA device lease listening on port "
                                        + juce::String (ports.lease) + "."))
        << second.log();

    // And it hears Live: the device's lease and a request on the bridge port are answered.
    orvsim::LeaseDevice device ("second-program-device", ports.lease);
    device.claim();
    EXPECT_TRUE (device.waitForAnswer (5s).has_value());

    orvsim::UdpEndpoint liveSide;
    // The request carries the owner name that has just claimed the lease, and its id "after" is
    // how the answer is recognised below.
    liveSide.send (ports.request,
                   orvsim::request::plain (orvsim::deviceRequestText ("ping", "after", "", device.owner())));
    EXPECT_TRUE (liveSide.waitForId ("after", 5s).has_value());
}

namespace
{
/** The member names of a push, in the order they arrived. */
juce::StringArray memberNames (const juce::var& push)
{
    juce::StringArray names;
    if (auto* object = push.getDynamicObject())
        for (const auto& property : object->getProperties())
            names.add (property.name.toString());
    return names;
}

bool isPush (const juce::var& message, const char* command) { return message["cmd"].toString() == command; }
} // namespace

TEST_F (LiveLinkTest, TheEditorBarActionsCountTheirIdsAndApplyIsLogged)
{
    using namespace std::chrono_literals;
    // Opened before the first push: a UDP datagram sent while nobody listens on the port is lost,
    // not kept for later.
    orvsim::UdpEndpoint liveSide (testhooks::linkPorts().reply);

    // The four numbers cover each outcome: 2 arrives as "editCommit", 1 as "editOriginal" with arg
    // 1, 0 with arg 0, and 7 is not sent at all.
    link.pushEditBarAction (2);
    link.pushEditBarAction (1);
    link.pushEditBarAction (0);
    link.pushEditBarAction (7);

    const auto apply =
        liveSide.waitFor ([] (const juce::var& m) { return isPush (m, "editBarAction"); }, 3000ms);
    ASSERT_TRUE (apply.has_value());
    EXPECT_EQ (memberNames (*apply).joinIntoString (","), "v,ok,push,cmd,action,actionId");
    EXPECT_EQ ((*apply)["action"].toString(), "editCommit");
    EXPECT_EQ ((*apply)["actionId"].toString(), "eb-1");

    const auto original =
        liveSide.waitFor ([] (const juce::var& m) { return isPush (m, "editBarAction"); }, 3000ms);
    ASSERT_TRUE (original.has_value());
    EXPECT_EQ ((*original)["action"].toString(), "editOriginal");
    EXPECT_EQ ((*original)["arg"].toString(), "1");
    // The number goes up with each action, from "eb-1" to "eb-2", across different kinds of
    // action.
    EXPECT_EQ ((*original)["actionId"].toString(), "eb-2");

    const auto edited =
        liveSide.waitFor ([] (const juce::var& m) { return isPush (m, "editBarAction"); }, 3000ms);
    ASSERT_TRUE (edited.has_value());
    EXPECT_EQ ((*edited)["arg"].toString(), "0");
    // Silence can only be shown by waiting, so this takes its full 200 ms when the test passes.
    EXPECT_TRUE (liveSide.staysQuiet (200ms)) << "an unknown action sends nothing";

    EXPECT_EQ (log().indexOf ("\nKIVO: Apply from the editor window."),
               log().lastIndexOf ("\nKIVO: Apply from the editor window."));
    // The comparison above also holds when the line is missing, since both searches then give -1,
    // so its presence is checked on its own.
    EXPECT_TRUE (log().contains ("\nKIVO: Apply from the editor window."));
}

TEST_F (LiveLinkTest, TheTransportTheBridgeStateAndTheEngineKindArePushed)
{
    using namespace std::chrono_literals;
    orvsim::UdpEndpoint liveSide (testhooks::linkPorts().reply);
    // Waits up to three seconds for a push with the given command. Each step below sends one push
    // and reads it before the next, so a failure points to the call just made.
    const auto next = [&liveSide] (const char* command)
    { return liveSide.waitFor ([command] (const juce::var& m) { return isPush (m, command); }, 3000ms); };

    link.pushEditTransport (2, 0.0, 0.0, std::nullopt);
    auto push = next ("editTransport");
    ASSERT_TRUE (push.has_value());
    // A move to position 0 carries the clipStart member even when the start of the clip is not
    // known; the position is then sent as 0.
    EXPECT_EQ (memberNames (*push).joinIntoString (","), "v,ok,cmd,push,action,a,b,clipStart");
    EXPECT_EQ ((*push)["action"].toString(), "position");
    EXPECT_EQ ((double) (*push)["a"], 0.0);

    link.pushEditTransport (2, 0.0, 0.0, 12.5);
    push = next ("editTransport");
    ASSERT_TRUE (push.has_value());
    EXPECT_EQ ((double) (*push)["a"], 12.5) << "the move to the beginning goes to the clip's start";
    EXPECT_TRUE ((bool) (*push)["clipStart"]);

    // The clip's start is known here too, but it only replaces position 0. 0.5 is sent unchanged
    // and without the clipStart member.
    link.pushEditTransport (2, 0.5, 0.0, 12.5);
    push = next ("editTransport");
    ASSERT_TRUE (push.has_value());
    EXPECT_EQ ((double) (*push)["a"], 0.5);
    EXPECT_FALSE (push->hasProperty ("clipStart"));

    link.pushEditTransport (3, 1.0, 4.0, std::nullopt);
    push = next ("editTransport");
    ASSERT_TRUE (push.has_value());
    EXPECT_EQ ((*push)["action"].toString(), "cycleRange");
    EXPECT_EQ ((double) (*push)["b"], 4.0);

    link.pushEditTransport (9, 0.0, 0.0, std::nullopt);
    link.pushEditBridgeState ({});
    // One wait covers both calls above, as either of them sending something would break the
    // silence.
    EXPECT_TRUE (liveSide.staysQuiet (200ms)) << "an unknown request and an empty track list send nothing";

    link.pushEditBridgeState ({ { 2, "Vox", false }, { 5, "Choir", true } });
    push = next ("editBridgeState");
    ASSERT_TRUE (push.has_value());
    EXPECT_TRUE ((bool) (*push)["editBridgeNeedsUpdate"]);
    // Has to hold before the entries are read by index, hence ASSERT instead of EXPECT.
    ASSERT_EQ ((*push)["editBridgeOtherTracks"].size(), 2);
    EXPECT_EQ ((int) (*push)["editBridgeOtherTracks"][1]["trackIndex"], 5);
    EXPECT_EQ ((*push)["editBridgeOtherTracks"][0]["trackName"].toString(), "Vox");

    link.pushEditBridgePresence (false);
    // Presence travels under the same command as the track list but with other members. One false
    // argument gives two opposite flags: connected is false and missing is true.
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

    // Three calls, two pushes: the repeated version is dropped, and the empty version that follows
    // is a change again.
    link.pushUpdateState ("1.3.0");
    link.pushUpdateState ("1.3.0");
    link.pushUpdateState ({});

    const auto found = next();
    ASSERT_TRUE (found.has_value());
    EXPECT_EQ ((*found)["updateAvailable"].toString(), "1.3.0");
    const auto installed = next();
    ASSERT_TRUE (installed.has_value());
    // Once the update is installed, the member is still sent, as an empty string.
    EXPECT_EQ ((*installed)["updateAvailable"].toString(), "");
    EXPECT_TRUE (liveSide.staysQuiet (200ms)) << "an unchanged update is not pushed again";
}

TEST_F (LiveLinkTest, TheUndoBoundaryAfterAKivoChangeGoesToTheScript)
{
    using namespace std::chrono_literals;

    // The watch's start puts the script link on this run's script port.
    link.startScriptWatch ([] (ScriptStatus) {});
    EXPECT_FALSE (link.script().undoBoundary (300)) << "no script, no boundary";

    // The script appears only after the first attempt failed, so the same link has to reach it
    // without being started again.
    orvsim::SimScript script (testhooks::linkPorts().script);
    EXPECT_TRUE (link.script().undoBoundary (300));
    // No waiting time: when undoBoundary returned true, the script had already received the
    // request.
    EXPECT_TRUE (script.waitForRequest ("undo_boundary", 0ms).has_value());
    link.closeScriptPort();
}
