/*
 * Drives the archive callbacks of SessionArchivingController through a registered in-memory
 * buffer: writes past the end grow it, reads must lie wholly inside it, and a reference stops
 * working once its buffer is removed.
 */
#include "ara/SessionArchivingController.h"

#include <gtest/gtest.h>

using orvantide::ara::ara_session_detail::ArchiveBuffer;
using orvantide::ara::ara_session_detail::SessionArchivingController;
namespace araport = orvantide::araport;

TEST (SessionArchivingController, WritesGrowTheArchiveAndReadsStayInside)
{
    SessionArchivingController archiving;
    ArchiveBuffer buffer;
    buffer.archiveId = "telva";
    const auto writer = archiving.buffers.add<araport::ArchiveWriterHostRef> (buffer);
    // Writer and reader are the same reference under two types, so a single registration serves
    // both directions.
    const auto reader = reinterpret_cast<araport::ArchiveReaderHostRef> (writer);
    const std::uint8_t ten[10] = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };

    // Writing 10 bytes at 100 into an empty buffer makes it 110 bytes long, with the gap of 100
    // filled with zeros.
    ASSERT_TRUE (archiving.writeBytesToArchive (writer, 100, 10, ten));
    ASSERT_EQ (archiving.getArchiveSize (reader), 110);
    EXPECT_EQ (std::count (buffer.bytes.begin(), buffer.bytes.begin() + 100, 0), 100);
    EXPECT_STREQ (archiving.getDocumentArchiveId (reader), "telva");

    std::uint8_t back[10] = {};
    EXPECT_TRUE (archiving.readBytesFromArchive (reader, 100, 10, back));
    EXPECT_EQ (std::memcmp (back, ten, 10), 0);

    struct Case
    {
        std::int64_t position;
        std::int64_t length;
    };

    // With 110 bytes held, 101+10 ends one byte too far and 110+1 starts at the end. The last case
    // would overflow if position and length were simply added. For writes the offset moves each
    // range to the size limit, where even -1+2 ends one byte past it.
    for (const auto [position, length] : { Case{ 101, 10 },
                                           Case{ 110, 1 },
                                           Case{ -1, 2 },
                                           Case{ 0, -1 },
                                           Case{ 1, std::numeric_limits<std::int64_t>::max() } })
    {
        SCOPED_TRACE (std::to_string (position) + "+" + std::to_string (length));
        EXPECT_FALSE (archiving.readBytesFromArchive (reader, position, length, back));
        EXPECT_FALSE (archiving.writeBytesToArchive (
            writer, position + SessionArchivingController::maximumArchiveSize, length, ten));
    }

    // Buffers the session no longer registers, and references never handed out, are refused.
    archiving.buffers.remove (buffer);
    EXPECT_FALSE (archiving.writeBytesToArchive (writer, 0, 1, ten));
    EXPECT_EQ (archiving.getArchiveSize (reader), 0);
    EXPECT_EQ (archiving.getDocumentArchiveId (reader), nullptr);
    // The test still owns the buffer after removal; its unchanged size shows the refused write
    // left it alone.
    EXPECT_EQ (buffer.bytes.size(), 110u);
}
