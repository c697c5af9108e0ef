// The bridge's block steps on their own: rate detection, epochs, clip pieces, the ring copy,
// the Original/Edited ramp, the seams and the preview follow.
#include "bridge-plugin/EditSubstitution.h"
#include "bridge-plugin/HostPositionTracker.h"
#include "bridge-plugin/LaneTempoCopy.h"
#include "bridge-plugin/OriginalEditedMixer.h"
#include "bridge-plugin/PreviewMixer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

using namespace orvantide::bridge;
namespace shared = orvantide::shared;

TEST (BridgeBlockParts, TheProjectRateSnapsToTheTableWithinAHalfPerMille)
{
    // 512 samples at 120 bpm cover 512 x 2 / rate beats.
    const struct
    {
        double estimate, expected;
    } cases[] = {
        { 48000.0, 48000.0 }, { 48020.0, 48000.0 },   { 48030.0, -1.0 }, { 44100.0, 44100.0 },
        { 22050.0, 22050.0 }, { 192000.0, 192000.0 }, { 47000.0, -1.0 },
    };

    for (const auto& rateCase : cases)
        EXPECT_EQ (HostPositionTracker::snapProjectRate (512.0, 512.0 * 2.0 / rateCase.estimate, 120.0, -1.0),
                   rateCase.expected)
            << rateCase.estimate;

    // With no samples, no beats or no tempo there is no rate to work out, so the fallback 5.0
    // comes back unchanged.
    EXPECT_EQ (HostPositionTracker::snapProjectRate (0.0, 1.0, 120.0, 5.0), 5.0);
    EXPECT_EQ (HostPositionTracker::snapProjectRate (512.0, 0.0, 120.0, 5.0), 5.0);
    EXPECT_EQ (HostPositionTracker::snapProjectRate (512.0, 1.0, 0.0, 5.0), 5.0);
}

namespace
{
// A playing host at 120 bpm, two beats a second: 48,000 samples at the default rate are beat 2.
// The rate here is the project's, which may differ from the one the tracker is prepared with.
HostPosition rolling (long long samples, double rate = 48000.0)
{
    HostPosition host;
    host.hasSamplePosition = true;
    host.samplePosition = samples;
    host.playing = true;
    host.tempo = 120.0;
    host.hasBeatPosition = true;
    host.beatPosition = static_cast<double> (samples) / rate * 2.0;
    return host;
}
} // namespace

// The tracker compares each block's position with the end of the block before. The positions below
// are chosen so that each call differs from steady playback in one way.
TEST (BridgeBlockParts, PlayAndJumpsStartEpochsAndSteadyPlaybackDoesNot)
{
    HostPositionTracker tracker;
    LaneTempoCopy noMap;
    tracker.prepare (44100.0);

    tracker.follow (rolling (1000), 256, 44100.0, noMap, false);
    EXPECT_EQ (tracker.epoch(), 1u);
    EXPECT_EQ (tracker.positionAtDiscontinuity(), 1000);

    // 1,000 + 256 = 1,256 is where the last block ended, so this is no jump.
    const auto steady = tracker.follow (rolling (1256), 256, 44100.0, noMap, false);
    EXPECT_EQ (tracker.epoch(), 1u);
    // The beats moved as at 48 kHz: the project runs at 48 kHz whatever the host's rate.
    EXPECT_EQ (steady.projectRate, 48000.0);

    // Steady playback would have reached 1,512 here, so 9,000 is a jump.
    tracker.follow (rolling (9000), 256, 44100.0, noMap, false);
    EXPECT_EQ (tracker.epoch(), 2u);

    // 9,256 follows on from 9,000, so the stop is the one change, and it starts no epoch.
    auto stopped = rolling (9256);
    stopped.playing = false;
    tracker.follow (stopped, 256, 44100.0, noMap, false);
    EXPECT_EQ (tracker.epoch(), 2u);

    // The position follows on again, yet playing after a stop starts an epoch.
    tracker.follow (rolling (9512), 256, 44100.0, noMap, false);
    EXPECT_EQ (tracker.epoch(), 3u);

    // 9,768 is the expected position and the host was playing already, so the new epoch comes from
    // the last argument alone.
    tracker.follow (rolling (9768), 256, 44100.0, noMap, true);
    EXPECT_EQ (tracker.epoch(), 4u);
}

namespace
{
// Keeps the ranges in the order given, and clipRangeCount grows with them. The list must not be
// longer than clipRanges.
shared::LaneSessionValues sessionWith (std::initializer_list<shared::LaneClipRange> ranges)
{
    shared::LaneSessionValues session;

    for (const auto& range : ranges)
        session.clipRanges[session.clipRangeCount++] = range;

    return session;
}
} // namespace

