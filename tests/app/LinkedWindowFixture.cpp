#include "LinkedWindowFixture.h"

#include "records/EditRecoveryStore.h"

#include "support/JsonBuilders.h"

#include <juce_audio_formats/juce_audio_formats.h>

using namespace orvantide::app;

using namespace std::chrono_literals;

namespace orvtest
{
// A failed ASSERT returns only from this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE
// to stop as well.
void claimWindowLease (MainWindow& window,
                       int leasePort,
                       const std::string& owner,
                       std::unique_ptr<orvsim::LeaseDevice>& device)
{
    ASSERT_TRUE (window.getLiveLink().bridge().waitUntilListening (5000))
        << "the bridge could not bind its test port";
    // The port reads 0 until the lease socket is bound; a claim sent before that would have no
    // receiver.
    ASSERT_TRUE (
        runMessageLoopUntil ([&window] { return window.getLiveLink().lease().boundPort() != 0; }, 5s));

    device = std::make_unique<orvsim::LeaseDevice> (owner, leasePort);
    device->claim();
    ASSERT_TRUE (device->waitForAnswer (5s).has_value());
    // The device having its answer is not enough: requests depend on the bridge's own status,
    // which may follow a little later.
    ASSERT_TRUE (runMessageLoopUntil (
        [&window] { return window.getLiveLink().bridge().runtimeStatus().leaseActive; }, 5s));
}

// Writes 480 silent mono samples at 48000 Hz, which is 10 ms. The file is complete only on return,
// when the writer is destroyed and finishes the header.
void writeShortWav (const juce::File& file)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
    juce::WavAudioFormat format;
    // The writer takes ownership of the stream, hence the release().
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (file.createOutputStream().release(), 48000.0, 1, 16, {}, 0));
    ASSERT_NE (writer, nullptr);
    juce::AudioBuffer<float> buffer (1, 480);
    buffer.clear();
    writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
}

// Leaves a pendingCommit record whose prepared and pending paths name the same file. The audio is
// written first, so the record never points at a missing file.
void writeUnfinishedKivoRecord (const juce::File& journal, const juce::File& prepared)
{
    using orvantide::records::EditRecoveryStore;

    ASSERT_NO_FATAL_FAILURE (writeShortWav (prepared));
    EditRecoveryStore::SaveRequest save;
    save.operationId = "editCommit-1";
    save.state = orvantide::records::RecordState::pendingCommit;
    save.clipName = "Vox take";
    save.trackIndex = 2;
    save.startBeats = 16.0;
    save.lengthBeats = 4.0;
    save.preparedPath = prepared.getFullPathName();
    save.pendingPath = prepared.getFullPathName();
    juce::String error;
    ASSERT_TRUE (EditRecoveryStore::saveRecord (journal, save, error)) << error;
}

// Returns the record for later comparison, which rules out ASSERT here: fatal assertions need a
// void function. Failures are reported with EXPECT and the record is returned anyway.
orvantide::records::RecoveryRecord writeAwaitedApplyRecord (const juce::File& folder,
                                                            const juce::File& recordFile,
                                                            const juce::String& lifecycleId,
                                                            const juce::String& operationId)
{
    using orvantide::records::AudioFileFacts;

    orvantide::records::RecoveryRecord record;
    record.sessionId = "s1";
    record.lifecycleId = lifecycleId;
    record.operationId = operationId;
    record.state = orvantide::records::RecordState::pendingCommit;
    record.preparedPath = folder.getChildFile ("prepared.wav").getFullPathName();
    record.activePath = folder.getChildFile ("dub.wav").getFullPathName();
    record.pendingPath = folder.getChildFile ("aligned.wav").getFullPathName();
    record.trackIndex = 1;
    record.startBeats = 8.0;
    record.lengthBeats = 4.0;
    writeShortWav (juce::File (record.preparedPath));
    writeShortWav (juce::File (record.pendingPath));
    // The facts are captured after the two files are written, so they describe the finished audio.
    // dub.wav is not written here; its facts, used for both active and source, are those of
    // whatever the caller put there beforehand.
    record.prepared = AudioFileFacts::capture (juce::File (record.preparedPath));
    record.active = record.source = AudioFileFacts::capture (juce::File (record.activePath));
    record.pending = AudioFileFacts::capture (juce::File (record.pendingPath));

    juce::String error;
    EXPECT_TRUE (recordFile.getParentDirectory().createDirectory().wasOk());
    EXPECT_TRUE (orvantide::records::RecoveryRecord::write (recordFile, record, error)) << error;
    return record;
}

