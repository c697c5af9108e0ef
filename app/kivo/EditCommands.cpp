/*
 * Answers the KIVO commands that come over the bridge. A request first passes the replay check for
 * Applies, Reverts and results, then the common checks of EditBridgeActions, whose verdict sends
 * it to the editor choice, the warped preparation, the commit, the workflow or one of the handlers
 * here. Those handlers decide whether clips can open under a changing tempo, add Bridges through
 * the Live script, and list or settle Applies that were stopped. Journal work is moved to the
 * message thread with a time limit, and its steps share their result by pointer because they can
 * outlast the waiting request.
 */
#include "app/kivo/EditCommands.h"

#include "app/kivo/WarpedClipPreparation.h"
#include "edit/EditBridgeActions.h"
#include "edit/EditModule.h"
#include "live/LiveFiles.h"
#include "live/LiveScriptLink.h"
#include "messages/ScriptMessages.h"
#include "messages/SharedHelpers.h"
#include "records/SharedTempoMap.h"
#include "threads/MessageThreadRunner.h"

#include <algorithm>
#include <cmath>

using namespace orvantide::messages;
using namespace orvantide::records;
using namespace orvantide::shared;

namespace orvantide::app
{
namespace
{
    constexpr int tempoReadLimitMs = 40000;
    // Read past the end of the last clip: clips that end at beat 64 have the map read up to beat
    // 68.
    constexpr double tempoReadMarginBeats = 4.0;
    constexpr int maxBridgeTracks = 16;
    constexpr int journalStepLimitMs = 5000;

    /** Runs a journal step on the message thread within its limit, by KIVO's rule: a step that
        misses the limit still runs whenever the message thread reaches it. True when it ran in
        time. */
    bool runJournalStep (std::function<void()> step, juce::String& error)
    {
        // Because a late step still runs, it may start after the caller has returned. A step must
        // therefore own what it uses and can't refer to the caller's locals.
        return threads::runOnMessageThreadBounded (
                   std::move (step), { threads::LateStep::stillRuns, journalStepLimitMs }, error)
               == threads::boundedRunDone;
    }
    // Lets a file count as new although its time stamp lies up to two seconds before the
    // remembered dispatch.
    constexpr juce::int64 consolidateSlackMs = 2000;

    // Strict on purpose of the callers' refusals: a missing value, the number 1 and the text
    // "true" are all false here.
    bool isTrue (const juce::var& value) { return value.isBool() && (bool) value; }

    bool isObject (const juce::var& value) { return value.getDynamicObject() != nullptr; }

    int arraySize (const juce::var& value)
    {
        const auto* array = value.getArray();
        return array != nullptr ? array->size() : 0;
    }

    bool isInteger (const juce::var& value) { return value.isInt() || value.isInt64(); }

    // Numbers sent as text are refused, and so are booleans, NaN and infinity, so the beats
    // computed from an accepted value start from a real number.
    bool isFiniteNumber (const juce::var& value)
    {
        return (value.isInt() || value.isInt64() || value.isDouble()) && std::isfinite ((double) value);
    }

    juce::var makeObject() { return juce::var (new juce::DynamicObject()); }

    // The value must already hold an object, as one from makeObject does; for any other value
    // there is no object to write to.
    void setProperty (juce::var& object, const char* name, const juce::var& value)
    {
        object.getDynamicObject()->setProperty (name, value);
    }

    //==============================================================================
    /** The clips of a tempo check, as far as the decision needs them. */
    struct TempoCheckClips
    {
        int kept = 0;
        double farthestEnd = 0.0;
        // Stays -1 when no clip was kept or the first kept clip names no track.
        int trackIndex = -1;
        double startBeat = 0.0;
        bool anyUnsteady = false;
        juce::String unsteadyName;

        // No usable clip at all counts as not steady, so an empty or malformed list can't pass a
        // failed tempo read.
        bool allSteady() const { return kept > 0 && ! anyUnsteady; }
    };

