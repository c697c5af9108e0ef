// The main window's Live link: the bridge server and the device lease it starts, on the ports of
// this test run (ORVANTIDE_TEST_PORT_BASE, set by the test main), with a simulated device.

#include "WindowTestSupport.h"
#include "AppTestSupport.h"
#include "LinkedWindowFixture.h"
#include "app/MainWindow.h"
#include "app/status/StatusItemController.h"
#include "app/TestHooks.h"
#include "fakes/FakeLiveWorkflows.h"
#include "fakes/FakePluginDiscovery.h"
#include "platform/ChildProcess.h"
#include "records/AudioFileHelpers.h"
#include "shared/EditLaneRegion.h"
#include "support/BuildPaths.h"
#include "tests/ara/TestEditorModule.h"
#include "platform/LoopbackSocket.h"
#include "sim/SimLease.h"
#include "support/JsonBuilders.h"

#include "messages/FormatMessage.h"

#include <gtest/gtest.h>

#include <regex>

using namespace orvantide::app;
using namespace orvantide::live;
using namespace orvantide::records;

using namespace std::chrono_literals;

namespace
{
// Base for the tests that need a real window with its bridge and lease. The home comes before the
// data root and the window, because both find their folders through it.
struct MainWindowLinkTest : public ::testing::Test
{
    orvtest::TemporaryHome home;
    /** The window's data root as this test's home gives it. */
    const SessionStore dataRoot;
    orvantide::ui::Theme theme;
    std::unique_ptr<MainWindow> window;

    /** What the window is made with. */
    virtual MainWindowStandIns standIns() { return {}; }

    // The window is made here and not in a member initializer so that the virtual standIns()
    // reaches a derived fixture's version. During construction of this base the call would still
    // end in the base version.
    void SetUp() override { window = std::make_unique<MainWindow> ("Orvantide", theme, standIns()); }
    // Closes the window while the theme and the temporary home it uses still exist.
    void TearDown() override { window.reset(); }

    const LiveLink& liveLink() const { return window->getLiveLink(); }
    const orvantide::panel::PanelHost* panelHost() const { return window->getPanelHost(); }

    juce::String log() const { return window->getDiagnostics().getRuntimeLog().copyText(); }
};
} // namespace

TEST_F (MainWindowLinkTest, StartsTheLeaseAndTheBridgeAndSaysWhereItListens)
{
    const auto ports = testhooks::linkPorts();
    ASSERT_NE (ports.request, 47150) << "the tests never take the product's ports";

    // The window is opened by the fixture, so the bridge has already tried its ports when the test
    // body starts.
    auto& bridge = liveLink().bridge();
    EXPECT_EQ (bridge.requestPort(), ports.request);
    // Each question mark matches exactly one character, so this checks the prefix and the length
    // of the ID, not its value.
    EXPECT_TRUE (
        bridge.helperLifecycleId().matchesWildcard ("helper-????????????????????????????????", false));
    EXPECT_EQ (bridge.runtimeStatus().runtimeLifecycleId, bridge.helperLifecycleId().toStdString());
    EXPECT_TRUE (liveLink().lease().isRunning());

    // Another program on the machine may hold the port, so both outcomes are accepted. What must
    // hold either way is that the log agrees with the bridge: a listening line when it listens,
    // none when it does not.
    if (bridge.isListening() && ! bridge.listenFailed())
        EXPECT_TRUE (log().startsWith ("Live bridge listening on 127.0.0.1:" + juce::String (ports.request)
                                       + "\nLive script port \"Orvantide\" not open on this system."))
            << log();
    else
        EXPECT_FALSE (log().contains ("Live bridge listening"))
            << "a port held elsewhere is never reported as listening";
}

TEST (MainWindowLinkPortTaken, NoListeningLineAndTheBindFailureIsLoggedAsAConnectionProblem)
{
    // The test holds the bridge port, for UDP and TCP, before the window starts its bridge.
    const auto ports = testhooks::linkPorts();
    orvantide::platform::LoopbackUdpSocket heldUdp;
    orvantide::platform::LoopbackTcpListener heldTcp;
    // The bridge needs the same port number for both protocols. Holding both makes each bind fail,
    // and each failure has its own log entry, which the wait below looks for.
    ASSERT_TRUE (heldUdp.bindTo (ports.request));
    ASSERT_TRUE (heldTcp.listenOn (ports.request));

    orvtest::TemporaryHome home;
    orvantide::ui::Theme theme;
    auto window = std::make_unique<MainWindow> ("Orvantide", theme);
    const auto log = [&window] { return window->getDiagnostics().getRuntimeLog().copyText(); };
    const auto port = juce::String (ports.request);

    // The failures reach the runtime log through the message loop, so the log is polled while the
    // loop runs. Five seconds is the upper bound, not a fixed delay.
    EXPECT_TRUE (orvtest::runMessageLoopUntil (
        [&]
        {
            return log().contains ("[BRIDGE-CONNECTION] UDP bridge could not bind port " + port + ".")
                   && log().contains ("[BRIDGE-CONNECTION] TCP bridge could not listen on port " + port
                                      + ".");
        },
        5s))
        << log();
    auto& link = window->getLiveLink();
    EXPECT_TRUE (link.bridge().listenFailed());
    EXPECT_FALSE (log().contains ("Live bridge listening on 127.0.0.1:")) << log();
    // With no listening line written, the script port line is the first text in the log.
    EXPECT_TRUE (log().trimStart().startsWith ("Live script port \"Orvantide\" not open on this system."))
        << log();
    // A bridge that could not bind reports disconnected; stopped is the state after a shutdown.
    EXPECT_EQ (link.bridge().runtimeStatus().connection, RuntimeConnection::disconnected);
    window.reset();
}

