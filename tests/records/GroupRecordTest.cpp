/*
 * Checks how a group record and the recovery records of its Dubs are written, read and rolled back
 * together on disk. groupOf and threeMembers build the input; writeWithMembers takes the group and
 * its members, and rollBackMembers uses the same kind of vector to decide which records to restore
 * and which pending renders to delete. Reading answers with a code besides the error text: 0 for a
 * good record, 1 for no file and 2 for a refused one.
 */
#include "records/GroupRecord.h"

#include "RecordFixtures.h"
#include "WavFixtures.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

namespace
{
juce::File folderOf (const orvtest::TemporaryFolder& folder) { return juce::File (folder.path()); }

// The state is "complete", which GroupRecord::write keeps but writeWithMembers does not: the file
// that one leaves reads "pending".
GroupRecord groupOf (std::vector<int32_t> members)
{
    GroupRecord group;
    group.sessionId = "session-1";
    group.lifecycleId = "life-1";
    group.operationId = "group-op";
    group.kind = "commit";
    group.state = "complete";
    group.members = std::move (members);
    return group;
}

/** Three Dubs: the first and third had records before, the second had none. */
std::vector<GroupMember> threeMembers (const juce::File& root)
{
    std::vector<GroupMember> members;

    for (int n = 1; n <= 3; ++n)
    {
        // Each Dub gets its own folder, dub-1 to dub-3, which holds both its recovery file and its
        // pending render.
        const auto folder = root.getChildFile ("dub-" + juce::String (n));
        GroupMember member;
        member.dubNumber = n;
        member.recoveryFile = folder.getChildFile ("recovery.json");
        member.previousRecord = orvtest::validRecoveryRecord (folder);
        // previousRecord is filled in for Dub 2 as well, so this flag alone says that there was no
        // earlier record to go back to.
        member.previousRecordRead = n != 2;
        // Starting from a copy keeps every field not set below equal in the old and the new
        // record.
        member.newRecord = member.previousRecord;
        member.newRecord.state = RecordState::pendingCommit;
        member.newRecord.operationId = "group-op";
        member.newRecord.pendingPath = folder.getChildFile ("aligned-1.wav").getFullPathName();
        // The render must be on disk before its facts are captured in the next step. The rollback
        // tests also need a real file, to see whether it gets deleted.
        orvtest::writeRampWav (juce::File (member.newRecord.pendingPath), 48000, 2, 4800);
        member.newRecord.pending = AudioFileFacts::capture (juce::File (member.newRecord.pendingPath));
        members.push_back (member);
    }

    return members;
}

juce::String textOf (const juce::File& file) { return file.loadFileAsString(); }
} // namespace

TEST (GroupRecordTest, WritesAndReadsBack)
{
    orvtest::TemporaryFolder folder;
    const auto file = folderOf (folder).getChildFile ("session/group.json");
    juce::String error;

    // Nothing here makes the "session" folder, so write has to create it.
    ASSERT_TRUE (GroupRecord::write (file, groupOf ({ 1, 3, 2 }), error)) << error;
    // The whole text is compared, which fixes the key order, the spacing and the closing line
    // break. The members stay in the given order 1, 3, 2 and are not sorted.
    EXPECT_EQ (textOf (file),
               "{\"version\": 1, \"sessionId\": \"session-1\", \"lifecycleId\": \"life-1\", \"operationId\": "
               "\"group-op\", \"kind\": \"commit\", \"state\": \"complete\", \"members\": [1, 3, 2]}\r\n");

    GroupRecord read;
    ASSERT_EQ (GroupRecord::read (file, read, error), 0) << error;
    EXPECT_EQ (read.members, (std::vector<int32_t>{ 1, 3, 2 }));
    EXPECT_EQ (read.kind, "commit");
    EXPECT_FALSE (isPendingOrUncertain (read));

    for (const auto* state : { "pending", "uncertain" })
    {
        read.state = state;
        EXPECT_TRUE (isPendingOrUncertain (read));
    }

    // A plain file stands where the record's parent folder would have to be, so that folder cannot
    // be made and the write must fail.
    const auto blocker = folderOf (folder).getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    EXPECT_FALSE (GroupRecord::write (blocker.getChildFile ("group.json"), read, error));
    EXPECT_EQ (error, "Recovery storage is not writable.");
}

