// The KIVO recovery journal read back from disk: the pieces of the input are the journal's active
// record, one held record and the lock of an uncertain warped preparation. Each is read as the
// journal reads it, the open items are listed and described as the panels and the main window
// show them, and the unsaved Applies are counted.

#include "FuzzInput.h"

#include "records/EditRecoveryStore.h"

using namespace orvantide;
using records::EditRecoveryStore;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::silenceLog();
    const auto pieces = fuzz::splitPieces (fuzz::bytesOf (data, size), 3);
    const auto journal = fuzz::scratchFolder().getChildFile ("journal");
    journal.deleteRecursively();

    const char* const names[] = { EditRecoveryStore::activeRecordName,
                                  "edit-recovery-held-20240409-123015.json",
                                  EditRecoveryStore::warpedLockName };

    for (std::size_t i = 0; i < pieces.size(); ++i)
        fuzz::writeScratchFile (juce::String ("journal/") + names[i], pieces[i]);

    const auto active = journal.getChildFile (EditRecoveryStore::activeRecordName);
    records::RecoveryRecord record;
    juce::String error;
    juce::ignoreUnused (EditRecoveryStore::readRecord (active, record, error));

    int32_t track = 0;
    double start = 0.0;
    juce::ignoreUnused (EditRecoveryStore::readRecordPlace (active, track, start));

    const auto items = EditRecoveryStore::loadOpenRecords (journal);

    for (const auto& item : items)
        juce::ignoreUnused (EditRecoveryStore::describeHeldRecord (item));

    juce::ignoreUnused (EditRecoveryStore::summariseHeldRecords (items),
                        EditRecoveryStore::countUnsavedCommits (journal));
    return 0;
}