TEST (MainWindowLinkPortTaken, OnceThePortsAreFreeTheWindowTakesThemAllAndNoLongerSaysItCannotListen)
{
    // Another program holds the bridge port for UDP and TCP and the lease port while the window starts.
    const auto ports = testhooks::linkPorts();
    // Held through pointers so that the test can free the ports partway through, while the window
    // stays open.
    auto heldUdp = std::make_unique<orvantide::platform::LoopbackUdpSocket>();
    auto heldTcp = std::make_unique<orvantide::platform::LoopbackTcpListener>();
    auto heldLease = std::make_unique<orvantide::platform::LoopbackUdpSocket>();
    ASSERT_TRUE (heldUdp->bindTo (ports.request));
    ASSERT_TRUE (heldTcp->listenOn (ports.request));
    ASSERT_TRUE (heldLease->bindTo (ports.lease));

    orvtest::TemporaryHome home;
    orvantide::ui::Theme theme;
    auto window = std::make_unique<MainWindow> ("Orvantide", theme);
    const auto log = [&window] { return window->getDiagnostics().getRuntimeLog().copyText(); };
    const auto cannotListen = orvantide::messages::formatMessage ("app-no-connection");
    auto& link = window->getLiveLink();

    // The start waits until the failure shows in four places: the bridge, the lease, the log and
    // the connection label. Only then does freeing the ports below prove a recovery and not just a
    // late start.
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [&]
        {
            return link.bridge().listenFailed() && link.lease().hasBindFailed()
                   && log().contains ("[DEVICE-LEASE] TELVA device lease could not listen on port")
                   && orvtest::shownView (*window).getConnectionLabel().getText() == cannotListen;
        },
        10s))
        << log();
    EXPECT_TRUE (window->getStatusBoard().lastProblem (false).text.isNotEmpty());

    // The other program quits.
    heldUdp.reset();
    heldTcp.reset();
    heldLease.reset();

    // Nothing tells the window that the ports are free, so it has to try them again by itself. The
    // long limit leaves room for its next attempt. The lease must end up on its configured port,
    // not merely on some port.
    EXPECT_TRUE (orvtest::runMessageLoopUntil (
        [&] { return link.bridge().isFullyListening() && link.lease().boundPort() == ports.lease; }, 30s))
        << log();
    // The label is refreshed separately from the sockets and may follow them a little later, so it
    // gets a wait of its own.
    EXPECT_TRUE (orvtest::runMessageLoopUntil (
        [&] { return orvtest::shownView (*window).getConnectionLabel().getText() != cannotListen; }, 10s));
    EXPECT_FALSE (link.bridge().listenFailed());
    EXPECT_EQ (orvtest::shownView (*window).getConnectionLabel().getText(), "Ableton Live is not open");
    EXPECT_EQ (window->getStatusBoard().getStatusText(), "Ableton Live is not open");
    // The problem seen before the ports were freed must be withdrawn as well; otherwise the window
    // would go on naming a fault that is over.
    EXPECT_TRUE (window->getStatusBoard().lastProblem (false).text.isEmpty())
        << window->getStatusBoard().lastProblem (false).text;
    // The leading line break shows that the line came after other entries. In a start without
    // trouble it is the first line of the log.
    EXPECT_TRUE (log().contains ("\nLive bridge listening on 127.0.0.1:" + juce::String (ports.request)))
        << log();
    window.reset();
}

