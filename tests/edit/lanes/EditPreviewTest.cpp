/*
 * Runs an EditRealtimeRenderer on a lane region of its own and watches the preview stream it
 * writes into a named mapping. PreviewLane plays the Bridge: it publishes a stopped or playing
 * transport and holds a reader on the same mapping. The renderer pulls blocks from a
 * ConstantPreview and streams them once the session is ready and the transport is stopped; a
 * stream id of 0 means that no stream runs. The renderer works on its own thread, so the tests
 * wait for conditions instead of assuming a time. The second test feeds the renderer's counters to
 * PreviewLog and checks which calls write a line.
 */
#include "edit/renderer/EditRealtimeRenderer.h"
#include "edit/lanes/PreviewLog.h"
#include "shared/EditPreviewRegion.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace lanes = orvantide::shared;
using orvantide::edit::EditRealtimeRenderer;
using orvantide::shared::EditPreviewRegion;

namespace
{
/** The editor's playback as a constant, mono or stereo; counts its blocks. */
class ConstantPreview final : public orvantide::edit::LanePreviewSource
{
public:
    explicit ConstantPreview (float valueToPlay)
        : value (valueToPlay)
    {
    }

    // Channel 0 gets the value and any other channel its negative, for example 0.5 and -0.5. A mix
    // of both channels would thus come out as 0 and not pass for channel 0.
    bool renderNextBlock (float* const* channels, int channelCount, int frameCount) noexcept override
    {
        ++blocks;

        for (int c = 0; c < channelCount; ++c)
            for (int i = 0; i < frameCount; ++i)
                channels[c][i] = value * (c == 0 ? 1.0f : -1.0f);

        return true;
    }

    // Atomic because the renderer's thread counts while the test's thread reads.
    std::atomic<int> blocks{ 0 };

private:
    float value;
};

std::string uniqueName (const char* stem)
{
    return std::string (stem) + juce::Uuid().toString().substring (0, 12).toStdString();
}

// Polls every 2 ms. The condition is tested before the clock, so one that already holds returns at
// once, and one that comes true during the last sleep still counts.
bool waitFor (const std::function<bool()>& condition, int limitMs = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (limitMs);

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}

/** A lane region with a Bridge that has published Live's transport (stopped unless told). */
struct PreviewLane
{
    // The header is reset to generation 5 before the first transport goes in, and the tests pass
    // the same 5 to their renderer. The reader opens the mapping before a renderer starts and
    // keeps it, so the stream's state can still be read after the renderer has dropped its view.
    PreviewLane()
    {
        EXPECT_TRUE (region->open (uniqueName ("/ovedit.ptest.")));
        lanes::resetLaneHeader (region->view(), 5);
        publish (false);
        EXPECT_TRUE (reader.open (previewName, EditPreviewRegion::regionBytes));
    }

    void publish (bool playing)
    {
        lanes::BridgeTransportSnapshot transport;
        transport.transportVersion = lanes::laneTransportVersion;
        // Both counters get the same new number in each call: 1 from the constructor, 2 from the
        // next publish. A number that stood still would look like an engine that isn't running.
        transport.publishCounter = ++counter;
        transport.secondPublishCounter = counter;
        transport.projectSampleRate = 48000.0;
        transport.playing = playing;
        // Stays at 1, so a change between stopped and playing is not announced as a jump as well.
        transport.discontinuityCounter = 1;
        transport.bridgeRelease = lanes::editBuildRelease();
        lanes::writeBridgeTransport (region->view(), transport);
    }

    // These initialisers run before the constructor's body, which already uses the region, the
    // name and the counter.
    std::shared_ptr<orvantide::edit::SharedRegion> region = std::make_shared<orvantide::edit::SharedRegion>();
    std::string previewName = "Local\\" + uniqueName ("ovedit.ptest.as2.");
    orvantide::platform::NamedFileMapping reader;
    std::uint64_t counter = 0;
};
} // namespace