LinkedWindowFixture::LinkedWindowFixture (std::string deviceOwner,
                                          std::string requestIdPrefix,
                                          std::chrono::milliseconds replyLimit)
    : owner (std::move (deviceOwner))
    , idPrefix (std::move (requestIdPrefix))
    , defaultLimit (replyLimit)
{
}

void LinkedWindowFixture::openWindow()
{
    window = std::make_unique<MainWindow> ("Orvantide", theme, standIns);
}

void LinkedWindowFixture::useFakeDiscovery (FakePluginDiscovery& discovery, FakeAraEditorSearch& editorSearch)
{
    EXPECT_EQ (window, nullptr) << "the window takes its stand-ins when it is made";
    // Only the addresses are kept, so both fakes must outlive the window.
    standIns.discovery = &discovery;
    standIns.editorSearch = &editorSearch;
}

void LinkedWindowFixture::useOwnLaneNames (const std::string& base)
{
    EXPECT_EQ (window, nullptr) << "the window takes its stand-ins when it is made";
    // Drops the base's first character, the slash, for the second name: "/ovedit.gltest.ab12"
    // gives "Local\ovedit.gltest.ab12.pv". The base must not be empty, as substr(1) would throw.
    standIns.laneNames = MainWindowStandIns::LaneNames{ base, "Local\\" + base.substr (1) + ".pv" };
}

void LinkedWindowFixture::linkDevice()
{
    ASSERT_NE (window, nullptr) << "openWindow() comes first";
    claimWindowLease (*window, ports.lease, owner, device);
}

void LinkedWindowFixture::pingAsLive()
{
    const auto reply = send ("ping");
    ASSERT_TRUE (reply.isObject()) << "no answer to the ping";
    // The reply alone does not prove that the link has noted Live's presence, so that is awaited
    // separately.
    ASSERT_TRUE (runMessageLoopUntil ([this] { return liveLink().isLiveSeen(); }, 5s));
}

void LinkedWindowFixture::TearDown()
{
    // The device is null when SetUp failed before linking, and TearDown still runs then. Renewal
    // stops before the window goes, so the device does not renew a lease with a window that is
    // closing.
    if (device != nullptr)
        device->stopRenewing();

    window.reset();
    device.reset();
}

// Asks by sending a real editEngage, so it is not a pure query when a clip is held. Only this
// exact refusal counts; another error or a missing reply gives false.
bool LinkedWindowFixture::kivoHoldsNoClip()
{
    const auto reply = send ("editEngage");
    return ! (bool) reply["ok"] && reply["error"].toString() == "Edit a clip before engaging the Bridge.";
}

juce::var LinkedWindowFixture::send (const std::string& command, const juce::var& extra)
{
    return send (command, extra, defaultLimit);
}

juce::var LinkedWindowFixture::send (const std::string& command,
                                     const juce::var& extra,
                                     std::chrono::milliseconds limit)
{
    // The counter rises before use, so prefix "k" gives "k1", "k2" and so on, and a late reply to
    // an earlier request is not taken for this one.
    const auto id = idPrefix + std::to_string (++sent);
    const auto text = orvsim::deviceRequestText (
        command, id, liveLink().bridge().helperLifecycleId().toStdString(), device->owner(), extra);
    EXPECT_TRUE (liveSide.send (ports.request, orvsim::request::plain (text)));

    std::optional<juce::var> reply;
    // Polls with a zero wait, because blocking here would stop the message loop that the window
    // needs to work on its answer.
    runMessageLoopUntil ([&] { return (reply = liveSide.waitForId (id, 0ms)).has_value(); }, limit);
    EXPECT_TRUE (reply.has_value()) << command << " got no reply";
    // With no reply the caller gets a void value, whose fields read as false or empty, so its own
    // checks fail without a crash.
    return reply.value_or (juce::var());
}
} // namespace orvtest
