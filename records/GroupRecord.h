#pragma once

#include "records/RecoveryRecord.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace orvantide::records
{
/** One Dub that a TELVA group Apply or Revert touches, with the recovery records before and after. */
struct GroupMember
{
    int32_t dubNumber = 0;
    juce::File recoveryFile;
    RecoveryRecord newRecord;
    RecoveryRecord previousRecord;
    bool previousRecordRead = false;
};

/** "group.json": the Dubs one TELVA group Apply or Revert touches, written before Live is changed.
    Readers return 0 valid, 1 no file, 2 invalid with one user-ready sentence per cause. */
struct GroupRecord
{
    int32_t version = 1;
    juce::String sessionId;
    juce::String lifecycleId;
    juce::String operationId;
    juce::String kind;
    juce::String state;
    std::vector<int32_t> members;

    static int read (const juce::File& file, GroupRecord& recordOut, juce::String& errorOut);

    static bool write (const juce::File& file, const GroupRecord& record, juce::String& errorOut);

    /** Writes the group in state "pending", then each member's new recovery record in list order.
        When a member fails, the members before it are put back (previous record written again, or
        the record file deleted when there was none) and the group file is deleted; cleanupOut
        tells whether the disk is back where it was. */
    static bool writeWithMembers (const juce::File& groupFile,
                                  const GroupRecord& record,
                                  const std::vector<GroupMember>& members,
                                  juce::String& errorOut,
                                  bool& cleanupOut);

    /** Rolls members back from firstIndex on: deletes each pending render that is none of the
        member's other files and restores its previous record (or marks the new one "prepared").
        True only when every write succeeded; a failure does not stop the loop. */
    static bool
    rollBackMembers (const std::vector<GroupMember>& members, int firstIndex, juce::String& errorOut);
};

/** The group's state is "pending" or "uncertain". */
bool isPendingOrUncertain (const GroupRecord& record);

/** The one-line JSON text of a group record, without its line end. */
juce::String groupRecordToJson (const GroupRecord& record);
} // namespace orvantide::records
