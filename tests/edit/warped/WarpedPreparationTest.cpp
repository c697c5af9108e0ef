/*
 * Drives one warped preparation at a time through its steps and checks the phase, the error text
 * and the remembered outcome they leave. A full run goes begin, recordCopy, recordProof,
 * authorizeUndo, recordDeferredCopy, complete; other tests leave that path through refusal,
 * rollback or uncertainty. The later tests check functions that need no preparation object: the
 * decision on a new request, the check for the program's own renders and the decibel parser. The
 * helpers build a proof, a lock and a request that agree with each other, so a case alters just
 * the field it is about.
 */
#include "edit/warped/ConsolidateUndoProof.h"
#include "edit/warped/WarpedPreparation.h"
#include "messages/FormatMessage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace orvantide::messages;

using namespace orvantide::edit;

namespace
{
/** An absolute path on this system for a path below a test root. */
juce::String at (const char* relative)
{
    // Building on the temp folder gives an absolute path on each platform, which juce::File needs.
    // These helpers only make path strings; no file is created.
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("orv-warped-paths")
        .getChildFile (relative)
        .getFullPathName();
}

// Operation id and generation are parameters because a recorded proof must match the running
// transaction: a proof made for ("op", 4) is turned down by ("op", 3). The remaining fields are
// fixed, so two calls with the same arguments describe the same observation.
juce::String proofFor (const juce::String& operationId,
                       int64_t generation,
                       ProofEvidence evidence = ProofEvidence::consolidateFile)
{
    ConsolidateUndoProof proof;
    proof.evidence = evidence;
    proof.generation = generation;
    proof.operationId = operationId.toStdString();
    proof.clipId = "c1";
    proof.track = std::to_string (2);
    proof.selection = "sel";
    proof.host = "1:2:Ableton Live 12 Suite.exe";
    proof.source = "/set/Samples/Processed/Consolidate/a.wav";
    proof.undoTitle = "Undo Consolidate";
    proof.undoEnabled = true;
    proof.undoState = orvantide::platform::UndoMenuState::itemPresent;
    std::string text, error;
    // EXPECT rather than ASSERT, because a gtest ASSERT returns without a value and cannot be used
    // in a function that returns a string.
    EXPECT_TRUE (ConsolidateUndoProof::serialise (proof, text, error)) << error;
    return juce::String::fromUTF8 (text.c_str());
}

// Shares clip, source, session and project with requestAt(), so a lock and a request with equal
// numbers mean the same clip. Most cases pass a length of 0, which still protects the start
// position itself.
WarpedLockIdentity lockAt (int track, double start, double length)
{
    WarpedLockIdentity lock;
    lock.originalSourcePath = at ("set/Samples/Vox.wav");
    lock.clipId = "c1";
    lock.sessionId = "s1";
    lock.projectPath = at ("set/Song.als");
    lock.trackIndex = track;
    lock.hasStart = true;
    lock.startBeats = start;
    lock.lengthBeats = length;
    return lock;
}

WarpedRequestIdentity requestAt (int track, double start, double length)
{
    WarpedRequestIdentity request;
    request.clipId = "c1";
    request.sourcePath = at ("set/Samples/Vox.wav");
    request.sessionId = "s1";
    request.projectPath = at ("set/Song.als");
    request.trackIndex = track;
    request.startBeats = start;
    request.lengthBeats = length;
    return request;
}
} // namespace