TEST_F (MainWindowLinkTest, AFirstPingFromTheDeviceIsLoggedAndMarksLiveSeen)
{
    // The tray as the application wires it.
    StatusItemController tray;
    window->getStatusBoard().onMenuStatusChanged ([&tray] (const juce::String& line)
                                                  { tray.setStatusText (line); });
    window->getStatusBoard().onLiveConnectedChanged ([&tray] (bool connected)
                                                     { tray.setPanelActionsEnabled (connected); });
    EXPECT_FALSE (tray.arePanelActionsEnabled());
    EXPECT_EQ (orvtest::shownView (*window).getConnectionLabel().getText(), "Ableton Live is not open");

    const auto ports = testhooks::linkPorts();
    // The lease port is not bound at once. A claim sent before that would have no receiver, so the
    // test waits for a port other than 0.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return liveLink().lease().boundPort() != 0; }, 5s));

    orvsim::LeaseDevice device ("main-window-device", ports.lease);
    device.claim();
    ASSERT_TRUE (device.waitForAnswer (5s).has_value());
    // The device's answer comes from the lease, while the bridge learns of the lease through the
    // window. The bridge has to know the owner before it is sent requests in that owner's name.
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [this] { return liveLink().bridge().runtimeStatus().leaseActive; }, 5s));
    EXPECT_EQ (liveLink().bridge().runtimeStatus().leaseOwner, "main-window-device");

    orvsim::UdpEndpoint liveSide;
    // Two pings are sent so that the checks below can tell what happens once from what happens on
    // each ping.
    for (const auto* id : { "p0", "p1" })
        liveSide.send (ports.request,
                       orvsim::request::plain (orvsim::deviceRequestText ("ping", id, "", device.owner())));

    const auto reply = liveSide.waitForId ("p1", 5s);
    ASSERT_TRUE (reply.has_value());
    EXPECT_TRUE ((bool) (*reply)["ok"]);
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return liveLink().isLiveSeen(); }, 5s));
    // The reply to a ping can arrive before the status board has changed, so the connected state
    // is waited for rather than read at once.
    EXPECT_TRUE (
        orvtest::runMessageLoopUntil ([this] { return window->getStatusBoard().isLiveConnected(); }, 5s))
        << "a ping makes Live connected for the tray";
    EXPECT_TRUE (tray.arePanelActionsEnabled()) << "the tray's panel items";
    EXPECT_EQ (orvtest::shownView (*window).getConnectionLabel().getText(), "Connected to Live");
    // Searching from both ends finds the same place when the two pings wrote the line once.
    EXPECT_EQ (log().indexOf ("\n\nLive bridge: ping from Live"),
               log().lastIndexOf ("\n\nLive bridge: ping from Live"));
    EXPECT_EQ (liveLink().bridge().runtimeStatus().connection, RuntimeConnection::ready);
    ASSERT_NE (panelHost(), nullptr);
    // The count is 2 because two pings were sent, one read for each.
    EXPECT_TRUE (
        orvtest::runMessageLoopUntil ([this] { return panelHost()->reduceMotionReadCount() == 2; }, 5s))
        << "every ping has the panels read the reduce-motion setting again";

    // At shutdown the device hears that the lease was released.
    window->shutdownServices();
    // The device keeps the answers it has received, so the whole list is searched: the release may
    // stand among answers to earlier claims.
    EXPECT_TRUE (orvtest::runMessageLoopUntil (
        [&]
        {
            for (const auto& answer : device.answers())
                if ((bool) answer["released"])
                    return true;
            return false;
        },
        5s));
    EXPECT_EQ (liveLink().bridge().runtimeStatus().connection, RuntimeConnection::stopped);
}

//==============================================================================
// The lease state: a device holds the lease and has set a TELVA Guide; the lease changes that
// the main window sees are then handed in as snapshots.

namespace
{
// Builds on the window fixture by putting fakes in place of the workflows and by leaving the
// window with a held lease and a known session before each test. The tests then call
// applyLeaseSnapshot directly, which makes lease changes immediate and independent of timeouts.
struct LeaseStateTest : public MainWindowLinkTest
{
    testhooks::LinkPorts ports = testhooks::linkPorts();
    orvtest::FakeLiveWorkflows* fake = nullptr;
    std::unique_ptr<orvsim::LeaseDevice> device;
    orvsim::UdpEndpoint liveSide;

    // Called by the base SetUp while it makes the window; this is where the fake pointer gets its
    // value.
    MainWindowStandIns standIns() override
    {
        MainWindowStandIns made;
        orvtest::FakeLiveWorkflows::standIn (made, fake);
        return made;
    }

    void SetUp() override
    {
        // Must come first: it creates the window and with it the fake that the next statement sets
        // up.
        MainWindowLinkTest::SetUp();
        // Finishes each session update at once with the list it was given, so that setGuide can be
        // accepted and answered without a real workflow.
        fake->onSessionUpdate = [] (const orvantide::bridge::CommandRequest&,
                                    const orvantide::bridge::LiveSession& list,
                                    auto finish) { finish (list, true, {}); };

        // A fatal failure inside the helper leaves only the helper. This wrapper stops SetUp too,
        // so that the next statement does not use a missing device.
        ASSERT_NO_FATAL_FAILURE (orvtest::claimWindowLease (*window, ports.lease, "device-a", device));
        // Renewing keeps the real lease alive in the background, so the change of lease a test
        // sees is the one it hands in itself.
        device->startRenewing (200ms, 1000);

        const auto extra =
            orvtest::object ({ { "sessionId", "s1" }, { "clip", orvtest::deviceClip ("Guide", 0) } });
        const auto text = orvsim::deviceRequestText (
            "setGuide", "g1", liveLink().bridge().helperLifecycleId().toStdString(), device->owner(), extra);
        ASSERT_TRUE (liveSide.send (ports.request, orvsim::request::plain (text)));
        // A wait of 0 ms only looks whether the reply has come. The window needs this thread's
        // message loop to do its work, so the waiting is left to the loop.
        ASSERT_TRUE (orvtest::runMessageLoopUntil (
            [this] { return liveSide.waitForId ("g1", 0ms).has_value(); }, 10s));
        // Without a Guide in the list, guideKept() would be false from the start and could not
        // show that a lease change forgot it.
        ASSERT_TRUE (liveLink().bridge().currentSession().hasGuide);
    }

