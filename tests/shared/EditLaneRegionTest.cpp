/*
 * Pins the shared lane region's behaviour and its byte layout. The tests write through the region
 * functions and read back through other functions, through the layout struct, or at fixed byte
 * offsets, so a moved or resized field fails here even when writer and reader still agree with
 * each other. Each region lives in zeroed ordinary memory that stands in for a mapping, and each
 * test makes its own, so no state passes between tests. The counters in the region carry over from
 * one write to the next, so the order of calls within a test matters.
 */
#include "shared/EditLaneRegion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace orvantide::shared;

namespace
{
/** A lane region in ordinary memory, aligned as a mapping is. */
struct RegionBytes
{
    // Runs after the member below is built. The memset also clears padding and whatever default
    // member values the layout may have, so the region starts as all zero bytes.
    RegionBytes() { std::memset (layout.get(), 0, sizeof (EditLaneRegionLayout)); }

    std::unique_ptr<EditLaneRegionLayout> layout = std::make_unique<EditLaneRegionLayout>();
    void* view() { return layout.get(); }
    const unsigned char* bytes() const { return reinterpret_cast<const unsigned char*> (layout.get()); }

    // Copies the bytes out instead of casting the pointer, which keeps the read free of alignment
    // and aliasing rules. The offset is not range-checked, and T must have the exact width of the
    // field being read.
    template <typename T>
    T at (std::size_t offset) const
    {
        T value;
        std::memcpy (&value, bytes() + offset, sizeof (T));
        return value;
    }
};

// Fills a snapshot that the transport reader accepts: it carries the current transport version and
// the same value in both publish counters. A test that wants a refused block changes one field of
// it.
BridgeTransportSnapshot playingAt (std::int64_t position)
{
    BridgeTransportSnapshot snapshot;
    snapshot.transportVersion = laneTransportVersion;
    snapshot.publishCounter = 7;
    snapshot.secondPublishCounter = 7;
    snapshot.projectSampleRate = 48000.0;
    snapshot.hostMaximumBlock = 256;
    snapshot.projectSamplePosition = position;
    snapshot.playing = true;
    snapshot.tempo = 120.0;
    snapshot.discontinuityCounter = 1;
    snapshot.discontinuityPosition = position;
    return snapshot;
}
} // namespace

// The offsets are written as plain numbers so that they do not follow a change in the struct. The
// version has to stand at both 8 and 188, and the value given to the reset at both 192 and 1320.
TEST (EditLaneRegion, AResetHeaderHasTheMagicVersionAndReadyAtTheirBytes)
{
    RegionBytes region;
    resetLaneHeader (region.view(), 0x1122334455667788ULL);

    // The magic's bytes, least significant first: "ORVNKIVO" backwards.
    const unsigned char magicBytes[] = { 'O', 'V', 'I', 'K', 'N', 'V', 'R', 'O' };
    EXPECT_EQ (std::memcmp (region.bytes(), magicBytes, 8), 0);
    EXPECT_EQ (region.at<std::uint32_t> (8), 5u);
    EXPECT_EQ (region.at<std::uint32_t> (12), 1u);
    EXPECT_EQ (region.at<std::uint32_t> (188), 5u);
    EXPECT_EQ (region.at<std::uint64_t> (192), 0x1122334455667788ULL);
    EXPECT_EQ (region.at<std::uint64_t> (1320), 0x1122334455667788ULL);
    EXPECT_EQ (region.at<std::uint32_t> (212), 0u);
    EXPECT_TRUE (isLaneRegionValid (region.view()));
}

// The transport is written first so that its sequence is 2, not 0, when the reset comes; otherwise
// the check for 0 would prove nothing. The reset zeroes the sequence, token, states and counts,
// but leaves the position, the instance counter, the release value and the bulk data. Tempo piece
// 0 keeps its 97.0 while pieceCount drops to 0, so pieces may only be read up to the count.
TEST (EditLaneRegion, AResetKeepsWhatOnlyOthersWriteAndClearsTheRest)
{
    RegionBytes region;
    auto& layout = *region.layout;
    writeBridgeTransport (region.view(), playingAt (4800));
    layout.lease.instanceCounter = 9;
    layout.lease.token = 4;
    layout.session.mainRelease = 0xABCD;
    layout.session.engaged = 1;
    layout.session.sessionState = 5;
    layout.render.framesComplete = 2048;
    layout.render.renderEpoch = 3;
    layout.tempo.pieces[0].startBpm = 97.0;
    layout.tempo.pieceCount = 1;
    layout.rings[1][10] = 0.25f;

    resetLaneHeader (region.view(), 0);

    EXPECT_EQ (layout.transport.sequence, 0u);
    EXPECT_EQ (layout.transport.projectSamplePosition, 4800);
    EXPECT_EQ (layout.lease.instanceCounter, 9u);
    EXPECT_EQ (layout.lease.token, 0u);
    EXPECT_EQ (layout.session.mainRelease, 0xABCDu);
    EXPECT_EQ (layout.session.engaged, 0u);
    EXPECT_EQ (layout.session.sessionState, 0u);
    EXPECT_EQ (layout.render.framesComplete, 0u);
    EXPECT_EQ (layout.render.renderEpoch, 0u);
    EXPECT_EQ (layout.tempo.pieceCount, 0u);
    EXPECT_EQ (layout.tempo.pieces[0].startBpm, 97.0);
    EXPECT_EQ (layout.rings[1][10], 0.25f);
}