// Each range is a start and a length on the timeline, each expected piece an offset and a length
// within the block of 512. From 19,800 the range 10,000 to 20,000 has 200 samples left; from 9,800
// it begins 200 samples in and fills the other 312. The end is exclusive, so a block at 20,000
// gets nothing. Of five ranges the first four are kept. Empty and negative lengths, and ends past
// the largest 64-bit value, are passed over without losing the good range after them.
TEST (BridgeBlockParts, ClipRangesGiveAtMostFourPiecesAndOverflowingOnesAreSkipped)
{
    constexpr auto max = std::numeric_limits<std::int64_t>::max();
    const struct
    {
        shared::LaneSessionValues session;
        std::int64_t position;
        std::vector<std::pair<int, int>> expected;
    } cases[] = {
        { sessionWith ({ { 10000, 10000 } }), 19800, { { 0, 200 } } },
        { sessionWith ({ { 10000, 10000 } }), 9800, { { 200, 312 } } },
        { sessionWith ({ { 10000, 10000 } }), 20000, {} },
        { sessionWith ({ { 100, 50 }, { 300, 10 } }), 0, { { 100, 50 }, { 300, 10 } } },
        { sessionWith ({ { 0, 10 }, { 20, 10 }, { 40, 10 }, { 60, 10 }, { 80, 10 } }),
          0,
          { { 0, 10 }, { 20, 10 }, { 40, 10 }, { 60, 10 } } },
        { sessionWith ({ { max - 5, 100 }, { 0, 0 }, { 0, -5 }, { 10, 10 } }), 0, { { 10, 10 } } },
        { sessionWith ({ { 0, 1000 } }), max - 100, {} },
    };

    for (const auto& pieceCase : cases)
    {
        const auto found = EditSubstitution::findPieces (pieceCase.session, pieceCase.position, 512);
        // An assert, because the count is the bound for indexing the expected pieces below.
        ASSERT_EQ (found.count, static_cast<int> (pieceCase.expected.size())) << pieceCase.position;

        for (int i = 0; i < found.count; ++i)
        {
            EXPECT_EQ (found.pieces[i].offset, pieceCase.expected[static_cast<std::size_t> (i)].first);
            EXPECT_EQ (found.pieces[i].length, pieceCase.expected[static_cast<std::size_t> (i)].second);
        }
    }
}

namespace
{
/** A lane region in this process's memory, rendered for epoch 1 from origin 0. */
struct LocalRegion
{
    // The order matters: the memory is cleared, the header gets generation 7, the origin sets one
    // channel at 48 kHz for epoch 1, and then blocks are appended to that origin.
    LocalRegion()
    {
        std::memset (layout.get(), 0, sizeof (shared::EditLaneRegionLayout));
        shared::resetLaneHeader (layout.get(), 7);
        shared::beginLaneOrigin (layout.get(), 0, 7, 1, 48000.0, 1);

        std::vector<float> samples (shared::laneBlockFrames);
        const float* channels[1] = { samples.data() };

        for (int block = 0; block < 4; ++block)
        {
            // Each sample holds its own frame number, so a test can tell from a played value which
            // frame was read.
            for (int i = 0; i < shared::laneBlockFrames; ++i)
                samples[static_cast<std::size_t> (i)] =
                    static_cast<float> (block * shared::laneBlockFrames + i);

            shared::appendLaneBlock (layout.get(), channels, 1);
        }
    }

    std::unique_ptr<shared::EditLaneRegionLayout> layout = std::make_unique<shared::EditLaneRegionLayout>();
};
} // namespace

