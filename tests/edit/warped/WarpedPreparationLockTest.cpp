#include "edit/warped/WarpedPreparationLock.h"
#include "edit/warped/WarpedRecoveryPreflight.h"
#include "messages/FormatMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace orvantide::edit;

namespace
{
/** A data root with a KIVO sessions folder and a saved Set beside it. */
struct WarpedPreparationLockFile : ::testing::Test
{
    juce::TemporaryFile root;
    juce::File sessions;
    juce::File set;
    WarpedPreparation prep;
    std::unique_ptr<WarpedPreparationLock> lock;
    juce::StringArray runtimeLog;
    int listChanges = 0;

    void SetUp() override
    {
        root.getFile().createDirectory();
        sessions = root.getFile().getChildFile ("sessions").getChildFile ("edit");
        set = root.getFile().getChildFile ("Song Project");
        set.getChildFile ("Samples").getChildFile ("Imported").createDirectory();
        set.getChildFile ("Samples").getChildFile ("Vox.wav").replaceWithText ("RIFF");
        lock = makeLock (prep);
    }

    void TearDown() override { root.getFile().deleteRecursively(); }

    std::unique_ptr<WarpedPreparationLock> makeLock (WarpedPreparation& transaction)
    {
        auto made = std::make_unique<WarpedPreparationLock> (
            transaction, sessions, [] { return juce::StringArray(); });
        made->appendRuntimeLog = [this] (const juce::String& line) { runtimeLog.add (line); };
        made->onTroubleshootingListChanged = [this] { ++listChanges; };
        return made;
    }

    juce::String original() const
    {
        return set.getChildFile ("Samples").getChildFile ("Vox.wav").getFullPathName();
    }
    juce::String projectPath() const { return set.getChildFile ("Song.als").getFullPathName(); }

    WarpedLockRecord admittedRecord() const
    {
        WarpedLockRecord record;
        record.originalSourcePath = original();
        record.admittedAtMs = 1000;
        record.clipId = "c7";
        record.sessionId = "s1";
        record.projectPath = projectPath();
        record.trackIndex = 2;
        record.startBeats = 4.25;
        record.lengthBeats = 8.0;
        record.hasStart = true;
        record.clipName = "Vox \"lead\"";
        record.trackName = "2-Vox";
        record.timeSigNumerator = 4;
        record.timeSigDenominator = 4;
        return record;
    }

    WarpedClipRequest requestFor (const juce::String& source, double start = 4.25) const
    {
        WarpedClipRequest request;
        request.clipId = "c7";
        request.sourcePath = source;
        request.sessionId = "s1";
        request.projectPath = projectPath();
        request.trackIndex = 2;
        request.startBeats = start;
        request.lengthBeats = 8.0;
        return request;
    }

    /** A preparation admitted and its lock written, as before a crash. */
    void admitAndSave()
    {
        ASSERT_TRUE (prep.begin ("op-1", "req-1", 3).accepted);
        lock->setRecord (admittedRecord());
        ASSERT_TRUE (
            lock->saveWarpedPreparationLock ("Warped KIVO Consolidate was admitted and has not finished."));
    }

    void writeLockText (const juce::String& text)
    {
        sessions.createDirectory();
        lock->lockFile().replaceWithText (text);
    }
};
} // namespace

