/*
 * Answers whether a clip is held, and stands in for both workflows by refusing what it can't do.
 * Hold questions go to the run's recovery records or the warped-clip preparation when these were
 * given, and otherwise to the journal on disk or a fixed answer. Refusals still finish the
 * caller's side: replies get their text, callbacks are called, and a refused align job frees the
 * gate and is signalled, so nobody is left waiting.
 */
#include "app/ClipHoldAnswers.h"

#include "app/kivo/EditRecoveryRecords.h"
#include "app/kivo/WarpedClipPreparation.h"
#include "messages/FormatMessage.h"

using namespace orvantide::align;
using namespace orvantide::messages;
using namespace orvantide::records;

namespace orvantide::app
{
// Both are kept by reference and have to outlive this object.
ClipHoldAnswers::ClipHoldAnswers (const SessionStore& storeToUse, AlignOperationGate& gateToUse)
    : store (storeToUse)
    , gate (gateToUse)
{
}

bool ClipHoldAnswers::isWarpedPreparationActive()
{
    return warped != nullptr && warped->transaction().isActive();
}

bool ClipHoldAnswers::isWarpedPreparationUncertain()
{
    return warped != nullptr && warped->transaction().isUncertain();
}

bool ClipHoldAnswers::warpedLockMayCoverClip (int trackIndex, double startBeats, double lengthBeats)
{
    // Without a preparation there is no lock, and an unknown lock covers everything.
    return warped == nullptr
           || warped->preparationLock().warpedLockMayCoverClip (trackIndex, startBeats, lengthBeats);
}

bridge::CommandResponse ClipHoldAnswers::handleEditBridgeAction (const bridge::CommandRequest& request)
{
    bridge::CommandResponse reply;
    // The id and command are echoed so that the sender can match the refusal to its request.
    reply.id = request.id;
    reply.cmd = request.cmd;
    reply.error = editUnavailable;
    return reply;
}

bool ClipHoldAnswers::findHeldRecordForClip (int trackIndex,
                                             double startBeats,
                                             double lengthBeats,
                                             HeldRecord& recordOut)
{
    // When the run's records are given, their answer is final: a "no" from them does not lead to a
    // look at the journal.
    if (recoveryRecords != nullptr)
        return recoveryRecords->findHeldRecordForClip (trackIndex, startBeats, lengthBeats, &recordOut);

    // The journal is read from disk on each call. The first matching entry wins, and recordOut is
    // left untouched when none matches.
    for (const auto& item : EditRecoveryStore::loadOpenRecords (store.editSessionsFolder()))
    {
        if (item.kind == HeldRecord::record
            && EditRecoveryStore::recordMatchesClip (item, trackIndex, startBeats, lengthBeats))
        {
            recordOut = item;
            return true;
        }
    }

    return false;
}

bool ClipHoldAnswers::editResultNotRecorded()
{
    // Without the run's records there is no such result to know of, so the answer is false.
    return recoveryRecords != nullptr && recoveryRecords->isResultNotRecorded();
}

void ClipHoldAnswers::editHoldsReleased()
{
    if (recoveryRecords != nullptr)
        recoveryRecords->forgetResultNotRecorded();
}

juce::String ClipHoldAnswers::describeHeldClip (const HeldRecord& record)
{
    if (recoveryRecords != nullptr)
        return recoveryRecords->describeHeldClip (record);

    // An entry with a clip but no name is described as "this clip". One without a clip can't say
    // which clip it holds, so the text below speaks of all of them.
    if (record.hasClip)
        return formatMessage (
            "held-clip",
            { { "clip", record.clipName.isNotEmpty() ? record.clipName : juce::String ("this clip") } });

    return "A record couldn't be read, so no clip can be changed. See Diagnostics.";
}

void ClipHoldAnswers::handleLiveSessionUpdate (const bridge::CommandRequest&,
                                               const bridge::LiveSession&,
                                               FinishPreparation finish)
{
    // Nothing was prepared, so no clip of the list can be kept.
    finish ({}, false, prepareUnavailable);
}

void ClipHoldAnswers::startAligning (const bridge::LiveSession&,
                                     const juce::String& operationId,
                                     std::shared_ptr<AlignJob> job)
{
    // The signal comes last: a thread waiting on the job may go on at once, and must then find the
    // gate free and the error set.
    gate.end (operationId);
    job->error = alignUnavailable;
    job->done.signal();
}

void ClipHoldAnswers::continueAlignApply (const AlignApplyStep& step)
{
    // Same order as in startAligning, with the operation id taken from the job.
    gate.end (step.job->operationId);
    step.job->error = alignUnavailable;
    step.job->done.signal();
}

void ClipHoldAnswers::revertPreparedDubs (const bridge::CommandRequest&,
                                          const bridge::LiveSession&,
                                          bridge::CommandResponse& reply)
{
    reply.ok = false;
    reply.error = alignUnavailable;
}

bool ClipHoldAnswers::finishReplacementResult (const bridge::CommandRequest&,
                                               const bridge::LiveSession&,
                                               bool,
                                               bridge::CommandResponse& reply)
{
    reply.ok = false;
    reply.error = alignUnavailable;
    return false;
}

bool ClipHoldAnswers::checkGuideAndDubAudio (const bridge::LiveSession&, juce::String& errorOut)
{
    errorOut = alignUnavailable;
    return false;
}

juce::String ClipHoldAnswers::alignSelectionKey (const bridge::LiveSession& list)
{
    // An empty key means there is no full selection to compare.
    if (! list.hasGuide || ! list.hasDub)
        return {};

    // Guide first, then the Dub, then the extra Dubs in list order: g.wav, a.wav and b.wav give
    // "g.wav|a.wav|b.wav". The same Dubs in another order give another key.
    juce::StringArray parts{ list.guide.filePath, list.dub.filePath };

    for (const auto& extra : list.extraDubs)
        parts.add (extra.filePath);

    return parts.joinIntoString ("|");
}

bool ClipHoldAnswers::prepareAlignWorkingAudio (const bridge::LiveSession&, juce::String& textOut)
{
    textOut = prepareUnavailable;
    return false;
}

bool ClipHoldAnswers::checkAlignWorkingFiles (bridge::LiveSession&, juce::String& textOut)
{
    // The list could be changed through its reference, but it is left as it came.
    textOut = prepareUnavailable;
    return false;
}

juce::String ClipHoldAnswers::lifecycleKey (const bridge::LiveSession& list)
{
    // The Dub's id counts only while the list has a Dub. With Dub id "d7" and session "s1" the key
    // is "d7", without a Dub it is "s1".
    if (list.hasDub && list.dub.lifecycleId.isNotEmpty())
        return list.dub.lifecycleId;

    return list.sessionId.isNotEmpty() ? list.sessionId : juce::String ("legacy");
}

juce::File ClipHoldAnswers::guideFileFor (const bridge::LiveSession& list)
{
    // The guide's file is keyed by the Dub's lifecycle as well, so a new lifecycle id gives both
    // files a new key together.
    return store.guideFile (list.sessionId, lifecycleKey (list));
}

juce::File ClipHoldAnswers::dubFileFor (const bridge::LiveSession& list)
{
    return store.dubFile (list.sessionId, lifecycleKey (list));
}
} // namespace orvantide::app
