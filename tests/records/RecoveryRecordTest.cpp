/*
 * Pins down the recovery record's file format and the rules for reading, writing and finding
 * records, along with the facts that identify an audio file. Most tests take the complete fixture
 * record, change one thing, write it or place altered text on disk, and then check the result
 * code, the error text and the fields read. The writer stores records that the reader refuses, so
 * validity is judged when reading. Result codes appear both by name and as numbers: 0 is valid and
 * 2 is invalid.
 */
#include "records/RecoveryRecord.h"

#include "RecordFixtures.h"
#include "WavFixtures.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

namespace
{
juce::File folderOf (const orvtest::TemporaryFolder& folder) { return juce::File (folder.path()); }

juce::MemoryBlock bytesOf (const juce::File& file)
{
    // loadFileAsData appends, so each call starts with a new block.
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Puts raw text on disk, which allows content the writer would not produce. The null line ending
// keeps the text's own line breaks, and the two false flags keep it UTF-8 without a byte order
// mark.
int parseText (const juce::File& file, const juce::String& text, RecoveryRecord& record, juce::String& error)
{
    EXPECT_TRUE (file.replaceWithText (text, false, false, nullptr));
    return RecoveryRecord::parse (file, record, error);
}
} // namespace

// Writes a record, reads it and writes what was read. Equal bytes show that nothing the writer
// stores is lost or reformatted on the way through the reader.
TEST (RecoveryRecordTest, RoundTripsByteForByte)
{
    orvtest::TemporaryFolder folder;
    const auto original = orvtest::validRecoveryRecord (folderOf (folder));
    const auto first = folderOf (folder).getChildFile ("a/recovery.json");
    const auto second = folderOf (folder).getChildFile ("b/recovery.json");
    juce::String error;

    ASSERT_TRUE (RecoveryRecord::write (first, original, error)) << error;

    RecoveryRecord read;
    ASSERT_EQ (RecoveryRecord::parse (first, read, error), RecoveryRecord::valid) << error;
    ASSERT_TRUE (RecoveryRecord::write (second, read, error)) << error;
    EXPECT_EQ (bytesOf (first), bytesOf (second));

    const auto text = first.loadFileAsString();
    // The text is compared from its first character, so this also fixes the order of the keys and
    // the spacing after colons and commas. Reordering the writer's fields breaks it even though
    // the JSON would mean the same.
    EXPECT_TRUE (text.startsWith (
        "{\"version\": 1, \"sessionId\": \"session-1\", \"lifecycleId\": \"life-1\", "
        "\"projectId\": \"project-9\", \"requestId\": \"request-3\", \"operationId\": \"op-1\", "
        "\"state\": \"prepared\", \"preparedPath\": "))
        << text;
    EXPECT_TRUE (text.endsWith ("}\r\n"));
    // The first line feed must be the last character, which leaves the CRLF at the end as the only
    // line break.
    EXPECT_EQ (text.indexOfChar ('\n'), text.length() - 1) << "one line";
    EXPECT_TRUE (text.contains (
        "\"trackIndex\": 2, \"startBeats\": 16.5, \"lengthBeats\": 8.123456789, \"clipName\": "));
    EXPECT_TRUE (text.contains ("\"timeSigNumerator\": 3, \"timeSigDenominator\": 4, \"setPath\": "));
    // Whole numbers appear in two forms: bitDepth and channels as integers, frames and sampleRate
    // with a decimal part. The reader must therefore accept 4800.0 as a count.
    EXPECT_TRUE (
        text.contains ("\"sampleRate\": 48000.0, \"bitDepth\": 16, \"channels\": 2, \"frames\": 4800.0}"));
    // The fixture never sets pending, and the key is still written, with an empty path and zeros,
    // rather than left out.
    EXPECT_TRUE (
        text.contains ("\"pending\": {\"path\": \"\", \"size\": 0.0, \"modifiedMilliseconds\": 0.0"));
    EXPECT_TRUE (
        text.contains ("\"pitchFine\": 13, \"stretched\": true, \"spanSeconds\": 4.0625, \"warpMapping\": "));

    // Equal bytes cannot reveal a field that the writer itself leaves out, so the fields are also
    // compared with the original.
    EXPECT_EQ (read.trackName, original.trackName);
    EXPECT_EQ (read.clipName, original.clipName);
    EXPECT_EQ (read.warpRoute, original.warpRoute);
    EXPECT_EQ (read.timeSigNumerator, 3);
    EXPECT_EQ (read.lengthBeats, original.lengthBeats);
    EXPECT_EQ (read.prepared, original.prepared);
    EXPECT_EQ (read.source, original.source);
    // The stored zeros come back equal to facts that were never set, so an unused pending entry
    // gains no meaning by being saved.
    EXPECT_EQ (read.pending, AudioFileFacts());
    EXPECT_EQ (read.clipSnapshot.liveClipPath, original.clipSnapshot.liveClipPath);
    EXPECT_EQ (read.clipSnapshot.gain, original.clipSnapshot.gain);
    EXPECT_EQ (read.clipSnapshot.color, original.clipSnapshot.color);
    EXPECT_EQ (read.clipSnapshot.pitchCoarse, -2);
    EXPECT_EQ (read.clipSnapshot.warpMapping, original.clipSnapshot.warpMapping);
    EXPECT_TRUE (read.clipSnapshot.stretched);
    EXPECT_EQ (read.clipSnapshot.durationSeconds, 0.0) << "not carried by the snapshot";
}

TEST (RecoveryRecordTest, StateWordsRoundTripThroughTheirStates)
{
    orvtest::TemporaryFolder folder;
    auto record = orvtest::validRecoveryRecord (folderOf (folder));
    const auto file = folderOf (folder).getChildFile ("recovery.json");
    const auto copy = folderOf (folder).getChildFile ("copy/recovery.json");

    struct Case
    {
        // The word is the text stored in the file, state is what it maps to, and parsed is the
        // code the reader returns for a record holding it.
        const char* word;
        RecordState state;
        int parsed;
    };

    // The stored words stay as they are; any other word, even one that differs only in case or
    // comes from a newer build, is kept and written back unchanged, though the reader refuses it.
    const Case cases[] = {
        { "prepared", RecordState::prepared, RecoveryRecord::valid },
        { "pendingCommit", RecordState::pendingCommit, RecoveryRecord::valid },
        { "committed", RecordState::committed, RecoveryRecord::valid },
        { "pendingRevert", RecordState::pendingRevert, RecoveryRecord::valid },
        { "reverted", RecordState::reverted, RecoveryRecord::valid },
        { "recovered", RecordState::recovered, RecoveryRecord::valid },
        { "uncertain", RecordState::uncertain, RecoveryRecord::valid },
        { "committing", RecordState::unknown, RecoveryRecord::invalid },
        { "Prepared", RecordState::unknown, RecoveryRecord::invalid },
        { "settledElsewhere", RecordState::unknown, RecoveryRecord::invalid },
        { "", RecordState::unknown, RecoveryRecord::invalid },
    };

    // The pending states need their operation fields to read.
    record.pendingPath = record.activePath;
    // These stay set for the whole table. The states that are not pending accept them too, so one
    // record serves all rows.
    record.pending = record.active;

    EXPECT_EQ (RecoveryRecord::stateWords().size(), 7);

    for (const auto& c : cases)
    {
        const juce::String word (c.word);
        EXPECT_EQ (RecoveryRecord::stateOf (word), c.state) << c.word;
        // stateWords lists the known words alone. "Prepared" differs from "prepared" in one
        // letter's case and must not be found.
        EXPECT_EQ (RecoveryRecord::stateWords().contains (word), c.state != RecordState::unknown) << c.word;

        // Unknown words are skipped because they share one state, and wordOf turns that state into
        // the empty word, not back into the text it came from.
        if (c.state != RecordState::unknown)
        {
            EXPECT_EQ (RecoveryRecord::wordOf (c.state), word);
        }

        // The record keeps the word itself beside the state. For "committing" the state becomes
        // unknown while stateWord still returns "committing", which is what lets the file be
        // written back unchanged.
        record.setStateWord (word);
        EXPECT_EQ (record.state, c.state) << c.word;
        EXPECT_EQ (record.stateWord(), word) << c.word;

        RecoveryRecord read;
        juce::String error;
        ASSERT_TRUE (RecoveryRecord::write (file, record, error)) << error;
        EXPECT_TRUE (file.loadFileAsString().contains ("\"state\": \"" + word + "\", ")) << c.word;
        ASSERT_EQ (RecoveryRecord::parse (file, read, error), c.parsed) << c.word << ": " << error;
        // The state and its word are filled in even when the result is invalid, so a caller can
        // still see which word was refused.
        EXPECT_EQ (read.state, c.state) << c.word;
        EXPECT_EQ (read.stateWord(), word) << c.word;

        // Writing an unknown word back must not replace it with the empty word of the unknown
        // state, or a record from another build would lose its state.
        ASSERT_TRUE (RecoveryRecord::write (copy, read, error)) << error;
        EXPECT_EQ (bytesOf (copy), bytesOf (file)) << "read and written back unchanged: " << c.word;
    }

    RecoveryRecord fresh;
    EXPECT_EQ (fresh.state, RecordState::unknown);
    EXPECT_EQ (fresh.stateWord(), "") << "a record never given a state stores the empty word";
    EXPECT_EQ (RecoveryRecord::wordOf (RecordState::unknown), "");
}

TEST (RecoveryRecordTest, OptionalKeysAreLeftOutAndReadBackEmpty)
{
    orvtest::TemporaryFolder folder;
    auto record = orvtest::validRecoveryRecord (folderOf (folder));
    record.clipName.clear();
    record.setPath.clear();
    record.warpRoute.clear();
    record.timeSigNumerator = 70;
    record.timeSigDenominator = 4;
    // Turning stretched off drops three keys: stretched, spanSeconds and warpMapping. The snapshot
    // still holds a mapping from the fixture, so it is the flag that decides, not an empty value.
    record.clipSnapshot.stretched = false;

    const auto file = folderOf (folder).getChildFile ("recovery.json");
    juce::String error;
    ASSERT_TRUE (RecoveryRecord::write (file, record, error));

    const auto text = file.loadFileAsString();

    for (const auto* key : { "clipName", "setPath", "warpRoute", "stretched", "spanSeconds", "warpMapping" })
        EXPECT_FALSE (text.contains (juce::String ("\"") + key + "\"")) << key;

    EXPECT_TRUE (text.contains ("\"timeSigNumerator\": 70")) << "written when both are above 0";

    RecoveryRecord read;
    ASSERT_EQ (RecoveryRecord::parse (file, read, error), RecoveryRecord::valid) << error;
    EXPECT_TRUE (read.clipName.isEmpty());
    // The writer and reader apply different limits. 70/4 passes the writer because both numbers
    // are above 0, but the reader finds 70 above 64 and drops both, so the valid 4 comes back as 0
    // as well.
    EXPECT_EQ (read.timeSigNumerator, 0) << "read back only within 1 to 64";
    EXPECT_EQ (read.timeSigDenominator, 0);
}

// Changes one top-level key per row of an otherwise valid record, so the error can come from that
// key alone. The texts are compared whole, so rewording a message in the reader needs the same
// change here.
TEST (RecoveryRecordTest, ReaderRefusalsNameTheirCause)
{
    orvtest::TemporaryFolder folder;
    const auto record = orvtest::validRecoveryRecord (folderOf (folder));
    const auto file = folderOf (folder).getChildFile ("recovery.json");

    struct Case
    {
        const char* key;
        const char* value; // JSON text; empty removes the key
        int result;
        const char* error;
    };

    // The text constants follow the reader's groups of checks, and rows that fail for the same
    // reason share one.
    const auto version = "The recovery record version is missing, fractional, non-finite, or out of range.";
    const auto required = "The recovery record is missing required properties or has invalid types.";
    // This covers values that are no usable number at all: missing, of another type, fractional
    // where an index is needed, or too large. Numbers of the right kind with an impossible value
    // get the bounds text instead, so trackIndex 1.5 and trackIndex -1 give different errors.
    const auto place =
        "The recovery record has a fractional, non-finite, or out-of-range track index or beat value.";
    // A signature with a malformed number is refused even for pending and guide, which may
    // otherwise be empty. A missing number counts as malformed too, as the guide row without
    // modifiedMilliseconds shows.
    const auto signature =
        "The recovery record has a fractional, non-finite, or out-of-range value in a stored file signature.";
    const auto bounds = "The recovery record has invalid track or beat boundaries.";
    // A signature that is absent or is not an object, such as [1, 2], ends up here and not under
    // the signature text, as do empty required strings.
    const auto incomplete = "The recovery record is incomplete or has invalid file signatures.";
    const auto pendingFields =
        "The recovery record for pending operation is missing required operation fields.";

    // The large numbers guard against narrowing to 32 bits. Version 4294967297 is 2^32 + 1 and
    // would wrap to the supported 1, bitDepth 4294967296 would wrap to 0, and trackIndex
    // 3000000000 exceeds the int maximum of 2147483647. A whole number with a decimal point is
    // fine: version 1.0 and trackIndex 2.0 are read. The two pending rows change just the state,
    // and fail because the fixture leaves the pending fields empty.
    const Case cases[] = {
        { "version", "1.0", 0, "" },
        { "version", "1.5", 2, version },
        { "version", "", 2, version },
        { "version", "\"1\"", 2, version },
        { "version", "4294967297", 2, version },
        { "version", "2", 2, "The recovery record version (2) is not supported." },
        { "state", "", 2, required },
        { "sessionId", "7", 2, required },
        { "activePath", "null", 2, required },
        { "trackIndex", "1.5", 2, place },
        { "trackIndex", "\"2\"", 2, place },
        { "trackIndex", "3000000000", 2, place },
        { "startBeats", "", 2, place },
        { "lengthBeats", "true", 2, place },
        { "trackIndex", "2.0", 0, "" },
        { "timeSigNumerator", "3.0", 0, "" },
        { "state", "\"committing\"", 2, "The recovery record has an unknown state: committing" },
        { "state", "\"Prepared\"", 2, "The recovery record has an unknown state: Prepared" },
        { "trackIndex", "-1", 2, bounds },
        { "lengthBeats", "0", 2, bounds },
        { "startBeats", "-0.5", 2, bounds },
        { "preparedPath", "\"\"", 2, incomplete },
        { "lifecycleId", "\"\"", 2, incomplete },
        { "source", "", 2, incomplete },
        { "active", "[1, 2]", 2, incomplete },
        { "prepared",
          "{\"path\": \"/x.wav\", \"size\": 1.5, \"modifiedMilliseconds\": 1, \"sampleRate\": 1, "
          "\"bitDepth\": 1, \"channels\": 1, \"frames\": 1}",
          2,
          signature },
        { "pending",
          "{\"size\": 1, \"modifiedMilliseconds\": 1, \"sampleRate\": 1, \"bitDepth\": 4294967296, "
          "\"channels\": 1, \"frames\": 1}",
          2,
          signature },
        { "guide",
          "{\"size\": 1, \"sampleRate\": 1, \"bitDepth\": 1, \"channels\": 1, \"frames\": 1}",
          2,
          signature },
        { "guide",
          "{\"size\": 1, \"modifiedMilliseconds\": 1, \"sampleRate\": \"fast\", \"bitDepth\": 1, "
          "\"channels\": 1, \"frames\": 1}",
          2,
          signature },
        { "state", "\"pendingCommit\"", 2, pendingFields },
        { "state", "\"pendingRevert\"", 2, pendingFields },
    };

    for (const auto& c : cases)
    {
        // The record and the error are new for each row, so nothing read in one row can satisfy
        // the next.
        RecoveryRecord read;
        juce::String error;
        const auto result = parseText (file, orvtest::recordTextWith (record, c.key, c.value), read, error);
        EXPECT_EQ (result, c.result) << c.key << " = " << c.value;

        // The error text is part of the contract for refusals, and rows that succeed make no claim
        // about it.
        if (c.result != 0)
        {
            EXPECT_EQ (error, c.error) << c.key << " = " << c.value;
        }
    }

    RecoveryRecord read;
    juce::String error;
    // A missing file has its own result, so a caller can tell "nothing to recover" from a record
    // that is damaged.
    EXPECT_EQ (RecoveryRecord::parse (folderOf (folder).getChildFile ("none.json"), read, error),
               RecoveryRecord::noFile);
    EXPECT_EQ (error, "No recovery record is present.");
    // Text of nothing but white space counts as empty and gets its own message, not the one for
    // invalid JSON.
    EXPECT_EQ (parseText (file, " \r\n\t", read, error), 2);
    EXPECT_EQ (error, "The recovery record is empty.");

    // Whole JSON that is not an object is refused with the same message as broken JSON, since a
    // record needs named keys.
    for (const auto* notAnObject : { "[1, 2]", "{\"version\": 1,", "\"text\"", "42" })
    {
        EXPECT_EQ (parseText (file, notAnObject, read, error), 2) << notAnObject;
        EXPECT_EQ (error, "The recovery record is not valid JSON.") << notAnObject;
    }
}

TEST (RecoveryRecordTest, ReaderConversions)
{
    orvtest::TemporaryFolder folder;
    auto record = orvtest::validRecoveryRecord (folderOf (folder));
    const auto file = folderOf (folder).getChildFile ("recovery.json");
    RecoveryRecord read;
    juce::String error;

    // Counts written in exponent form or as integers are whole numbers.
    auto text = recoveryRecordToJson (record).replace ("\"frames\": 4800.0", "\"frames\": 4.8e3");
    // 4.8e3 is 4800, so the check for whole numbers looks at the value and not at how it is
    // spelled.
    ASSERT_EQ (parseText (file, text, read, error), 0) << error;
    EXPECT_EQ (read.prepared.frames, 4800);

    // A non-string text value is read as its text form; the time signature needs integers in 1 to 64.
    for (const auto& [numerator, expected] :
         std::vector<std::pair<const char*, int>>{ { "3.0", 0 }, { "0", 0 }, { "65", 0 }, { "64", 64 } })
    {
        // A bad time signature does not make the record invalid: the result stays 0 and both
        // numbers are dropped. So "65" gives 0 and 0, while "64" gives 64 and the fixture's 4. The
        // check is stricter than the one for trackIndex, since 3.0 is dropped here and 2.0 is
        // accepted there.
        ASSERT_EQ (
            parseText (file, orvtest::recordTextWith (record, "timeSigNumerator", numerator), read, error), 0)
            << error;
        EXPECT_EQ (read.timeSigNumerator, expected) << numerator;
        EXPECT_EQ (read.timeSigDenominator, expected == 0 ? 0 : 4) << numerator;
    }

    // trackName takes the number 12 as the text "12", whereas sessionId, a required key, is
    // refused when it is a number.
    ASSERT_EQ (parseText (file, orvtest::recordTextWith (record, "trackName", "12"), read, error), 0)
        << error;
    EXPECT_EQ (read.trackName, "12");

    // A pending record with its operation fields is valid; in state prepared the pending fields may be empty.
    record.state = RecordState::pendingCommit;
    record.pendingPath = record.activePath;
    record.pending = record.active;
    ASSERT_TRUE (RecoveryRecord::write (file, record, error));
    EXPECT_EQ (RecoveryRecord::parse (file, read, error), 0) << error;

    // An empty operationId is stored without complaint and refused on reading. A successful write
    // therefore does not prove that the record can be used later.
    record.operationId.clear();
    ASSERT_TRUE (RecoveryRecord::write (file, record, error)) << "the writer accepts any record";
    EXPECT_EQ (RecoveryRecord::parse (file, read, error), 2);
}

TEST (RecoveryRecordTest, SnapshotWithNonFiniteValueIsRefused)
{
    orvtest::TemporaryFolder folder;
    const auto record = orvtest::validRecoveryRecord (folderOf (folder));
    const auto file = folderOf (folder).getChildFile ("recovery.json");
    // 1e999 is valid JSON syntax but exceeds the range of a double, about 1.8e308, so it becomes
    // infinity when parsed. The replacement matches the exact digits the writer prints for the
    // fixture's gain.
    const auto text =
        recoveryRecordToJson (record).replace ("\"gain\": 0.7943282347242815", "\"gain\": 1e999");
    // If the fixture's gain or its formatting changes, the replacement finds nothing. This stops
    // the test there, before it parses an unaltered record.
    ASSERT_TRUE (text.contains ("1e999"));

    RecoveryRecord read;
    juce::String error;
    EXPECT_EQ (parseText (file, text, read, error), 2);
    EXPECT_EQ (error, "The recovery record's clip snapshot has a non-finite value.");
}

TEST (RecoveryRecordTest, WriterFailuresLeaveTheOldRecord)
{
    orvtest::TemporaryFolder folder;
    const auto record = orvtest::validRecoveryRecord (folderOf (folder));
    juce::String error;

    const auto blocker = folderOf (folder).getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("a file where a folder should be"));
    // The parent of the target is a plain file, so the folder for the record cannot be made and
    // the write fails before there is anything to move.
    EXPECT_FALSE (RecoveryRecord::write (blocker.getChildFile ("recovery.json"), record, error));
    EXPECT_EQ (error, "Recovery storage is not writable.");