    void TearDown() override
    {
        // Renewal stops before the window closes, and the device object goes last, after the
        // window has released the lease.
        device->stopRenewing();
        MainWindowLinkTest::TearDown();
        device.reset();
    }

    LeaseSnapshot
    snapshot (const juce::String& owner, int stage, std::uint64_t ownerChanges, bool present = true) const
    {
        // The stage is passed as a number and cast. The tests use stage 1 with an owner for a held
        // lease, and stage 3 with no owner and present set to false for an expired one.
        LeaseSnapshot lease;
        lease.owner = owner;
        lease.stage = (LeaseStage) stage;
        lease.present = present;
        lease.ownerChanges = ownerChanges;
        return lease;
    }

    // The Guide set in SetUp stands for the whole list: once the list is forgotten, it is gone.
    bool guideKept() const { return liveLink().bridge().currentSession().hasGuide; }

    /** Sends one command as device-a and waits for its reply while the message loop runs. */
    juce::var sendAsDevice (const std::string& command, const std::string& id, const juce::var& extra)
    {
        const auto text = orvsim::deviceRequestText (
            command, id, liveLink().bridge().helperLifecycleId().toStdString(), device->owner(), extra);
        EXPECT_TRUE (liveSide.send (ports.request, orvsim::request::plain (text)));
        std::optional<juce::var> reply;
        // The lambda stores the reply and tests it in one step, so the value that ends the wait is
        // the one returned. On a timeout an empty value is returned after the failure is noted.
        EXPECT_TRUE (orvtest::runMessageLoopUntil (
            [&] { return (reply = liveSide.waitForId (id, 0ms)).has_value(); }, 10s));
        return reply.value_or (juce::var());
    }

    /** device-a applies the Guide's Dub: Live's replacement is then awaited from device-a. The
        TELVA operation goes on while the answer is awaited, unless the workflow ended it. */
    void applyAndAwaitLive (bool operationGoesOn)
    {
        ASSERT_TRUE ((bool) sendAsDevice (
            "setDub",
            "d1",
            orvtest::object ({ { "sessionId", "s1" }, { "clip", orvtest::deviceClip ("Dub", 1) } }))["ok"]);
        fake->guideFile = juce::File (home.folder.path()).getChildFile ("guide.wav");
        fake->dubFile = juce::File (home.folder.path()).getChildFile ("dub.wav");
        ASSERT_TRUE (fake->guideFile.replaceWithText ("guide") && fake->dubFile.replaceWithText ("dub"));
        // Stands in for an Align run. The key must be made after setDub, because it is built from
        // the session and has to match the one the commit sees.
        fake->alignRun().setLastAlignedSelection (
            fake->alignSelectionKey (liveLink().bridge().currentSession()));
        fake->onApply = [this, operationGoesOn] (const orvantide::align::AlignApplyStep& step)
        {
            // Ends the operation before the job is signalled as done, so the gate is already free
            // by the time the apply result is handled.
            if (! operationGoesOn)
                fake->operationGate().end (step.job->operationId);

            // The result fields are filled in before the signal, since whoever waits for it may
            // read them right away. One replacement matches the single Dub that was set.
            step.job->ok = true;
            step.job->commitPath = "/out/aligned.wav";
            step.job->replacements.resize (1);
            step.job->done.signal();
        };

        const auto reply = sendAsDevice ("commit", "c1", orvtest::object ({ { "sessionId", "s1" } }));
        // These checks fix the starting point of the tests that follow: Live has been asked to
        // replace the clip, its answer is still open, and the gate is busy or free as requested.
        ASSERT_EQ (reply["state"].toString(), "applying") << reply["error"].toString();
        ASSERT_EQ (window->currentEditState(), orvantide::align::EditState::replacementPending);
        ASSERT_EQ (fake->operationGate().isBusy(), operationGoesOn);
    }
};
} // namespace