    /** Clips without a finite start and length are skipped; the first kept clip names the
        track and start of the read. A clip counts as steady only when it says so. */
    TempoCheckClips readTempoCheckClips (const juce::var& clips)
    {
        TempoCheckClips result;

        if (const auto* list = clips.getArray())
        {
            for (const auto& clip : *list)
            {
                if (! isFiniteNumber (clip["startBeats"]) || ! isFiniteNumber (clip["lengthBeats"]))
                    continue;

                const auto start = (double) clip["startBeats"];
                // A negative length counts as zero: start 16 with length 8 ends at 24, and with
                // length -8 it ends at 16.
                const auto end = start + juce::jmax (0.0, (double) clip["lengthBeats"]);

                // The first kept clip sets the end outright instead of being compared with the
                // initial 0, so a clip from -8 to -4 gives -4.
                if (result.kept == 0)
                {
                    result.trackIndex = clip.hasProperty ("trackIndex") ? (int) clip["trackIndex"] : -1;
                    result.startBeat = start;
                    result.farthestEnd = end;
                }

                result.farthestEnd = juce::jmax (result.farthestEnd, end);
                ++result.kept;

                if (! isTrue (clip["steady"]))
                {
                    result.anyUnsteady = true;

                    // The refusal names one clip: the first unsteady one that has a name.
                    if (result.unsteadyName.isEmpty())
                        result.unsteadyName = clip["name"].toString();
                }
            }
        }

        return result;
    }

    enum TempoDecision
    {
        oneTempo = 0,
        readMap = 1,
        refuseTempoChange = 2,
        refuseNeedsStop = 3,
        refuseTempoRead = 4
    };

    const char* tempoDecisionWord (int decision)
    {
        // These words go into the reply's state as well as the log, so Live's side may depend on
        // them. The default covers refuseTempoChange.
        switch (decision)
        {
            case oneTempo:
                return "one-tempo";
            case readMap:
                return "map";
            case refuseNeedsStop:
                return "refuse-needs-stop";
            case refuseTempoRead:
                return "refuse-tempo-read";
            default:
                return "refuse-tempo-change";
        }
    }

    /** A read that fails or is refused turns into a refusal only when the tempo changes under a
        clip; steady clips pass with one tempo. */
    int decideTempo (bool automated, TempoMapSource source, bool allSteady)
    {
        // Without tempo automation the source doesn't matter, and neither does a clip that isn't
        // marked steady.
        if (! automated)
            return oneTempo;

        switch (source)
        {
            // A map that was read is used even when the clips are all steady; steadiness counts
            // only when there is no map.
            case TempoMapSource::map:
                return readMap;
            case TempoMapSource::oneTempo:
                return oneTempo;
            case TempoMapSource::noScript:
                // With no script, two steady clips open with one tempo; if one of them isn't
                // marked steady, both are refused, because the decision is made for the whole
                // selection.
                return allSteady ? oneTempo : refuseTempoChange;
            case TempoMapSource::needsStop:
                return allSteady ? oneTempo : refuseNeedsStop;
            case TempoMapSource::failed:
                return allSteady ? oneTempo : refuseTempoRead;
        }

        return refuseTempoChange;
    }

    /** Why the clip cannot open across a tempo change, with what to do about the script. */
    juce::String tempoChangeRefusal (bool align, const juce::String& clipName, const juce::String& hint)
    {
        // The hint comes last here, so trimming the end removes the space that an empty hint would
        // leave behind.
        if (align)
            return ((clipName.isNotEmpty() ? clipName : juce::String ("This Dub"))
                    + " plays across a tempo change. TELVA needs the Orvantide control surface in Live to "
                      "line it up there. "
                    + hint)
                .trimEnd();

        return (clipName.isNotEmpty() ? clipName : juce::String ("This clip"))
               + " plays across a tempo change, and KIVO needs the Orvantide control surface in Live to keep "
                 "its timing there. "
               + (hint.isNotEmpty() ? hint + " " : juce::String())
               + "Clips where the tempo stays the same work as usual.";
    }

