/*
 * Exercises the crash journal that EditRecoveryStore keeps for clip edits, by saving records into
 * a temporary folder and reading back the files and states that result. A save writes
 * edit-recovery.json, the active file. If that file holds an unfinished record of another clip, it
 * is first renamed to a time-stamped held file. From there records move on to the "settled",
 * "ended" or "discarded" subfolders, and the tests follow them by path. The fixture tests share
 * one journal layout and a fixed clock, so file names are predictable. The query tests check
 * matching and wording mostly on records built in memory.
 */
#include "records/EditRecoveryStore.h"
#include "support/MessageLoop.h"
#include "WavFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace orvantide::records;

namespace
{
// The bytes are the UTF-8 form of an em dash, so they have to go through fromUTF8; the plain char
// constructor of juce::String expects ASCII.
const juce::String dash = juce::String::fromUTF8 (" \xe2\x80\x94 ");

juce::StringArray textLines (std::initializer_list<juce::String> texts)
{
    juce::StringArray result;

    for (const auto& text : texts)
        result.add (text);

    return result;
}

// GoogleTest builds a new fixture object for each test, so each starts with its own empty folder.
// The members initialise in declaration order and build on one another: temporary must come before
// root, root before journal and audio, and those before the files inside them.
struct EditJournalTest : ::testing::Test
{
    orvtest::TemporaryFolder temporary;
    juce::File root = juce::File (temporary.path());
    juce::File journal = root.getChildFile ("sessions").getChildFile ("edit");
    juce::File audio = root.getChildFile ("audio");
    juce::File prepared = audio.getChildFile ("prepared.wav");
    juce::File pending = audio.getChildFile ("pending.wav");
    juce::File active = journal.getChildFile ("edit-recovery.json");
    // Month 3 is April, which is why the held names and folder stamps in these tests read
    // 20240409-123015. The last argument asks for local time, so the stamp is the same in any time
    // zone as long as the store formats local time too.
    juce::Time noon{ 2024, 3, 9, 12, 30, 15, 0, true }; // months count from 0

    // Creates the audio folder and both WAV files but not the journal folder. The first save
    // therefore has to create it, and a test that places its own file in the journal must create
    // the folder first.
    void SetUp() override
    {
        ASSERT_TRUE (audio.createDirectory());
        orvtest::writeRampWav (prepared, 48000.0, 2, 480);
        orvtest::writeRampWav (pending, 48000.0, 2, 960);
    }

    // Fills a request that can be saved as it stands. The state follows from the id: a prefix of
    // "editRevert" gives pendingRevert, and anything else, such as "op-1" or "..", gives
    // pendingCommit. Both audio paths point at files that SetUp has written.
    EditRecoveryStore::SaveRequest request (const juce::String& operationId,
                                            int track,
                                            double start,
                                            double length = 4.0,
                                            const juce::String& clipName = "Vox") const
    {
        EditRecoveryStore::SaveRequest r;
        r.sessionId = "edit-1";
        r.lifecycleId = "life-1";
        r.projectId = "project";
        r.operationId = operationId;
        r.state =
            operationId.startsWith ("editRevert") ? RecordState::pendingRevert : RecordState::pendingCommit;
        r.trackName = "Lead";
        r.clipName = clipName;
        r.timeSigNumerator = 4;
        r.timeSigDenominator = 4;
        r.trackIndex = track;
        r.startBeats = start;
        r.lengthBeats = length;
        r.preparedPath = prepared.getFullPathName();
        r.pendingPath = pending.getFullPathName();
        r.setPath = "(unsaved)";
        return r;
    }

    // A default Time stands for noon, so saves without a time all fall in the same second and
    // their held files are told apart by "_2", "_3" and so on. ASSERT_TRUE returns only from this
    // helper; the calling test runs on after a failed save.
    void save (const EditRecoveryStore::SaveRequest& r, juce::Time now = {})
    {
        juce::String error;
        ASSERT_TRUE (EditRecoveryStore::saveRecord (journal, r, error, now == juce::Time() ? noon : now))
            << error;
    }

    // Uses the lenient reader, which also accepts a record of unknown place that
    // RecoveryRecord::parse rejects. GoogleTest's ASSERT macros need a void function, so a failure
    // here is reported with EXPECT_EQ and the record is still returned.
    RecoveryRecord read (const juce::File& file) const
    {
        RecoveryRecord record;
        juce::String error;
        EXPECT_EQ (EditRecoveryStore::readRecord (file, record, error), RecoveryRecord::valid) << error;
        return record;
    }

