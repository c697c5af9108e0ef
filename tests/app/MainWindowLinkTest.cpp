// The main window's Live link: the bridge server and the device lease it starts, on the ports of
// this test run (ORVANTIDE_TEST_PORT_BASE, set by the test main), with a simulated device.

#include "app/MainWindow.h"
#include "app/TestHooks.h"
#include "AppTestSupport.h"
#include "sim/SimLease.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
    struct MainWindowLinkTest : public ::testing::Test
    {
        orvtest::TemporaryHome home;
        std::unique_ptr<MainWindow> window = std::make_unique<MainWindow> ("Orvantide");

        void TearDown() override { window.reset(); }

        juce::String log() const { return window->getRuntimeLog().copyText(); }
    };
}

TEST_F (MainWindowLinkTest, StartsTheLeaseAndTheBridgeAndSaysWhereItListens)
{
    const auto ports = testhooks::linkPorts();
    ASSERT_NE (ports.request, 47150) << "the tests never take the product's ports";

    auto& bridge = window->getBridgeServer();
    EXPECT_EQ (bridge.requestPort(), ports.request);
    EXPECT_TRUE (bridge.helperLifecycleId().matchesWildcard ("helper-????????????????????????????????", false));
    EXPECT_EQ (bridge.runtimeStatus().runtimeLifecycleId, bridge.helperLifecycleId().toStdString());
    EXPECT_TRUE (window->getDeviceLease().isRunning());

    if (bridge.isListening() && ! bridge.listenFailed())
        EXPECT_TRUE (log().startsWith ("Live bridge listening on 127.0.0.1:" + juce::String (ports.request) + "\nLive script port \"Orvantide\" not open on this system."))
            << log();
    else
        EXPECT_FALSE (log().contains ("Live bridge listening")) << "a port held elsewhere is never reported as listening";
}

TEST_F (MainWindowLinkTest, AFirstPingFromTheDeviceIsLoggedAndMarksLiveSeen)
{
    const auto ports = testhooks::linkPorts();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return window->getDeviceLease().boundPort() != 0; }, 5s));

    orvsim::LeaseDevice device ("main-window-device", ports.lease);
    device.claim();
    ASSERT_TRUE (device.waitForAnswer (5s).has_value());
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return window->getBridgeServer().runtimeStatus().leaseActive; }, 5s));
    EXPECT_EQ (window->getBridgeServer().runtimeStatus().leaseOwner, "main-window-device");

    orvsim::UdpEndpoint liveSide;
    for (const auto* id : { "p0", "p1" })
        liveSide.send (ports.request, orvsim::request::plain (orvsim::deviceRequestText ("ping", id, "", device.owner())));

    const auto reply = liveSide.waitForId ("p1", 5s);
    ASSERT_TRUE (reply.has_value());
    EXPECT_TRUE ((bool) (*reply)["ok"]);
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return window->isLiveSeen(); }, 5s));
    EXPECT_EQ (log().indexOf ("\n\nLive bridge: ping from Live"), log().lastIndexOf ("\n\nLive bridge: ping from Live"));
    EXPECT_EQ (window->getBridgeServer().runtimeStatus().connection, RuntimeConnection::ready);
    ASSERT_NE (window->getPanelHost(), nullptr);
    EXPECT_TRUE (orvtest::runMessageLoopUntil (
        [this] { return window->getPanelHost()->reduceMotionReadCount() == 2; }, 5s))
        << "every ping has the panels read the reduce-motion setting again";

    // At shutdown the device hears that the lease was released.
    window->shutdownServices();
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] {
        for (const auto& answer : device.answers())
            if ((bool) answer["released"])
                return true;
        return false;
    }, 5s));
    EXPECT_EQ (window->getBridgeServer().runtimeStatus().connection, RuntimeConnection::stopped);
}