TEST (EditPreview, AStoppedTransportStreamsTheEditorsPlaybackAndPlayingEndsTheStream)
{
    PreviewLane lane;
    auto preview = std::make_shared<ConstantPreview> (0.5f);
    EditRealtimeRenderer renderer (lane.region, 5);
    // Lane 3 of 4 picks the slot of the preview mapping that the checks below read; slot 2 has to
    // stay empty.
    renderer.setLane (3, 4);
    renderer.setChannels (1);
    renderer.setPreviewSource (preview);
    renderer.setPreviewObjectName (lane.previewName);
    renderer.start();
    ASSERT_NE (renderer.previewView(), nullptr);

    // Nothing streams until the session says the editor is ready: not in the passes the
    // renderer's thread makes meanwhile.
    const auto passesBefore = renderer.statistics().heartbeat;
    // Five more heartbeats show that the thread did run, so a block count of 0 means it held back
    // and not that it hadn't got there yet.
    ASSERT_TRUE (waitFor ([&] { return renderer.statistics().heartbeat >= passesBefore + 5; }));
    EXPECT_EQ (preview->blocks.load(), 0);
    renderer.setAraReady (true);

    ASSERT_TRUE (
        waitFor ([&] { return EditPreviewRegion::readLane (lane.reader.data(), 3).framesWritten >= 512; }));
    const auto state = EditPreviewRegion::readLane (lane.reader.data(), 3);
    EXPECT_TRUE (EditPreviewRegion::hasValidHeader (lane.reader.data()));
    // An odd id can't be 0, so a running stream isn't mistaken for none.
    EXPECT_EQ (state.streamId & 1u, 1u) << "stream ids are odd";
    EXPECT_EQ (state.sampleRate, 48000.0);
    EXPECT_EQ (state.channels, 1u);
    EXPECT_EQ (EditPreviewRegion::frameSample (lane.reader.data(), 3, 0, 0), 0.5f);
    EXPECT_EQ (EditPreviewRegion::readLane (lane.reader.data(), 2).streamId, 0u)
        << "other lanes stay untouched";

    // Paced by real time: the stream keeps up, and is never more than about 1,024 frames plus
    // a block ahead of the time it has run.
    const auto streamSeen = std::chrono::steady_clock::now();
    const auto firstWritten = EditPreviewRegion::readLane (lane.reader.data(), 3).framesWritten;
    // 48000 x 200 / 1000 is 9600 frames, or 0.2 s of sound.
    ASSERT_TRUE (waitFor (
        [&]
        {
            return EditPreviewRegion::readLane (lane.reader.data(), 3).framesWritten
                   > firstWritten + 48000u * 200 / 1000;
        }));
    const auto written = EditPreviewRegion::readLane (lane.reader.data(), 3).framesWritten - firstWritten;
    // The clock was read before the first frame count and is read again after the last, so the
    // measured time covers at least the time in which the frames were written. After 0.2 s the
    // limit is 9600 + 14400 = 24000 frames; the 300 ms of slack absorb uneven scheduling.
    const auto ranSeconds =
        std::chrono::duration<double> (std::chrono::steady_clock::now() - streamSeen).count();
    EXPECT_GT (written, 48000u * 200 / 1000);
    EXPECT_LT ((double) written, 48000.0 * ranSeconds + 48000.0 * 300 / 1000);
    EXPECT_GT (renderer.previewChunks(), 0u);
    // Every block holds 0.5, so each chunk counts as audible.
    EXPECT_EQ (renderer.previewAudibleChunks(), renderer.previewChunks());
    EXPECT_FLOAT_EQ (renderer.previewLastPeak(), 0.5f);

    lane.publish (true);
    ASSERT_TRUE (waitFor ([&] { return EditPreviewRegion::readLane (lane.reader.data(), 3).streamId == 0; }));

    // Stopping again starts a new stream with a new id.
    lane.publish (false);
    ASSERT_TRUE (waitFor ([&] { return EditPreviewRegion::readLane (lane.reader.data(), 3).streamId != 0; }));
    EXPECT_NE (EditPreviewRegion::readLane (lane.reader.data(), 3).streamId, state.streamId);

    ASSERT_TRUE (renderer.stop());
    EXPECT_EQ (EditPreviewRegion::readLane (lane.reader.data(), 3).streamId, 0u)
        << "the renderer's stop ends it";
    EXPECT_EQ (renderer.previewView(), nullptr);
}

TEST (EditPreview, TheLogWritesALaneWhenItsFirstBlockIsCountedAndWhenItsAudibleCountChanges)
{
    EXPECT_EQ (orvantide::edit::PreviewLog::lineText (0, 12, 7, 0.25f),
               "stopped lane=0 chunks=12 audible=7 lastPeak=0.2500");

    orvtest::TemporaryFolder temporary;
    orvantide::edit::PreviewLog log (juce::File (temporary.path()).getChildFile ("diagnostics"));

    PreviewLane lane;
    // Silence, so that chunks are counted while the audible count stays 0.
    auto preview = std::make_shared<ConstantPreview> (0.0f);
    EditRealtimeRenderer renderer (lane.region, 5);
    renderer.setPreviewSource (preview);
    renderer.setPreviewObjectName (lane.previewName);
    renderer.setAraReady (true);

    log.writePreviewLog (0, &renderer);
    EXPECT_FALSE (log.file().exists()) << "nothing counted, nothing logged";

    renderer.start();
    ASSERT_TRUE (waitFor ([&] { return renderer.previewChunks() > 0; }));
    // Stopped before logging, so the counts stand still between the calls below.
    ASSERT_TRUE (renderer.stop());

    // The first call writes the line. The second finds the counts unchanged, and the third names a
    // lane past the eight a bank can hold; neither adds a line.
    log.writePreviewLog (0, &renderer);
    log.writePreviewLog (0, &renderer);
    log.writePreviewLog (9, &renderer);
    const auto lines = juce::StringArray::fromLines (log.file().loadFileAsString().trimEnd());
    ASSERT_EQ (lines.size(), 1) << log.file().loadFileAsString();
    // The nine characters in front of the text are skipped, and the number of chunks is left open
    // because it depends on timing.
    EXPECT_TRUE (lines[0].substring (9).startsWith ("stopped lane=0 chunks=")) << lines[0];
    EXPECT_TRUE (lines[0].endsWith ("audible=0 lastPeak=0.0000")) << lines[0];
    EXPECT_TRUE (log.file().loadFileAsString().contains ("\r\n"));
}
