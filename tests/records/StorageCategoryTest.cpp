/*
 * Pins how a file name and an unverified flag together pick a storage category, and the exact
 * texts shown for some categories. The first test runs a table of names through
 * classifyStorageFile, and the second compares label and note strings. No file on disk is touched
 * and the rows share no state, so they can be added or reordered freely.
 */
#include "records/StorageCategory.h"

#include <gtest/gtest.h>

using namespace orvantide::records;

TEST (StorageCategoryTest, ClassifiesByNameAndOperationState)
{
    struct Case
    {
        const char* name;
        bool unverified;
        StorageCategory expected;
    };

    // The rows fix the precedence as well as the names. aligned-1.wav becomes unverifiedOperations
    // once flagged, yet a name ending in .asd stays analysisFiles even then. Case is ignored, and
    // the known word must lead the name, so take-aligned-1.wav is otherFiles.
    const Case cases[] = {
        { "ALIGNED-Dub 1.WAV", false, StorageCategory::appliedAudio },
        { "edited-clip.wav", false, StorageCategory::appliedAudio },
        { "committed-2.wav", false, StorageCategory::appliedAudio },
        { "reverted-2.wav", false, StorageCategory::appliedAudio },
        { "take-aligned-1.wav", false, StorageCategory::otherFiles },
        { "aligned-1.wav", true, StorageCategory::unverifiedOperations },
        { "clip.wav.asd", true, StorageCategory::analysisFiles },
        { "CLIP.ASD", false, StorageCategory::analysisFiles },
        { "prepared-dub.aif", false, StorageCategory::recoveryCopies },
        { "Prepared.wav", false, StorageCategory::recoveryCopies },
        { "recovery.json", false, StorageCategory::recoveryCopies },
        { "edit-recovery.json", false, StorageCategory::recoveryCopies },
        { "recovery.json.tmp", false, StorageCategory::otherFiles },
        { "guide.wav", false, StorageCategory::workingSources },
        { "dub.wav", false, StorageCategory::workingSources },
        { "format.json", false, StorageCategory::workingSources },
        { "session-host-rate-abc.wav", false, StorageCategory::workingSources },
        { "M4L-capture.wav", false, StorageCategory::workingSources },
        { "", false, StorageCategory::otherFiles },
        { "", true, StorageCategory::unverifiedOperations },
        { "\xC3\x89"
          "dited-1.wav",
          false,
          StorageCategory::otherFiles },
    };

    // The table holds UTF-8 bytes, so the names are decoded explicitly. The accented row splits
    // its literal because the d after \x89 would otherwise be read as one more hex digit.
    for (const auto& c : cases)
        EXPECT_EQ (classifyStorageFile (juce::String::fromUTF8 (c.name), c.unverified), c.expected)
            << c.name << (c.unverified ? " (unverified)" : "");
}

TEST (StorageCategoryTest, LabelsAndNotes)
{
    EXPECT_EQ (storageCategoryLabel (StorageCategory::appliedAudio), "Applied audio");
    EXPECT_EQ (storageCategoryLabel (StorageCategory::otherFiles), "Unknown");
    EXPECT_EQ (storageCategoryNote (StorageCategory::analysisFiles),
               "Waveform caches Live and Orvantide regenerate.");
    EXPECT_EQ (storageCategoryNote (StorageCategory::unverifiedOperations),
               "Kept: an operation did not finish verifying.");
}