    // The target is a folder: the finished temporary file cannot be moved over it.
    const auto occupied = folderOf (folder).getChildFile ("occupied.json");
    ASSERT_TRUE (occupied.createDirectory());
    // The file inside shows afterwards that the failed write neither emptied nor replaced the
    // folder.
    ASSERT_TRUE (occupied.getChildFile ("inside").replaceWithText ("kept"));
    EXPECT_FALSE (RecoveryRecord::write (occupied, record, error));
    EXPECT_EQ (error, "Could not write the recovery record.");
    EXPECT_EQ (occupied.getChildFile ("inside").loadFileAsString(), "kept");
    // This failure comes after the temporary file was written, so the writer has to delete that
    // file itself.
    EXPECT_EQ (folderOf (folder).findChildFiles (juce::File::findFiles, false, ".*").size(), 0)
        << "no temporary file left";
}

// Looks a record up by session and operation. Folder names replace characters such as / and : with
// _, so "s/1" with "op:2" has the folder s_1-op_2. The ids inside the record decide whether it
// matches.
TEST (RecoveryRecordTest, CheckOperationFindsTheRecordOfOneOperation)
{
    orvtest::TemporaryFolder folder;
    const auto sessions = folderOf (folder).getChildFile ("sessions");
    auto record = orvtest::validRecoveryRecord (folderOf (folder));
    // Both ids hold a character that is replaced in folder names, so a lookup that used them
    // unchanged as a path would miss the folder.
    record.sessionId = "s/1";
    record.operationId = "op:2";
    juce::String error;

    RecoveryRecord found;
    juce::File foundFile;
    EXPECT_FALSE (RecoveryRecord::checkOperation (sessions, "s/1", "op:2", found, foundFile, error))
        << "no folder yet";
    EXPECT_EQ (error, "The recovery record does not match this operation. Files were kept.");

    // Not in the folder named after the operation, but in another folder of the session.
    ASSERT_TRUE (RecoveryRecord::write (sessions.getChildFile ("s_1-life/recovery.json"), record, error));
    // This folder belongs to the same session but holds another operation, so the search has to
    // read the record and pass over it.
    auto other = record;
    other.operationId = "op:3";
    ASSERT_TRUE (RecoveryRecord::write (sessions.getChildFile ("s_1-aaa/recovery.json"), other, error));
    // This record matches by content, but its folder name does not start with the session's name,
    // so the search must not return it.
    ASSERT_TRUE (RecoveryRecord::write (sessions.getChildFile ("x-s_1/recovery.json"), record, error));

    ASSERT_TRUE (RecoveryRecord::checkOperation (sessions, "s/1", "op:2", found, foundFile, error));
    EXPECT_EQ (foundFile, sessions.getChildFile ("s_1-life/recovery.json"));
    EXPECT_EQ (found.operationId, "op:2");

    // The folder s_1-life still holds the same operation, so two records now match and the result
    // depends on which folder is tried first.
    ASSERT_TRUE (RecoveryRecord::write (sessions.getChildFile ("s_1-op_2/recovery.json"), record, error));
    ASSERT_TRUE (RecoveryRecord::checkOperation (sessions, "s/1", "op:2", found, foundFile, error));
    EXPECT_EQ (foundFile, sessions.getChildFile ("s_1-op_2/recovery.json"))
        << "the operation's own folder comes first";

    // Each pair breaks one condition: an operation that has no record, an empty session, an empty
    // operation, and "s_1". The last leads to the right folders, yet the records inside store
    // "s/1", so it shows that the ids are compared in their original form.
    for (const auto& [session, operation] : std::vector<std::pair<juce::String, juce::String>>{
             { "s/1", "op:9" }, { "", "op:2" }, { "s/1", "" }, { "s_1", "op:2" } })
    {
        // Without this, the message from the round before would satisfy the comparison even if the
        // call set no error.
        error.clear();
        EXPECT_FALSE (RecoveryRecord::checkOperation (sessions, session, operation, found, foundFile, error))
            << session << " " << operation;
        EXPECT_EQ (error, "The recovery record does not match this operation. Files were kept.");
    }
}