// Which lease owner keeps or ends an await: ReplacementTrackerTest (judgeAwaitOnLeaseChange).
TEST_F (LeaseStateTest, TheAwaitedReplacementsOwnDeviceKeepsTheAwaitAndTheList)
{
    ASSERT_NO_FATAL_FAILURE (applyAndAwaitLive (false));
    // A known text that a new device's "Starting" would overwrite; finding it unchanged shows that
    // the snapshot was not taken for a new device.
    window->getStatusBoard().setStatus (orvantide::messages::StatusLevel::plain, "Applying aligned Dub...");

    // The owner count differs but the name is the same, and the name is what decides: the device
    // that owes the answer is still there.
    window->applyLeaseSnapshot (snapshot ("device-a", 1, 2));
    EXPECT_EQ (window->currentEditState(), orvantide::align::EditState::replacementPending);
    EXPECT_TRUE (guideKept());
    EXPECT_EQ (window->getStatusBoard().getStatusText(), "Applying aligned Dub...") << "no \"Starting\"";
    EXPECT_EQ (liveLink().bridge().runtimeStatus().leaseOwner, "device-a");
}

TEST_F (LeaseStateTest, AnotherDeviceEndsAStaleAwaitAndTheListIsForgotten)
{
    ASSERT_NO_FATAL_FAILURE (applyAndAwaitLive (false));

    // With the gate free and another owner, nobody is left to answer the old request, so the await
    // ends as well as the list.
    window->applyLeaseSnapshot (snapshot ("device-c", 1, 2));
    EXPECT_EQ (window->currentEditState(), orvantide::align::EditState::idle) << "the await ended";
    EXPECT_FALSE (guideKept());
    EXPECT_EQ (window->getStatusBoard().getStatusText(), "Starting");
    EXPECT_EQ (window->getStatusBoard().getStatusLevel(), orvantide::messages::StatusLevel::activity);

    // The same snapshot again is no change.
    window->getStatusBoard().setStatus (orvantide::messages::StatusLevel::plain, "Ready");
    window->applyLeaseSnapshot (snapshot ("device-c", 1, 2));
    EXPECT_EQ (window->getStatusBoard().getStatusText(), "Ready");
}

TEST_F (LeaseStateTest, WhileAnApplyRunsTheAwaitIsKeptForItsResult)
{
    ASSERT_NO_FATAL_FAILURE (applyAndAwaitLive (true));

    // The same snapshot as in the test before; the difference is the gate. A running operation
    // still needs the await for its result, while the list belongs to the old device and goes.
    window->applyLeaseSnapshot (snapshot ("device-c", 1, 2));
    EXPECT_EQ (window->currentEditState(), orvantide::align::EditState::replacementPending);
    EXPECT_FALSE (guideKept()) << "a device change forgets the list all the same";
}

TEST_F (LeaseStateTest, ExpiryTellsWhetherTelvaRecoveryIsUncertainAndLatchesIt)
{
    // The expiry asks the workflow whether its records are uncertain, so the flag has to be set
    // before the snapshot is applied.
    fake->recordsUncertain = true;
    window->applyLeaseSnapshot (snapshot ("", 3, 1, false));
    EXPECT_EQ (window->getStatusBoard().getStatusText(),
               "TELVA recovery is uncertain. Reconnect Live before closing Orvantide.");
    EXPECT_EQ (window->getStatusBoard().getStatusLevel(), orvantide::messages::StatusLevel::problem);
    EXPECT_FALSE (guideKept());
    EXPECT_FALSE (liveLink().bridge().runtimeStatus().leaseActive);

    // Takes the cause away again. If the state were worked out afresh from the records, it would
    // no longer be uncertain.
    fake->recordsUncertain = false;
    EXPECT_EQ (window->currentEditState(), orvantide::align::EditState::uncertain)
        << "latched until the program restarts";
}

TEST_F (LeaseStateTest, ExpiryWhileTheReplacementIsAwaitedKeepsWaiting)
{
    ASSERT_NO_FATAL_FAILURE (applyAndAwaitLive (false));
    // Sets both conditions at once, an uncertain recovery and an awaited replacement. The text
    // below shows that the awaited replacement takes precedence.
    fake->alignRun().markRecoveryUncertain();

    window->applyLeaseSnapshot (snapshot ("", 3, 1, false));
    EXPECT_EQ (window->getStatusBoard().getStatusText(),
               "Waiting for Ableton Live to finish the replacement");
    EXPECT_EQ (window->getStatusBoard().getStatusLevel(), orvantide::messages::StatusLevel::problem)
        << "the status says the replacement is still awaited";
    // Unlike the other expiries here, this one keeps the list, since the device may yet return
    // with the answer for it.
    EXPECT_TRUE (guideKept());
}

TEST_F (LeaseStateTest, ExpiryWithNothingUncertainLeavesNoProblem)
{
    // An activity from other work. The expiry has nothing to report, so it must leave both the
    // text and the level alone.
    window->getStatusBoard().setStatus (orvantide::messages::StatusLevel::activity, "Lining up Dub 1");
    window->applyLeaseSnapshot (snapshot ("", 3, 1, false));
    EXPECT_EQ (window->getStatusBoard().getStatusText(), "Lining up Dub 1");
    EXPECT_EQ (window->getStatusBoard().getStatusLevel(), orvantide::messages::StatusLevel::activity);
    EXPECT_FALSE (guideKept()) << "the device that held the list is gone";
}