    juce::String bridgesLogLine (int trackCount, const juce::var& answer)
    {
        juce::String line;
        line << "\nBridges for " << trackCount << " track(s): ";

        // This is also the line for a request without a usable track, since the script isn't
        // called then.
        if (! isObject (answer))
            return line + "no answer from the script";

        // A list missing from the answer is counted as 0, so a partial answer still gives a full
        // line.
        line << arraySize (answer["added"]) << " added, " << arraySize (answer["skipped"]) << " skipped, "
             << arraySize (answer["failed"]) << " failed";

        if (answer.hasProperty ("error"))
            line << ", " << answer["error"].toString();

        return line + ", " + juce::String ((double) answer["seconds"], 3) + " s";
    }

    juce::var stoppedApplyEntry (const SetCommitRecord& record)
    {
        auto entry = makeObject();
        setProperty (entry, "operationId", record.operationId);
        setProperty (entry, "state", records::RecoveryRecord::wordOf (record.state));
        // True for a committed record only; any other state reaches Live as an Apply that stopped
        // on the way.
        setProperty (entry, "finished", record.state == records::RecordState::committed);
        setProperty (entry, "trackIndex", record.trackIndex);
        setProperty (entry, "trackName", record.trackName);
        setProperty (entry, "clipName", record.clipName);
        setProperty (entry, "startBeats", record.startBeats);
        setProperty (entry, "lengthBeats", record.lengthBeats);
        setProperty (entry, "originalPath", record.preparedPath);
        setProperty (entry, "newPath", record.pendingPath);

        // The route is stored as JSON text and parsed here, so the reply carries it as a nested
        // value and not as a quoted string. An empty route leaves the property out.
        if (record.warpRoute.isNotEmpty())
            setProperty (entry, "warpRoute", juce::JSON::parse (record.warpRoute));

        return entry;
    }

    /** What a message-thread step hands back to the waiting request thread. */
    struct JournalStepResult
    {
        // Tells a step that did its work from one that was reached but turned back because the
        // program was going down.
        bool ran = false;
        juce::var value;
    };
} // namespace

// The commit gets two ways to the clip histories: the first creates the service when it is needed,
// the second hands out what exists and gives null before that. Both hold this object by pointer,
// so it must stay at its address.
EditCommands::EditCommands (Services servicesToUse)
    : services (servicesToUse)
    , commit ({ services.steps,
                services.diagnostics,
                services.store,
                services.tempoMap,
                { [this]() -> ClipHistoryService& { return clipHistoryService(); },
                  [this] { return historyService.get(); } },
                [] { return orvantide::live::findLiveLibraryFolders(); } })
{
}

/** What the entry of the KIVO commands asks of the program, answered from the commands'
    services, their owner and the KIVO workflow. [bridge request thread] */
class EditCommands::ActionHost final : public orvantide::edit::EditWorkflowHost
{
public:
    explicit ActionHost (EditCommands& commandsToUse)
        : commands (commandsToUse)
    {
    }

    bool hasEditEngine() override { return commands.editModule != nullptr; }

    void useDeviceTempoMap (juce::int64 tempoMapId) override
    {
        // Id 0 means the device measured with one tempo, and an empty map is published for it. Any
        // other id publishes nothing: with id 7 against the runtime's version 9 the difference is
        // logged and version 9 stays in use.
        auto& tempoMap = commands.services.tempoMap;

        if (tempoMapId == 0)
        {
            tempoMap.publish (orvedit::TempoMap(), "device: one tempo");
            return;
        }

        if (tempoMapId != tempoMap.getVersion())
            appendRuntimeLog ("\nKIVO: the device measured with tempo map " + juce::String (tempoMapId)
                              + ", the runtime has " + juce::String (tempoMap.getVersion())
                              + "; the runtime's is used.");
    }

    void appendRuntimeLog (const juce::String& text) override
    {
        commands.services.diagnostics.appendRuntimeLog (text);
    }

    bool isAlignBusy() override { return commands.services.owner.isAlignOperationBusy(); }

    bool isAlignRecoveryUncertain() override { return commands.services.owner.isAlignRecoveryUncertain(); }

    bool
    describeHeldClip (int trackIndex, double startBeats, double lengthBeats, juce::String& textOut) override
    {
        HeldRecord record;

        // On false the text is left untouched, so the caller must test the return value before
        // using it.
        if (commands.workflow == nullptr
            || ! commands.workflow->findHeldRecordForClip (trackIndex, startBeats, lengthBeats, record))
            return false;

        textOut = commands.workflow->describeHeldClip (record);
        return true;
    }