TEST (EditLaneRegion, ValidityNeedsMagicVersionAndReady)
{
    // The two results are separate fields because both can be false: a region that is not ready,
    // or has no known magic, is neither valid nor of another version.
    struct Case
    {
        const char* what;
        std::uint64_t magic;
        std::uint32_t version;
        std::uint32_t ready;
        bool valid;
        bool otherVersion;
    };

    // Only the row with the right magic, ready set and version 4 counts as another version. A
    // foreign magic with version 5 does not, so the version number means nothing until the magic
    // matches.
    const Case cases[] = {
        { "all present", laneRegionMagic, 5, 1, true, false },
        { "being rewritten", laneRegionMagic, 5, 0, false, false },
        { "another layout", laneRegionMagic, 4, 1, false, true },
        { "zero-filled", 0, 0, 0, false, false },
        { "foreign magic", 0x1234, 5, 1, false, false },
    };

    for (const auto& c : cases)
    {
        RegionBytes region;
        region.layout->magic = c.magic;
        region.layout->layoutVersion = c.version;
        region.layout->ready = c.ready;
        EXPECT_EQ (isLaneRegionValid (region.view()), c.valid) << c.what;
        EXPECT_EQ (isLaneRegionOtherVersion (region.view()), c.otherVersion) << c.what;
    }

    // Null is a permitted argument and reads as not valid.
    EXPECT_FALSE (isLaneRegionValid (nullptr));
}

TEST (EditLaneRegion, TheTransportReadGivesOnlyWholeCopiesOfItsOwnVersion)
{
    RegionBytes region;
    BridgeTransportSnapshot read;

    writeBridgeTransport (region.view(), playingAt (96000));
    ASSERT_TRUE (readBridgeTransport (region.view(), read, 64));
    EXPECT_EQ (read.projectSamplePosition, 96000);
    EXPECT_TRUE (read.playing);
    EXPECT_EQ (read.hostMaximumBlock, 256u);
    EXPECT_EQ (region.at<std::uint32_t> (16), 2u) << "one write moves the counter by two";
    EXPECT_EQ (region.at<std::int64_t> (56), 96000);

    // A writer that stopped half way leaves the counter odd: no data, the snapshot untouched.
    region.layout->transport.sequence = 3;
    // Cleared so that the 96000 from the earlier read cannot remain; a position of 0 after the
    // failed read then shows that the output was not written.
    read = {};
    EXPECT_FALSE (readBridgeTransport (region.view(), read, 64));
    EXPECT_EQ (read.projectSamplePosition, 0);

    // The repair moves exactly that odd value on, and then the block reads again.
    EXPECT_FALSE (repairStuckTransportSequence (region.view(), 5));
    // The caller passes the odd value it saw. 5 does not match the stored 3, so that call changes
    // nothing; 3 matches and the counter becomes 4, which is even and readable again.
    EXPECT_TRUE (repairStuckTransportSequence (region.view(), 3));
    EXPECT_EQ (transportSequence (region.view()), 4u);
    EXPECT_TRUE (readBridgeTransport (region.view(), read, 64));

    // A block of version 4 counts as a failed read.
    auto older = playingAt (10);
    older.transportVersion = 4;
    writeBridgeTransport (region.view(), older);
    EXPECT_FALSE (readBridgeTransport (region.view(), read, 64));
}

TEST (EditLaneRegion, TheSessionReadNeverIndexesPastTheRangeTable)
{
    RegionBytes region;
    LaneSessionValues values;
    values.generation = 42;
    values.sessionState = 4;
    values.clipRangeCount = 2;
    values.clipRanges[0] = { 100, 50 };
    values.clipRanges[1] = { 400, 10 };
    writeLaneSession (region.view(), values);

    LaneSessionValues read;
    ASSERT_TRUE (readLaneSession (region.view(), read, 16));
    EXPECT_EQ (read.generation, 42u);
    EXPECT_EQ (read.clipRangeCount, 2u);
    EXPECT_EQ (read.clipRanges[1].start, 400);
    EXPECT_EQ (region.at<std::uint32_t> (280), 2u);
    // The range table starts at byte 288 and each entry takes 16 bytes, so the start of entry 1
    // lies at 304.
    EXPECT_EQ (region.at<std::int64_t> (288 + 16), 400);

    // A count written by a faulty or hostile writer is held to the table's 64 entries.
    region.layout->session.clipRangeCount = 100000;
    // An oversized count does not fail the read: 100000 comes back as 64, so a loop over
    // clipRanges up to clipRangeCount stays inside the table.
    ASSERT_TRUE (readLaneSession (region.view(), read, 16));
    EXPECT_EQ (read.clipRangeCount, 64u);
}

