/*
 * Checks the recovery-record test and the storage scan against real files in temporary folders.
 * The record tests rewrite one recovery.json and ask whether it still needs attention. The scan
 * tests build small trees of known sizes and compare the totals, the sums per category and the
 * partial flag. The two are linked: a folder whose record is still open moves its other files into
 * the unverified category.
 */
#include "records/StorageCategory.h"
#include "records/StorageScan.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

#if ! defined(_WIN32)
#include <unistd.h>
#endif

namespace
{
void writeBytes (const juce::File& file, size_t count)
{
    file.getParentDirectory().createDirectory();
    juce::MemoryBlock block (count, true);
    // A failed ASSERT returns from this helper only, and the calling test carries on.
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));
}

void writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (text));
}

// The scan keeps its sums in a container indexed by number, so the enum values are cast once here
// for use with at().
constexpr int unverified = (int) StorageCategory::unverifiedOperations;
constexpr int analysis = (int) StorageCategory::analysisFiles;
constexpr int working = (int) StorageCategory::workingSources;
} // namespace

TEST (RecoveryAttention, TheRecordsOwnStateDecides)
{
    orvtest::TemporaryFolder folder;
    const auto file = juce::File (folder.path()).getChildFile ("recovery.json");

    struct Case
    {
        const char* text;
        bool attention;
        const char* why;
    };

    // False is expected only where the text parses as an object whose state is a known one that
    // needs no action. Unreadable, unknown or ambiguous text gives true. The rows with a state
    // word in another member fail any check that merely searches the text.
    const Case cases[] = {
        { R"({"state":"pendingCommit","operationId":"a"})", true, "awaits Live" },
        { R"({"state":"pendingRevert"})", true, "awaits Live" },
        { R"({"state":"uncertain"})", true, "uncertain" },
        { R"({"state":"committed"})", false, "finished" },
        { R"({"state":"reverted"})", false, "finished" },
        { R"({"state":"prepared"})", false, "nothing sent yet" },
        { R"({"state":"recovered"})", false, "settled at start" },
        { R"({"state":"committed","note":"pendingRevert"})", false, "a word in another member" },
        { R"({"clip":"committed","state":"pendingCommit"})", true, "a word in another member" },
        { R"({"operationId":"pendingCommit"})", true, "no state" },
        { R"({"state":"somethingNew"})", true, "a state this program never writes" },
        { R"({"state":7})", true, "not a text" },
        { R"({"state":"committed")", true, "cut short" },
        { R"(["committed"])", true, "not an object" },
        { R"({"state":"committed","state":"pendingCommit"})", true, "a repeated member" },
    };

    for (const auto& c : cases)
    {
        writeText (file, c.text);
        EXPECT_EQ (recoveryFileNeedsAttention (file), c.attention) << c.text << " (" << c.why << ")";
    }

    // Missing and empty are opposite cases: no record means nothing is pending, while a record of
    // 0 bytes needs attention.
    file.deleteFile();
    EXPECT_FALSE (recoveryFileNeedsAttention (file)) << "a missing record needs nothing";

    ASSERT_TRUE (file.create());
    ASSERT_EQ (file.getSize(), 0);
    EXPECT_TRUE (recoveryFileNeedsAttention (file)) << "an empty record cannot be trusted";

    writeBytes (file, 2 * 1024 * 1024);
    EXPECT_TRUE (recoveryFileNeedsAttention (file)) << "a 2 MiB record is not one of ours";
}

TEST (StorageScan, SumsEachFileIntoItsCategoryAndCountsOpenRecordFoldersOnce)
{
    orvtest::TemporaryFolder folder;
    const juce::File root (folder.path());
    // s-1 is the open folder because its record is pendingCommit, and s-2 is finished. The same
    // kinds of file therefore land in different categories depending on the record beside them.
    const auto open = root.getChildFile ("sessions/s-1");
    writeText (open.getChildFile ("recovery.json"), R"({"state":"pendingCommit"})");
    writeBytes (open.getChildFile ("dub.wav"), 1000);
    writeBytes (open.getChildFile ("dub.wav.asd"), 10);
    writeBytes (open.getChildFile ("aligned-1.wav"), 500);
    writeText (root.getChildFile ("sessions/s-2/recovery.json"), R"({"state":"committed"})");
    writeBytes (root.getChildFile ("sessions/s-2/guide.wav"), 300);

    const auto scan = scanStorageFolder (root, 200000);

    EXPECT_FALSE (scan.partial);
    EXPECT_EQ (scan.openRecordFolders, 1u);
    EXPECT_EQ (scan.totalFiles, 6u);
    // The record's size is read from disk, so the expected sum does not depend on the length of
    // its JSON text.
    const auto recordBytes = (std::uint64_t) open.getChildFile ("recovery.json").getSize();
    // The three files are recovery.json, dub.wav and aligned-1.wav, which gives 1000 + 500 bytes
    // plus the record. The 10 bytes of dub.wav.asd stay in analysis, and guide.wav in s-2 is the
    // only working source.
    EXPECT_EQ (scan.categories.at (unverified).files, 3u) << "every file of the open folder but the .asd";
    EXPECT_EQ (scan.categories.at (unverified).bytes, 1500u + recordBytes);
    EXPECT_EQ (scan.categories.at (analysis).bytes, 10u);
    EXPECT_EQ (scan.categories.at (working).bytes, 300u);
}

TEST (StorageScan, AMissingRootIsEmptyAndAHugeOneStopsAtTheLimit)
{
    orvtest::TemporaryFolder folder;
    const juce::File root (folder.path());

    const auto none = scanStorageFolder (root.getChildFile ("absent"), 10);
    EXPECT_EQ (none.totalFiles, 0u);
    EXPECT_FALSE (none.partial);

    for (int i = 0; i < 30; ++i)
        writeBytes (root.getChildFile ("f" + juce::String (i) + ".wav"), 1);

    // With 30 files and a limit of 20, the scan counts exactly 20 and reports that it is
    // incomplete.
    const auto partial = scanStorageFolder (root, 20);
    EXPECT_TRUE (partial.partial);
    EXPECT_EQ (partial.totalFiles, 20u);

    // The flag is already set before the walk begins, so not even the first file is counted,
    // although the limit of 1000 would allow all 30.
    const std::atomic<bool> stop{ true };
    const auto stopped = scanStorageFolder (root, 1000, &stop);
    EXPECT_TRUE (stopped.partial) << "a walk asked to stop ends at once";
    EXPECT_EQ (stopped.totalFiles, 0u);
}

#if ! defined(_WIN32)
TEST (StorageScan, ALinkToAFolderIsNotFollowed)
{
    orvtest::TemporaryFolder folder;
    const juce::File root (folder.path());
    // The linked folder lies beside data, not in it, so its 4096 bytes can be reached only through
    // the link. Following it would give 2 files and 4196 bytes.
    const auto outside = root.getChildFile ("outside");
    writeBytes (outside.getChildFile ("big.wav"), 4096);
    const auto data = root.getChildFile ("data");
    writeBytes (data.getChildFile ("guide.wav"), 100);
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(),
                          data.getChildFile ("elsewhere").getFullPathName().toRawUTF8()),
               0);

    const auto scan = scanStorageFolder (data, 1000);
    EXPECT_EQ (scan.totalFiles, 1u);
    EXPECT_EQ (scan.totalBytes, 100u);
}
#endif