TEST_F (WarpedPreparationLockFile, TheLockFileIsOneJsonLineWithItsKeysInOrder)
{
    admitAndSave();
    const auto text = lock->lockFile().loadFileAsString();

    EXPECT_TRUE (text.endsWith ("\r\n"));
    EXPECT_EQ (text.trimEnd().indexOfAnyOf ("\r\n"), -1);

    const char* keys[] = { "operationId",        "generation", "reason",           "phase",
                           "originalSourcePath", "clipId",     "sessionId",        "projectPath",
                           "trackIndex",         "startBeats", "lengthBeats",      "hasStart",
                           "clipName",           "trackName",  "timeSigNumerator", "timeSigDenominator" };
    int last = -1;
    for (auto* key : keys)
    {
        const int at = text.indexOf ("\"" + juce::String (key) + "\"");
        EXPECT_GT (at, last) << key;
        last = at;
    }

    const auto parsed = juce::JSON::parse (text);
    EXPECT_EQ (parsed["operationId"].toString(), "op-1");
    EXPECT_TRUE (parsed["generation"].isInt() || parsed["generation"].isInt64());
    EXPECT_EQ ((int) parsed["generation"], 3);
    EXPECT_EQ (parsed["phase"].toString(), "consolidate-dispatched");
    EXPECT_EQ (parsed["reason"].toString(), "Warped KIVO Consolidate was admitted and has not finished.");
    EXPECT_EQ (parsed["clipName"].toString(), "Vox \"lead\"");
    EXPECT_DOUBLE_EQ ((double) parsed["startBeats"], 4.25);
    EXPECT_TRUE ((bool) parsed["hasStart"]);
    EXPECT_FALSE (lock->lockFile().getSiblingFile ("warped-prep-uncertain.lock.tmp").exists());
    EXPECT_EQ (listChanges, 1);
}

TEST_F (WarpedPreparationLockFile, ARestartRestoresTheLockAsUncertainAndTheRestoredOriginalReleasesIt)
{
    admitAndSave();

    // The program starts again: a new transaction and lock over the same folder.
    WarpedPreparation restarted;
    auto restoredLock = makeLock (restarted);
    restoredLock->loadWarpedPreparationLock();

    ASSERT_TRUE (restarted.isUncertain());
    EXPECT_EQ (restarted.operationId(), "op-1");
    EXPECT_EQ (restarted.generation(), 3);
    EXPECT_EQ (restarted.lastReason(), "Warped KIVO Consolidate was admitted and has not finished.");
    EXPECT_EQ (restoredLock->record().clipName, "Vox \"lead\"");
    EXPECT_TRUE (restoredLock->warpedLockMayCoverClip (2, 6.0, 1.0));
    EXPECT_FALSE (restoredLock->warpedLockMayCoverClip (3, 6.0, 1.0));

    juce::StringArray steps;
    const auto logStep = [&] (const juce::String& step, const juce::String&) { steps.add (step); };

    // Still consolidated: neither the original nor one of our renders.
    const auto consolidated =
        set.getChildFile ("Samples/Processed/Consolidate/Vox [2026].wav").getFullPathName();
    const auto refused =
        warpedRecoveryPreflight (restarted, *restoredLock, requestFor (consolidated), logStep);
    EXPECT_FALSE (refused.ok);
    EXPECT_EQ (refused.state, "refuse-uncertain");
    EXPECT_TRUE (refused.error.startsWith ("An earlier change to this clip didn't finish. Check the clip in "
                                           "Live, then try again. Locked clip=c7 current clip=c7"));
    EXPECT_TRUE (refused.error.contains (" locked start=4.250000 current start=4.250000"));
    EXPECT_TRUE (
        refused.error.endsWith (" Reason=Warped KIVO Consolidate was admitted and has not finished."));
    EXPECT_TRUE (refused.warpedUncertain);
    EXPECT_TRUE (refused.hasLockPlace);
    EXPECT_EQ (refused.lockTrackIndex, 2);
    EXPECT_TRUE (restoredLock->lockFile().existsAsFile());

    // Moved by more than 0.05 beat: not the locked clip, even with its original file.
    EXPECT_EQ (
        warpedRecoveryPreflight (restarted, *restoredLock, requestFor (original(), 4.31), logStep).state,
        "refuse-uncertain");

    // Back with its original file: released, and the lock is gone.
    const auto released =
        warpedRecoveryPreflight (restarted, *restoredLock, requestFor (original(), 4.29), logStep);
    EXPECT_TRUE (released.ok);
    EXPECT_EQ (released.state, "proceed-after-release");
    EXPECT_EQ (released.message, "The previous warped KIVO preparation was verified as restored.");
    EXPECT_TRUE (released.commonRefusalsApply);
    EXPECT_FALSE (released.warpedUncertain);
    EXPECT_EQ (released.warpedPhase, "idle");
    EXPECT_FALSE (restoredLock->lockFile().exists());
    EXPECT_EQ (restarted.begin ("op-1", "r", 3).outcome, "human-restored");
    EXPECT_EQ (steps,
               juce::StringArray (
                   { "preflight-refused", "preflight-refused", "human-restored", "preflight-released" }));

    const auto free = warpedRecoveryPreflight (restarted, *restoredLock, requestFor (consolidated), logStep);
    EXPECT_TRUE (free.ok);
    EXPECT_EQ (free.message, "No unresolved warped KIVO preparation is active.");
}