TEST (EditLaneRegion, BlocksGoIntoTheRingsAtTheirFramesModuloTheRingSize)
{
    RegionBytes region;
    // The checks after the loop find these arguments again: 1000 as the origin, 77 as the
    // generation and 5 as the epoch.
    beginLaneOrigin (region.view(), 1000, 77, 2, 48000.0, 5);

    std::vector<float> left (laneBlockFrames), right (laneBlockFrames);
    const float* channels[] = { left.data(), right.data() };
    // Two blocks more than fit in the ring, so the last ones land on top of the oldest.
    const int blocks = laneRingFrames / laneBlockFrames + 2; // wraps once

    for (int block = 0; block < blocks; ++block)
    {
        // Every frame holds its block's index, negated on the right channel, so a block in the
        // wrong place, stale data or swapped channels would show as a wrong value.
        for (int i = 0; i < laneBlockFrames; ++i)
        {
            left[std::size_t (i)] = float (block);
            right[std::size_t (i)] = -float (block);
        }

        appendLaneBlock (region.view(), channels, 2);
    }

    const auto state = readLaneRenderBlock (region.view());
    EXPECT_EQ (state.renderEpoch, 5u);
    EXPECT_EQ (state.renderOrigin, 1000);
    EXPECT_EQ (state.renderGeneration, 77u);
    EXPECT_EQ (state.framesComplete, std::uint64_t (blocks) * laneBlockFrames);
    // The head counts total frames and runs on past the ring size; the modulo is applied only when
    // a ring index is formed.
    EXPECT_EQ (state.writeHead, state.framesComplete);

    const auto lastBlockStart = (std::uint64_t (blocks - 1) * laneBlockFrames) % laneRingFrames;
    EXPECT_EQ (region.layout->rings[0][lastBlockStart], float (blocks - 1));
    EXPECT_EQ (region.layout->rings[1][lastBlockStart + 511], -float (blocks - 1));
}

// 1024 pieces are the most the table takes. With 1025 the map is not cut short: the count becomes
// 0 while the version still moves on to 4, so a reader can tell that a new map was published.
TEST (EditLaneRegion, TempoMapsOfMoreThan1024PiecesArePublishedEmpty)
{
    RegionBytes region;
    std::vector<LaneTempoPiece> pieces (1025, LaneTempoPiece{ 0.0, 0.0, 120.0, 120.0 });

    writeLaneTempoMap (region.view(), pieces.data(), 1024, 3);
    EXPECT_EQ (region.at<std::uint32_t> (1408), 1024u);
    EXPECT_EQ (laneTempoMapVersion (region.view()), 3u);

    writeLaneTempoMap (region.view(), pieces.data(), 1025, 4);
    EXPECT_EQ (region.at<std::uint32_t> (1408), 0u);
    EXPECT_EQ (region.at<std::uint32_t> (1404), 4u);
    EXPECT_EQ (region.at<std::uint32_t> (1400), 4u) << "two writes, two steps of two";
}

TEST (EditLaneRegion, LaneAndObjectNames)
{
    struct Case
    {
        std::string regionName;
        std::string objectName;
    };

    // Each byte of the region name becomes two upper-case hex digits behind the prefix: "/a" is 2F
    // and 61, giving "2F61". An empty name gives an empty result, not the bare prefix.
    const Case cases[] = {
        { "/a", "Local\\Orvantide.2F61" },
        { "/ovedit.v1", "Local\\Orvantide.2F6F76656469742E7631" },
        { "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sharedRegionObjectName (c.regionName), c.objectName) << c.regionName;

    // Lane 0 uses the base name with no suffix; the other lanes tested append a dot and their
    // number.
    EXPECT_EQ (laneRegionName (laneRegionBaseName, 0), "/ovedit.v1");
    const auto lane3 = laneRegionName (laneRegionBaseName, 3);
    EXPECT_EQ (lane3, "/ovedit.v1.3");
    // Ten characters of base name plus ".3" make 12, which at two hex digits each gives the 24
    // added on the next check.
    EXPECT_EQ (lane3.size(), 12u);
    EXPECT_EQ (sharedRegionObjectName (lane3).size(), std::string ("Local\\Orvantide.").size() + 24);
    EXPECT_EQ (laneRegionName (laneRegionBaseName, 7), "/ovedit.v1.7");
}

// The codes are written as plain numbers, so renumbering a state or reason fails here. 9 and 17
// each follow directly on the last code with a text of its own and must give "Unknown".
TEST (EditLaneRegion, StateAndReasonTexts)
{
    EXPECT_STREQ (editSessionStateText (0), "Idle");
    EXPECT_STREQ (editSessionStateText (2), "Loading editor");
    EXPECT_STREQ (editSessionStateText (5), "Realtime playback");
    EXPECT_STREQ (editSessionStateText (8), "Error");
    EXPECT_STREQ (editSessionStateText (9), "Unknown");
    EXPECT_STREQ (fallbackReasonText (0), "None");
    EXPECT_STREQ (fallbackReasonText (2), "Orvantide closed");
    EXPECT_STREQ (fallbackReasonText (10), "Another KIVO Bridge");
    EXPECT_STREQ (fallbackReasonText (16), "Edit is for another track");
    EXPECT_STREQ (fallbackReasonText (17), "Unknown");
}