TEST (WarpedPreparation, AWholePreparationRunsThroughItsPhasesAndIsRememberedAsCompleted)
{
    WarpedPreparation prep;
    juce::String error;
    const auto proof = proofFor ("op", 3);

    ASSERT_TRUE (prep.begin ("op", "req", 3).accepted);
    EXPECT_EQ (warpedPhaseName (prep.phase()), "consolidate-dispatched");
    ASSERT_TRUE (prep.recordCopy ("op", 3, "/c.wav", error)) << error;
    EXPECT_TRUE (prep.recordCopy ("op", 3, "/c.wav", error)); // a repeat of the same report
    ASSERT_TRUE (prep.recordProof ("op", 3, proof, error)) << error;
    EXPECT_TRUE (prep.recordProof ("op", 3, proof, error));
    // With copy and proof both recorded the phase is still copied; it takes authorizeUndo to move
    // on.
    EXPECT_EQ (prep.phase(), WarpedPhase::copied);
    ASSERT_TRUE (prep.authorizeUndo ("op", 3, proof, error)) << error;
    EXPECT_TRUE (prep.authorizeUndo ("op", 3, proof, error));
    EXPECT_EQ (warpedPhaseName (prep.phase()), "undo-authorized");
    ASSERT_TRUE (prep.recordDeferredCopy ("op", 3, "/copy.wav", error)) << error;
    // A different path must not replace the deferred copy already recorded. The failed call leaves
    // the transaction usable, as complete still succeeds below.
    EXPECT_FALSE (prep.recordDeferredCopy ("op", 3, "/other.wav", error));
    EXPECT_EQ (error, "Warped KIVO preparation deferred copy does not match its active transaction.");
    ASSERT_TRUE (prep.complete ("op", 3, true, error)) << error;
    EXPECT_EQ (prep.phase(), WarpedPhase::idle);

    // The transaction is known by operation id and generation, so a changed second argument still
    // finds the finished one. The caller gets the stored outcome and no new run starts: the phase
    // stays idle.
    const auto again = prep.begin ("op", "req2", 3);
    EXPECT_TRUE (again.accepted && again.sameTransaction && again.finished);
    EXPECT_EQ (again.outcome, "completed");
    EXPECT_EQ (prep.phase(), WarpedPhase::idle);
}

TEST (WarpedPreparation, StaleAndOutOfPhaseStepsChangeNothing)
{
    WarpedPreparation prep;
    juce::String error;
    const auto proof = proofFor ("op", 3);

    // Before begin there is no transaction that a report could belong to, so even a well-formed
    // one counts as stale.
    EXPECT_FALSE (prep.recordCopy ("op", 3, "/c.wav", error));
    EXPECT_EQ (error, "Warped KIVO preparation response is stale.");

    ASSERT_TRUE (prep.begin ("op", "req", 3).accepted);
    // Repeating begin while the transaction runs is accepted as the same one, with finished false
    // to tell it from a remembered outcome.
    const auto second = prep.begin ("op", "req", 3);
    EXPECT_TRUE (second.accepted && second.sameTransaction && ! second.finished);
    const auto other = prep.begin ("op2", "req", 1);
    EXPECT_FALSE (other.accepted);
    EXPECT_EQ (other.error, "Finish the current warped KIVO preparation before starting another one.");

    // The steps run in order on the one preparation begun above, so a step that changed anything
    // would disturb the cases after it. The lambdas hold prep and proof by reference.
    struct Case
    {
        const char* what;
        std::function<bool (juce::String&)> step;
        const char* error;
    };
    const Case cases[] = {
        { "older generation",
          [&] (juce::String& e) { return prep.recordCopy ("op", 2, "/c.wav", e); },
          "Warped KIVO preparation response is stale." },
        { "empty copy",
          [&] (juce::String& e) { return prep.recordCopy ("op", 3, "", e); },
          "Warped KIVO preparation is not ready to record its consolidated audio." },
        { "empty proof",
          [&] (juce::String& e) { return prep.recordProof ("op", 3, "", e); },
          "Warped KIVO preparation proof is empty." },
        { "proof of another transaction",
          [&] (juce::String& e) { return prep.recordProof ("op", 3, proofFor ("op", 4), e); },
          "Undo proof does not match this warped KIVO transaction." },
        { "undo before copy",
          [&] (juce::String& e) { return prep.authorizeUndo ("op", 3, proof, e); },
          "Warped KIVO preparation cannot authorize Undo before a verified copy and host proof." },
        { "rollback without retained proof",
          [&] (juce::String& e) { return prep.authorizeRollback ("op", 3, proof, e); },
          "Rollback proof was not retained from the verified host observation." },
        { "rollback without proof",
          [&] (juce::String& e) { return prep.authorizeRollback ("op", 3, "", e); },
          "Warped KIVO rollback requires a verified post-Consolidate host proof." },
        { "deferred copy never deferred",
          [&] (juce::String& e) { return prep.recordDeferredCopy ("op", 3, "/x", e); },
          "Warped KIVO preparation did not defer its copy." },
        { "complete too early",
          [&] (juce::String& e) { return prep.complete ("op", 3, true, e); },
          "Warped KIVO preparation is not waiting for a verified restore." },
    };

    for (const auto& c : cases)
    {
        // A fresh string for each case, so text left by an earlier failure cannot satisfy the
        // comparison.
        juce::String e;
        EXPECT_FALSE (c.step (e)) << c.what;
        EXPECT_EQ (e, c.error) << c.what;
        EXPECT_EQ (prep.phase(), WarpedPhase::consolidateDispatched) << c.what;
    }

    // Refusal checks the generation too: 2 is not the running 3, so the transaction survives until
    // the matching call ends it.
    EXPECT_FALSE (prep.refuse ("op", 2));
    EXPECT_TRUE (prep.refuse ("op", 3));
    EXPECT_EQ (prep.begin ("op", "r", 3).outcome, "refused");
}

