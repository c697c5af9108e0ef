// The KIVO edit engine as the program binds it: its Bridge sentences reach Live's side through
// the Live link, from the message thread or posted there from any other.

#include "app/kivo/EditModuleBinding.h"
#include "app/live/LiveLink.h"
#include "../AppTestSupport.h"
#include "app/TestHooks.h"
#include "edit/EditModule.h"
#include "sim/SimBridge.h"
#include "tests/ara/TestEditorModule.h"
#include "edit/EditEngine.h"
#include "support/OneClipSession.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvantide::app;
using namespace std::chrono_literals;

using orvantide::edit::EditModule;

namespace
{
// Runs a real edit engine and a real Live link against a UDP endpoint that plays Live's side, and
// checks what arrives there. A Bridge sentence enters through the engine's timed check or through
// the status handler, raises the status count and leaves as an editBridgeState message. The
// fixture owns the engine, the link, the count and the shared alive flag, and binds the engine
// before a test opens a session. This predicate picks the state messages out of whatever else
// reaches the endpoint.
bool isBridgeState (const juce::var& message) { return message["cmd"].toString() == "editBridgeState"; }

struct EditModuleBindingTest : public ::testing::Test, private LiveLink::Owner
{
    orvtest::TemporaryHome home;
    orvtest::TemporaryFolder data;
    // Members are built in declaration order and use earlier ones: the feed takes the steps, the
    // link takes both, and the engine takes the tempo map and the folder. Moving one up would hand
    // out a reference to something not yet built.
    GuardedSteps steps;
    DiagnosticsFeed diagnostics{ steps, {} };
    LiveLink link{ steps, diagnostics, *this };
    orvantide::records::SharedTempoMap tempoMap;
    orvantide::edit::EditEngine engine{ tempoMap, folder() };
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
    int statusChanges = 0;

    juce::File folder() const { return juce::File (data.path()); }

    EditBindingTargets targets()
    {
        return { link, diagnostics, [this] { ++statusChanges; }, alive };
    }

    void SetUp() override
    {
        // A fresh name for each test keeps tests that run side by side from meeting in the same
        // named objects.
        const auto unique = juce::Uuid().toString().substring (0, 12).toStdString();
        engine.pieces().lanes.setBaseName ("ovedit.bindtest." + unique);
        engine.pieces().sessionLanes.setPreviewObjectName ("Local\\ovedit.bindtest.as2." + unique);
        bindEditModuleCallbacks (*engine, engine.pieces().host, targets(), folder());
    }

    // The engine goes first, while the link, the feed and the count that its callbacks use still
    // exist.
    void TearDown() override { engine.reset(); }

    void openSession()
    {
        ASSERT_NO_FATAL_FAILURE (orvtest::openOneClip (engine.pieces(), orvtest::oneClip (folder())));
    }

    void liveConnectionLost (const juce::String&) override {}
    void livePinged (bool) override {}
    void linkListeningAgain() override {}
};
} // namespace

TEST_F (EditModuleBindingTest, ABridgeNeverHeardSendsLiveTheTrackThatPlaysNoEdit)
{
    orvsim::UdpEndpoint liveSide (testhooks::linkPorts().reply);
    EXPECT_TRUE (editBridgeOtherTracks (*engine).empty()) << "no session, no track";

    openSession();
    // Opening the session may itself change the status, so the test measures growth from here.
    const auto before = statusChanges;

    // Four seconds without a Bridge on the clip's track.
    engine->checkBridgesAt (juce::Time::currentTimeMillis() + EditModule::notHeardAfterMs + 1000);

    // The wait asks for the track list as well, so a state message without one is passed over.
    const auto state = liveSide.waitFor (
        [] (const juce::var& message)
        { return isBridgeState (message) && message.hasProperty ("editBridgeOtherTracks"); },
        3000ms);
    ASSERT_TRUE (state.has_value());
    const auto* tracks = (*state)["editBridgeOtherTracks"].getArray();
    ASSERT_NE (tracks, nullptr);
    ASSERT_EQ (tracks->size(), 1);
    EXPECT_EQ ((int) (*tracks)[0]["trackIndex"], -1);
    EXPECT_EQ ((*tracks)[0]["trackName"].toString(), "Lead");
    EXPECT_FALSE ((bool) (*tracks)[0]["otherRelease"]);
    EXPECT_FALSE ((bool) (*state)["editBridgeNeedsUpdate"]);
    EXPECT_GT (statusChanges, before);

    engine->closeSession();
    EXPECT_TRUE (editBridgeOtherTracks (*engine).empty());
}

TEST_F (EditModuleBindingTest, ASentenceFromAnotherThreadIsHandledOnTheMessageThreadWhileTheWindowLives)
{
    orvsim::UdpEndpoint liveSide (testhooks::linkPorts().reply);
    const auto handler = editBridgeStatusHandler (*engine, targets());

    // After the join the handler has returned, yet the count is still 0 because the message loop
    // has not run; the loop below takes it to 1.
    std::thread ([&handler] { handler (EditModule::bridgeMissingText); }).join();
    EXPECT_EQ (statusChanges, 0) << "nothing happens off the message thread";
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return statusChanges == 1; }));

    const auto missing = liveSide.waitFor (isBridgeState, 3000ms);
    ASSERT_TRUE (missing.has_value());
    EXPECT_FALSE ((bool) (*missing)["editBridgeConnected"]);
    EXPECT_TRUE ((bool) (*missing)["editBridgeMissing"]);

    // A restored Bridge says so; on the message thread the sentence is handled at once.
    handler (EditModule::bridgeRestoredText);
    // No loop runs between the call and this check, so a sentence that had been posted would leave
    // the count at 1.
    EXPECT_EQ (statusChanges, 2);
    const auto restored = liveSide.waitFor (isBridgeState, 3000ms);
    ASSERT_TRUE (restored.has_value());
    EXPECT_TRUE ((bool) (*restored)["editBridgeConnected"]);

    // Once the window began to go, a posted sentence does nothing.
    alive->store (false);
    std::thread ([&handler] { handler (EditModule::bridgeMissingText); }).join();
    // Running the posted messages gives a waiting step its chance, so the silence and the
    // unchanged count come from the flag.
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_TRUE (liveSide.staysQuiet (200ms));
    EXPECT_EQ (statusChanges, 2);
}
