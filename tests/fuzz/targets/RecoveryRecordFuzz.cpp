// TELVA's records read back from disk: the first piece of the input is a Dub's recovery record
// (read as the recovery and the Apply read it, with and without a known clip place), the second
// a multi-Dub Apply's group record. A record the reader takes, written again, reads back the same.

#include "FuzzInput.h"

#include "records/GroupRecord.h"
#include "records/RecoveryRecord.h"

using namespace orvantide;
using records::RecoveryRecord;

namespace
{
void checkRecoveryRecord (const juce::File& file, RecoveryRecord::Place place)
{
    RecoveryRecord record;
    juce::String error;

    if (RecoveryRecord::parse (file, record, error, place) != RecoveryRecord::valid)
        return;

    const auto written = fuzz::writeScratchFile ("again/recovery.json", {});
    fuzz::require (RecoveryRecord::write (written, record, error), "a record that was read can be written");

    RecoveryRecord again;
    fuzz::require (RecoveryRecord::parse (written, again, error, place) == RecoveryRecord::valid
                       && records::recoveryRecordToJson (again) == records::recoveryRecordToJson (record),
                   "a record that was read, written again, reads back the same");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::silenceLog();
    const auto pieces = fuzz::splitPieces (fuzz::bytesOf (data, size), 2);
    const auto recordFile = fuzz::writeScratchFile ("session/dub-1/recovery.json", pieces[0]);
    checkRecoveryRecord (recordFile, RecoveryRecord::Place::required);
    checkRecoveryRecord (recordFile, RecoveryRecord::Place::mayBeUnknown);

    if (pieces.size() > 1)
    {
        records::GroupRecord group;
        juce::String error;
        juce::ignoreUnused (records::GroupRecord::read (
            fuzz::writeScratchFile ("session/group.json", pieces[1]), group, error));
    }

    return 0;
}
