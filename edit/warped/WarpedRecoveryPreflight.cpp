/*
 * Decides whether work on a clip may go on while an earlier warped preparation may be unresolved.
 * The decision comes from the transaction's phase and a copy of the lock's record; a decision to
 * release is then carried out at once, and turns into a refusal if that fails. Only afterwards are
 * the state fields read, so they describe the outcome and not the starting point. Refusals return
 * early with ok still false, and the other decisions share the ending.
 */
#include "edit/warped/WarpedRecoveryPreflight.h"

#include "messages/FormatMessage.h"

using namespace orvantide::messages;

namespace orvantide::edit
{
WarpedPreflightAnswer
warpedRecoveryPreflight (WarpedPreparation& transaction,
                         WarpedPreparationLock& lock,
                         const WarpedClipRequest& request,
                         const std::function<void (const juce::String&, const juce::String&)>& logStep)
{
    const auto record = lock.record();
    WarpedPreflightAnswer answer;
    answer.decision = warpedDecision (transaction.phase(),
                                      record.identity(),
                                      request,
                                      lock.sessionsFolder(),
                                      lock.importedSamplesFolder (record.projectPath));

    // The decision alone releases nothing; this call does. isActive is checked as well because
    // acceptHumanRestoredClip also returns true when the transaction was not uncertain.
    if (answer.decision == WarpedDecision::proceedAfterRelease
        && ! (lock.acceptHumanRestoredClip (request, logStep) && ! transaction.isActive()))
        answer.decision = WarpedDecision::refuseUncertain;

    answer.state = warpedDecisionName (answer.decision);
    answer.warpedUncertain = transaction.isUncertain();
    answer.warpedMutationDispatched = transaction.isActive();
    answer.warpedPhase = warpedPhaseName (transaction.phase());

    // Read again because a release has just emptied the record.
    const auto lockNow = lock.record();

    // A corrupt lock is uncertain but has no start, so no place is reported for it.
    if (answer.warpedUncertain && lockNow.hasStart)
    {
        answer.hasLockPlace = true;
        answer.lockClipName = lockNow.clipName;
        answer.lockTrackIndex = lockNow.trackIndex;
        answer.lockStartBeats = lockNow.startBeats;
    }

    switch (answer.decision)
    {
        case WarpedDecision::refuseIncomplete:
            answer.error = formatMessage ("clip-read-failed");
            return answer;

        case WarpedDecision::refuseBusy:
            answer.error = "Finish the current warped KIVO preparation before starting KIVO work.";
            return answer;

        // Also reached when the release above failed.
        case WarpedDecision::refuseUncertain:
            answer.error = lock.describeUnfinishedChange (request);
            if (logStep)
                logStep ("preflight-refused", answer.error);
            return answer;

        case WarpedDecision::proceedAfterRelease:
            answer.message = "The previous warped KIVO preparation was verified as restored.";
            if (logStep)
                logStep ("preflight-released", answer.message);
            break;

        case WarpedDecision::proceedOtherClipWhileLocked:
            answer.message =
                "Another clip's warped KIVO is unresolved; this clip may be edited but not Consolidated.";
            break;

        case WarpedDecision::proceed:
            answer.message = "No unresolved warped KIVO preparation is active.";
            break;
    }

    // Only the three proceeding cases get here.
    answer.ok = true;
    answer.commonRefusalsApply = true;
    return answer;
}
} // namespace orvantide::edit
