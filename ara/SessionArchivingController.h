#pragma once

#include "ara/port/AraHostControllers.h"
#include "ara/port/HostReferenceSet.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvantide::ara::ara_session_detail
{
/** The bytes of one stored or restored TELVA document, and the archive id handed with them. */
struct ArchiveBuffer
{
    std::vector<std::uint8_t> bytes;
    std::string archiveId;
};

/** Moves a TELVA document's archive between the plug-in and memory. Only buffers the session
    registered for the call in progress are used; any other reference is refused.
    [plug-in threads] */
class SessionArchivingController final : public araport::IArchivingController
{
public:
    /** The largest archive a plug-in may write: far above any aligner's session data, and low
        enough that a runaway position cannot exhaust memory. */
    static constexpr std::int64_t maximumArchiveSize = std::int64_t{ 1 } << 30;

    std::int64_t getArchiveSize (araport::ArchiveReaderHostRef archive) override;
    bool readBytesFromArchive (araport::ArchiveReaderHostRef archive,
                               std::int64_t position,
                               std::int64_t length,
                               std::uint8_t* buffer) override;
    bool writeBytesToArchive (araport::ArchiveWriterHostRef archive,
                              std::int64_t position,
                              std::int64_t length,
                              const std::uint8_t* buffer) override;
    void notifyDocumentArchivingProgress (float) override {}
    void notifyDocumentUnarchivingProgress (float) override {}
    const char* getDocumentArchiveId (araport::ArchiveReaderHostRef archive) override;

    /** The set the session registers its buffers in while the plug-in uses them. */
    araport::HostReferenceSet<ArchiveBuffer> buffers;
};
} // namespace orvantide::ara::ara_session_detail