// Each case changes one thing in the good source or asks for frames the ring lacks, so the reason
// returned points to a single check; 0 means played. The case near the largest 64-bit value would
// overflow if its end were simply added up, and must still count as not rendered.
TEST (BridgeBlockParts, APieceIsPlayedOnlyFromARingRenderedForItsEpochGenerationAndRate)
{
    LocalRegion region;
    const EditSubstitution::PieceSource good{ region.layout.get(), 1000, 1, 7, 48000.0 };
    const struct
    {
        const char* what;
        EditSubstitution::PieceSource source;
        int length;
        std::uint32_t reason;
    } cases[] = {
        { "plays", good, 100, 0 },
        { "another epoch", { good.view, 1000, 2, 7, 48000.0 }, 100, 3 },
        { "no epoch yet", { good.view, 1000, 0, 7, 48000.0 }, 100, 3 },
        { "another generation", { good.view, 1000, 1, 8, 48000.0 }, 100, 7 },
        { "another rate", { good.view, 1000, 1, 7, 44100.0 }, 100, 6 },
        { "before the origin", { good.view, -10, 1, 7, 48000.0 }, 5, 8 },
        { "not rendered yet", { good.view, 2000, 1, 7, 48000.0 }, 100, 4 },
        { "far beyond the rendered frames",
          { good.view, std::numeric_limits<std::int64_t>::max() - 50, 1, 7, 48000.0 },
          100,
          4 },
    };

    for (const auto& pieceCase : cases)
    {
        // Fresh buffers and a fresh piece for each case, so nothing played earlier can show up in
        // a later one.
        float editedData[2][128] = {}, outData[2][128] = {};
        float* edited[2] = { editedData[0], editedData[1] };
        float* out[2] = { outData[0], outData[1] };
        BlockPiece piece{ 0, pieceCase.length, false };

        EXPECT_EQ (EditSubstitution::playPiece (pieceCase.source, piece, edited, out, 2), pieceCase.reason)
            << pieceCase.what;
        // The piece is marked as substituted just when it played; later steps such as the seams go
        // by that mark.
        EXPECT_EQ (piece.substituted, pieceCase.reason == 0) << pieceCase.what;
    }

    // A mono ring plays on both channels, from the piece's own frames.
    float editedData[2][128] = {}, outData[2][128] = {};
    float* edited[2] = { editedData[0], editedData[1] };
    float* out[2] = { outData[0], outData[1] };
    // The source's position belongs to the start of the block, so offset 10 reads frame 1,000 + 10
    // = 1,010 and the last sample, 109, reads frame 1,109. Output before the offset stays
    // untouched.
    BlockPiece piece{ 10, 100, false };
    ASSERT_EQ (EditSubstitution::playPiece (good, piece, edited, out, 2), 0u);
    EXPECT_EQ (outData[0][10], 1010.0f);
    EXPECT_EQ (outData[1][109], 1109.0f);
    EXPECT_EQ (outData[0][9], 0.0f);

    // A piece a whole ring behind the writer arrived late.
    std::atomic_ref<std::uint64_t> (region.layout->render.writeHead).store (100000 + 2048);
    // Just the two counters move; the samples, epoch and generation stay valid. Reason 5 therefore
    // comes from the distance between the wanted frames at 1,000 and the writer at 102,048.
    std::atomic_ref<std::uint64_t> (region.layout->render.framesComplete).store (100000 + 2048);
    BlockPiece late{ 0, 100, false };
    EXPECT_EQ (EditSubstitution::playPiece (good, late, edited, out, 2), 5u);
}

// The length is the rate times 0.015, rounded: 44,100 gives 661.5 and so 662. It is at least 1
// even for a rate of 0, because one step of the gain is one over the length.
TEST (BridgeBlockParts, TheRampIsFifteenMillisecondsAndFadesTheEditToTheOriginal)
{
    const struct
    {
        double rate;
        int samples;
    } lengths[] = { { 48000.0, 720 }, { 44100.0, 662 }, { 96000.0, 1440 }, { 10.0, 1 }, { 0.0, 1 } };

    for (const auto& lengthCase : lengths)
        EXPECT_EQ (OriginalEditedMixer::rampLengthFor (lengthCase.rate), lengthCase.samples)
            << lengthCase.rate;

    OriginalEditedMixer mixer;
    mixer.setRampLength (720);
    // With the edit at 0 and the original at 1, each output sample equals the original's gain.
    std::vector<float> editedLeft (512, 0.0f), original (512, 1.0f);
    float* out[1] = { editedLeft.data() };
    const float* originals[1] = { original.data() };

    // Block one: the gain climbs one step per sample; block two reaches the original at 720.
    mixer.applyRamp (out, originals, 1, 512, true, true);
    // The gain moves before the sample is mixed, so the first sample already has 1/720 and the
    // last of 512 has 512/720.
    EXPECT_NEAR (editedLeft[0], 1.0f / 720.0f, 1e-6f);
    EXPECT_NEAR (editedLeft[511], 512.0f / 720.0f, 1e-5f);

    // applyRamp mixes in place, so the edit has to be put back before the second block.
    std::fill (editedLeft.begin(), editedLeft.end(), 0.0f);
    mixer.applyRamp (out, originals, 1, 512, true, true);
    // 512 steps from block one and 208 here make 720, so the ramp ends at index 207 and the gain
    // then stays at 1.
    EXPECT_NEAR (editedLeft[207], 1.0f, 1e-5f);
    EXPECT_EQ (editedLeft[300], 1.0f);
    EXPECT_EQ (mixer.originalGain(), 1.0f);

    // A block that substituted nothing moves the gain back at once by the block's steps.
    mixer.applyRamp (out, originals, 1, 360, false, false);
    // 360 of 720 steps back from 1 leave 0.5. The gain moves even though no edit was there to mix,
    // so a later edit starts from the right point.
    EXPECT_NEAR (mixer.originalGain(), 0.5f, 1e-5f);
}