    // The search does not recurse, so records already moved to "settled", "ended" or "discarded"
    // are not counted.
    juce::Array<juce::File> heldFiles() const
    {
        return journal.findChildFiles (juce::File::findFiles, false, "edit-recovery-held-*.json");
    }

    // Gives the name a record gets when set aside at noon. With no suffix it is the first one held
    // in that second; "_2" is the second, since numbering starts at 2.
    juce::File heldFile (const juce::String& suffix = {}) const
    {
        return journal.getChildFile ("edit-recovery-held-20240409-123015" + suffix + ".json");
    }

    // Rewrites the state in the file directly, without going through the store, so the record
    // keeps its name and folder. That lets a test put a record into a state that a save alone does
    // not produce.
    void setState (const juce::File& file, const juce::String& state) const
    {
        auto record = read (file);
        record.setStateWord (state);
        juce::String error;
        ASSERT_TRUE (RecoveryRecord::write (file, record, error)) << error;
    }
};

TEST_F (EditJournalTest, SaveWritesTheActiveRecordWithTheClipsPlaceAndSignatures)
{
    // The zero length and the two ids cleared below exercise the fallbacks: the record must come
    // back with a length of 1.0, "edit-session" and "edit-lifecycle". The request id has no field
    // set here and is expected to equal the operation id.
    auto r = request ("editCommit-1", 2, 8.0, 0.0);
    r.sessionId.clear();
    r.lifecycleId.clear();
    save (r);

    const auto record = read (active);
    EXPECT_EQ (record.sessionId, "edit-session");
    EXPECT_EQ (record.lifecycleId, "edit-lifecycle");
    EXPECT_EQ (record.requestId, "editCommit-1");
    EXPECT_EQ (record.operationId, "editCommit-1");
    EXPECT_EQ (record.state, RecordState::pendingCommit);
    EXPECT_EQ (record.trackIndex, 2);
    EXPECT_EQ (record.startBeats, 8.0);
    EXPECT_EQ (record.lengthBeats, 1.0) << "a clip without length is recorded as one beat long";
    EXPECT_EQ (record.activePath, prepared.getFullPathName());
    EXPECT_TRUE (AudioFileFacts::stillMatches (prepared, record.source));
    EXPECT_TRUE (AudioFileFacts::stillMatches (pending, record.pending));
    EXPECT_EQ (record.setPath, "(unsaved)");

    // The strict reader that TELVA uses accepts it too.
    RecoveryRecord strict;
    juce::String error;
    EXPECT_EQ (RecoveryRecord::parse (active, strict, error), RecoveryRecord::valid) << error;
}

TEST_F (EditJournalTest, SameClipOverwritesAnotherClipIsHeld)
{
    save (request ("editCommit-1", 2, 8.0));
    // An uncertain record is still open, so the overwrite that follows must come from the matching
    // place and not from the record being finished.
    setState (active, "uncertain");

    // 8.0005 lies within the place slack of 8.0: the same clip.
    save (request ("editCommit-2", 2, 8.0005));
    EXPECT_EQ (read (active).operationId, "editCommit-2");
    EXPECT_TRUE (heldFiles().isEmpty());

    // Another clip: the first one's unverified record is held under the time stamp.
    save (request ("editCommit-3", 5, 8.0));
    ASSERT_TRUE (heldFile().existsAsFile());
    EXPECT_EQ (read (heldFile()).operationId, "editCommit-2");
    EXPECT_EQ (read (active).operationId, "editCommit-3");

    // A second set-aside in the same second takes the next free name.
    save (request ("editCommit-4", 1, 0.0));
    ASSERT_TRUE (heldFile ("_2").existsAsFile());
    EXPECT_EQ (read (heldFile ("_2")).operationId, "editCommit-3");
    // The three open records are the active editCommit-4 and the two held ones, editCommit-2 and
    // editCommit-3. editCommit-1 is gone, because the save for the same clip replaced it.
    EXPECT_EQ (EditRecoveryStore::loadOpenRecords (journal).size(), 3u);
}

TEST_F (EditJournalTest, FinalStateIsOverwrittenNotHeld)
{
    save (request ("editCommit-1", 2, 8.0));
    setState (active, "committed");
    // The new save is for another track and beat, which would hold an unfinished record. The
    // committed state alone allows the overwrite.
    save (request ("editCommit-2", 3, 0.0));

    EXPECT_TRUE (heldFiles().isEmpty());
    EXPECT_EQ (read (active).operationId, "editCommit-2");
}

TEST_F (EditJournalTest, PlacesMatchWithinOneThousandthOfABeat)
{
    save (request ("editCommit-1", 2, 4.0));
    juce::String error;

    // The offset of 0.0005 beats is inside the slack, so the call succeeds and leaves the clip's
    // own record active. The lookups below use 4.002, which is 0.002 away and must miss, and
    // 3.9995, which shows that the slack applies on both sides.
    EXPECT_TRUE (EditRecoveryStore::setAsideUnverified (journal, 2, 4.0005, 0.0, error, noon));
    EXPECT_TRUE (active.existsAsFile());
    EXPECT_EQ (EditRecoveryStore::findRecordFileForClip (journal, 2, 4.0005), active);
    EXPECT_EQ (EditRecoveryStore::findRecordFileForClip (journal, 2, 4.002), juce::File());

    RecoveryRecord found;
    EXPECT_EQ (EditRecoveryStore::findOperationRecord (journal, "editCommit-1", 2, 3.9995, found), active);
    EXPECT_EQ (EditRecoveryStore::findOperationRecord (journal, "editCommit-1", 2, 4.002, found),
               juce::File());
    EXPECT_EQ (EditRecoveryStore::findOperationRecord (journal, "editCommit-9", 2, 4.0, found), juce::File());
}

// A record that cannot be read, or a clip whose place is unknown, never counts as "this
// clip's own": the record in the way is held, so nothing another clip relies on is lost.
TEST_F (EditJournalTest, UnreadableRecordIsHeldNotOverwritten)
{
    ASSERT_TRUE (journal.createDirectory());
    ASSERT_TRUE (active.replaceWithText ("{ half a record"));

    save (request ("editCommit-1", 2, 8.0));
    ASSERT_TRUE (heldFile().existsAsFile());
    // The held file must contain the original text unchanged. Setting aside cannot depend on
    // parsing the record, or broken ones would be lost.
    EXPECT_EQ (heldFile().loadFileAsString(), "{ half a record");

    const auto open = EditRecoveryStore::loadOpenRecords (journal);
    ASSERT_EQ (open.size(), 2u);
    EXPECT_EQ (open[0].operationId, "editCommit-1");
    EXPECT_EQ (open[1].standing, HeldStanding::unreadable);
    EXPECT_EQ (EditRecoveryStore::describeHeldRecord (open[1]),
               "Record couldn't be read" + dash
                   + "clip unknown, so no clip can be changed until this is cleared");
}

TEST_F (EditJournalTest, UnknownPlaceIsStoredAsUnknownAndHeldOnBothSides)
{
    // Another clip's pending record meets a clip of unknown place: held, not overwritten.
    save (request ("editCommit-1", 2, 8.0));
    // Track -1 and a NaN start are how a caller says that the place is unknown. The record stores
    // the start as -1.0, and NaN never reaches the assertions below.
    save (request ("editCommit-2", -1, std::nan ("")));
    ASSERT_TRUE (heldFile().existsAsFile());
    EXPECT_EQ (read (heldFile()).operationId, "editCommit-1");

    // The unknown place is written as unknown, never as track 1, beat 1.
    const auto record = read (active);
    EXPECT_EQ (record.operationId, "editCommit-2");
    EXPECT_TRUE (record.placeIsUnknown());
    EXPECT_EQ (record.startBeats, -1.0);
    RecoveryRecord strict;
    juce::String error;
    EXPECT_EQ (RecoveryRecord::parse (active, strict, error), RecoveryRecord::invalid);
    // Track 0 at beat 0 is a real place, the first clip of the first track. A record of unknown
    // place must not be found there, or that clip would take it for its own.
    EXPECT_EQ (EditRecoveryStore::findRecordFileForClip (journal, 0, 0.0), juce::File());
    int32_t track = 0;
    double start = 0.0;
    EXPECT_FALSE (EditRecoveryStore::readRecordPlace (active, track, start));

    // It holds every clip until it is cleared, and the next clip's save holds it in turn.
    const auto open = EditRecoveryStore::loadOpenRecords (journal);
    ASSERT_EQ (open.size(), 2u);
    EXPECT_FALSE (open[0].hasClip);
    EXPECT_TRUE (EditRecoveryStore::recordMatchesClip (open[0], 7, 100.0, 2.0));
    EXPECT_EQ (EditRecoveryStore::describeHeldRecord (open[0]),
               "Apply didn't finish" + dash
                   + "clip unknown, so no clip can be changed until this is cleared");

    // One second later, so this set-aside gets the stamp 123016 instead of a "_2" suffix. The
    // settling step below relies on that name.
    save (request ("editCommit-3", 0, 0.0), noon + juce::RelativeTime::seconds (1.0));
    EXPECT_EQ (heldFiles().size(), 2);
    EXPECT_EQ (EditRecoveryStore::loadOpenRecords (journal).size(), 3u);

    // Its operation can still be ended by id once its outcome is known.
    setState (journal.getChildFile ("edit-recovery-held-20240409-123016.json"), "committed");
    int count = 0;
    ASSERT_TRUE (EditRecoveryStore::settleOperation (journal, "editCommit-2", true, count, error)) << error;
    EXPECT_EQ (count, 1);
}

TEST_F (EditJournalTest, TwoClipsHeldSettledEndedAndReleased)
{
    // Saving clip B pushes clip A's record into the held file, so the test has one held and one
    // active record to work with from here on.
    save (request ("editCommit-A", 1, 0.0));
    save (request ("editCommit-B", 3, 16.0, 8.0, "Choir"));
    ASSERT_TRUE (heldFile().existsAsFile());
    juce::String error;

    // Live confirms clip A: its held record is rewritten and goes to "settled".
    ASSERT_TRUE (EditRecoveryStore::moveSettledAside (journal, 1, 0.0, RecordState::committed, error))
        << error;
    EXPECT_FALSE (heldFile().exists());
    const auto settled = journal.getChildFile ("settled").getChildFile (heldFile().getFileName());
    ASSERT_TRUE (settled.existsAsFile());
    EXPECT_EQ (read (settled).state, RecordState::committed);
    EXPECT_EQ (EditRecoveryStore::loadOpenRecords (journal).size(), 1u);

    // A stopped Apply of clip A is left open: it comes back, uncertain, under its own name.
    ASSERT_TRUE (holdClipRecord (journal, "editCommit-A", 1, 0.0, error)) << error;
    EXPECT_FALSE (settled.exists());
    ASSERT_TRUE (heldFile().existsAsFile());
    EXPECT_EQ (read (heldFile()).state, RecordState::uncertain);

    // Clip B's record in the active file moves to "uncertain" in place.
    ASSERT_TRUE (EditRecoveryStore::moveSettledAside (journal, 3, 16.0, RecordState::uncertain, error))
        << error;
    EXPECT_EQ (read (active).state, RecordState::uncertain);
    EXPECT_FALSE (EditRecoveryStore::moveSettledAside (journal, 9, 0.0, RecordState::committed, error));
    EXPECT_EQ (error, "No KIVO record matches that clip.");

    // The active record is listed first, then the held one. Track indexes count from 0 and the
    // text from 1, so index 3 reads "track 4"; beat 16 in 4/4 is 16 / 4 = 4 full bars, hence bar
    // 5.1.
    const auto lines = EditRecoveryStore::summariseHeldRecords (EditRecoveryStore::loadOpenRecords (journal));
    EXPECT_EQ (lines,
               textLines ({ "Apply didn't finish" + dash + "track 4, Choir, at bar 5.1",
                            "Apply didn't finish" + dash + "track 2, Vox, at bar 1.1" }));

    // The user releases both: everything open moves to one "discarded" folder.
    juce::File released;
    ASSERT_TRUE (EditRecoveryStore::releaseRecords (journal, noon, released, error)) << error;
    EXPECT_EQ (released, journal.getChildFile ("discarded").getChildFile ("20240409-123015"));
    EXPECT_TRUE (released.getChildFile ("edit-recovery.json").existsAsFile());
    EXPECT_TRUE (released.getChildFile (heldFile().getFileName()).existsAsFile());
    EXPECT_TRUE (EditRecoveryStore::loadOpenRecords (journal).empty());
    EXPECT_TRUE (EditRecoveryStore::listRecordFiles (journal).isEmpty());
}

TEST_F (EditJournalTest, SettleOperationEndsFinishedRecordsOnly)
{
    // One operation can cover several clips. After the three saves the group's track 1 record is
    // heldFile(), its track 2 record is heldFile ("_2"), and the unrelated operation is in the
    // active file.
    save (request ("editCommit/group", 1, 0.0));
    save (request ("editCommit/group", 2, 0.0));
    save (request ("editCommit-other", 3, 0.0));
    setState (heldFile(), "uncertain");
    setState (heldFile ("_2"), "committed");

    int count = 0;
    juce::String error;
    ASSERT_TRUE (EditRecoveryStore::settleOperation (journal, "editCommit/group", true, count, error))
        << error;
    EXPECT_EQ (count, 1);
    EXPECT_TRUE (heldFile().existsAsFile()) << "the uncertain record stays";

    // The slash is dropped from the folder name, so the id cannot create a nested folder.
    const auto ended = journal.getChildFile ("ended").getChildFile ("editCommitgroup");
    EXPECT_TRUE (ended.getChildFile (heldFile ("_2").getFileName()).existsAsFile());

    // With false the uncertain record is ended too. The count is 1 and not 2, because each call
    // reports its own moves and does not add to the earlier value.
    ASSERT_TRUE (EditRecoveryStore::settleOperation (journal, "editCommit/group", false, count, error))
        << error;
    EXPECT_EQ (count, 1);
    EXPECT_TRUE (ended.getChildFile (heldFile().getFileName()).existsAsFile());
    EXPECT_TRUE (active.existsAsFile());

    // An empty id is accepted but matches nothing, so the active record of the other operation
    // stays for the next step.
    ASSERT_TRUE (EditRecoveryStore::settleOperation (journal, "", false, count, error));
    EXPECT_EQ (count, 0);

    // An id that would leave "ended" as a folder name stays inside it.
    ASSERT_TRUE (settleClipRecord (journal, "editCommit-other", 3, 0.0, error)) << error;
    // The first call has moved the record away, so a second one finds nothing and must say so. The
    // message gives the track index as stored, counted from 0, unlike the texts shown to the user.
    EXPECT_FALSE (settleClipRecord (journal, "editCommit-other", 3, 0.0, error));
    EXPECT_EQ (error, "settleClipRecord: no record of editCommit-other at track 3 beat 0");
    save (request ("..", 4, 0.0));
    ASSERT_TRUE (settleClipRecord (journal, "..", 4, 0.0, error)) << error;
    EXPECT_TRUE (journal.getChildFile ("ended")
                     .getChildFile ("operation")
                     .getChildFile ("edit-recovery.json")
                     .existsAsFile());
}

TEST_F (EditJournalTest, HoldWithoutARecordAndReleaseOfTheLockAlone)
{
    juce::String error;
    EXPECT_FALSE (holdClipRecord (journal, "editCommit-1", 2, 4.5, error));
    EXPECT_EQ (error, "holdClipRecord: no record of editCommit-1 at track 2 beat 4.5");

    juce::File released;
    // Nothing to release is a success, and the empty File tells the caller that no folder was
    // made.
    ASSERT_TRUE (EditRecoveryStore::releaseRecords (journal, noon, released, error));
    EXPECT_EQ (released, juce::File());

    ASSERT_TRUE (journal.createDirectory());
    const auto lock = journal.getChildFile ("warped-prep-uncertain.lock");
    // The lock's content is not valid JSON on purpose: a lock that cannot be parsed must still be
    // released, or the user could not get rid of it.
    ASSERT_TRUE (lock.replaceWithText ("not json"));
    ASSERT_TRUE (EditRecoveryStore::releaseRecords (journal, noon, released, error)) << error;
    EXPECT_TRUE (released.getChildFile ("warped-prep-uncertain.lock").existsAsFile());
    EXPECT_FALSE (lock.exists());

    // A second release in the same second finds the stamped folder taken and must use "_2", so the
    // lock released earlier is not overwritten.
    ASSERT_TRUE (lock.replaceWithText ("{}"));
    ASSERT_TRUE (EditRecoveryStore::releaseRecords (journal, noon, released, error)) << error;
    EXPECT_EQ (released.getFileName(), "20240409-123015_2");
}

TEST_F (EditJournalTest, ActiveCommittedIsNotOpenButAHeldCommittedIs)
{
    save (request ("editCommit-1", 1, 0.0));
    save (request ("editCommit-2", 2, 0.0));
    setState (heldFile(), "committed");
    // Both records are now committed, yet only the held one counts as open. listRecordFiles
    // ignores the state and returns both, active file first.
    setState (active, "committed");

    const auto open = EditRecoveryStore::loadOpenRecords (journal);
    ASSERT_EQ (open.size(), 1u);
    EXPECT_EQ (open[0].file, heldFile());
    EXPECT_EQ (EditRecoveryStore::listRecordFiles (journal),
               juce::Array<juce::File> ({ active, heldFile() }));
}

TEST_F (EditJournalTest, PlaceCacheFollowsChangedFiles)
{
    save (request ("editCommit-1", 1, 4.0));
    save (request ("editCommit-2", 2, 0.0));
    int32_t track = 0;
    double start = 0.0;
    // Reads the place once before the file is rewritten. If a place remembered from this read were
    // used again, the last check would still see track 1 instead of 6.
    ASSERT_TRUE (EditRecoveryStore::readRecordPlace (heldFile(), track, start));
    EXPECT_EQ (track, 1);
    EXPECT_EQ (start, 4.0);

    auto record = read (heldFile());
    record.trackIndex = 6;
    record.clipName = "a longer name, so the size changes";
    juce::String error;
    ASSERT_TRUE (RecoveryRecord::write (heldFile(), record, error));
    ASSERT_TRUE (EditRecoveryStore::readRecordPlace (heldFile(), track, start));
    EXPECT_EQ (track, 6);
}

TEST (EditJournalQueries, RecordMatchesClip)
{
    HeldRecord ranged;
    ranged.hasClip = true;
    ranged.trackIndex = 2;
    ranged.startBeats = 8.0;
    ranged.lengthBeats = 4.0;

    HeldRecord point = ranged;
    point.lengthBeats = 0.0;

    // The items are held by reference, so ranged and point must outlive the table.
    struct Case
    {
        const HeldRecord& item;
        int track;
        double start, length;
        bool matches;
    };

    // The ranged record covers beats 8 to 12. A clip at 11.9 overlaps it by 0.1 and matches; one
    // at 11.999 overlaps by only 0.001, within the slack, and does not. A clip from 4.0 to 8.0
    // merely touches, while a length of 4.002 reaches 0.002 inside. A zero-length clip matches at
    // the start but not at the end. Unknown track or NaN start matches, to be cautious. Two
    // zero-length items do not match, even at the same beat.
    const Case cases[] = {
        { ranged, 2, 11.9, 1.0, true },   { ranged, 2, 11.999, 1.0, false }, { ranged, 3, 9.0, 1.0, false },
        { ranged, 2, 4.0, 4.0, false },   { ranged, 2, 4.0, 4.002, true },   { ranged, 2, 8.0, 0.0, true },
        { ranged, 2, 7.9995, 0.0, true }, { ranged, 2, 12.0, 0.0, false },   { ranged, -1, 0.0, 1.0, true },
        { ranged, 2, NAN, 1.0, true },    { point, 2, 8.0005, 1.0, true },   { point, 2, 7.0, 1.0, false },
        { point, 2, 8.0, 0.0, false },    { point, 2, 7.5, 1.0, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditRecoveryStore::recordMatchesClip (c.item, c.track, c.start, c.length), c.matches)
            << c.track << " " << c.start << " " << c.length;

    // Unknown places are treated in opposite ways: such a record blocks any clip through
    // recordMatchesClip, but recordIsClipsOwn refuses it, so it is never overwritten as the clip's
    // own. The last check shows that owning needs an overlap, not an equal start.
    HeldRecord unknown;
    EXPECT_TRUE (EditRecoveryStore::recordMatchesClip (unknown, 5, 1.0, 1.0));
    EXPECT_FALSE (EditRecoveryStore::recordIsClipsOwn (unknown, 5, 1.0, 1.0));
    EXPECT_FALSE (EditRecoveryStore::recordIsClipsOwn (ranged, -1, 8.0, 1.0));
    EXPECT_TRUE (EditRecoveryStore::recordIsClipsOwn (ranged, 2, 9.0, 1.0));
}

TEST (EditJournalQueries, BarBeatAndClipPlace)
{
    // Positions are in quarter notes, so a 4/4 bar is 4 long and a 6/8 bar is 6 * 4 / 8 = 3, which
    // puts 3.0 at bar 2.1. Beat 7.5 is 3.5 into bar 2 and rounds down to 2.4, but 7.9999999999
    // counts as 8. A negative position or a zero numerator gives an empty text.
    EXPECT_EQ (EditRecoveryStore::formatBarBeat (8.0, 4, 4), "3.1");
    EXPECT_EQ (EditRecoveryStore::formatBarBeat (9.0, 4, 4), "3.2");
    EXPECT_EQ (EditRecoveryStore::formatBarBeat (7.5, 4, 4), "2.4");
    EXPECT_EQ (EditRecoveryStore::formatBarBeat (7.9999999999, 4, 4), "3.1");
    EXPECT_EQ (EditRecoveryStore::formatBarBeat (3.0, 6, 8), "2.1");
    EXPECT_EQ (EditRecoveryStore::formatBarBeat (-1.0, 4, 4), "");
    EXPECT_EQ (EditRecoveryStore::formatBarBeat (1.0, 0, 4), "");

    // Without a signature the bar is counted in fours: 8 / 4 + 1 = 3. The last argument adds the
    // beat to the bar. A track name equal to the clip name, apart from case and outer spaces, is
    // left out, and so are an unknown track and an unusable start.
    EXPECT_EQ (EditRecoveryStore::describeClipPlace ("", "", 2, 8.0, 0, 0, false), "Clip (track 3, bar 3)");
    EXPECT_EQ (EditRecoveryStore::describeClipPlace ("Vox take", "Lead", 0, 9.0, 4, 4, true),
               "Vox take (Lead, bar 3.2)");
    EXPECT_EQ (EditRecoveryStore::describeClipPlace ("Vox", " vox ", 0, 9.0, 4, 4, true), "Vox (bar 3.2)");
    EXPECT_EQ (EditRecoveryStore::describeClipPlace ("Vox", "", -1, -2.0, 4, 4, true), "Vox");
    EXPECT_EQ (EditRecoveryStore::describeClipPlace ("Vox", "", -1, 1.0, 4, 4, false), "Vox (bar 1)");
    EXPECT_EQ (EditRecoveryStore::describeClipPlace ("Vox", "Lead", 0, NAN, 4, 4, false), "Vox (Lead)");
}

TEST (EditJournalQueries, HeldLinesAndTheirSummary)
{
    HeldRecord lock;
    lock.kind = HeldRecord::warpedLock;
    lock.standing = HeldStanding::warped;
    lock.hasClip = true;
    lock.trackIndex = 1;
    lock.startBeats = 4.0;
    lock.clipName = "Vox";
    lock.trackName = "Lead";
    EXPECT_EQ (EditRecoveryStore::describeHeldRecord (lock),
               "Consolidate didn't finish on Vox (Lead, bar 2.1).");

    // No signature is set, so the line gives a plain beat counted from 1: 6.5 rounds down to 6 and
    // reads as beat 7.
    HeldRecord revert;
    revert.hasClip = true;
    revert.trackIndex = 0;
    revert.startBeats = 6.5;
    revert.lengthBeats = 2.0;
    revert.state = RecordState::uncertain;
    revert.operationId = "editRevert-7";
    EXPECT_EQ (EditRecoveryStore::describeHeldRecord (revert),
               "Revert didn't finish" + dash + "track 1, at beat 7");

    std::vector<HeldRecord> applies;

    // The starts are out of order to show that the range runs from the earliest to the latest: 4
    // is bar 2.1, and 34 is 8 full bars and 2 beats, so 9.3. The end is the start of the last
    // clip, not where it stops.
    for (const auto start : { 16.0, 4.0, 34.0 })
    {
        HeldRecord item;
        item.hasClip = true;
        item.trackIndex = 0;
        item.startBeats = start;
        item.lengthBeats = 1.0;
        item.state = RecordState::uncertain;
        item.operationId = "editCommit-1";
        item.clipName = "Vox";
        item.timeSigNumerator = 4;
        item.timeSigDenominator = 4;
        applies.push_back (item);
    }

    HeldRecord unknown;
    unknown.standing = HeldStanding::unreadable;
    auto items = applies;
    // Placed between two Applies to show that grouping reaches across other items. The group's
    // line stands where its first member was, and the unreadable record keeps a line of its own.
    items.insert (items.begin() + 1, unknown);
    items.push_back (revert);

    EXPECT_EQ (EditRecoveryStore::summariseHeldRecords (items),
               textLines ({ "Apply didn't finish" + dash + "track 1, Vox: 3 clips, bars 2.1 to 9.3",
                            EditRecoveryStore::describeHeldRecord (unknown),
                            EditRecoveryStore::describeHeldRecord (revert) }));

    // With differing clip names the group stays together by track, and the name is dropped from
    // the line.
    applies[1].clipName = "Other";
    EXPECT_EQ (EditRecoveryStore::summariseHeldRecords (applies),
               textLines ({ "Apply didn't finish" + dash + "track 1: 3 clips, bars 2.1 to 9.3" }));
}

TEST (EditJournalQueries, WarpedLockFields)
{
    orvtest::TemporaryFolder temporary;
    const auto lock = juce::File (temporary.path()).getChildFile ("warped-prep-uncertain.lock");
    ASSERT_TRUE (lock.replaceWithText (
        R"({"operationId": "w1", "originalSourcePath": "C:\\a.wav", "trackIndex": 3,)"
        R"( "startBeats": 12.5, "lengthBeats": 2.0, "hasStart": true, "clipName": "Vox",)"
        R"( "trackName": "Lead", "timeSigNumerator": 3, "timeSigDenominator": 4})"));
    const auto item = EditRecoveryStore::readWarpedLock (lock);
    EXPECT_EQ (item.kind, HeldRecord::warpedLock);
    EXPECT_TRUE (item.hasClip);
    EXPECT_EQ (item.trackIndex, 3);
    EXPECT_EQ (item.startBeats, 12.5);
    EXPECT_EQ (item.lengthBeats, 2.0);
    EXPECT_EQ (item.preparedPath, "C:\\a.wav");
    EXPECT_EQ (item.timeSigNumerator, 3);

    // hasStart is false, so the track and start in the file do not make a usable place. A
    // numerator of 65 is outside the accepted range and comes back as 0, the value for no
    // signature.
    ASSERT_TRUE (lock.replaceWithText (
        R"({"trackIndex": 3, "startBeats": 12.5, "hasStart": false, "timeSigNumerator": 65, "timeSigDenominator": 4})"));
    const auto partial = EditRecoveryStore::readWarpedLock (lock);
    EXPECT_FALSE (partial.hasClip);
    EXPECT_EQ (partial.timeSigNumerator, 0);
    EXPECT_EQ (partial.standing, HeldStanding::warped);
}

TEST_F (EditJournalTest, UnsavedCommitsAndTheRecordsOfASet)
{
    auto first = request ("editCommit-2", 1, 8.0);
    // The three spellings of one set path differ in slashes, case and a trailing backslash, and
    // must compare as equal.
    first.setPath = "C:/Music/Song/Song.als\\";
    save (first);
    auto second = request ("editCommit-2", 0, 4.0);
    second.setPath = "c:\\music\\song\\SONG.als";
    save (second);
    auto uncertain = request ("editCommit-1", 2, 0.0);
    uncertain.setPath = "C:\\Music\\Song\\Song.als";
    save (uncertain);
    save (request ("editCommit-3", 4, 0.0));
    save (request ("editCommit-3", 5, 0.0));
    save (request ("editRevert-1", 6, 0.0));

    // Six saves in the same second leave five held files in saving order, so "_3" is the third
    // record saved, editCommit-1. The revert saved last is in the active file.
    setState (journal.getChildFile ("edit-recovery-held-20240409-123015_3.json"), "uncertain");
    // The two unsaved editCommit-3 records belong to one operation and count once; the unsaved
    // revert is not a commit and does not count.
    EXPECT_EQ (EditRecoveryStore::countUnsavedCommits (journal), 1);

    // The result is not in saving order: editCommit-1 comes first although it was saved third, and
    // editCommit-2 lists track 0 before track 1. allUncertain is true for editCommit-1, whose only
    // record is uncertain. The "(unsaved)" marker is not treated as a set path, although records
    // carry it.
    const auto records = EditRecoveryStore::commitRecordsForSet (journal, "C:\\Music\\Song\\Song.als");
    ASSERT_EQ (records.size(), 3u);
    EXPECT_EQ (records[0].operationId, "editCommit-1");
    EXPECT_EQ (records[0].state, RecordState::uncertain);
    EXPECT_TRUE (records[0].allUncertain);
    EXPECT_EQ (records[1].trackIndex, 0);
    EXPECT_EQ (records[2].trackIndex, 1);
    EXPECT_FALSE (records[2].allUncertain);
    EXPECT_TRUE (EditRecoveryStore::commitRecordsForSet (journal, "(unsaved)").empty());
    EXPECT_TRUE (EditRecoveryStore::commitRecordsForSet (journal, "").empty());
    EXPECT_TRUE (EditRecoveryStore::commitRecordsForSet (root.getChildFile ("missing"), "C:\\x.als").empty());
}
} // namespace

TEST_F (EditJournalTest, ASessionFolderThatAnOpenItemNamesIsPassedOver)
{
    const auto sessions = journal;
    const auto folder = sessions.getChildFile ("set-life-open-1");
    EXPECT_EQ (EditRecoveryStore::folderNoOpenItemNames (journal, folder), folder) << "an empty journal";

    // The held record's prepared original lies in the folder, then its replacement in the next.
    auto held = request ("op-1", 1, 16.0);
    const auto heldPrepared = folder.getChildFile ("prepared.wav");
    const auto heldPending = sessions.getChildFile ("set-life-open-1-2").getChildFile ("edited.wav");

    for (const auto& file : { heldPrepared, heldPending })
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        orvtest::writeRampWav (file, 48000.0, 2, 480);
    }

    held.preparedPath = heldPrepared.getFullPathName();
    held.pendingPath = heldPending.getFullPathName();
    save (held);
    // Both the prepared and the pending path block their folders, so the first name and "-2" are
    // taken and "-3" is next. Once the record is committed the original folder is returned,
    // although it still exists with its file: open records decide, not what is on disk.
    EXPECT_EQ (EditRecoveryStore::folderNoOpenItemNames (journal, folder),
               sessions.getChildFile ("set-life-open-1-3"));

    // A settled record holds nothing: its folder may serve again.
    setState (active, "committed");
    EXPECT_EQ (EditRecoveryStore::folderNoOpenItemNames (journal, folder), folder);
}