TEST_F (WarpedPreparationLockFile, AnOwnRenderInTheSetsImportedFolderCountsAsRestored)
{
    admitAndSave();
    ASSERT_TRUE (prep.markInconclusive ("op-1", 3, "Consolidate may have run."));
    const auto render = set.getChildFile ("Samples").getChildFile ("Imported").getChildFile ("Edited-2.wav");
    EXPECT_TRUE (lock->acceptHumanRestoredClip (requestFor (render.getFullPathName())));
    EXPECT_FALSE (prep.isActive());
}

TEST_F (WarpedPreparationLockFile, ReloadingDuringAHealthyPreparationChangesNothing)
{
    admitAndSave();
    lock->loadWarpedPreparationLock();
    EXPECT_EQ (prep.phase(), WarpedPhase::consolidateDispatched);

    // Later updates (a rescan) do not read the file again either.
    WarpedPreparation fresh;
    auto other = makeLock (fresh);
    other->loadWarpedPreparationLock();
    ASSERT_TRUE (fresh.isUncertain());
    ASSERT_TRUE (fresh.markHumanRestored());
    other->loadWarpedPreparationLock();
    EXPECT_FALSE (fresh.isActive());
}

TEST_F (WarpedPreparationLockFile, AnUnusableFileBlocksEveryClipAndStays)
{
    struct Case
    {
        const char* what;
        juce::String text;
        const char* reason;
    };
    const juce::String good =
        "\"operationId\":\"op\",\"generation\":3,\"reason\":\"r\",\"phase\":\"copied\","
        "\"originalSourcePath\":\"/a.wav\",\"clipId\":\"c\",\"sessionId\":\"s\",\"projectPath\":\"\","
        "\"trackIndex\":1,\"startBeats\":2.0,\"lengthBeats\":-1,\"hasStart\":true,"
        "\"clipName\":\"\",\"trackName\":\"\",\"timeSigNumerator\":4,\"timeSigDenominator\":4";
    const char* missing =
        "Required operation, clip, session, track, or Arrangement range identity is missing.";
    const Case cases[] = {
        { "not JSON", "{oops", "The warped preparation lock could not be parsed." },
        { "an array", "[1]", "The warped preparation lock could not be parsed." },
        { "float generation", "{" + good.replace ("\"generation\":3", "\"generation\":3.0") + "}", missing },
        { "zero generation", "{" + good.replace ("\"generation\":3", "\"generation\":0") + "}", missing },
        { "no start", "{" + good.replace ("\"hasStart\":true", "\"hasStart\":false") + "}", missing },
        { "no track", "{" + good.replace ("\"trackIndex\":1,", "") + "}", missing },
        { "no clip", "{" + good.replace ("\"clipId\":\"c\"", "\"clipId\":\"\"") + "}", missing },
    };

    for (const auto& c : cases)
    {
        WarpedPreparation transaction;
        auto fileLock = makeLock (transaction);
        writeLockText (c.text);
        runtimeLog.clear();
        fileLock->loadWarpedPreparationLock();

        EXPECT_TRUE (transaction.isUncertain()) << c.what;
        EXPECT_EQ (transaction.operationId(), "warped-lock-corrupt") << c.what;
        EXPECT_EQ (transaction.generation(), 1) << c.what;
        EXPECT_EQ (transaction.lastReason(), c.reason) << c.what;
        EXPECT_EQ (runtimeLog,
                   juce::StringArray ({ "\nKIVO: warped preparation lock is invalid; recovery is blocked. "
                                        + juce::String (c.reason) }))
            << c.what;
        EXPECT_TRUE (fileLock->warpedLockMayCoverClip (7, 100.0, 1.0)) << c.what;
        EXPECT_TRUE (fileLock->lockFile().existsAsFile()) << c.what;
        EXPECT_TRUE (fileLock->describeUnfinishedChange ({}).startsWith (
            "An earlier change didn't finish, and Orvantide can't tell which clip it was. Check your clips "
            "in Live first. "
            "Locked clip=<missing> current clip=<missing> locked session=<missing> current session=<missing> "
            "locked track=-1 current track=-1 locked start=<missing> current start=0.000000 locked "
            "source=<missing> "
            "current source=<missing>"))
            << c.what;
    }

    WarpedPreparation transaction;
    auto fileLock = makeLock (transaction);
    writeLockText ("{" + good + "}");
    fileLock->loadWarpedPreparationLock();
    EXPECT_EQ (transaction.operationId(), "op");
    EXPECT_EQ (fileLock->record().lengthBeats, 0.0);
    EXPECT_TRUE (fileLock->warpedLockMayCoverClip (1, 1.5, 1.0));
    EXPECT_FALSE (fileLock->warpedLockMayCoverClip (1, 2.5, 1.0));
}

