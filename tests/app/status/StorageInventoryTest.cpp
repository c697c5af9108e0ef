/*
 * Checks how a storage folder on disk becomes the rows, notes and headline a storage page shows.
 * Two tests lay out a temporary folder and call takeInventory directly, while another feeds a
 * hand-filled scan to summariseStorage, so sizes and ties can be chosen without writing megabytes.
 * The walker test drives refresh and stop on an instance and has to run the message loop, since
 * results arrive as posted messages. The byte formatting behind the row sizes is checked by itself
 * at the end.
 */
#include "app/status/StorageInventory.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

namespace
{
using orvantide::app::StorageInventory;

// Makes the parent folders first so a nested path can be written in one call. A failed ASSERT
// leaves this helper, not the calling test, which goes on with its own checks.
void writeFile (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text));
}
} // namespace

TEST (StorageInventoryTest, AnUnverifiedRecoveryRecordShowsItsRowAndNote)
{
    orvtest::TemporaryFolder folder;
    const juce::File root (folder.path());
    const auto session = root.getChildFile ("sessions/s1-dub");
    // The state "pendingCommit" is what makes this session count as unverified. The folder holds
    // over 3000 bytes against 100 in the other session, so the sizes leave no doubt about the
    // order of the two rows.
    writeFile (session.getChildFile ("recovery.json"),
               R"({"version":1,"state":"pendingCommit","operationId":"op"})");
    writeFile (session.getChildFile ("aligned-1.wav"), juce::String::repeatedString ("x", 3000));
    writeFile (root.getChildFile ("sessions/s2-dub/guide.wav"), juce::String::repeatedString ("y", 100));

    const auto result =
        StorageInventory::takeInventory ({ root, root.getChildFile ("edit-sessions"), false });
    const auto& summary = result.summary;

    EXPECT_TRUE (summary.scanned);
    ASSERT_EQ (summary.rows.size(), 2u);
    EXPECT_EQ (summary.rows[0].name, "Unverified operations");
    EXPECT_EQ (summary.rows[0].note, "Kept: an operation did not finish verifying.");
    EXPECT_TRUE (summary.rows[0].unverified);
    EXPECT_EQ (summary.rows[1].name, "Working sources");
    EXPECT_FALSE (summary.rows[1].unverified);
    EXPECT_EQ (summary.unverifiedNote, "1 operation did not finish verifying. Its files are kept.");
    EXPECT_EQ (
        summary.note,
        "Older Sets and Ableton backups can still play audio the current Set no longer uses, so nothing "
        "here is deleted.");
    // The two escaped bytes are the UTF-8 middle dot. Only the ending is compared, so the test
    // doesn't fix the total size; the three files are the record, aligned-1.wav and guide.wav.
    EXPECT_TRUE (summary.headline.endsWith (juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  3 files"))))
        << summary.headline;
    ASSERT_TRUE (result.openRecords.has_value());

    const auto model = orvantide::app::storagePageModel (summary);
    EXPECT_TRUE (model.available) << "the page would read that the storage figures are unavailable";
    ASSERT_EQ (model.categories.size(), 2u);
    EXPECT_EQ (model.categories[0].name, "Unverified operations");
    EXPECT_TRUE (model.categories[0].attention);
    EXPECT_EQ (model.warning, summary.unverifiedNote);
}

TEST (StorageInventoryTest, RowsGoLargestFirstWithTiesInCodeOrderAndTheHeadlineSaysPartial)
{
    // Each category takes its bytes, then its file count, and its index is the code that breaks
    // ties. Codes 0 and 3 both hold 5 MB, so 0 comes first although it is filled in second; code 5
    // holds nothing and gets no row.
    StorageScan scan;
    scan.categories[3] = { 5 * 1024 * 1024, 1 };
    scan.categories[0] = { 5 * 1024 * 1024, 2 };
    scan.categories[4] = { 9 * 1024 * 1024, 1 };
    scan.categories[9] = { 10, 1 };
    scan.categories[5] = { 0, 0 };
    // Kept equal to the categories above: 5 + 5 + 9 MB and 10 bytes, in 1 + 2 + 1 + 1 files.
    scan.totalBytes = 19ull * 1024 * 1024 + 10;
    scan.totalFiles = 5;
    scan.partial = true;
    scan.openRecordFolders = 3;

    const auto summary = orvantide::app::summariseStorage (scan, { "Clip A on Track 1" });
    juce::StringArray names, notes;
    for (const auto& row : summary.rows)
    {
        names.add (row.name + " " + row.size);
        notes.add (row.note);
    }

    EXPECT_EQ (names,
               juce::StringArray ({ "Analysis files 9.0 MB",
                                    "Applied audio 5.0 MB",
                                    "Working sources 5.0 MB",
                                    "Unknown 10 bytes" }));
    EXPECT_EQ (notes[3], "Kept.") << "a code beyond the known ones";
    EXPECT_TRUE (summary.headline.endsWith ("5 files  (partial: the folder is unusually large)"))
        << summary.headline;
    EXPECT_EQ (summary.unverifiedNote, "3 operations did not finish verifying. Their files are kept.");
    // The page has one warning text, so the note and the held clips are joined with a line break
    // between them.
    EXPECT_EQ (orvantide::app::storagePageModel (summary).warning,
               summary.unverifiedNote + "\nClip A on Track 1");
}

TEST (StorageInventoryTest, AMissingRootAndAnUnrecordedResult)
{
    orvtest::TemporaryFolder folder;
    const juce::File root (folder.path());

    // A root that does not exist is an ordinary answer, not an error: nothing is scanned, the note
    // explains it, and openRecords stays unset so that a caller can tell "not read" from "read and
    // empty".
    const auto missing = StorageInventory::takeInventory ({ root.getChildFile ("absent"), {}, true });
    EXPECT_FALSE (missing.summary.scanned);
    EXPECT_EQ (missing.summary.note, "Orvantide has not created its storage folder yet.");
    EXPECT_TRUE (missing.summary.rows.empty());
    EXPECT_FALSE (missing.openRecords.has_value()) << "the open KIVO records are not reloaded";

    // With the last field true and a root that exists, the held clips gain an entry covering every
    // clip, although the folder holds no record that names one.
    const auto unrecorded =
        StorageInventory::takeInventory ({ root, root.getChildFile ("edit-sessions"), true });
    EXPECT_EQ (unrecorded.summary.heldClips,
               juce::StringArray ({ "An KIVO result in this session could not be recorded (every clip)" }));
}

TEST (StorageInventoryTest, TheWalkRunsOffTheMessageThreadAndItsResultArrivesThere)
{
    orvtest::TemporaryFolder folder;
    const juce::File root (folder.path());
    writeFile (root.getChildFile ("sessions/a/recovery.json"), R"({"state":"uncertain"})");

    // These locals are declared before the inventory because its callback refers to them; locals
    // are destroyed in reverse order, so they outlive it.
    orvantide::app::GuardedSteps steps;
    std::vector<StorageInventory::Result> delivered;
    bool onMessageThread = false;
    StorageInventory inventory (steps,
                                [&] (const StorageInventory::Result& result)
                                {
                                    onMessageThread =
                                        juce::MessageManager::getInstance()->isThisTheMessageThread();
                                    delivered.push_back (result);
                                });

    const StorageInventory::Places places{ root, root.getChildFile ("edit-sessions"), false };
    inventory.refresh (places);
    inventory.refresh (places); // asked again while the first may run: served once more, at most
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return ! delivered.empty(); }));
    // Once the walker is idle, every walk it made has been posted.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return ! inventory.isWalking(); }));
    // An idle walker has posted its results but they may still be queued. Running the queue now
    // makes the count below final.
    ASSERT_TRUE (orvtest::runPostedMessages());

    EXPECT_TRUE (onMessageThread);
    // One or two deliveries are both right: it depends on whether the first walk was still going
    // when the second refresh came.
    EXPECT_LE (delivered.size(), 2u);
    EXPECT_EQ (delivered.front().summary.rows.at (0).name, "Unverified operations");

    inventory.stop();
    inventory.refresh (places);
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return ! inventory.isWalking(); }));
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_LE (delivered.size(), 2u) << "nothing is walked once stopped";
}

TEST (FormatByteSize, ByteSizes)
{
    // Below 1024 the count is exact. Above it the value has one decimal under 10 and none from 10
    // on, so 1536 gives 1.5 KB and 10485760 gives 10 MB. TB is the last unit, so larger values
    // just grow: the maximum is just under 2^64 / 2^40 = 16777216 TB.
    const std::pair<std::uint64_t, const char*> cases[] = {
        { 0, "0 bytes" },
        { 1023, "1023 bytes" },
        { 1024, "1.0 KB" },
        { 1536, "1.5 KB" },
        { 10485760, "10 MB" },
        { 5ull << 30, "5.0 GB" },
        { 2048ull << 40, "2048 TB" },
        { UINT64_MAX, "16777216 TB" },
    };

    for (const auto& [bytes, text] : cases)
        EXPECT_EQ (orvantide::app::formatByteSize (bytes), text) << bytes;
}