    bool sessionClip (int& trackIndex, double& startBeats, double& lengthBeats) override
    {
        // The three outputs are written only when a session is open; otherwise they keep the
        // caller's values.
        if (commands.workflow == nullptr || ! commands.workflow->isEditSessionOpen())
            return false;

        const auto clip = commands.workflow->editSessionClip();
        trackIndex = clip.trackIndex;
        startBeats = clip.startBeats;
        lengthBeats = clip.lengthBeats;
        return true;
    }

private:
    EditCommands& commands;
};

orvantide::edit::EditActionRequest EditCommands::editActionRequest (const bridge::CommandRequest& request)
{
    orvantide::edit::EditActionRequest action;
    action.id = request.id;
    action.cmd = request.cmd;
    action.sessionId = request.sessionId;
    action.lifecycleId = request.lifecycleId;
    // Sent apart from the id, because 0 is itself a meaningful id and can't stand for one that
    // wasn't given.
    action.hasTempoMapId = request.tempoMapIdGiven;
    action.tempoMapId = request.tempoMapId;
    action.leftOutClips = request.leftOutClips;

    // "editSelectClips" names its clips in "clips", the other commands theirs in "clip".
    const bool severalClips = request.cmd == live::BridgeCommand::editSelectClips;
    // Of several clips the first one stands for the request. With an empty list there is no clip,
    // while every other command counts as having one, even if its fields were left at their
    // defaults.
    const auto* clip =
        severalClips ? (request.clips.empty() ? nullptr : &request.clips.front()) : &request.clip;
    action.hasClip = clip != nullptr;

    if (clip != nullptr)
    {
        action.clipTrackIndex = clip->trackIndex;
        action.clipStartBeats = clip->startBeats;
        action.clipLengthBeats = clip->lengthBeats;
    }

    return action;
}

// The order of the steps decides the answer: a repeat is recognised first, a restored clip is
// accepted next, and only then do the common checks run. Their verdict is a finished answer, the
// workflow route with its own order of takers, or one of the four commands handled in this class.
bridge::CommandResponse EditCommands::handleEditBridgeAction (const bridge::CommandRequest& request)
{
    bridge::CommandResponse reply;
    reply.id = request.id;
    reply.cmd = request.cmd;
    reply.sessionId = request.sessionId;
    reply.lifecycleId = request.lifecycleId;

    if (auto* application = juce::JUCEApplicationBase::getInstance())
        reply.helperVersion = application->getApplicationVersion();

    // A repeat of an Apply, a Revert or a result gets the first one's reply: the checks below
    // would now see the clip held by the first one's own record.
    if (commit.handles (request.cmd.id()))
        if (auto repeated = commit.repeatedReply (request))
            return *repeated;

    using Actions = orvantide::edit::EditBridgeActions;
    // Host and actions are made anew for each request, so no verdict carries over from one request
    // to the next.
    ActionHost host (*this);
    Actions actions (host);
    const auto action = editActionRequest (request);

    // A request that shows the locked clip restored ends an uncertain warped preparation before
    // the clip checks look at it.
    if (warped != nullptr && editModule != nullptr && Actions::isDispatched (request.cmd))
        warped->acceptRestoredClip (request);

    const auto verdict = actions.handle (action);
    using Route = orvantide::edit::EditActionReply::Route;

    using live::BridgeCommand;
    // Choosing an editor is answered ahead of the warped preparation and so isn't refused while
    // one is active. Without an editor choice these commands take the ordinary route below.
    const bool editorCommand =
        request.cmd == BridgeCommand::editEditors || request.cmd == BridgeCommand::editSelectEditor;

    if (verdict.route == Route::workflow && editorCommand && editorChoice != nullptr)
    {
        editorChoice->answer (request, reply);
        return reply;
    }

    if (verdict.route == Route::workflow && warped != nullptr)
    {
        // The preparation's own commands must get past the refusal below, or an active preparation
        // would block the requests that carry it on.
        if (WarpedClipPreparation::isPreparationCommand (request.cmd.id()))
            return warped->handleWarpedClipPreparation (request);

        if (request.cmd == BridgeCommand::editWarpedRecoveryPreflight)
            return warpedRecoveryPreflight (request);

        // Commands that are answered before the clip checks are let through even during a
        // preparation. For the rest the preparation fills in the reply itself when it refuses.
        if (! Actions::isAnsweredBeforeClipChecks (request.cmd)
            && warped->refuseWhileActive (request, targetClipOf (actions, action), reply))
            return reply;
    }

    // Placed after the warped refusal, so a new Apply or Revert can be turned away while a
    // preparation is active. A repeated one was already answered at the top.
    if (verdict.route == Route::workflow && commit.handles (request.cmd.id()))
        return commit.handle (request);

    if (verdict.route == Route::workflow)
        return workflow->handleEditBridgeAction (request);

    if (verdict.route == Route::answered)
    {
        reply.ok = verdict.ok;
        reply.error = verdict.error;
        return reply;
    }

    // Reached when the common checks passed but gave no workflow route. A command that matches
    // none of the four goes back with the reply as filled in so far.
    if (request.cmd == BridgeCommand::editTempoCheck)
        handleTempoCheck (request, reply);
    else if (request.cmd == BridgeCommand::editBridgesAdd)
        handleBridgesAdd (request, reply);
    else if (request.cmd == BridgeCommand::editStoppedApplies)
        handleStoppedApplies (request, reply);
    else if (request.cmd == BridgeCommand::editStoppedSettle)
        handleStoppedSettle (request, reply);

    return reply;
}

WarpedClipPreparation::TargetClip
EditCommands::targetClipOf (orvantide::edit::EditBridgeActions& actions,
                            const orvantide::edit::EditActionRequest& action)
{
    WarpedClipPreparation::TargetClip target;
    // When no target is found, exists is false and the position must not be relied on.
    target.exists = actions.findTarget (action, target.trackIndex, target.startBeats, target.lengthBeats);
    return target;
}

bridge::CommandResponse EditCommands::warpedRecoveryPreflight (const bridge::CommandRequest& request)
{
    bool commonRefusalsApply = false;
    auto reply = warped->recoveryPreflight (request, commonRefusalsApply);

    // The preparation has settled the answer itself, and the common reasons must not replace it.
    if (! commonRefusalsApply)
        return reply;

    using Actions = orvantide::edit::EditBridgeActions;
    ActionHost host (*this);
    const auto& clip = request.clip;
    juce::String heldText;

    // The first reason that applies wins: a busy TELVA operation hides an uncertain recovery, and
    // both hide a held clip.
    if (host.isAlignBusy())
        reply.error = Actions::alignBusyText;
    else if (host.isAlignRecoveryUncertain())
        reply.error = Actions::alignUncertainText;
    else if (host.describeHeldClip (clip.trackIndex, clip.startBeats, clip.lengthBeats, heldText))
        reply.error = heldText;

    // Derived from the text alone, so an error that the preparation had already put in the reply
    // also keeps it from being ok.
    reply.ok = reply.error.isEmpty();
    return reply;
}

//==============================================================================
// "editTempoCheck"

void EditCommands::handleTempoCheck (const bridge::CommandRequest& request, bridge::CommandResponse& reply)
{
    const auto& check = request.tempoCheck;
    const bool align = check["product"].toString() == "align";
    const bool automated = isTrue (check["automated"]);
    const auto clips = readTempoCheckClips (check["clips"]);

    orvantide::live::TempoMapRead read;
    // The value for a Set without automation: the script is then not asked, and the log line below
    // still has a source to name.
    read.source = TempoMapSource::oneTempo;

    // Only a Set with tempo automation is worth asking the script about.
    if (automated)
        read = services.script.readTempoMap (
            clips.farthestEnd + tempoReadMarginBeats, clips.trackIndex, clips.startBeat, tempoReadLimitMs);

    const auto decision = decideTempo (automated, read.source, clips.allSteady());
    const auto productWord = juce::String (align ? "TELVA" : "KIVO");
    const auto actionWord = juce::String (align ? "Align" : "Edit");

    juce::String line;
    line << "\nTempo for " << productWord << " (" << clips.kept << " clip(s) to beat "
         << juce::String (clips.farthestEnd, 2) << "): " << tempoDecisionWord (decision) << "; automated "
         << (automated ? "yes" : "no") << ", steady " << (clips.allSteady() ? "yes" : "no") << ", script "
         << scriptStateName (read.scriptState) << ", read " << tempoMapSourceName ((int32_t) read.source);

    if (read.detail.isNotEmpty())
        line << " (" << read.detail << ")";

    // Written before the decision is acted on, so a refused check leaves the same trace as one
    // that passes.
    services.diagnostics.appendRuntimeLog (line);
    reply.state = tempoDecisionWord (decision);

    switch (decision)
    {
        case oneTempo:
            // The empty map replaces the one an earlier check may have published; otherwise the
            // old tempo changes would still be used for these clips.
            services.tempoMap.publish (orvedit::TempoMap(), "one tempo");
            reply.ok = true;
            break;

        case readMap:
        {
            services.tempoMap.publish (read.map, "script");
            // Map and version are fetched together after publishing, so the version sent to the
            // device belongs to the map beside it. If the map has no segments, the reply is still
            // ok but carries no map.
            const auto [map, version] = services.tempoMap.getWithVersion();

            if (map != nullptr && ! map->segments.empty())
                reply.tempoMap = tempoMapToJson (*map, version);

            reply.ok = true;
            break;
        }

        // None of the refusals publishes anything, so the shared map stays as it was before the
        // check.
        case refuseNeedsStop:
            reply.error = "Stop Live, then press " + actionWord
                          + " again. Your Set's tempo changes, and I check it under the clip while Live "
                            "is stopped.";
            break;

        case refuseTempoRead:
            reply.error =
                productWord + " couldn't read your Set's tempo in time, so "
                + (clips.unsteadyName.isNotEmpty() ? clips.unsteadyName : juce::String ("this clip"))
                + " didn't open. Press " + actionWord + " again.";
            break;

        default:
        {
            // The status is asked for again here because the advice is about the script's present
            // state, which may have changed since the read.
            const auto status = services.script.currentStatus();
            reply.error = tempoChangeRefusal (
                align, clips.unsteadyName, scriptSlotMessage (scriptStateName (status.state)));
            break;
        }
    }
}

//==============================================================================
// "editBridgesAdd"

void EditCommands::handleBridgesAdd (const bridge::CommandRequest& request, bridge::CommandResponse& reply)
{
    const auto* tracks = request.bridgesAdd["tracks"].getArray();
    const auto* names = request.bridgesAdd["names"].getArray();
    // Names are paired with tracks by position. Lists of different lengths can't be paired, so all
    // names are dropped while the tracks are still used.
    const bool useNames = tracks != nullptr && names != nullptr && names->size() == tracks->size();

    juce::Array<int> keptTracks;
    juce::StringArray keptNames;

    if (tracks != nullptr)
    {
        // The limit counts kept tracks, not entries seen: of 20 valid entries the first 16 are
        // used, and an invalid one doesn't take a place.
        for (int i = 0; i < tracks->size() && keptTracks.size() < maxBridgeTracks; ++i)
        {
            // Skipping the entry skips its name too, which keeps the two kept lists in step.
            if (! isInteger (tracks->getReference (i)))
                continue;

            keptTracks.add ((int) tracks->getReference (i));

            if (useNames)
                keptNames.add (names->getReference (i).toString());
        }
    }

    // Stays empty when no track was kept. The reply is then not ok, with the state "no-script",
    // although the script was not called.
    juce::var answer;

    if (! keptTracks.isEmpty())
        answer = services.script.addBridges (
            keptTracks, keptNames, (int) request.bridgesAdd["trackCount"], bridgesLimitMs.load());

    services.diagnostics.appendRuntimeLog (bridgesLogLine (keptTracks.size(), answer));

    reply.ok = isObject (answer) && isTrue (answer["ok"]);
    reply.state = reply.ok ? "added" : "no-script";
    reply.bridges = answer;

    // Looks at what was added, not at ok, so the owner also hears of an answer that added some
    // Bridges and failed on others.
    if (arraySize (answer["added"]) > 0)
        services.owner.bridgesWereAdded();
}

//==============================================================================
// "editStoppedApplies", "editStoppedSettle"

void EditCommands::handleStoppedApplies (const bridge::CommandRequest& request,
                                         bridge::CommandResponse& reply)
{
    // Held by a shared pointer, so a step that runs after this function returned still has a place
    // to write.
    auto result = std::make_shared<JournalStepResult>();

    const auto step = [this, alive = services.steps.aliveToken(), request, result]
    {
        // Must come before any use of this object, which a late step may no longer find. The
        // request is captured as a copy for the same reason.
        if (! alive->load())
            return;

        result->value = buildStoppedApplies (request);
        result->ran = true;
    };

    // A step that misses its limit leaves the reply not ok and says nothing more; it still runs
    // later and its list goes to nobody.
    juce::String hopError;
    const bool answered = runJournalStep (step, hopError);
    // Both are needed: the step can finish in time and still have turned back at the token,
    // leaving no list to send.
    reply.ok = answered && result->ran;

    if (reply.ok)
        reply.stopped = result->value;
}

juce::var EditCommands::buildStoppedApplies (const bridge::CommandRequest& request)
{
    const auto setFile = localFileFromLivePath (request.projectPath);
    // A Set that exists locally is searched for under its full local path; otherwise the path goes
    // on as Live sent it.
    const auto setPath = setFile.existsAsFile() ? setFile.getFullPathName() : request.projectPath;
    const auto journal = services.store.editSessionsFolder();

    auto list = makeObject();
    juce::Array<juce::var> clips;
    int unsaved = 0;

    // While the session of this same lifecycle is open, the answer is an empty list with a count
    // of 0. A session opened by another lifecycle doesn't hold the list back.
    const bool ownSessionOpen = editModule != nullptr && editModule->isSessionOpen()
                                && editModule->sessionLifecycleId() == request.lifecycleId;

    if (! ownSessionOpen)
    {
        // Records are looked up by the Set's file, in either case of the extension. Without such a
        // path there is nothing to match them by, so only the number of unsaved ones is reported.
        if (setPath.endsWithIgnoreCase (".als"))
        {
            for (const auto& record : EditRecoveryStore::commitRecordsForSet (journal, setPath))
                clips.add (stoppedApplyEntry (record));
        }
        else
        {
            unsaved = EditRecoveryStore::countUnsavedCommits (journal);
        }
    }

    setProperty (list, "unsaved", unsaved);
    setProperty (list, "clips", clips);
    return list;
}

void EditCommands::handleStoppedSettle (const bridge::CommandRequest& request, bridge::CommandResponse& reply)
{
    const auto operationId = request.stopped["operationId"].toString();
    const auto* clips = request.stopped["clips"].getArray();

    // Refused at once, in the words of the other malformed requests: nothing is settled.
    if (operationId.isEmpty() || clips == nullptr)
    {
        reply.ok = false;
        reply.error =
            operationId.isEmpty() ? "stopped.operationId is required." : "stopped.clips is required.";
        return;
    }

    auto result = std::make_shared<JournalStepResult>();

    // The clip list is copied into the step, because the pointer leads into the request, which may
    // be gone when a late step runs.
    const auto step = [this, alive = services.steps.aliveToken(), operationId, clips = *clips, result]
    {
        if (! alive->load())
            return;

        settleStoppedClips (operationId, clips);
        result->ran = true;
    };

    juce::String hopError;
    reply.ok = runJournalStep (step, hopError) && result->ran;
}

/** Settles each clip that Live's side says is back, not in the Set or kept, holds every clip of
    any other outcome but "skipped", and logs each record that could not be changed. */
void EditCommands::settleStoppedClips (const juce::String& operationId, const juce::Array<juce::var>& clips)
{
    // Works through the clips one by one; a record that can't be changed is logged and doesn't
    // keep the rest from being handled, and the request still counts as done.
    const auto journal = services.store.editSessionsFolder();

    for (const auto& clip : clips)
    {
        const auto outcome = clip["outcome"].toString();

        if (outcome == "skipped")
            continue;

        // A clip without a position is looked up with track -1 and beat 0.
        const int trackIndex = clip.hasProperty ("trackIndex") ? (int) clip["trackIndex"] : -1;
        const double startBeats = clip.hasProperty ("startBeats") ? (double) clip["startBeats"] : 0.0;
        // An unknown or missing outcome falls on the holding side: "back" settles the record,
        // while an empty text holds it.
        const bool settle = outcome == "back" || outcome == "notIn" || outcome == "kept";

        juce::String error;
        const bool changed = settle ? settleClipRecord (journal, operationId, trackIndex, startBeats, error)
                                    : holdClipRecord (journal, operationId, trackIndex, startBeats, error);

        if (! changed)
            services.diagnostics.appendRuntimeLog ("\nKIVO: " + error);
    }

    // Called once after the loop, whatever the outcomes were, even when each clip was skipped.
    services.owner.stoppedClipsSettled();
}

//==============================================================================
// Live's Consolidate

void EditCommands::rememberConsolidateDispatch (const juce::String& setPath, juce::int64 dispatchTimeMs)
{
    // Path and time are replaced under one lock, so a reader can't pair the path of one dispatch
    // with the time of another.
    const std::lock_guard<std::mutex> guard (consolidateDispatchLock);
    consolidateSetPath = setPath;
    consolidateDispatchTimeMs = dispatchTimeMs;
}

bool EditCommands::consolidateFolderHasNewFile() const
{
    // Both values are copied under the lock and the disk is searched without it, so a slow folder
    // doesn't hold up a new dispatch.
    juce::String setPath;
    juce::int64 dispatchTimeMs = 0;
    {
        const std::lock_guard<std::mutex> guard (consolidateDispatchLock);
        setPath = consolidateSetPath;
        dispatchTimeMs = consolidateDispatchTimeMs;
    }

    // Nothing was dispatched yet, or the Set had no path.
    if (setPath.isEmpty())
        return false;

    const auto setFile = localFileFromLivePath (setPath);

    if (! setFile.existsAsFile())
        return false;

    const auto folder = setFile.getParentDirectory()
                            .getChildFile ("Samples")
                            .getChildFile ("Processed")
                            .getChildFile ("Consolidate");

    if (! folder.isDirectory())
        return false;

    // With a dispatch at 10000 ms, a file changed at 8000 ms counts and one at 7999 ms doesn't.
    // Only files directly in the folder are looked at, of any type.
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (file.getLastModificationTime().toMilliseconds() >= dispatchTimeMs - consolidateSlackMs)
            return true;

    return false;
}

//==============================================================================
// Clip histories

ClipHistoryStore& EditCommands::clipHistoryStore()
{
    // Made at first use, so the history folder is not asked for until a history is needed.
    if (historyStore == nullptr)
        historyStore = std::make_unique<ClipHistoryStore> (services.store.historyFolder());

    return *historyStore;
}

ClipHistoryService& EditCommands::clipHistoryService()
{
    // The service is built on the one store above, so whoever asks for either works with the same
    // histories.
    if (historyService == nullptr)
        historyService = std::make_unique<ClipHistoryService> (clipHistoryStore());

    return *historyService;
}

bool EditCommands::releasableHistoryStep (const cliphistory::Step& step,
                                          const std::vector<HeldRecord>& openItems)
{
    // A step of the "edit" operation can be released without looking at the open items.
    if (step.operation == "edit")
        return true;

    // Any other step needs an open item with a clip that starts within 0.001 beats of it: for a
    // step at beat 32, an item at 32.0005 matches and one at 32.002 doesn't. With no open items
    // the answer is false.
    return std::any_of (openItems.begin(),
                        openItems.end(),
                        [&step] (const HeldRecord& item) {
                            return item.hasClip
                                   && std::abs (item.startBeats - step.placement.startBeats) <= 0.001;
                        });
}
} // namespace orvantide::app