// A seam is closed by adding the gap between the last sample before it and the first after it,
// then letting that offset shrink linearly to nothing. Here the gap is 0.2, so 48 samples in the
// output is 0.1.
TEST (BridgeBlockParts, ASeamStartsAtThePreviousSampleAndEasesBackWithinNinetySixSamples)
{
    OriginalEditedMixer mixer;
    std::vector<float> left (512, 0.0f);
    std::fill (left.begin(), left.begin() + 100, 0.2f); // the track before the edit

    BlockPieces pieces;
    // The piece runs from 100 to the end of the block, 412 samples, so there is a single seam, at
    // 100.
    pieces.pieces[0] = { 100, 412, true };
    pieces.count = 1;
    float* out[1] = { left.data() };
    mixer.smoothSeams (out, 1, 512, pieces);

    for (int j = 0; j < 96; ++j)
        ASSERT_NEAR (
            left[static_cast<std::size_t> (100 + j)], 0.2f * (1.0f - static_cast<float> (j) / 96.0f), 1e-7f)
            << j;

    // 100 + 96 = 196 is the first sample with no offset left; 99, before the seam, is not changed.
    EXPECT_EQ (left[196], 0.0f);
    EXPECT_EQ (left[99], 0.2f);

    // The next block starts with the track again: its start is pulled to this block's end.
    mixer.rememberBlockEnd (out, 1, 512, OriginalEditedMixer::endsSubstituted (pieces, 512));
    // This block is shorter than 96 samples, so the offset shrinks over its 64 instead and sample
    // 32 comes out as 0.5.
    std::vector<float> next (64, 1.0f);
    float* nextOut[1] = { next.data() };
    // No pieces means the whole block is the track. The seam at its start is known just from what
    // rememberBlockEnd kept, so that call has to come after smoothSeams for one block and before
    // it for the next.
    mixer.smoothSeams (nextOut, 1, 64, BlockPieces{});
    EXPECT_EQ (next[0], 0.0f);
    EXPECT_NEAR (next[32], 1.0f - 1.0f * (1.0f - 32.0f / 64.0f), 1e-6f);
}

namespace
{
/** A preview region in this process's memory with one stream on a lane. */
struct LocalPreview
{
    // Writes the region by byte offset: the header first, then in the lane's block the stream at
    // 0, the frame count at 8, the rate at 16 and the channels at 24. The other lanes stay zero.
    // block points into bytes, so a copy of this struct would still write to the first one's
    // memory.
    explicit LocalPreview (int lane, double rate)
    {
        auto* base = bytes.data();
        const std::uint32_t header[3] = { preview::magic, preview::version, preview::laneCount };
        std::memcpy (base, header, sizeof (header));
        block = base + preview::laneBlockOffset + static_cast<std::size_t> (lane) * preview::laneBlockBytes;
        const std::uint64_t stream = 42;
        const std::uint32_t channels = 2;
        std::memcpy (block, &stream, 8);
        std::memcpy (block + 16, &rate, 8);
        std::memcpy (block + 24, &channels, 4);
    }

    // Takes the running total, not a number to add: write (40000) after write (5000) adds 35,000
    // frames. Frame f holds f on the left and -f on the right at f modulo the ring's length, and
    // the count is stored after the frames it covers.
    void write (std::uint64_t frames)
    {
        for (std::uint64_t f = written; f < frames; ++f)
        {
            const float frame[2] = { static_cast<float> (f), -static_cast<float> (f) };
            std::memcpy (block + preview::framesOffset + (f % preview::ringFrames) * 8, frame, 8);
        }

        written = frames;
        std::memcpy (block + 8, &written, 8);
    }

    std::vector<char> bytes = std::vector<char> (preview::regionBytes, 0);
    char* block = nullptr;
    std::uint64_t written = 0;
};
} // namespace

