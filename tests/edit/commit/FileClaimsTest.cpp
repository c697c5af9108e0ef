// The notes of the files KIVO makes for Live, and what a start after a crash does with them.

#include "edit/commit/FileClaims.h"

#include "ara/RenderWavWriter.h"
#include "edit/recording/RecordingCopyWrite.h"
#include "edit/commit/RenderWorker.h"
#include "records/EditRecoveryStore.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using orvantide::edit::FileClaims;
using namespace orvantide::records;

namespace
{
// Every path hangs off the temporary folder, and the order of the members counts: root reads
// temporary, journal reads root and notes reads journal. A member moved above the one it uses
// would be built from something not yet constructed.
struct FileClaimsTest : ::testing::Test
{
    orvtest::TemporaryFolder temporary;
    juce::File root{ juce::String (temporary.path()) };
    juce::File journal = root.getChildFile ("sessions").getChildFile ("edit");
    juce::File notes = FileClaims::notesFolderOf (journal);
    juce::File imported =
        root.getChildFile ("Song Project").getChildFile ("Samples").getChildFile ("Imported");

    // Only the folder for the audio is made here, since claim writes straight into it. A failed
    // assertion in SetUp keeps the test body from running.
    void SetUp() override { ASSERT_TRUE (imported.createDirectory()); }

    /** Notes the file, then makes it as a writer would (bytes, or an empty claim). */
    juce::File claim (FileClaims& claims, const juce::String& name, const juce::String& bytes = {})
    {
        const auto file = imported.getChildFile (name);
        // The note comes before the file, so that an end between the two steps leaves a note
        // without a file and not a file that nothing accounts for.
        EXPECT_TRUE (claims.note (file));
        EXPECT_TRUE (file.replaceWithText (bytes));
        return file;
    }

    // Saves a pending commit that names the file as both its prepared and its pending path. The
    // assertion returns from this helper alone; the calling test goes on, marked as failed.
    void record (const juce::File& pending)
    {
        EditRecoveryStore::SaveRequest saved;
        saved.sessionId = saved.lifecycleId = "set-0";
        saved.operationId = "apply-1";
        saved.state = RecordState::pendingCommit;
        saved.trackIndex = 0;
        saved.startBeats = 8.0;
        saved.lengthBeats = 4.0;
        saved.preparedPath = pending.getFullPathName();
        saved.pendingPath = pending.getFullPathName();
        juce::String error;
        ASSERT_TRUE (EditRecoveryStore::saveRecord (journal, saved, error)) << error;
    }
};
} // namespace

TEST_F (FileClaimsTest, AStartRemovesWhatNoRecordNamesWithWhatItsWritersLeftBesideIt)
{
    // Declared outside the block because the list is needed after the claims object has gone.
    juce::Array<juce::File> left;
    {
        // Nothing is released before this object is destroyed, so its notes have to outlive it for
        // the cleanup below to find anything.
        FileClaims claims (notes);
        const auto empty = claim (claims, "edited-20240101-120000.wav");
        const auto copy = claim (claims, "reverted-20240101-120001.wav", "whole copy");
        // The first two entries were noted and written by claim. The other five have no note of
        // their own: they are names derived from a claimed file, which the loop below fills from
        // index 2 on.
        left = { empty,
                 copy,
                 orvantide::ara::RenderWavWriter::partialFileFor (empty),
                 orvantide::edit::partFileOf (empty),
                 orvantide::edit::RenderWorker::temporaryFor (empty),
                 orvantide::ara::RenderWavWriter::partialFileFor (
                     orvantide::edit::RenderWorker::temporaryFor (empty)),
                 imported.getChildFile (".reverted-20240101-120001_temp1a2b3c4d.wav") };

        for (int i = 2; i < left.size(); ++i)
            ASSERT_TRUE (left[i].replaceWithText ("cut short"));
    } // the program ends here, as a crash would end it

    const auto kept = imported.getChildFile ("vocal.wav");
    ASSERT_TRUE (kept.replaceWithText ("the user's own audio"));

    const auto removed = FileClaims::removeUnrecorded (notes, journal);
    // Seven files are expected. The equal count, together with the contains check for each one,
    // shows that the result lists these files and no others.
    EXPECT_EQ (removed.size(), left.size());

    for (const auto& file : left)
    {
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
        EXPECT_TRUE (removed.contains (file)) << file.getFullPathName();
    }

    EXPECT_TRUE (kept.existsAsFile()) << "no note, never touched";
    EXPECT_TRUE (notes.findChildFiles (juce::File::findFiles, false).isEmpty()) << "every note went";
    // A second pass has no notes left to work from, so it reports nothing.
    EXPECT_TRUE (FileClaims::removeUnrecorded (notes, journal).isEmpty());
}

TEST_F (FileClaimsTest, AFileThatARecordNamesOrThatWasReleasedStays)
{
    FileClaims claims (notes);
    const auto recorded = claim (claims, "edited-20240101-120000.wav", "audio");
    record (recorded);
    const auto handed = claim (claims, "edited-20240101-120100.wav", "audio");
    claims.release (handed);
    EXPECT_EQ (notes.findChildFiles (juce::File::findFiles, false).size(), 1) << "a release drops its note";

    // A record that no longer reads may still name a file: its name in the text is enough.
    const auto unreadable = claim (claims, "edited-20240101-120200.wav", "audio");
    // The text stops inside the string, before the closing quote and brace, so it can't be parsed
    // as JSON. It also holds the bare file name, not the full path.
    ASSERT_TRUE (journal.getChildFile ("edit-recovery-held-1.json")
                     .replaceWithText ("{\"pendingPath\":\"" + unreadable.getFileName()));

    EXPECT_TRUE (FileClaims::removeUnrecorded (notes, journal).isEmpty());

    for (const auto& file : { recorded, handed, unreadable })
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();

    // The notes go even where the files stay, so a later start does not weigh these files again.
    EXPECT_TRUE (notes.findChildFiles (juce::File::findFiles, false).isEmpty());

    // Without a notes folder nothing is noted, and nothing is in the way.
    FileClaims none ({});
    // The answer is true although nothing is written, so a caller that checks it can go on to make
    // its file.
    EXPECT_TRUE (none.note (imported.getChildFile ("x.wav")));
    EXPECT_TRUE (FileClaims::removeUnrecorded ({}, journal).isEmpty());
}
