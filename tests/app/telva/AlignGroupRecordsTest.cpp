/*
 * Pins down where alignment files live on disk and how a group of dub commits is settled when it
 * stops before the end. The first test compares computed paths and display names and writes
 * nothing itself. The second drives one AlignGroupRecords object through a sequence in which each
 * step relies on the state left by the last: write the group record, settle with nothing pending,
 * settle a stopped group, then settle an uncertain one. Results are read back from a temporary
 * folder and from the captured log.
 */
#include "app/telva/AlignGroupRecords.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

namespace
{
using namespace orvantide::app;

// Both tracks are marked present even when their lifecycle ids are empty, so the tests can
// exercise the folder name fallbacks.
orvantide::bridge::LiveSession
listWith (const juce::String& sessionId, const juce::String& dubLifecycle, const juce::String& guideLifecycle)
{
    orvantide::bridge::LiveSession list;
    list.sessionId = sessionId;
    list.hasGuide = list.hasDub = true;
    list.dub.lifecycleId = dubLifecycle;
    list.guide.lifecycleId = guideLifecycle;
    return list;
}

// The recovery path comes from the same helper the first test checks, and the record starts as
// pendingCommit, so a later "prepared" on disk shows a rollback.
GroupMember memberFor (const SessionStore& store, const orvantide::bridge::LiveSession& list, int dubNumber)
{
    GroupMember member;
    member.dubNumber = dubNumber;
    member.recoveryFile = alignfiles::alignRecoveryFile (store, list, dubNumber);
    member.newRecord.operationId = "op-7";
    member.newRecord.state = "pendingCommit";
    member.newRecord.sessionId = list.sessionId;
    return member;
}
} // namespace

TEST (AlignFilesTest, EveryRoleHasItsPlaceInTheSessionFolder)
{
    orvtest::TemporaryFolder folder;
    const SessionStore store{ juce::File (folder.path()) };
    const auto sessions = store.sessionsFolder();

    const auto legacy = listWith ("s1", "", "");
    EXPECT_EQ (alignfiles::alignSessionRecoveryFile (store, legacy),
               sessions.getChildFile ("s1-legacy/recovery.json"));

    // Nothing in "/:" survives into the folder name, so "session" replaces it; with no dub id the
    // guide's id becomes the suffix, giving session-g-2.
    const auto odd = listWith ("/:", "", "g-2");
    EXPECT_EQ (alignfiles::guideFileFor (store, odd), sessions.getChildFile ("session-g-2/guide.wav"));

    // With both ids set, the dub's wins: s1-d-1, not s1-g-2.
    const auto list = listWith ("s1", "d-1", "g-2");
    const auto folderOf = sessions.getChildFile ("s1-d-1");
    // Dub 1 and anything below it share the session folder itself; numbered subfolders begin at
    // dub 2.
    for (const int dub : { 1, 0, -3 })
    {
        EXPECT_EQ (alignfiles::alignDubFile (store, list, dub), folderOf.getChildFile ("dub.wav")) << dub;
        EXPECT_EQ (alignfiles::alignRecoveryFile (store, list, dub), folderOf.getChildFile ("recovery.json"))
            << dub;
    }
    EXPECT_EQ (alignfiles::alignDubFile (store, list, 2), folderOf.getChildFile ("dub-2/dub.wav"));
    EXPECT_EQ (alignfiles::alignRecoveryFile (store, list, 3), folderOf.getChildFile ("dub-3/recovery.json"));
    EXPECT_EQ (alignfiles::alignGroupFile (store, list), folderOf.getChildFile ("group.json"));
    EXPECT_EQ (alignfiles::dubFileFor (store, list), folderOf.getChildFile ("dub.wav"));

    auto named = list;
    named.dub.name = "Lead";
    // Dub 2 now exists but has no name, while dub 9 is past the end of the list; both fall back to
    // the number.
    named.extraDubs.resize (1);
    EXPECT_EQ (alignfiles::dubDisplayName (named, 1), "Lead");
    EXPECT_EQ (alignfiles::dubDisplayName (named, 2), "Dub 2");
    EXPECT_EQ (alignfiles::dubDisplayName (named, 9), "Dub 9");
}

TEST (AlignGroupRecordsTest, AGroupStoppedPartWayRestoresTheRestAndSaysWhere)
{
    orvtest::TemporaryFolder folder;
    const SessionStore store{ juce::File (folder.path()) };
    // The callbacks capture these by reference, so they are declared before groups and outlive it.
    int uncertainMarks = 0;
    juce::StringArray log;
    AlignGroupRecords groups (
        store, [&] { ++uncertainMarks; }, [&] (const juce::String& text) { log.add (text); });

    auto list = listWith ("s1", "d-1", "");
    list.dub.name = "Lead";
    list.extraDubs.resize (2);
    list.extraDubs[0].name = "Harmony";
    const std::vector<GroupMember> members{ memberFor (store, list, 1),
                                            memberFor (store, list, 2),
                                            memberFor (store, list, 3) };

    juce::String error;
    ASSERT_TRUE (groups.writeGroupRecord (list, "op-7", false, members, error)) << error;
    GroupRecord written;
    ASSERT_EQ (GroupRecord::read (alignfiles::alignGroupFile (store, list), written, error), 0) << error;
    EXPECT_EQ (written.state, "pending");
    EXPECT_EQ (written.members, (std::vector<int32_t>{ 1, 2, 3 }));

    groups.settleStoppedAlignGroup (list, false);
    EXPECT_TRUE (log.isEmpty()) << "no group in flight: nothing";

    groups.setPendingGroup ({ "op-7", false, members, 0 });
    // The index is zero-based: 1 is dub 2, "Harmony", leaving one member before it, hence "1 of 3
    // verified" in the log.
    groups.setStoppedMember (1);
    groups.settleStoppedAlignGroup (list, false);
    EXPECT_FALSE (groups.hasPendingGroup());

    ASSERT_EQ (GroupRecord::read (alignfiles::alignGroupFile (store, list), written, error), 0) << error;
    EXPECT_EQ (written.state, "partial");
    EXPECT_EQ (juce::JSON::parse (members[2].recoveryFile)["state"].toString(), "prepared")
        << "the member after the stop is back to prepared";
    EXPECT_EQ (juce::JSON::parse (members[1].recoveryFile)["state"].toString(), "pendingCommit")
        << "the stopped member keeps its record";
    EXPECT_EQ (uncertainMarks, 0);
    EXPECT_EQ (
        log,
        juce::StringArray ({ "\n\nLive bridge: group commit stopped at Harmony (1 of 3 verified); group "
                             "record partial." }));

    // The previous settle cleared the pending group, so it is set again. No new writeGroupRecord
    // call is made, so settling itself must update kind as well as state.
    groups.setPendingGroup ({ "op-7", true, members, 0 });
    groups.settleStoppedAlignGroup (list, true);
    ASSERT_EQ (GroupRecord::read (alignfiles::alignGroupFile (store, list), written, error), 0) << error;
    EXPECT_EQ (written.state, "uncertain");
    EXPECT_EQ (written.kind, "revert");
}
