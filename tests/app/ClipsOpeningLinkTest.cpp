#include "LinkedWindowFixture.h"

#include "edit/EditModule.h"
#include "edit/SharedRegion.h"
#include "platform/ChildProcess.h"
#include "shared/EditLaneRegion.h"

#include "fakes/FakePluginDiscovery.h"
#include "records/AudioFileHelpers.h"
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"
#include "tests/ara/TestEditorModule.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
namespace lanes = orvantide::shared;

namespace
{
/** The real window and its KIVO engine with the multi-clip test editor chosen, a simulated
    device holding the lease, and a test Bridge on each of two lanes; Live's side is the
    orv-live-sim tool, run as its own process for each command. */
struct ClipsOpeningLinkTest : public orvtest::LinkedWindowFixture
{
    ClipsOpeningLinkTest()
        : LinkedWindowFixture ("clips-device", "c", 20s)
    {
    }

    void SetUp() override
    {
        openWindow();
        ASSERT_NO_FATAL_FAILURE (linkDevice());

        window->getPluginScan().useDiscoveryForTesting (discovery, editorSearch);
        discovery.finishRunWith (
            { orvtest::installedIntegration ("integration.synchroarts.repitch.vst3",
                                             1,
                                             orvantide::plugins::IntegrationState::supported,
                                             "Test Editor",
                                             orvtest::testEditorBundle().getFullPathName()) });
        ASSERT_TRUE (window->chosenEditEditor().has_value());

        auto& engine = *window->getEditModule();
        engine.laneBank().setBaseName (base);
        engine.setPreviewObjectName ("Local\\" + base.substr (1) + ".pv");

        for (int lane = 0; lane < 2; ++lane)
            ASSERT_TRUE (bridges[lane].start ({ orvtest::buildTreePath (ORV_TEST_BRIDGE_SIDE),
                                                lanes::laneRegionName (base, lane),
                                                "self",
                                                "48000",
                                                "0",
                                                "60" }));

        orvtest::writeFloatWav (wav, 48000.0, 2, 96000, orvtest::rampSample, 24);
    }

    void TearDown() override
    {
        if (auto* engine = window != nullptr ? window->getEditModule() : nullptr)
            engine->closeSession();

        for (auto& bridge : bridges)
            bridge.kill();

        LinkedWindowFixture::TearDown();
    }

    /** Runs "orv-live-sim edit-clips" with the arguments while the message loop runs, and
        returns the reply it printed (void when none). */
    juce::var sim (std::vector<std::string> arguments)
    {
        std::vector<std::string> command{
            ORV_LIVE_SIM_PATH, "edit-clips",
            "--port",          std::to_string (ports.request),
            "--owner",         device->owner(),
            "--lifecycle",     window->getLiveLink().bridge().helperLifecycleId().toStdString(),
            "--wait",          "120000"
        };
        command.insert (command.end(), arguments.begin(), arguments.end());
        command.push_back (wav.getFullPathName().toStdString());

        orvantide::platform::ChildProcess tool;
        EXPECT_TRUE (tool.start (command));
        std::string output;
        char buffer[4096];

        const auto drain = [&]
        {
            for (int read = 0; (read = tool.readOutput (buffer, sizeof (buffer))) > 0;)
                output.append (buffer, static_cast<std::size_t> (read));
        };

        orvtest::runMessageLoopUntil (
            [&]
            {
                drain();
                return ! tool.isRunning();
            },
            150s);
        drain();
        return juce::JSON::parse (juce::String::fromUTF8 (output.c_str()));
    }

    bool laneEngaged (int lane)
    {
        return orvtest::runMessageLoopUntil (
            [this, lane]
            {
                orvantide::edit::SharedRegion view;
                lanes::LaneSessionValues values;
                return view.open (lanes::laneRegionName (base, lane))
                       && lanes::readLaneSession (view.view(), values, 64) && values.engaged == 1
                       && values.sessionState
                              == static_cast<std::uint32_t> (lanes::EditSessionState::realtimePlayback);
            },
            3s);
    }

    orvtest::TemporaryFolder audio;
    juce::File wav = juce::File (audio.path()).getChildFile ("vocal.wav");
    std::string base = "/ovedit.ctest." + juce::Uuid().toString().substring (0, 12).toStdString();
    orvantide::platform::ChildProcess bridges[2];
    // The window, closed in TearDown, may still ask them.
    orvtest::FakePluginDiscovery discovery;
    orvtest::FakeAraEditorSearch editorSearch;
};
} // namespace