TEST (WarpedPreparation, RollbackIsAllowedBeforeTheCopyAndAnUnverifiedRestoreBecomesUncertain)
{
    WarpedPreparation prep;
    juce::String error;
    // Uses the Undo title as evidence instead of the helper's default, the consolidated file.
    const auto proof = proofFor ("op", 1, ProofEvidence::undoTitle);

    ASSERT_TRUE (prep.begin ("op", "r", 1).accepted);
    ASSERT_TRUE (prep.recordCopy ("op", 1, "/c.wav", error));
    ASSERT_TRUE (prep.recordProof ("op", 1, proof, error)) << error;
    // Rollback takes only the proof recorded before it; the same text without recordProof is
    // refused in the table of the previous test.
    ASSERT_TRUE (prep.authorizeRollback ("op", 1, proof, error)) << error;
    // Passing true for the restore is not enough on this path, where no deferred copy was
    // recorded: complete fails and the preparation turns uncertain instead of idle.
    EXPECT_FALSE (prep.complete ("op", 1, true, error));
    EXPECT_EQ (error, "The consolidated audio was never copied, so this preparation cannot complete.");
    EXPECT_TRUE (prep.isUncertain());

    // No recordCopy here: the retained proof alone is enough to authorise a rollback.
    WarpedPreparation other;
    ASSERT_TRUE (other.begin ("op", "r", 1).accepted);
    ASSERT_TRUE (other.recordProof ("op", 1, proof, error)) << error;
    ASSERT_TRUE (other.authorizeRollback ("op", 1, proof, error));
    // False means the restore was not confirmed. The error text is also kept as the last reason,
    // so it can be shown later.
    EXPECT_FALSE (other.complete ("op", 1, false, error));
    EXPECT_EQ (error, "Live did not verify the original warped clip after Undo.");
    EXPECT_EQ (other.lastReason(), error);
    // A person's confirmation resolves the uncertainty, and the outcome is stored under the same
    // operation and generation.
    EXPECT_TRUE (other.markHumanRestored());
    EXPECT_EQ (other.begin ("op", "r", 1).outcome, "human-restored");
}

TEST (WarpedPreparation, UncertaintyIsEnteredOnlyForTheCurrentOrAnIdleTransaction)
{
    WarpedPreparation prep;
    // Generation 0 is not accepted as a transaction, even while idle.
    EXPECT_FALSE (prep.enterUncertain ("op", 0, "why"));
    // Unlike enterUncertain, which may start from idle as the next step shows, markInconclusive
    // needs a transaction already under way.
    EXPECT_FALSE (prep.markInconclusive ("op", 1, "why"));
    // An empty reason is replaced by a default message, so the lock has a text to show.
    ASSERT_TRUE (prep.enterUncertain ("op", 2, ""));
    EXPECT_EQ (prep.lastReason(), formatMessage ("lock-this-clip"));
    // Another operation cannot take over the uncertainty, and its begin below is answered with the
    // reason of the existing lock.
    EXPECT_FALSE (prep.enterUncertain ("other", 1, "why"));
    EXPECT_EQ (prep.begin ("other", "r", 1).error, formatMessage ("lock-this-clip"));
    // The owning transaction may still report an inconclusive result; its empty reason gets a
    // default of its own, which replaces the earlier one.
    EXPECT_TRUE (prep.markInconclusive ("op", 2, ""));
    EXPECT_EQ (prep.lastReason(), "Warped KIVO preparation did not receive a conclusive host result.");
}

