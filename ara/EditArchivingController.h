#pragma once

#include "ara/port/AraHostControllers.h"

namespace orvantide::ara::edit_ara
{
/** KIVO documents are never stored or restored: every archive is empty and every read or
    write fails. [plug-in threads] */
class EditArchivingController final : public araport::IArchivingController
{
public:
    std::int64_t getArchiveSize (araport::ArchiveReaderHostRef) override { return 0; }

    bool
    readBytesFromArchive (araport::ArchiveReaderHostRef, std::int64_t, std::int64_t, std::uint8_t*) override
    {
        return false;
    }

    bool writeBytesToArchive (araport::ArchiveWriterHostRef,
                              std::int64_t,
                              std::int64_t,
                              const std::uint8_t*) override
    {
        return false;
    }

    void notifyDocumentArchivingProgress (float) override {}
    void notifyDocumentUnarchivingProgress (float) override {}
    const char* getDocumentArchiveId (araport::ArchiveReaderHostRef) override { return nullptr; }
};
} // namespace orvantide::ara::edit_ara
