// The notes of the files TELVA makes for Live, and what a start after a crash does with them.

#include "align/AlignFileClaims.h"

#include "records/RecoveryRecord.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using orvantide::align::AlignFileClaims;
using orvantide::records::RecoveryRecord;

namespace
{
struct AlignFileClaimsTest : ::testing::Test
{
    orvtest::TemporaryFolder temporary;
    juce::File root{ juce::String (temporary.path()) };
    juce::File sessions = root.getChildFile ("sessions");
    juce::File session = sessions.getChildFile ("s1-life-1");
    juce::File notes = AlignFileClaims::notesFolderOf (sessions);
    juce::File media = root.getChildFile ("Song Project").getChildFile ("Samples").getChildFile ("Imported");

    void SetUp() override
    {
        ASSERT_TRUE (session.getChildFile ("dub-2").createDirectory().wasOk());
        ASSERT_TRUE (media.createDirectory().wasOk());
    }

    /** Notes the file, then makes it as a writer would, with these bytes (none: not made). */
    static juce::File claim (AlignFileClaims& claims, const juce::File& file, const juce::String& bytes)
    {
        EXPECT_TRUE (claims.note (file));

        if (bytes.isNotEmpty())
        {
            EXPECT_TRUE (file.replaceWithText (bytes));
        }

        return file;
    }

    /** The Dub's record, naming the file as the aligned Dub Live is asked to play (or nothing). */
    void record (const juce::File& pending)
    {
        RecoveryRecord saved;
        saved.sessionId = "s1";
        saved.lifecycleId = "life-1";
        saved.state = orvantide::records::RecordState::pendingCommit;
        saved.trackIndex = 1;
        saved.lengthBeats = 4.0;
        saved.preparedPath = session.getChildFile ("prepared-dub.wav").getFullPathName();
        saved.pendingPath = pending.getFullPathName();
        juce::String error;
        ASSERT_TRUE (RecoveryRecord::write (session.getChildFile ("recovery.json"), saved, error)) << error;
    }

    int noteCount() const { return notes.findChildFiles (juce::File::findFiles, false, "*").size(); }
};
} // namespace

TEST_F (AlignFileClaimsTest, AStartRemovesWhatNoRecordNamesWithWhatItsWritersLeftBesideIt)
{
    const auto aligned = media.getChildFile ("aligned-20240101-120000.wav");
    juce::Array<juce::File> left;
    {
        AlignFileClaims claims (notes);
        // The protected copy cut short: only its hidden temporary is there.
        claim (claims, session.getChildFile ("prepared-dub.wav"), {});
        // The aligned Dub cut short in its copy, its render and its cut to the clip.
        claim (claims, aligned, "part of a render");
        // The Revert's copy, whole, but its record never written.
        const auto reverted = claim (claims, media.getChildFile ("reverted-20240101-120500.wav"), "copy");

        left = { session.getChildFile (".prepared-dub_temp1a2b3c4d.wav"),
                 aligned,
                 aligned.getSiblingFile ("aligned-20240101-120000.wav.partial"),
                 aligned.getSiblingFile ("aligned-20240101-120000.slice.wav"),
                 aligned.getSiblingFile (".aligned-20240101-120000.slice_temp0badf00d.wav"),
                 reverted,
                 media.getChildFile (".reverted-20240101-120500_temp77aa88bb.wav") };

        for (const auto& file : left)
        {
            if (! file.existsAsFile())
            {
                ASSERT_TRUE (file.replaceWithText ("cut short"));
            }
        }
    } // the program ends here, as a kill would end it

    const juce::Array<juce::File> kept{ media.getChildFile ("vocal.wav"),
                                        media.getChildFile (".vocal_temp1234abcd.wav"),
                                        session.getChildFile ("dub.wav") };

    for (const auto& file : kept)
        ASSERT_TRUE (file.replaceWithText ("not made for Live by TELVA"));

    AlignFileClaims restarted (notes);
    const auto removed = restarted.removeUnrecorded (sessions);
    EXPECT_EQ (removed.size(), left.size());

    for (const auto& file : left)
    {
        EXPECT_FALSE (file.exists()) << file.getFullPathName();
        EXPECT_TRUE (removed.contains (file)) << file.getFullPathName();
    }

    for (const auto& file : kept)
        EXPECT_TRUE (file.existsAsFile()) << "never noted, never touched: " << file.getFullPathName();

    EXPECT_EQ (noteCount(), 0) << "every note went";
    EXPECT_TRUE (restarted.removeUnrecorded (sessions).isEmpty());
}

TEST_F (AlignFileClaimsTest, AFileARecordNamesStaysUntilNoRecordNamesItAndOneLiveWasGivenStaysForGood)
{
    const auto pending = media.getChildFile ("aligned-20240101-120000.wav");
    const auto handed = media.getChildFile ("aligned-20240101-110000.wav");
    const auto unreadable = media.getChildFile ("reverted-20240101-110500.wav");
    const auto dropped = media.getChildFile ("aligned-20240101-100000.wav");
    {
        AlignFileClaims claims (notes);
        claim (claims, pending, "aligned");
        record (pending);
        claim (claims, handed, "aligned");
        claim (claims, unreadable, "copy");
        claims.drop (claim (claims, dropped, "aligned"));
        EXPECT_FALSE (dropped.exists());
        EXPECT_EQ (noteCount(), 3) << "a dropped file's note went with it";
    } // the program ends with the record written, before Live was given the aligned Dub

    // A record that no longer reads may still name a file: its name in the text is enough.
    ASSERT_TRUE (session.getChildFile ("dub-2")
                     .getChildFile ("recovery.json")
                     .replaceWithText ("{\"pendingPath\":\"" + unreadable.getFileName()));

    AlignFileClaims restarted (notes);
    restarted.release (handed); // an earlier run's note goes when Live is given the file now
    EXPECT_TRUE (restarted.removeUnrecorded (sessions).isEmpty());

    for (const auto& file : { pending, handed, unreadable })
        EXPECT_TRUE (file.existsAsFile()) << file.getFullPathName();

    EXPECT_EQ (noteCount(), 2) << "a recorded file keeps its note while Live was never given it";

    // The record was settled: Live plays what it played before, and no record names the render.
    record ({});
    ASSERT_TRUE (session.getChildFile ("dub-2").getChildFile ("recovery.json").deleteFile());
    const auto removed = restarted.removeUnrecorded (sessions);
    EXPECT_EQ (removed.size(), 2);
    EXPECT_TRUE (removed.contains (pending) && removed.contains (unreadable));
    EXPECT_FALSE (pending.exists());
    EXPECT_TRUE (handed.existsAsFile()) << "Live was given it: no sweep takes it";
    EXPECT_EQ (noteCount(), 0);
}