// The next setup steps go to Live's side once, and again only when they change.
TEST (MainWindowPushes, TheFirstSetupRefreshPushesTheNextStepsAndAnUnchangedOneNothing)
{
    orvtest::TemporaryHome home;
    // Bound to the reply port before the window exists. The first push is sent as the window
    // starts, and a datagram with no receiver would be lost.
    orvsim::UdpEndpoint liveSide (testhooks::linkPorts().reply);
    orvantide::ui::Theme theme;
    auto window = std::make_unique<MainWindow> ("Orvantide", theme);

    const auto isSetupState = [] (const juce::var& m) { return m["cmd"].toString() == "setupState"; };
    const auto first = liveSide.waitFor (isSetupState, 3000ms);
    ASSERT_TRUE (first.has_value());
    // The push mark tells this message, which the window sends unasked, from a reply to a request.
    EXPECT_TRUE ((bool) first->getProperty ("push", false));
    EXPECT_EQ ((int) first->getProperty ("v", 0), 1);
    EXPECT_TRUE (first->hasProperty ("alignNextStep"));
    EXPECT_TRUE (first->hasProperty ("editNextStep"));

    window->refreshSetupStatus();
    window->refreshSetupStatus();
    // Proving that nothing was sent means waiting out the full 300 ms, so the time is kept short.
    // Two refreshes are made, since one could still be settling the first state.
    EXPECT_FALSE (liveSide.waitFor (isSetupState, 300ms).has_value());

    window.reset();
}

namespace
{
/** The real window and its KIVO engine, with a simulated device holding the lease. */
struct ClipOpeningLinkTest : public orvtest::LinkedWindowFixture
{
    ClipOpeningLinkTest()
        : LinkedWindowFixture ("opening-device", "o", 20s)
    {
    }

    void SetUp() override
    {
        // The fakes and the lane names must be in place before openWindow(), because the window
        // takes them when it is made. Then the device claims the lease, and the ping in its name
        // makes Live count as connected.
        useFakeDiscovery (discovery, editorSearch);
        useOwnLaneNames (base);
        openWindow();
        ASSERT_NO_FATAL_FAILURE (linkDevice());
        ASSERT_NO_FATAL_FAILURE (pingAsLive());
    }

    /** The test editor installed and chosen, a test Bridge on lane 0 and a 48 kHz WAV of
        two seconds that the device's clip (four beats at 120 BPM) plays; "editSelectClip" with
        one Bridge then opens it. */
    void chooseTestEditorAndStartTheBridge()
    {
        // Role 1 makes the test module an editor, and its real bundle path lets KIVO load it. As
        // the sole supported editor it becomes the chosen one, which the check below confirms
        // before anything relies on it.
        discovery.finishRunWith (
            { orvtest::installedIntegration ("integration.synchroarts.repitch.vst3",
                                             1,
                                             orvantide::plugins::IntegrationState::supported,
                                             "Test Editor",
                                             orvtest::testEditorBundle().getFullPathName()) });
        ASSERT_TRUE (window->chosenEditEditor().has_value());

        // The Bridge runs as a separate process and meets the window through the region name. Both
        // derive it from the same base, so a different base or lane on either side would keep them
        // apart.
        ASSERT_TRUE (bridge.start ({ orvtest::buildTreePath (ORV_TEST_BRIDGE_SIDE),
                                     orvantide::shared::laneRegionName (base, 0),
                                     "self",
                                     "48000",
                                     "0",
                                     "60" }));

        orvtest::writeFloatWav (wav, 48000.0, 2, 96000, orvtest::rampSample, 24);
        clip.filePath = wav.getFullPathName().toStdString();
        clip.lengthBeats = 4.0;
    }

    /** The reply of "editSelectClip"; a refusal adds the window's runtime log to the failure. */
    juce::var openTheClip()
    {
        const auto reply = send ("editSelectClip", orvsim::editSelectClipFields (clip, 1), 60s);
        EXPECT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply) << "\n"
                                         << window->getDiagnostics().getRuntimeLog().copyText();
        return reply;
    }

    /** The working copy the open clip's editor reads: the one "prepared.wav" KIVO's sessions
        hold; none when there is not exactly one. */
    juce::File preparedCopy() const
    {
        const auto copies =
            dataRoot.editSessionsFolder().findChildFiles (juce::File::findFiles, true, "prepared.wav");
        // Two copies would make it unclear which one the editor reads, so that case gives an empty
        // file too and the caller's comparison fails.
        return copies.size() == 1 ? copies.getFirst() : juce::File();
    }

    /** The state word of "edit-recovery.json" in the KIVO journal; empty when there is none. */
    juce::String recordState() const
    {
        const auto file = dataRoot.editSessionsFolder().getChildFile ("edit-recovery.json");
        RecoveryRecord record;
        juce::String error;
        // A record that is missing or does not read as valid gives an empty word, which matches
        // none of the states the tests expect.
        return EditRecoveryStore::readRecord (file, record, error) == RecoveryRecord::valid
                   ? record.stateWord()
                   : juce::String();
    }

