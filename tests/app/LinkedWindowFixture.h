#pragma once

#include "AppTestSupport.h"
#include "app/MainWindow.h"
#include "app/SettingsFolder.h"
#include "app/TestHooks.h"
#include "fakes/FakePluginDiscovery.h"
#include "records/RecoveryRecord.h"
#include "sim/SimLease.h"
#include "support/LiveClipBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace orvtest
{
/** Waits until the window's bridge listens and its lease port is bound, then makes a simulated
    device named owner that claims the lease, and waits until the bridge has the lease active.
    Each wait ends after 5 s with a fatal failure: call it under ASSERT_NO_FATAL_FAILURE.
    [message thread] */
void claimWindowLease (orvantide::app::MainWindow& window,
                       int leasePort,
                       const std::string& owner,
                       std::unique_ptr<orvsim::LeaseDevice>& device);

/** A short silent WAV file (48 kHz, mono, 16-bit, 480 frames) in a folder made for it, so that
    a record's file signatures are complete. */
void writeShortWav (const juce::File& file);

/** Writes, in the KIVO journal, the record an earlier run's unfinished Apply left: clip "Vox
    take" on track 2 at beat 16, four beats long, waiting for its commit, its prepared and its
    pending file both the short WAV prepared (written here). Fatal failures as ASSERT: call it
    under ASSERT_NO_FATAL_FAILURE. */
void writeUnfinishedKivoRecord (const juce::File& journal, const juce::File& prepared);

/** Writes the record an Apply of the TELVA workflow leaves while Live's answer is awaited: the
    protected copy and the aligned file as short WAV files beside the Dub in folder, the record
    at recordFile (its folder made), in session "s1" for lifecycleId. Returns the record. */
orvantide::records::RecoveryRecord writeAwaitedApplyRecord (const juce::File& folder,
                                                            const juce::File& recordFile,
                                                            const juce::String& lifecycleId,
                                                            const juce::String& operationId);

/** A main window on this test run's link ports with a simulated device that holds its lease:
    the fixture of the tests that drive the window through the Live side.

    A fixture derives from it and puts first, as its own members, whatever the window must find
    when it starts (Live's folders, fakes it is given); its SetUp calls openWindow(), gives the
    window what it needs before the link, then calls linkDevice(). [message thread] */
class LinkedWindowFixture : public ::testing::Test
{
public:
    TemporaryHome home;
    /** The window's data root as this test's home gives it: where the window's records and
        sessions are looked for. */
    const orvantide::records::SessionStore dataRoot;
    orvantide::ui::Theme theme;
    std::unique_ptr<orvantide::app::MainWindow> window;
    orvantide::app::testhooks::LinkPorts ports = orvantide::app::testhooks::linkPorts();
    std::unique_ptr<orvsim::LeaseDevice> device;
    /** The socket the device's requests go out on and their replies come back to. */
    orvsim::UdpEndpoint liveSide;

protected:
    /** The device's lease owner id, the prefix of its request ids and how long send() waits
        for a reply unless told otherwise. */
    LinkedWindowFixture (std::string deviceOwner,
                         std::string requestIdPrefix,
                         std::chrono::milliseconds replyLimit);

    /** The stand-ins the window is made with: set them before openWindow(). */
    orvantide::app::MainWindowStandIns standIns;

    void openWindow();

    /** Has KIVO share its lanes and preview under names made from base, so that the test's
        own Bridges find them; before openWindow(). */
    void useOwnLaneNames (const std::string& base);

    const orvantide::app::LiveLink& liveLink() const { return window->getLiveLink(); }
    /** TELVA's state as the panels read it. */
    orvantide::align::EditState telvaState() const { return window->currentEditState(); }

    /** TELVA runs an operation, or waits for Live to finish its replacement. */
    bool telvaBusy() const
    {
        using orvantide::align::EditState;
        const auto state = telvaState();
        return state != EditState::idle && state != EditState::editorShown && state != EditState::uncertain;
    }
    const orvantide::panel::PanelHost* panelHost() const { return window->getPanelHost(); }

    /** The log the warped-clip preparation writes under the data root. */
    juce::File warpedPrepLog() const
    {
        return dataRoot.root().getChildFile ("diagnostics").getChildFile ("warped-prep.log");
    }

    /** Where KIVO writes its open and apply logs: "diagnostics" in the program's settings folder
        under this test's home. */
    juce::File kivoLogFolder() const
    {
        return orvantide::app::integrationSettingsFolder().getChildFile ("diagnostics");
    }

    /** Has the window's plug-in scan take its installed plug-ins and editors from the fakes;
        before openWindow(). */
    void useFakeDiscovery (FakePluginDiscovery& discovery, FakeAraEditorSearch& editorSearch);

    /** claimWindowLease() for this fixture's device; fatal failures as there. */
    void linkDevice();

    /** Sends the device's "ping", so that the window counts Live as connected: without it the
        Live watch closes a KIVO session within seconds, since no Live process runs here. */
    void pingAsLive();

    /** Stops the device's renewing, closes the window, then lets the device go. */
    void TearDown() override;

    /** Sends one command as the device does (its lease owner id, the runtime lifecycle id the
        bridge gives, a fresh request id) and waits for its reply while the message loop runs
        (the window's steps run there). A void var, and a failure, when no reply came in time. */
    juce::var send (const std::string& command, const juce::var& extra = {});
    juce::var send (const std::string& command, const juce::var& extra, std::chrono::milliseconds limit);

    /** KIVO's answer to Live's "editSessionStatus": ok with the session's tracks and clips
        while several clips are open. */
    juce::var kivoSessionStatus() { return send ("editSessionStatus"); }

    /** KIVO holds no clip at all: it tells Live's side so when asked to engage the Bridge. */
    bool kivoHoldsNoClip();

private:
    std::string owner;
    std::string idPrefix;
    std::chrono::milliseconds defaultLimit;
    int sent = 0;
};
} // namespace orvtest