// Separates two comparisons: matches accepts the same audio at any path, and stillMatches also
// requires the path that was recorded.
TEST (AudioFileFactsTest, SignaturesProveAFileIsStillTheSame)
{
    orvtest::TemporaryFolder folder;
    const auto file = folderOf (folder).getChildFile ("take.wav");
    const auto copy = folderOf (folder).getChildFile ("elsewhere/take.wav");
    orvtest::writeRampWav (file, 44100, 2, 1000);
    ASSERT_TRUE (copy.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.copyFileTo (copy));

    const auto facts = AudioFileFacts::capture (file);
    EXPECT_EQ (facts.path, file.getFullPathName());
    EXPECT_EQ (facts.size, file.getSize());
    EXPECT_EQ (facts.sampleRate, 44100.0);
    EXPECT_EQ (facts.bitDepth, 16);
    EXPECT_EQ (facts.channels, 2);
    EXPECT_EQ (facts.frames, 1000);
    EXPECT_TRUE (AudioFileFacts::isComplete (facts));

    EXPECT_TRUE (AudioFileFacts::stillMatches (file, facts));
    EXPECT_TRUE (AudioFileFacts::matches (copy, facts)) << "same audio, another place";
    EXPECT_FALSE (AudioFileFacts::stillMatches (copy, facts));

    // Sample rates are compared with a small tolerance. A difference of 0.0000005 passes, and
    // adding 0.00001 brings it to 0.0000105, which fails.
    auto rateNearby = facts;
    rateNearby.sampleRate += 0.0000005;
    EXPECT_TRUE (AudioFileFacts::stillMatches (file, rateNearby));
    rateNearby.sampleRate += 0.00001;
    EXPECT_FALSE (AudioFileFacts::stillMatches (file, rateNearby));

    // Facts without a path are incomplete, and incomplete facts match nothing, even though every
    // other value here is correct. This keeps a record that was never filled in from confirming a
    // file.
    auto incomplete = facts;
    incomplete.path.clear();
    EXPECT_FALSE (AudioFileFacts::matches (file, incomplete));

    // Capturing a missing file yields size 0 and incomplete facts, so callers have to check
    // isComplete before they rely on a capture.
    const auto missing = AudioFileFacts::capture (folderOf (folder).getChildFile ("gone.wav"));
    EXPECT_EQ (missing.size, 0);
    EXPECT_FALSE (AudioFileFacts::isComplete (missing));
    EXPECT_FALSE (AudioFileFacts::matches (folderOf (folder).getChildFile ("gone.wav"), facts));

    // One more frame adds 4 bytes at 16 bits and 2 channels, so both the size and the frame count
    // differ from the recorded facts.
    orvtest::writeRampWav (file, 44100, 2, 1001);
    EXPECT_FALSE (AudioFileFacts::stillMatches (file, facts));
    EXPECT_FALSE (AudioFileFacts::matches (file, facts));

    // A .wav name does not make a file audio. Its size is still recorded, but channels stays 0
    // because no audio format could be read from it.
    const auto text = folderOf (folder).getChildFile ("notes.wav");
    ASSERT_TRUE (text.replaceWithText ("not audio"));
    const auto textFacts = AudioFileFacts::capture (text);
    EXPECT_GT (textFacts.size, 0);
    EXPECT_EQ (textFacts.channels, 0);
}