// The samples name their frames, so each check reads the follower's position straight from the
// output.
TEST (BridgeBlockParts, ThePreviewIsFollowedBehindItsWriterAtTheHostsRateOnly)
{
    LocalPreview region (2, 48000.0);
    region.write (5000);
    PreviewMixer mixer;
    std::vector<float> left (256, 0.0f), right (256, 0.0f);
    float* out[2] = { left.data(), right.data() };

    mixer.mix (region.bytes.data(), 2, 48000.0, out, 2, 256);
    EXPECT_EQ (left[0], 5000.0f - 1024.0f); // starts 1,024 frames behind the writer
    // 5,000 - 1,024 = 3,976 is the first frame, so the last of 256 is 4,231, negative on the right
    // channel.
    EXPECT_EQ (right[255], -(5000.0f - 1024.0f + 255.0f));
    EXPECT_TRUE (mixer.following());

    // Another lane, another rate: nothing is added and the follow state is dropped.
    std::vector<float> silent (256, 0.0f);
    float* silentOut[1] = { silent.data() };
    mixer.mix (region.bytes.data(), 3, 48000.0, silentOut, 1, 256);
    EXPECT_EQ (silent[10], 0.0f);
    EXPECT_FALSE (mixer.following());
    // The stream says 48 kHz and the host now 44.1 kHz; the preview is left out rather than played
    // at the wrong speed.
    mixer.mix (region.bytes.data(), 2, 44100.0, silentOut, 1, 256);
    EXPECT_EQ (silent[10], 0.0f);

    // A reader left more than 16,384 frames behind jumps back to 1,024 behind the writer.
    mixer.mix (region.bytes.data(), 2, 48000.0, silentOut, 1, 256);
    // The call above started afresh at 3,976 and read 256 frames, so the reader stands at 4,232,
    // which is 35,768 behind the new total. It goes on at 38,976.
    region.write (40000);
    // Cleared so that the preview mixed in by the call before cannot take part in the check.
    std::fill (silent.begin(), silent.end(), 0.0f);
    mixer.mix (region.bytes.data(), 2, 48000.0, silentOut, 1, 256);
    EXPECT_EQ (silent[0], 40000.0f - 1024.0f);
}

TEST (BridgeBlockParts, WithATempoMapSmallDriftIsAbsorbedAndLargeDriftStartsAnEpoch)
{
    auto region = std::make_unique<shared::EditLaneRegionLayout>();
    std::memset (region.get(), 0, sizeof (shared::EditLaneRegionLayout));
    const shared::LaneTempoPiece steady{ 0.0, 0.0, 120.0, 120.0 };
    shared::writeLaneTempoMap (region.get(), &steady, 1, 3);

    LaneTempoCopy tempo;
    ASSERT_TRUE (tempo.refresh (region.get()));
    EXPECT_EQ (tempo.pieceCount(), 1);
    // The last argument of writeLaneTempoMap is the version refresh compares, so a new map needs a
    // new one to be taken over.
    EXPECT_FALSE (tempo.refresh (region.get())); // the same version is not copied again

    HostPositionTracker tracker;
    tracker.prepare (48000.0);
    tracker.follow (rolling (48000), 512, 48000.0, tempo, false);
    EXPECT_EQ (tracker.epoch(), 1u);

    // 400 samples off at 48 kHz lies within the 480 of tolerance: the expected position is used.
    const auto absorbed = tracker.follow (rolling (48512 + 400), 512, 48000.0, tempo, false);
    EXPECT_TRUE (absorbed.tempoMapUsed);
    // The next block is expected from the position used, 48,512 + 512 = 49,024, not from the
    // reported 48,912.
    EXPECT_EQ (absorbed.position, 48512);
    EXPECT_EQ (tracker.epoch(), 1u);

    // 500 samples from the expected 49,024 is over the tolerance. Measured from the reported
    // position of the last block it would be just 100, so absorbed drift cannot add up unnoticed.
    tracker.follow (rolling (49024 + 500), 512, 48000.0, tempo, false);
    EXPECT_EQ (tracker.epoch(), 2u);

    // A map of nonsense from the other process never makes a position out of nothing.
    const shared::LaneTempoPiece broken{ 0.0, std::numeric_limits<double>::quiet_NaN(), 120.0, 120.0 };
    shared::writeLaneTempoMap (region.get(), &broken, 1, 4);
    // refresh copies the map without judging its values; the NaN has to be caught where a position
    // is made from it.
    ASSERT_TRUE (tempo.refresh (region.get()));
    // refresh knows nothing of the tracker, so the change is passed on by hand before the next
    // follow.
    tracker.noteTempoMapChanged();
    const auto fallback = tracker.follow (rolling (60000), 512, 48000.0, tempo, false);
    // With no usable position from the map, the host's own sample position is taken.
    EXPECT_EQ (fallback.position, 60000);
    EXPECT_EQ (tracker.epoch(), 3u); // a changed map starts an epoch
}