    void TearDown() override
    {
        // The window closes its session while the Bridge still runs.
        LinkedWindowFixture::TearDown();
        bridge.kill();
    }

    /** The lanes' names, this test's own. */
    const std::string base = "/ovedit.ltest." + juce::Uuid().toString().substring (0, 12).toStdString();
    orvtest::TemporaryFolder audio;
    // Gives just the path; nothing is written here. The file exists only after
    // chooseTestEditorAndStartTheBridge().
    juce::File wav = juce::File (audio.path()).getChildFile ("vocal.wav");
    orvsim::DeviceClip clip;
    orvantide::platform::ChildProcess bridge;
    // The window, closed in TearDown, may still ask them.
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
};
} // namespace

TEST_F (ClipOpeningLinkTest, TheDevicesClipIsRefusedWithoutExactlyOneBridgeBeforeAnyFileIsWritten)
{
    // Hides the fixture's clip on purpose of this case: the path it is given names a file that
    // this test does not create. The refusal must therefore rest on the number of Bridges and come
    // before the audio is opened.
    orvsim::DeviceClip clip;
    clip.filePath = juce::File (audio.path()).getChildFile ("vocal.wav").getFullPathName().toStdString();

    const std::pair<int, const char*> cases[] = {
        { 0, "Add Orvantide KIVO Bridge to the selected track, then try again." },
        { 2, "Remove duplicate KIVO Bridges. Keep exactly one Bridge on the selected track." },
    };

    // The text tells the two cases apart: none asks for a Bridge to be added, two ask for the
    // extra one to be removed.
    for (const auto& [bridges, text] : cases)
    {
        const auto reply = send ("editSelectClip", orvsim::editSelectClipFields (clip, bridges));
        EXPECT_FALSE ((bool) reply["ok"]) << bridges;
        EXPECT_EQ (reply["error"].toString(), text) << bridges;
    }

    const auto sessions = dataRoot.editSessionsFolder();
    // Counts folders as well as files, so an empty session folder left by a refused clip would
    // show up.
    EXPECT_EQ (sessions.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
        << "no session folder";
    EXPECT_TRUE (kivoHoldsNoClip());
}

TEST_F (ClipOpeningLinkTest, WithTheTestEditorChosenAndABridgeOnLaneZeroTheClipOpensEngaged)
{
    ASSERT_NO_FATAL_FAILURE (chooseTestEditorAndStartTheBridge());

    const auto reply = openTheClip();
    EXPECT_TRUE ((bool) reply["ok"]) << juce::JSON::toString (reply);
    EXPECT_EQ (reply["message"].toString(), "Ready to edit in Test Editor. Bridge engaged.");
    EXPECT_EQ (reply["state"].toString(), "engaged");

    // The session works on its own copy of the audio, kept under the data root. The last check
    // compares the contents, showing that the copy was made without loss.
    const auto prepared = preparedCopy();
    EXPECT_EQ (prepared.getFileName(), "prepared.wav");
    EXPECT_TRUE (prepared.isAChildOf (dataRoot.editSessionsFolder()));
    EXPECT_TRUE (orvantide::records::audioFilesIdentical (prepared, wav));
}

TEST_F (ClipOpeningLinkTest, TheEditIsAppliedIntoTheSetsProjectAndRevertedBackToTheOriginal)
{
    ASSERT_NO_FATAL_FAILURE (chooseTestEditorAndStartTheBridge());
    ASSERT_TRUE ((bool) openTheClip()["ok"]);
    // Kept from before the edit, because the backup path, the revert folder and the final
    // comparison are all checked against this file.
    const auto prepared = preparedCopy();
    auto& editor = orvtest::testEditorControl();
    // One clip must give exactly one playback region, and the gain below is set on region 0.
    ASSERT_EQ (editor.playbackRegionCount(), 1);
    ASSERT_TRUE (editor.setRegionGain (editor.playbackRegionRef (0), -1.0f))
        << "the known edit: the polarity inverted";

    // A saved Set: the edit goes into its project's "Samples/Imported".
    const auto set = juce::File (audio.path()).getChildFile ("Song.als");
    ASSERT_TRUE (set.replaceWithText ("set"));
    const auto applied =
        send ("editCommit", orvsim::editCommitFields (clip, set.getFullPathName().toStdString()), 60s);
    ASSERT_TRUE ((bool) applied["ok"]) << juce::JSON::toString (applied);
    EXPECT_EQ (applied["state"].toString(), "applying");
    EXPECT_EQ (applied["message"].toString(), "Applying edited clip...");
    // The backup offered to Live is the prepared copy and not the file the clip played from.
    EXPECT_EQ (applied["backupPath"].toString(), prepared.getFullPathName());

    const auto edited = juce::File (applied["commitPath"].toString());
    // The name carries a date and a time, eight and six digits, so the test checks its form and
    // not its value.
    EXPECT_TRUE (
        std::regex_match (edited.getFileName().toStdString(), std::regex ("edited-[0-9]{8}-[0-9]{6}\\.wav")))
        << edited.getFileName();
    EXPECT_EQ (edited.getParentDirectory(), set.getSiblingFile ("Samples").getChildFile ("Imported"));
    // The record is already on disk while Live's answer is open, and the quit facts report the
    // operation. Both must change when the result comes in.
    EXPECT_EQ (recordState(), "pendingCommit");
    EXPECT_TRUE (window->liveQuitFacts().editOperationInProgress);

    // Every sample of the edit is the original's with its polarity inverted.
    {
        // The extra scope closes the reader, and with it the file, before Live's result and the
        // revert are handled.
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (edited));
        ASSERT_NE (reader, nullptr);
        ASSERT_EQ (reader->lengthInSamples, 96000);
        juce::AudioBuffer<float> samples (2, 96000);
        ASSERT_TRUE (reader->read (&samples, 0, 96000, 0, true, true));

        // The comparison has no tolerance: a gain of -1 only flips the sign, so an exact match
        // shows that the render added no rounding, offset or fade.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 96000; ++i)
                ASSERT_EQ (samples.getSample (c, i), -orvtest::rampSample (c, i)) << c << ", " << i;
    }

    // The answer repeats the file and the operation ID from the apply reply, which is how it is
    // matched to the pending operation.
    const auto result = send ("editCommitResult",
                              orvsim::editResultFields (clip,
                                                        edited.getFullPathName().toStdString(),
                                                        applied["operationId"].toString().toStdString()));
    EXPECT_TRUE ((bool) result["ok"]) << juce::JSON::toString (result);
    EXPECT_EQ (result["state"].toString(), "dry");
    EXPECT_EQ (recordState(), "committed");
    EXPECT_FALSE (window->liveQuitFacts().editOperationInProgress);

    // An unsaved Set: the original goes back from the program's own storage.
    const auto reverted = send ("editRevert", orvsim::editCommitFields (clip), 60s);
    ASSERT_TRUE ((bool) reverted["ok"]) << juce::JSON::toString (reverted);
    EXPECT_EQ (reverted["state"].toString(), "applying");
    EXPECT_EQ (reverted["message"].toString(), "Applying prepared original...");
    const auto original = juce::File (reverted["commitPath"].toString());
    EXPECT_TRUE (original.getFileName().startsWith ("reverted-"));
    EXPECT_EQ (original.getParentDirectory(), prepared.getParentDirectory().getChildFile ("committed"));
    // The reverted file is compared with the WAV the test wrote, so the inverted polarity must be
    // completely gone.
    EXPECT_TRUE (orvantide::records::audioFilesIdentical (original, wav));
    EXPECT_EQ (recordState(), "pendingRevert");

    // The revert has an operation ID of its own. Once it is confirmed the record says "reverted"
    // and the clip is engaged again, as it was after opening.
    const auto back = send ("editRevertResult",
                            orvsim::editResultFields (clip,
                                                      original.getFullPathName().toStdString(),
                                                      reverted["operationId"].toString().toStdString()));
    EXPECT_TRUE ((bool) back["ok"]) << juce::JSON::toString (back);
    EXPECT_EQ (back["state"].toString(), "engaged");
    EXPECT_EQ (recordState(), "reverted");
    EXPECT_TRUE (orvantide::records::audioFilesIdentical (prepared, wav))
        << "the prepared original is untouched";
}

