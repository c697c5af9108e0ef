/*
 * Puts a main window, a device holding its lease and one Bridge process per lane together, and
 * runs the Live simulator as a separate process for each editClips() call. One base string ties
 * the parts together: the window, the Bridges and laneEngaged() all derive their region names from
 * it, so it is fixed in the constructor, before a window can exist. Replies come from the window
 * in this process, which is why the waits keep the message loop running.
 */
#include "KivoLinkedWindowFixture.h"

#include "edit/lanes/SharedRegion.h"
#include "shared/EditLaneRegion.h"

#include "support/BuildPaths.h"
#include "support/MessageLoop.h"
#include "tests/ara/TestEditorModule.h"

using namespace std::chrono_literals;
namespace lanes = orvantide::shared;

namespace orvtest
{
KivoLinkedWindowFixture::KivoLinkedWindowFixture (std::string deviceOwner,
                                                  std::string requestIdPrefix,
                                                  std::chrono::milliseconds replyLimit,
                                                  int laneCount,
                                                  const std::string& regionStem)
    : LinkedWindowFixture (std::move (deviceOwner), std::move (requestIdPrefix), replyLimit)
    , base (regionStem + juce::Uuid().toString().substring (0, 12).toStdString())
    , bridges (static_cast<std::size_t> (laneCount))
{
    // The UUID part makes the base unique per test, so tests running side by side do not attach to
    // each other's lanes.
    useOwnLaneNames (base);
}

void KivoLinkedWindowFixture::openLinkedWindow()
{
    openWindow();
    ASSERT_NO_FATAL_FAILURE (linkDevice());
    ASSERT_NO_FATAL_FAILURE (pingAsLive());

    // Discovery is set only by chooseTestEditor(); without it no particular editor is expected.
    if (standIns.discovery != nullptr)
    {
        ASSERT_TRUE (window->chosenEditEditor().has_value());
    }
}

void KivoLinkedWindowFixture::chooseTestEditor (const std::string& integrationId)
{
    useFakeDiscovery (discovery, editorSearch);
    discovery.finishRunWith ({ installedIntegration (integrationId,
                                                     1,
                                                     orvantide::plugins::IntegrationState::supported,
                                                     "Test Editor",
                                                     testEditorBundle().getFullPathName()) });
}

void KivoLinkedWindowFixture::startLanes()
{
    // The name must be built exactly as laneEngaged() builds it, from the same base and lane
    // index. A failed start ends the loop, leaving later lanes without a Bridge.
    for (std::size_t lane = 0; lane < bridges.size(); ++lane)
        ASSERT_TRUE (bridges[lane].start ({ buildTreePath (ORV_TEST_BRIDGE_SIDE),
                                            lanes::laneRegionName (base, static_cast<int> (lane)),
                                            "self",
                                            "48000",
                                            "0",
                                            "60" }));
}

void KivoLinkedWindowFixture::TearDown()
{
    // The window closes its session while the Bridges still run.
    LinkedWindowFixture::TearDown();

    for (auto& bridge : bridges)
        bridge.kill();
}

juce::var KivoLinkedWindowFixture::editClips (std::vector<std::string> arguments, const juce::File& clip)
{
    // The tool speaks under the linked device's owner id and the current lifecycle id, so
    // linkDevice() must have run. The caller's arguments follow the fixed options, and the clip's
    // path stays last.
    std::vector<std::string> command{
        ORV_LIVE_SIM_PATH, "edit-clips",
        "--port",          std::to_string (ports.request),
        "--owner",         device->owner(),
        "--lifecycle",     liveLink().bridge().helperLifecycleId().toStdString(),
        "--wait",          "120000"
    };
    command.insert (command.end(), arguments.begin(), arguments.end());
    command.push_back (clip.getFullPathName().toStdString());

    orvantide::platform::ChildProcess tool;
    EXPECT_TRUE (tool.start (command));
    std::string output;
    char buffer[4096];

    const auto drain = [&]
    {
        for (int read = 0; (read = tool.readOutput (buffer, sizeof (buffer))) > 0;)
            output.append (buffer, static_cast<std::size_t> (read));
    };

    // The output is drained while the tool runs, since a full pipe would block it and it would
    // never exit.
    runMessageLoopUntil (
        [&]
        {
            drain();
            return ! tool.isRunning();
        },
        150s);
    // Takes what the tool wrote between the last drain and its exit; without it the end of the
    // JSON could be cut off.
    drain();
    return juce::JSON::parse (juce::String::fromUTF8 (output.c_str()));
}

bool KivoLinkedWindowFixture::laneEngaged (int lane)
{
    // The region is opened anew on each poll, so one that does not exist yet just counts as not
    // engaged. The values are looked at only after a successful read.
    return runMessageLoopUntil (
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
} // namespace orvtest
