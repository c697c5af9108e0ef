/*
 * Answers KIVO commands about the edit session. Clip opening and group Apply or Revert go to
 * optional helpers, a few commands are answered here through the engine, and the remainder go to
 * the wrapped workflow. Closing the session and showing the editor are bounded message-thread
 * steps that still run after their limit, so their results and the alive flag are shared with the
 * step rather than borrowed from the caller. The queries at the end draw on the engine, the
 * one-clip commit controller or the wrapped workflow.
 */
#include "edit/EditWorkflow.h"

#include "edit/opening/ClipOpening.h"
#include "edit/opening/ClipsOpening.h"
#include "edit/EditModule.h"
#include "edit/EditStepJob.h"
#include "edit/groupcommit/GroupCommitActions.h"
#include "threads/MessageThreadRunner.h"

using namespace orvantide::records;

namespace orvantide::edit
{
// The engine, the commit controller and the wrapped workflow are passed by reference and are not
// owned here, so they must outlive this object. The callback may be empty; it is tested before
// each call.
EditWorkflow::EditWorkflow (EditModule& engineToUse,
                            const EditCommitController& commitController,
                            IEditWorkflow& restToUse,
                            std::function<void()> closed)
    : engine (engineToUse)
    , oneClipCommit (commitController)
    , rest (restToUse)
    , sessionClosed (std::move (closed))
{
}

// Posted steps hold their own copy of this flag, so a step that starts after destruction reads
// false and leaves the engine alone.
EditWorkflow::~EditWorkflow() { alive->store (false); }

juce::String EditWorkflow::bridgeEngagedText (const EditModule& engine)
{
    return engine.isBridgeDryLocked() ? "This KIVO Bridge and Orvantide are different versions. Install the "
                                        "latest Orvantide, then restart "
                                        "Live."
                                      : "Bridge engaged.";
}

// The first match wins, so the order matters: the opening helpers come before the group commands,
// and those before the single commands. A helper that is null is skipped, and its commands fall
// through to the later tests and finally to the wrapped workflow. Apply and Revert of a one-clip
// session take that last path too.
bridge::CommandResponse EditWorkflow::handleEditBridgeAction (const bridge::CommandRequest& request)
{
    using live::BridgeCommand;

    if (request.cmd == BridgeCommand::editSelectClip && clipOpening != nullptr)
        return clipOpening->open (request);

    if (clipsOpening != nullptr && ClipsOpening::handles (request.cmd))
        return clipsOpening->handle (request);

    // Several clips: Apply and Revert run as one group operation.
    if (groupActions != nullptr && engine.isMultiClipSession()
        && GroupCommitActions::isGroupCommand (request.cmd))
    {
        // True for both the revert and the request for its result; any other group command is
        // treated as Apply.
        const bool isRevert =
            request.cmd == BridgeCommand::editRevert || request.cmd == BridgeCommand::editRevertResult;
        return live::isResultCommand (request.cmd) ? groupActions->handleEditGroupResult (request, isRevert)
                                                   : groupActions->handleEditGroupAction (request, isRevert);
    }

    if (request.cmd == BridgeCommand::editEngage)
        return engage (request);

    if (request.cmd == BridgeCommand::editOriginal)
        return original (request);

    if (request.cmd == BridgeCommand::editCloseSession)
        return closeSession();

    if (request.cmd == BridgeCommand::editOpenEditor)
        return openEditor();

    if (request.cmd == BridgeCommand::editSessionStatus)
        return sessionStatus (request);

    // A fixed ok: neither the engine nor the wrapped workflow is asked, so this reply says nothing
    // about the session.
    if (request.cmd == BridgeCommand::editCommitCheck)
    {
        bridge::CommandResponse reply;
        reply.ok = true;
        reply.state = "ok";
        return reply;
    }

    return rest.handleEditBridgeAction (request);
}

bridge::CommandResponse EditWorkflow::engage (const bridge::CommandRequest& request)
{
    bridge::CommandResponse reply;

    if (! engine.isSessionOpen())
    {
        reply.error = "Edit a clip before engaging the Bridge.";
        return reply;
    }

    // An explicit value wins; without one the command toggles, so an engaged Bridge goes dry.
    const bool wanted = request.onGiven ? request.on : ! engine.isEngaged();
    engine.setEngaged (wanted);
    // Read back because the engine may not follow the request. If on was wanted but the engine
    // stays dry, the reply is still ok, with state "dry" and the text from bridgeEngagedText.
    const bool engaged = engine.isEngaged();

    reply.ok = true;
    reply.message = engaged  ? juce::String ("KIVO Bridge engaged.")
                    : wanted ? bridgeEngagedText (engine)
                             : juce::String ("KIVO Bridge dry.");
    reply.state = engaged ? "engaged" : "dry";
    return reply;
}

bridge::CommandResponse EditWorkflow::original (const bridge::CommandRequest& request)
{
    bridge::CommandResponse reply;

    if (! engine.isSessionOpen())
    {
        reply.error = "Edit a clip first. Then you can switch between the edit and the original.";
        return reply;
    }

    // Toggles like engage when no value is given; the reply then reports the engine's own state,
    // not the requested one.
    engine.setListenOriginal (request.onGiven ? request.on : ! engine.isListeningToOriginal());
    reply.ok = true;
    reply.state = engine.isListeningToOriginal() ? "original" : "edited";
    return reply;
}

bridge::CommandResponse EditWorkflow::closeSession()
{
    bridge::CommandResponse reply;
    // Shared with the step, which may run after this call has returned; a plain local would be
    // gone by then.
    auto closed = std::make_shared<std::atomic<bool>> (false);
    juce::String error;

    // A step that runs after the limit still closes the session; only its answer is lost.
    const bool answered = threads::runOnMessageThreadBounded (
                              [this, closed, stillAlive = alive]
                              {
                                  if (! stillAlive->load())
                                      return;

                                  engine.closeSession();

                                  // Called after the engine has closed, so the listener finds the
                                  // session already ended.
                                  if (sessionClosed != nullptr)
                                      sessionClosed();

                                  // Set last, so true means that both the close and the callback
                                  // completed.
                                  closed->store (true);
                              },
                              { threads::LateStep::stillRuns, closeLimitMs },
                              error)
                          == threads::boundedRunDone;

    // Both are needed: a step that found the workflow gone also counts as finished, but it leaves
    // the flag false.
    reply.ok = answered && closed->load();

    if (reply.ok)
        reply.message = "Editing stopped.";
    else
        reply.error = error.isNotEmpty() ? error : juce::String (threads::tooLongText);

    return reply;
}

bridge::CommandResponse EditWorkflow::openEditor()
{
    bridge::CommandResponse reply;
    // The step keeps its own hold on the record, so a late result is written to live memory and
    // dropped.
    auto job = std::make_shared<Job>();
    juce::String error;

    const bool answered = threads::runOnMessageThreadBounded (
                              [this, job, stillAlive = alive]
                              {
                                  if (stillAlive->load())
                                  {
                                      job->ok = engine.showEditor (job->text);
                                      job->message = engine.lastActionMessage();
                                  }
                              },
                              { threads::LateStep::stillRuns, showLimitMs },
                              error)
                          == threads::boundedRunDone;

    // The step is still queued or running and may yet show the editor, so an open session is
    // engaged now although the reply is an error. The record is not read here, because the step
    // may be writing to it.
    if (! answered)
    {
        if (engine.isSessionOpen())
            engine.setEngaged (true);

        reply.error = threads::tooLongText;
        return reply;
    }

    if (! job->ok)
    {
        reply.error = job->text;
        reply.message = job->text;
        return reply;
    }

    // Reached only once the editor was shown, so a failed attempt leaves the Bridge as it was.
    engine.setEngaged (true);
    reply.ok = true;
    reply.message = "Editor open. " + bridgeEngagedText (engine);
    reply.state = engine.isEngaged() ? "engaged" : "dry";
    return reply;
}

// Only an open session of several clips gives ok, but the state and the status fields are filled
// in either way.
bridge::CommandResponse EditWorkflow::sessionStatus (const bridge::CommandRequest& request)
{
    bridge::CommandResponse reply;
    reply.ok = engine.isSessionOpen() && engine.isMultiClipSession();

    // Clips reported as gone from Live are marked before the status is filled in, so this same
    // reply is built after the marks.
    if (! reply.ok)
        reply.error = "Choose clips on the KIVO panel first.";
    else if (! request.notInLive.empty())
        markEditClipsChanged (clipsNoLongerInLive (request));

    reply.state = engine.isEngaged() ? "engaged" : "dry";
    fillEditSessionStatus (engine, reply);
    return reply;
}

// Each entry becomes a pair of track index and start in beats, in the request's order and with
// duplicates kept: track 2 at beat 16 gives (2, 16.0).
std::vector<std::pair<int, double>> EditWorkflow::clipsNoLongerInLive (const bridge::CommandRequest& request)
{
    std::vector<std::pair<int, double>> ranges;

    for (const auto& entry : request.notInLive)
        ranges.emplace_back (entry.trackIndex, entry.startBeats);

    return ranges;
}

bool EditWorkflow::isWarpedPreparationActive() { return rest.isWarpedPreparationActive(); }

bool EditWorkflow::isWarpedPreparationUncertain() { return rest.isWarpedPreparationUncertain(); }

bool EditWorkflow::warpedLockMayCoverClip (int trackIndex, double startBeats, double lengthBeats)
{
    return rest.warpedLockMayCoverClip (trackIndex, startBeats, lengthBeats);
}

bool EditWorkflow::findHeldRecordForClip (int trackIndex,
                                          double startBeats,
                                          double lengthBeats,
                                          HeldRecord& recordOut)
{
    return rest.findHeldRecordForClip (trackIndex, startBeats, lengthBeats, recordOut);
}

juce::String EditWorkflow::describeHeldClip (const HeldRecord& record)
{
    return rest.describeHeldClip (record);
}

bool EditWorkflow::editGroupLeftUncertain() { return rest.editGroupLeftUncertain(); }

bool EditWorkflow::isEditSessionOpen() { return engine.isSessionOpen(); }

bool EditWorkflow::isEditSessionOfSeveralClips()
{
    return engine.isSessionOpen() && engine.isMultiClipSession();
}

// The second argument is ignored; the engine is given only the track index and the start to find
// the clip by.
bool EditWorkflow::editSessionHoldsClip (int trackIndex, const juce::String&, double startBeats)
{
    return engine.holdsClip (trackIndex, {}, startBeats);
}

// Without an open session the clip comes back with its default values. Otherwise the path is that
// of the source file, not the editor file, and the rate is the session's, not Live's.
bridge::LiveClip EditWorkflow::editSessionClip()
{
    bridge::LiveClip clip;

    if (! engine.isSessionOpen())
        return clip;

    const auto session = engine.sessionSpec();
    clip.name = session.clipName;
    clip.track = session.trackName;
    clip.filePath = session.sourceFile.getFullPathName();
    clip.trackIndex = session.trackIndex;
    clip.startBeats = session.startBeats;
    clip.lengthBeats = session.lengthBeats;
    clip.clipId = session.clipId;
    clip.lifecycleId = session.lifecycleId;
    clip.sampleRate = session.sessionSampleRate;
    clip.channelCount = session.channelCount;
    return clip;
}

bool EditWorkflow::isEditAlignRunning() { return rest.isEditAlignRunning(); }

// The engine and the wrapped workflow are both told, so that neither goes on with an outdated view
// of these clips.
void EditWorkflow::markEditClipsChanged (const std::vector<std::pair<int, double>>& clipRanges)
{
    engine.markClipsChanged (clipRanges);
    rest.markEditClipsChanged (clipRanges);
}

bool EditWorkflow::bringEditorToFront() { return engine.isSessionOpen() && engine.bringEditorToFront(); }

// Any nonzero busy value counts as running; only the one-clip controller is asked.
bool EditWorkflow::isEditCommitRunning() { return oneClipCommit.busy() != 0; }

bool EditWorkflow::editResultNotRecorded() { return rest.editResultNotRecorded(); }

// The wrapped workflow handles the release first; the engine's commit state is cleared after it
// returns.
void EditWorkflow::editHoldsReleased()
{
    rest.editHoldsReleased();
    engine.clearCommitState();
}
} // namespace orvantide::edit
