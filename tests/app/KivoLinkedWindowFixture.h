#pragma once

#include "LinkedWindowFixture.h"

#include "fakes/FakePluginDiscovery.h"
#include "platform/ChildProcess.h"

#include <chrono>
#include <string>
#include <vector>

namespace orvtest
{
/** A linked main window with its KIVO engine on lane regions of the test's own, a test Bridge
    on each lane, and Live's side as the orv-live-sim tool run as its own process for each
    command: the fixture of the tests that open clips in KIVO through the Live side.

    A fixture derives from it; its SetUp chooses the test editor when it needs one, calls
    openLinkedWindow(), then startLanes(). [message thread] */
class KivoLinkedWindowFixture : public LinkedWindowFixture
{
protected:
    /** The device's lease owner id, the prefix of its request ids, how long send() waits for a
        reply, how many lanes get a Bridge, and the stem of the lane regions' names. */
    KivoLinkedWindowFixture (std::string deviceOwner,
                             std::string requestIdPrefix,
                             std::chrono::milliseconds replyLimit,
                             int laneCount,
                             const std::string& regionStem);

    /** Opens the window, lets the device claim its lease and pings as Live, and checks that
        KIVO chose the test editor when one was given; fatal failures as there. */
    void openLinkedWindow();

    /** Gives the window's plug-in scan one installed integration, the test editor under that
        id; before openLinkedWindow(). */
    void chooseTestEditor (const std::string& integrationId);

    /** Starts a test Bridge on each lane; the window shares its lanes under this test's own
        names (base). */
    void startLanes();

    /** Closes the window, which closes its session, then ends the Bridges. */
    void TearDown() override;

    /** Runs "orv-live-sim edit-clips" with the arguments and the clip's file last while the
        message loop runs; the reply it printed (void when none). */
    juce::var editClips (std::vector<std::string> arguments, const juce::File& clip);

    /** The lane's region says, within 3 s, that its session is engaged and plays in real time. */
    bool laneEngaged (int lane);

    std::string base;
    std::vector<orvantide::platform::ChildProcess> bridges;
    // The window, closed in TearDown, may still ask them.
    FakePluginDiscovery discovery;
    FakeAraEditorSearch editorSearch;
};
} // namespace orvtest