TEST_F (ClipsOpeningLinkTest, ThreeClipsOnTwoTracksOpenEngagedAndClipsComeAndGoWithoutLiveChanging)
{
    const auto opened = sim ({ "--tracks", "0,0,1" });
    ASSERT_TRUE ((bool) opened["ok"]) << juce::JSON::toString (opened);
    EXPECT_EQ (opened["message"].toString(), "Ready to edit in Test Editor.");
    EXPECT_EQ (opened["state"].toString(), "engaged");
    ASSERT_EQ (opened["editTracks"].size(), 2);
    ASSERT_EQ (opened["editClips"].size(), 3);
    EXPECT_EQ (opened["editTracks"][0]["clipCount"], juce::var (2));
    EXPECT_EQ (opened["editTracks"][1]["trackIndex"], juce::var (1));
    EXPECT_EQ (opened["editClips"][2]["clipId"].toString(), "sim-clip-3");
    EXPECT_EQ (opened["editClips"][2]["lane"], juce::var (1));

    auto& engine = *window->getEditModule();
    EXPECT_TRUE (engine.isMultiClipSession());
    EXPECT_TRUE (laneEngaged (0));
    EXPECT_TRUE (laneEngaged (1));

    const auto sessions = window->getSessionStore().editSessionsFolder();
    const auto copies = sessions.findChildFiles (juce::File::findFiles, true, "prepared.wav");
    EXPECT_EQ (copies.size(), 3) << "one working copy per clip, each in its own folder";

    const auto again = sim ({ "--cmd", "editAddClip", "--clip", "1" });
    EXPECT_FALSE ((bool) again["ok"]);
    EXPECT_EQ (again["error"].toString(), "This clip is already in KIVO.");
    EXPECT_EQ (again["editClips"].size(), 3) << "the session as it was";

    const auto removed = sim ({ "--cmd", "editRemoveClip", "--clip", "2" });
    EXPECT_TRUE ((bool) removed["ok"]) << juce::JSON::toString (removed);
    EXPECT_EQ (removed["message"].toString(), "Clip removed. Nothing in Live changed.");
    EXPECT_EQ (removed["editClips"].size(), 2);
    EXPECT_EQ (removed["editTracks"].size(), 2) << "the track keeps its lane";

    const auto status = send ("editSessionStatus");
    EXPECT_TRUE ((bool) status["ok"]);
    EXPECT_EQ (status["editClips"].size(), 2);

    const auto nine = sim ({ "--tracks", "0,1,2,3,4,5,6,7,8" });
    EXPECT_FALSE ((bool) nine["ok"]);
    EXPECT_EQ (nine["error"].toString(), "KIVO opens up to 8 tracks at once.");
    EXPECT_TRUE (engine.isSessionOpen()) << "the open session stays as it was";
    EXPECT_EQ (engine.sessionClips().size(), 2u);

    // A clip added after the refusal goes into the open session's folder, not the refused one's.
    const auto added = sim ({ "--tracks", "0,0,1,0", "--cmd", "editAddClip", "--clip", "4" });
    EXPECT_TRUE ((bool) added["ok"]) << juce::JSON::toString (added);
    EXPECT_EQ (added["message"].toString(), "Clip added. The editor is reading it.");
    EXPECT_EQ (added["editClips"].size(), 3);
    const auto firstCopy = copies[0].getParentDirectory().getParentDirectory();
    const auto addedCopies = firstCopy.findChildFiles (juce::File::findFiles, true, "prepared.wav");
    EXPECT_EQ (addedCopies.size(), 4) << "three clips and the added one";
}

TEST_F (ClipsOpeningLinkTest, EveryClipNeedsExactlyOneBridgeOnItsTrackBeforeAnyFileIsWritten)
{
    const std::pair<const char*, const char*> cases[] = {
        { "0", "Add Orvantide KIVO Bridge to Track 1, then try again." },
        { "2", "Remove duplicate KIVO Bridges. Keep exactly one Bridge on Track 1." },
    };

    for (const auto& [count, text] : cases)
    {
        const auto reply = sim ({ "--tracks", "0,1", "--bridges", count });
        EXPECT_FALSE ((bool) reply["ok"]) << count;
        EXPECT_EQ (reply["error"].toString(), text) << count;
    }

    const auto add = sim ({ "--cmd", "editAddClip" });
    EXPECT_EQ (add["error"].toString(), "Choose clips on the KIVO panel first, then add a clip.");
    const auto remove = sim ({ "--cmd", "editRemoveClip" });
    EXPECT_EQ (remove["error"].toString(), "Choose clips on the KIVO panel first.");

    const auto sessions = window->getSessionStore().editSessionsFolder();
    EXPECT_EQ (sessions.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
        << "no session folder";
    EXPECT_FALSE (window->getEditModule()->isSessionOpen());
}
