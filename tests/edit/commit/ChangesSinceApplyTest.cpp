/*
 * Checks how the class tells whether an editor has changed since the last verified Apply. It
 * compares the analysis count now with the count noted when that Apply started; a started Apply
 * replaces the reference only once it is verified. An editor that has never shown a count above
 * zero counts as changed, because zero proves nothing.
 */
#include "edit/commit/ChangesSinceApply.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using orvantide::edit::ChangesSinceApply;

namespace
{
const juce::String editor = "/plugins/Editor.vst3";
}

TEST (ChangesSinceApply, AnEditorThatNeverReportedAnAnalysisStartAlwaysCountsAsChanged)
{
    ChangesSinceApply changes{ juce::File() };

    changes.noteApplyStarted (0);
    changes.noteApplyVerified();
    EXPECT_TRUE (changes.changedSinceApply (0, editor)) << "its count never moves, so it cannot tell";
}

TEST (ChangesSinceApply, AVerifiedApplyKeepsTheCountAtItsStartAndACountThatMovedOnMeansChanges)
{
    ChangesSinceApply changes{ juce::File() };

    EXPECT_TRUE (changes.changedSinceApply (3, editor)) << "no Apply verified yet";

    changes.noteApplyStarted (3);
    EXPECT_TRUE (changes.changedSinceApply (3, editor)) << "started, not yet verified";

    changes.noteApplyVerified();
    EXPECT_FALSE (changes.changedSinceApply (3, editor));
    EXPECT_TRUE (changes.changedSinceApply (4, editor)) << "the editor analysed again";

    changes.noteApplyStarted (4);
    EXPECT_FALSE (changes.changedSinceApply (3, editor)) << "an Apply only started keeps the last verified";

    changes.forget();
    EXPECT_TRUE (changes.changedSinceApply (3, editor)) << "a new session has no Apply";
}

TEST (ChangesSinceApply, WhichEditorsReportIsKeptAcrossRuns)
{
    const orvtest::TemporaryFolder folder;
    const auto file = juce::File (folder.path()).getChildFile ("editors-reporting-changes.txt");

    {
        // Asking with a count of 2 is enough to mark the editor as one that reports. This object
        // is gone before the next one is made, so only the file can carry that over.
        ChangesSinceApply first{ file };
        EXPECT_TRUE (first.changedSinceApply (2, editor));
    }

    ChangesSinceApply next{ file };
    next.noteApplyStarted (0);
    next.noteApplyVerified();
    EXPECT_FALSE (next.changedSinceApply (0, editor))
        << "a count of 0 from an editor known to report is a count like any other";
}