TEST_F (ClipOpeningLinkTest, AResultLiveCannotConfirmHoldsEveryClipUntilTheHoldsAreReleased)
{
    ASSERT_NO_FATAL_FAILURE (chooseTestEditorAndStartTheBridge());
    ASSERT_TRUE ((bool) openTheClip()["ok"]);
    const auto applied = send ("editCommit", orvsim::editCommitFields (clip), 60s);
    ASSERT_TRUE ((bool) applied["ok"]) << juce::JSON::toString (applied);

    // Live says it deleted the old clip but names another file: nobody knows what it plays.
    const auto result = send ("editCommitResult",
                              orvsim::editResultFields (clip,
                                                        wav.getFullPathName().toStdString(),
                                                        applied["operationId"].toString().toStdString()));
    EXPECT_FALSE ((bool) result["ok"]);
    EXPECT_EQ (result["state"].toString(), "error");
    EXPECT_EQ (recordState(), "uncertain");

    // The record holds the clip (the run's flag stays down: EditCommitCommandsTest's case
    // "Apply answered with another file"); the held text names the clip.
    const auto again = send ("editCommit", orvsim::editCommitFields (clip), 60s);
    EXPECT_FALSE ((bool) again["ok"]);
    EXPECT_EQ (again["error"].toString(),
               orvantide::messages::formatMessage ("held-clip", { { "clip", "Vocal" } }));
    EXPECT_TRUE (window->getDiagnostics().getRuntimeLog().copyText().contains ("\nKIVO hold: "))
        << "the details of the hold are in the runtime log";
}
