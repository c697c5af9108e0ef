/*
 * Serves a plug-in's reads and writes of its document archive from byte vectors in memory. Each
 * call looks its reference up in the shared set, so the buffer must be registered before the
 * plug-in stores or restores and stay alive meanwhile. Writes may come in any order.
 */
#include "ara/SessionArchivingController.h"

#include <cstring>

namespace orvantide::ara::ara_session_detail
{
namespace
{
    /** A range of length bytes from position that lies within the limit, without overflow. */
    bool rangeWithin (std::int64_t position, std::int64_t length, std::int64_t limit)
    {
        // With a limit of 100, position 90 and length 20 are refused, since 20 exceeds the 10
        // left.
        return position >= 0 && length >= 0 && position <= limit && length <= limit - position;
    }
} // namespace

std::int64_t SessionArchivingController::getArchiveSize (araport::ArchiveReaderHostRef archive)
{
    const auto* buffer = buffers.find (archive);
    return buffer != nullptr ? static_cast<std::int64_t> (buffer->bytes.size()) : 0;
}

bool SessionArchivingController::readBytesFromArchive (araport::ArchiveReaderHostRef archive,
                                                       std::int64_t position,
                                                       std::int64_t length,
                                                       std::uint8_t* destination)
{
    const auto* buffer = buffers.find (archive);

    // A null destination is accepted only for a length of 0.
    if (buffer == nullptr || (destination == nullptr && length > 0)
        || ! rangeWithin (position, length, static_cast<std::int64_t> (buffer->bytes.size())))
        return false;

    if (length > 0)
        std::memcpy (destination, buffer->bytes.data() + position, static_cast<std::size_t> (length));

    return true;
}

bool SessionArchivingController::writeBytesToArchive (araport::ArchiveWriterHostRef archive,
                                                      std::int64_t position,
                                                      std::int64_t length,
                                                      const std::uint8_t* source)
{
    auto* buffer = buffers.find (archive);

    if (buffer == nullptr || (source == nullptr && length > 0)
        || ! rangeWithin (position, length, maximumArchiveSize))
        return false;

    const auto end = static_cast<std::size_t> (position + length);

    // A write beyond the end fills the gap with zeros: 10 bytes at position 100 of an empty buffer
    // make it 110 long.
    if (end > buffer->bytes.size())
        buffer->bytes.resize (end, 0);

    if (length > 0)
        std::memcpy (buffer->bytes.data() + position, source, static_cast<std::size_t> (length));

    return true;
}

const char* SessionArchivingController::getDocumentArchiveId (araport::ArchiveReaderHostRef archive)
{
    const auto* buffer = buffers.find (archive);
    // The pointer belongs to the buffer's string and holds only while that string lives unchanged.
    return buffer != nullptr ? buffer->archiveId.c_str() : nullptr;
}
} // namespace orvantide::ara::ara_session_detail