TEST (GroupRecordTest, ReaderRefusals)
{
    orvtest::TemporaryFolder folder;
    const auto file = folderOf (folder).getChildFile ("group.json");
    // All but the last two cases change one part of this valid text, so the refusal can only come
    // from that part. The search strings must match the writer's spacing exactly; otherwise
    // replace changes nothing and the case reads as 0, not 2.
    const juce::String valid = groupRecordToJson (groupOf ({ 1, 2 }));

    // Members must be distinct whole numbers, with 0 and 100 both out of range. A bad entry and a
    // list that is empty or no list at all give different errors.
    const std::pair<juce::String, const char*> cases[] = {
        { valid.replace ("[1, 2]", "[1, 1]"), "The group record names an invalid Dub." },
        { valid.replace ("[1, 2]", "[0]"), "The group record names an invalid Dub." },
        { valid.replace ("[1, 2]", "[100]"), "The group record names an invalid Dub." },
        { valid.replace ("[1, 2]", "[\"2\"]"), "The group record names an invalid Dub." },
        { valid.replace ("[1, 2]", "[1.5]"), "The group record names an invalid Dub." },
        { valid.replace ("[1, 2]", "[]"), "The group record names no Dubs." },
        { valid.replace ("[1, 2]", "3"), "The group record names no Dubs." },
        { valid.replace ("\"state\": \"complete\"", "\"state\": \"committed\""),
          "The group record is incomplete." },
        { valid.replace ("\"kind\": \"commit\"", "\"kind\": \"apply\""), "The group record is incomplete." },
        { valid.replace ("\"group-op\"", "\"\""), "The group record is incomplete." },
        { valid.replace ("\"lifecycleId\": \"life-1\"", "\"lifecycleId\": 5"),
          "The group record is incomplete." },
        { valid.replace ("\"version\": 1", "\"version\": 2"),
          "The group record version is missing or not supported." },
        { valid.replace ("\"version\": 1", "\"version\": 1.5"),
          "The group record version is missing or not supported." },
        { valid.replace ("\"version\": 1,", ""), "The group record version is missing or not supported." },
        { "[1]", "The group record is not valid JSON." },
        { "", "The group record is not valid JSON." },
    };

    for (const auto& [text, expected] : cases)
    {
        ASSERT_TRUE (file.replaceWithText (text));
        // A new record for each case: empty members then show that a refused list is not handed
        // out in part, even for [1, 1], whose first entry is valid by itself.
        GroupRecord read;
        juce::String error;
        EXPECT_EQ (GroupRecord::read (file, read, error), 2) << text;
        EXPECT_EQ (error, expected) << text;
        EXPECT_TRUE (read.members.empty()) << text;
    }

    // Numbers count by value and not by spelling: 1.0 passes as the version and as a Dub, while
    // 1.5 is refused above for both. With 100 refused, 99 is the highest Dub number.
    ASSERT_TRUE (file.replaceWithText (
        valid.replace ("\"version\": 1", "\"version\": 1.0").replace ("[1, 2]", "[1.0, 99]")));
    GroupRecord read;
    juce::String error;
    EXPECT_EQ (GroupRecord::read (file, read, error), 0) << error;
    EXPECT_EQ (read.members, (std::vector<int32_t>{ 1, 99 }));

    // A missing file gives 1 and not 2, so a caller can tell "nothing there" from "there but
    // unusable".
    EXPECT_EQ (GroupRecord::read (folderOf (folder).getChildFile ("none.json"), read, error), 1);
    EXPECT_EQ (error, "No group record is present.");
}

TEST (GroupRecordTest, WriteWithMembersWritesThePendingGroupAndEveryMember)
{
    orvtest::TemporaryFolder folder;
    const auto members = threeMembers (folderOf (folder));
    const auto groupFile = folderOf (folder).getChildFile ("group.json");
    juce::String error;
    // Starts as false, so the check after the call shows that the call itself set it.
    auto cleanup = false;

    ASSERT_TRUE (GroupRecord::writeWithMembers (groupFile, groupOf ({ 1, 2, 3 }), members, error, cleanup))
        << error;
    EXPECT_TRUE (cleanup);

    GroupRecord group;
    ASSERT_EQ (GroupRecord::read (groupFile, group, error), 0);
    EXPECT_EQ (group.state, "pending");

    for (const auto& member : members)
        EXPECT_EQ (textOf (member.recoveryFile), recoveryRecordToJson (member.newRecord) + "\r\n");
}