TEST_F (WarpedPreparationLockFile, ClearingForgetsTheRecordAndDeletesTheFileButLeavesThePhase)
{
    admitAndSave();
    ASSERT_TRUE (prep.markInconclusive ("op-1", 3, ""));
    lock->clearWarpedPreparationLock();
    EXPECT_FALSE (lock->lockFile().exists());
    EXPECT_TRUE (prep.isUncertain());
    EXPECT_EQ (lock->record().clipId, "");
    EXPECT_EQ (lock->record().trackIndex, -1);
    EXPECT_EQ (lock->record().admittedAtMs, 1000);
}

TEST_F (WarpedPreparationLockFile, ASaveThatCannotMakeItsFolderIsReported)
{
    root.getFile().getChildFile ("sessions").replaceWithText ("a file where the folder should be");
    ASSERT_TRUE (prep.begin ("op-1", "r", 1).accepted);
    EXPECT_FALSE (lock->saveWarpedPreparationLock ("why"));
    EXPECT_EQ (runtimeLog,
               juce::StringArray ({ "\nKIVO: could not create the warped preparation lock directory." }));
}

TEST_F (WarpedPreparationLockFile, TheMatchNeedsTheSameClipProjectSessionTrackAndStart)
{
    const auto record = admittedRecord();
    struct Case
    {
        const char* what;
        std::function<void (WarpedClipRequest&)> change;
        bool matches;
    };
    const Case cases[] = {
        { "same", [] (WarpedClipRequest&) {}, true },
        { "start 0.04 away", [] (WarpedClipRequest& r) { r.startBeats += 0.04; }, true },
        { "start 0.06 away", [] (WarpedClipRequest& r) { r.startBeats += 0.06; }, false },
        { "other clip", [] (WarpedClipRequest& r) { r.clipId = "c8"; }, false },
        { "no project", [] (WarpedClipRequest& r) { r.projectPath.clear(); }, false },
        { "other session", [] (WarpedClipRequest& r) { r.sessionId = "s2"; }, false },
        { "other track", [] (WarpedClipRequest& r) { r.trackIndex = 3; }, false },
        { "start unreadable", [] (WarpedClipRequest& r) { r.startBeats = std::nan (""); }, false },
    };

    for (const auto& c : cases)
    {
        auto request = requestFor (original());
        c.change (request);
        EXPECT_EQ (lockMatchesRestoredClip (record, request), c.matches) << c.what;
    }
}

TEST_F (WarpedPreparationLockFile, TheImportedSamplesFolderNeedsASavedSetOutsideLivesOwnPlaces)
{
    EXPECT_EQ (lock->importedSamplesFolder (""), juce::File());
    EXPECT_EQ (lock->importedSamplesFolder (projectPath()),
               set.getChildFile ("Samples").getChildFile ("Imported"));

    WarpedPreparationLock inLive (
        prep, sessions, [this] { return juce::StringArray (set.getFullPathName()); });
    EXPECT_EQ (inLive.importedSamplesFolder (projectPath()), juce::File());
}