TEST (WarpedPreparation, TheHistoryKeepsTheNewest32Outcomes)
{
    WarpedPreparation prep;

    // Refusing each transaction at once stores an outcome and frees the preparation for the next
    // begin. 33 generations are one more than the history holds.
    for (int g = 1; g <= 33; ++g)
    {
        ASSERT_TRUE (prep.begin ("op", "r", g).accepted);
        ASSERT_TRUE (prep.refuse ("op", g));
    }

    EXPECT_EQ (prep.outcomes().size(), 32u);
    // Generations 2 to 33 remain and 1 was dropped, so beginning it again starts a new run rather
    // than returning "refused".
    EXPECT_FALSE (prep.begin ("op", "r", 1).finished);
    EXPECT_EQ (prep.phase(), WarpedPhase::consolidateDispatched);
}

TEST (WarpedPreparation, DecisionsFollowThePhaseTheLockAndTheOverlapRule)
{
    const juce::File sessions (at ("data/sessions/edit"));
    const juce::File imported (at ("set/Samples/Imported"));

    struct Case
    {
        const char* what;
        WarpedPhase phase;
        WarpedLockIdentity lock;
        WarpedRequestIdentity request;
        WarpedDecision expected;
    };
    // A clip id of "0" counts as no id. The request is refused as incomplete although its place
    // and source match the lock.
    auto clipZero = requestAt (2, 4.0, 1.0);
    clipZero.clipId = "0";
    // The two moves lie on either side of the start tolerance: 0.04 beats still counts as the
    // original place, 0.06 does not.
    auto movedBy06 = requestAt (2, 4.06, 1.0);
    auto movedBy04 = requestAt (2, 4.04, 1.0);
    // This source is neither the original nor one of the program's renders, so under a lock it
    // shows that the clip has not been restored.
    auto otherSource = requestAt (2, 4.0, 1.0);
    otherSource.sourcePath = at ("set/Samples/Processed/Consolidate/Vox [consolidated].wav");
    auto ownRender = requestAt (2, 4.0, 1.0);
    ownRender.sourcePath = at ("set/Samples/Imported/Edited-2.wav");
    // Without a session id the lock cannot tell which clips it excludes, so it has to hold for all
    // of them, even on another track.
    auto incompleteLock = lockAt (2, 4.0, 0.0);
    incompleteLock.sessionId.clear();
    auto otherTrack = otherSource;
    otherTrack.trackIndex = 3;

    const Case cases[] = {
        { "clip 0",
          WarpedPhase::uncertain,
          lockAt (2, 4.0, 0.0),
          clipZero,
          WarpedDecision::refuseIncomplete },
        { "idle", WarpedPhase::idle, lockAt (2, 4.0, 0.0), otherSource, WarpedDecision::proceed },
        { "busy", WarpedPhase::copied, lockAt (2, 4.0, 0.0), otherSource, WarpedDecision::refuseBusy },
        { "restored",
          WarpedPhase::uncertain,
          lockAt (2, 4.0, 0.0),
          movedBy04,
          WarpedDecision::proceedAfterRelease },
        { "own render",
          WarpedPhase::uncertain,
          lockAt (2, 4.0, 0.0),
          ownRender,
          WarpedDecision::proceedAfterRelease },
        { "moved 0.06",
          WarpedPhase::uncertain,
          lockAt (2, 4.0, 1.0),
          movedBy06,
          WarpedDecision::refuseUncertain },
        { "still consolidated",
          WarpedPhase::uncertain,
          lockAt (2, 4.0, 0.0),
          otherSource,
          WarpedDecision::refuseUncertain },
        { "incomplete lock",
          WarpedPhase::uncertain,
          incompleteLock,
          otherTrack,
          WarpedDecision::refuseUncertain },
        { "other track",
          WarpedPhase::uncertain,
          lockAt (2, 4.0, 0.0),
          otherTrack,
          WarpedDecision::proceedOtherClipWhileLocked },
        { "ends just past",
          WarpedPhase::uncertain,
          lockAt (2, 4.0, 0.0),
          []
          {
              // Spans 3.0 to 4.0015, which is 0.0015 beats past the locked start at 4.0, and that
              // is enough to count as an overlap. The other clip id keeps the request from being
              // the locked clip itself.
              auto r = requestAt (2, 3.0, 1.0015);
              r.clipId = "c9";
              return r;
          }(),
          WarpedDecision::refuseUncertain },
        { "ends at",
          WarpedPhase::uncertain,
          lockAt (2, 4.0, 0.0),
          []
          {
              // Ends exactly at 4.0, where the lock starts. Touching is not overlapping, so the
              // request may proceed.
              auto r = requestAt (2, 3.0, 1.0);
              r.clipId = "c9";
              return r;
          }(),
          WarpedDecision::proceedOtherClipWhileLocked },
    };

    // Comparing names instead of enum values makes a failure print readable decisions.
    for (const auto& c : cases)
        EXPECT_EQ (warpedDecisionName (warpedDecision (c.phase, c.lock, c.request, sessions, imported)),
                   warpedDecisionName (c.expected))
            << c.what;

    EXPECT_TRUE (lockAt (2, 4.0, 0.0).mayCoverClip (2, 3.0, 1.0015));
    EXPECT_FALSE (lockAt (2, 4.0, 0.0).mayCoverClip (2, 3.0, 1.0));
    EXPECT_FALSE (lockAt (2, 4.0, 0.0).mayCoverClip (1, 4.0, 1.0));
    // Track 7 at beat 100 is far from the lock, yet an incomplete lock covers it.
    EXPECT_TRUE (incompleteLock.mayCoverClip (7, 100.0, 1.0));
    // A start that is not a number cannot be shown to lie outside the lock, so the answer is the
    // cautious one.
    EXPECT_TRUE (lockAt (2, 4.0, 0.0).mayCoverClip (2, std::nan (""), 1.0));
}