TEST (GroupRecordTest, AFailedMemberWriteRestoresTheMembersBeforeIt)
{
    orvtest::TemporaryFolder folder;
    auto members = threeMembers (folderOf (folder));
    const auto groupFile = folderOf (folder).getChildFile ("group.json");
    juce::String error;

    // Dub 1 had a record before; Dub 2 had none; Dub 3 cannot be written.
    ASSERT_TRUE (RecoveryRecord::write (members[0].recoveryFile, members[0].previousRecord, error));
    // Taken from disk before the group write, so the later comparison shows that the old text
    // really came back.
    const auto previousText = textOf (members[0].recoveryFile);
    const auto blocker = folderOf (folder).getChildFile ("blocked");
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder should be"));
    // Dub 3 is last in the vector, so Dubs 1 and 2 are the members before the failure that have to
    // be undone.
    members[2].recoveryFile = blocker.getChildFile ("recovery.json");

    auto cleanup = false;
    EXPECT_FALSE (GroupRecord::writeWithMembers (groupFile, groupOf ({ 1, 2, 3 }), members, error, cleanup));
    EXPECT_EQ (error, "Recovery storage is not writable.");
    EXPECT_TRUE (cleanup);
    EXPECT_EQ (textOf (members[0].recoveryFile), previousText);
    // With no earlier record, Dub 2's file is gone again. rollBackMembers treats such a member
    // differently: it leaves the new record, set back to prepared.
    EXPECT_FALSE (members[1].recoveryFile.exists());
    EXPECT_FALSE (groupFile.exists());
    EXPECT_EQ (textOf (blocker), "a file where a folder should be");

    // A group that cannot even be written touches no member.
    EXPECT_FALSE (GroupRecord::writeWithMembers (
        blocker.getChildFile ("group.json"), groupOf ({ 1 }), members, error, cleanup));
    EXPECT_EQ (error, "Recovery storage is not writable.");
    EXPECT_FALSE (members[1].recoveryFile.exists());
}

TEST (GroupRecordTest, RollBackRestoresRecordsAndDeletesOnlyOwnPendingRenders)
{
    orvtest::TemporaryFolder folder;
    auto members = threeMembers (folderOf (folder));
    juce::String error;
    bool cleanup = false;
    ASSERT_TRUE (GroupRecord::writeWithMembers (
        folderOf (folder).getChildFile ("group.json"), groupOf ({ 1, 2, 3 }), members, error, cleanup));

    // Dub 3's pending path names its active file in another case: that file must stay.
    const auto dub3Active = juce::File (members[2].newRecord.activePath);
    // Only the case differs, so a plain comparison of the two paths would miss the match. Where
    // the file system ignores case, deleting the pending path would then delete the active file.
    members[2].newRecord.pendingPath = members[2].newRecord.activePath.toUpperCase();
    const auto untouched = textOf (members[0].recoveryFile);

    // The index is a position in the vector and not a Dub number: 1 starts at Dub 2 and leaves Dub
    // 1 alone.
    ASSERT_TRUE (GroupRecord::rollBackMembers (members, 1, error)) << error;
    EXPECT_EQ (textOf (members[0].recoveryFile), untouched) << "members before the first index stay";
    EXPECT_TRUE (juce::File (members[0].newRecord.pendingPath).existsAsFile());

    EXPECT_FALSE (juce::File (members[1].newRecord.pendingPath).exists()) << "the pending render is deleted";
    RecoveryRecord restored;
    ASSERT_EQ (RecoveryRecord::parse (members[1].recoveryFile, restored, error), 0) << error;
    EXPECT_EQ (restored.state, RecordState::prepared) << "no previous record: the new one, back to prepared";
    // Path and facts are cleared together, so the record no longer points to the render that was
    // just deleted. The operation id stays.
    EXPECT_TRUE (restored.pendingPath.isEmpty());
    EXPECT_EQ (restored.pending, AudioFileFacts());
    EXPECT_EQ (restored.operationId, "group-op");

    EXPECT_EQ (textOf (members[2].recoveryFile), recoveryRecordToJson (members[2].previousRecord) + "\r\n");
    EXPECT_TRUE (dub3Active.existsAsFile());
}

TEST (GroupRecordTest, RollBackGoesOnAfterAFailedWrite)
{
    orvtest::TemporaryFolder folder;
    auto members = threeMembers (folderOf (folder));
    const auto blocker = folderOf (folder).getChildFile ("blocked");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // The first member is the one that cannot be written, so the files of Dubs 2 and 3 can only
    // appear if the rollback goes on after the failure.
    members[0].recoveryFile = blocker.getChildFile ("recovery.json");
    // Dub 2's pending path is not absolute, and its record must be written all the same.
    members[1].newRecord.pendingPath = "relative/aligned.wav";

    juce::String error;
    // A negative index acts like 0: all three members are handled. No group write came first, so
    // the record files found below were made by this call.
    EXPECT_FALSE (GroupRecord::rollBackMembers (members, -4, error));
    EXPECT_EQ (error, "Recovery storage is not writable.");
    EXPECT_TRUE (members[1].recoveryFile.existsAsFile());
    EXPECT_TRUE (members[2].recoveryFile.existsAsFile());
    // The render is deleted although Dub 1's record could not be written; one step does not wait
    // for the other's success.
    EXPECT_FALSE (juce::File (members[0].newRecord.pendingPath).exists());
}