TEST (WarpedPreparation, OwnRendersCountOnlyInTheProgramsFolders)
{
    const juce::File sessions (at ("data/sessions/edit"));
    const juce::File imported (at ("set/Samples/Imported"));
    struct Case
    {
        juce::String current;
        bool expected;
    };
    // Place and name must both fit: an edited or reverted file counts inside the imported or
    // sessions folder, at any depth below the latter, while prepared.wav there and edited-2.wav
    // one folder too high do not. The original path counts by itself.
    const Case cases[] = {
        { at ("set/Samples/Vox.wav"), true },
        { at ("set/Samples/Imported/edited-2.wav"), true },
        { at ("set/Samples/Imported/Edited-2.wav"), true },
        { at ("data/sessions/edit/s1/deep/reverted-1.wav"), true },
        { at ("data/sessions/edit/s1/prepared.wav"), false },
        { at ("set/Samples/edited-2.wav"), false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sourceIsOriginalOrOwnRender (at ("set/Samples/Vox.wav"), c.current, sessions, imported),
                   c.expected)
            << c.current;

    // With no sessions folder given the answer is false, even for a file that the imported folder
    // would have matched.
    EXPECT_FALSE (sourceIsOriginalOrOwnRender (
        at ("set/Samples/Vox.wav"), at ("set/Samples/Imported/edited-2.wav"), {}, imported));
}

TEST (WarpedPreparation, DecibelTextsBecomeLinearGains)
{
    // The typographic minus sign, U+2212, is built from its code point, so the source file stays
    // plain ASCII.
    const juce::String minus = juce::String::charToString ((juce::juce_wchar) 0x2212);
    struct Case
    {
        juce::String text;
        bool valid;
        double gain;
    };
    // Gain is 10^(dB/20), so -6 dB gives about 0.501. A decimal comma, outer spaces and any case
    // of the unit are accepted; a missing unit, a missing number, -inf and 60 dB are not.
    const Case cases[] = {
        { minus + "3,5 dB", true, std::pow (10.0, -3.5 / 20.0) },
        { "0.004 dB", true, 1.0 },
        { "0 dB", true, 1.0 },
        { "-6 db", true, std::pow (10.0, -6.0 / 20.0) },
        { " +2.5dB ", true, std::pow (10.0, 2.5 / 20.0) },
        { "-6", false, 0 },
        { "60 dB", false, 0 },
        { "-inf dB", false, 0 },
        { "dB", false, 0 },
        { "- dB", false, 0 },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parseDecibelText (c.text);
        EXPECT_EQ (parsed.valid, c.valid) << c.text;
        if (c.valid)
        {
            EXPECT_NEAR (parsed.gain, c.gain, 1e-6) << c.text;
        }
    }
    // Exact on purpose: 0.004 dB would be about 1.00046 by the formula, but must become unity
    // itself, not merely a value within the tolerance above.
    EXPECT_EQ (parseDecibelText ("0.004 dB").gain, 1.0f);
}
