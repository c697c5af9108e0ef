#include "align/ListPreparation.h"

#include "align/AlignmentEngineAdapter.h"
#include "align/DubNames.h"

#include <cmath>

using namespace orvantide::plugins;
using namespace orvantide::records;

namespace orvantide::align
{
using orvantide::messages::StatusLevel;

namespace
{
    constexpr const char* shuttingDownText = "TELVA is shutting down.";
    constexpr const char* busyText =
        "TELVA is busy. Wait for the current operation to finish, then try again.";
    constexpr double sameStartBeats = 0.05;

    using live::BridgeCommand;

    bool isDubAddAction (const live::CommandName& command)
    {
        return command == BridgeCommand::addDubs || command == BridgeCommand::setDubs;
    }

    bool isDubClearAction (const live::CommandName& command)
    {
        return command == BridgeCommand::clearDub || command == BridgeCommand::clearDubs;
    }

    /** The same clip as the list compares clips: equal clip ids, else the same track and a start within
        0.05 beat. */
    bool sameClip (const bridge::LiveClip& a, const bridge::LiveClip& b)
    {
        if (a.clipId.isNotEmpty() && b.clipId.isNotEmpty() && a.clipId == b.clipId)
            return true;

        return a.trackIndex >= 0 && a.trackIndex == b.trackIndex
               && std::abs (a.startBeats - b.startBeats) < sameStartBeats;
    }
} // namespace

ListPreparation::ListPreparation (Services servicesToUse)
    : services (std::move (servicesToUse))
{
}

ListPreparation::~ListPreparation() { joinJob(); }

void ListPreparation::joinJob()
{
    if (preparationThread.joinable())
        preparationThread.join();
}

juce::String ListPreparation::describeLiveClip (const bridge::LiveClip& clip)
{
    auto text = clip.name + " on \"" + clip.track + "\" @ " + juce::String (clip.startBeats, 2) + " beats, "
                + juce::String (clip.lengthBeats, 2) + " beats long";

    if (clip.filePath.isNotEmpty())
        text << " [" << juce::File (clip.filePath).getFileName() << "]";

    return text;
}

void ListPreparation::logRoleChange (const juce::String& command,
                                     double startMs,
                                     const bridge::LiveSession& list)
{
    const auto elapsed = juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - startMs);
    services.reports.appendCaptureLog ("role change " + command + " took " + juce::String (elapsed)
                                       + " ms, leaving " + juce::String (list.clipRangeCount()) + " Dub(s)");
}

bool ListPreparation::checkDubCanBeAdded (const bridge::CommandRequest& request,
                                          const bridge::LiveSession& list,
                                          const std::optional<IntegrationRecord>& chosen,
                                          juce::String& errorOut)
{
    const auto& command = request.cmd;

    if (! chosen || ! takesSeveralDubs (chosen->integrationId))
    {
        if (command == BridgeCommand::addDub || isDubAddAction (command))
            errorOut = "Adding Dubs needs VocAlign 6 or 7. Choose it under TELVA uses on the Plug-Ins page, "
                       "then add "
                       "the Dub again.";
        else
            errorOut =
                (chosen && chosen->name.isNotEmpty() ? chosen->name : juce::String ("This plug-in"))
                + juce::String::fromUTF8 (" lines up one Dub. Clear the extra Dubs with ×, then switch.");
        return false;
    }

    const auto count = list.clipRangeCount();

    if (list.hasDub && count > maximumDubs)
    {
        errorOut = "TELVA aligns up to " + juce::String (maximumDubs)
                   + juce::String::fromUTF8 (" Dubs at once. Clear a Dub with ×, then add another.");
        return false;
    }

    int first = 0;

    if (command == BridgeCommand::addDub && ! list.extraDubs.empty())
        first = count;
    else if (isDubAddAction (command))
        first = std::max (1, count - (int) request.clips.size() + 1);

    if (first == 0)
        return true;

    const auto addAction = isDubAddAction (command);

    for (int k = first; k <= count; ++k)
    {
        const auto& dub = *DubNames::clipOf (list, k);

        if (list.hasGuide && sameClip (dub, list.guide))
        {
            errorOut = addAction
                           ? dub.name + " is the Guide. Untick it, then add the Dubs."
                           : juce::String ("This clip is already the Guide. Pick another clip for the Dub.");
            return false;
        }

        for (int j = 1; j < k; ++j)
        {
            if (sameClip (dub, *DubNames::clipOf (list, j)))
            {
                errorOut = addAction ? dub.name + " is already a Dub. Untick it, then add the Dubs."
                                     : juce::String ("This clip is already a Dub. Pick another clip.");
                return false;
            }
        }
    }

    return true;
}

void ListPreparation::handleLiveSessionUpdate (const bridge::CommandRequest& request,
                                               const bridge::LiveSession& list,
                                               IAlignWorkflow::FinishPreparation finish)
{
    auto& reports = services.reports;
    auto& aligner = services.aligner;
    auto& lifecycle = services.lifecycle;
    const auto& command = request.cmd;

    if (request.tempo > 0.0)
        deviceTempoBpm = request.tempo;

    if (request.tempoMapIdGiven && request.tempoMapId == 0)
        services.tempoMap.publish (shared::orvedit::TempoMap(), "device: one tempo");

    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto answer = [&] (const bridge::LiveSession& kept, bool ok, const juce::String& text)
    {
        logRoleChange (command, startMs, list);
        finish (kept, ok, text);
    };

    if (lifecycle.isShuttingDown())
        return answer ({}, false, shuttingDownText);

    const auto isClear = command == BridgeCommand::clearGuide || isDubClearAction (command);

    if (! isClear && aligner.isAlignerEditorVisible())
    {
        const juce::String text = "Close the VocAlign editor before setting a new Guide or Dub.";
        reports.appendRuntimeLog ("\n" + text);
        reports.setProductProblem ("VOCALIGN-BUSY", text, text);
        return answer (services.bridge.currentSession(), false, text);
    }

    if (isClear)
        services.owner.stopAlignThread();

    if (command == BridgeCommand::addDub || isDubAddAction (command) || ! list.extraDubs.empty())
    {
        if (juce::String refusal; ! checkDubCanBeAdded (request, list, aligner.chosenAligner(), refusal))
        {
            reports.appendRuntimeLog ("\n" + refusal);
            return answer (services.bridge.currentSession(), false, refusal);
        }
    }

    juce::String operationId, gateText;
    const auto token = "session-" + list.sessionId + "-" + TelvaWorkingAudio::lifecycleKey (list);

    if (! services.gate.begin (AlignOperationGate::preparing, token, operationId, gateText))
    {
        reports.setProductProblem ("WORKFLOW-BUSY", busyText, gateText);
        return answer ({}, false, busyText);
    }

    const auto bothRoles = list.hasGuide && list.hasDub;

    if (isDubClearAction (command) && bothRoles)
    {
        services.run.setLastAlignedSelection ({});
        workingAudioStale = true;
        reports.refreshAlignViews (list);
        reports.setStatus (StatusLevel::plain, "Dub cleared.");
        services.gate.end (operationId);
        lifecycle.maybeQuitAfterClose();
        return answer (list, true, {});
    }

    if (isClear && ! bothRoles)
    {
        clearRoleAndAnswer (list, operationId, answer);
        return;
    }

    if (const auto refusal = activateChosenAligner())
    {
        services.gate.end (operationId);
        return answer (services.bridge.currentSession(), false, *refusal);
    }

    startPreparationJob (request, list, operationId, startMs, std::move (finish));
}

std::optional<juce::String> ListPreparation::activateChosenAligner()
{
    const auto chosen = services.aligner.chosenAligner();

    if (! chosen || services.owner.alignAdapter() == nullptr)
        return juce::String ("The selected TELVA integration is not available.");

    if (juce::String error; ! services.owner.useChosenAligner (*chosen, error))
        return error.isNotEmpty() ? error
                                  : juce::String ("The selected TELVA integration could not be activated.");

    return std::nullopt;
}

void ListPreparation::startPreparationJob (const bridge::CommandRequest& request,
                                           const bridge::LiveSession& list,
                                           const juce::String& operationId,
                                           double startMs,
                                           IAlignWorkflow::FinishPreparation finish)
{
    auto logText = "\n\n--- Live bridge ---\nSession: " + list.sessionId;

    if (list.hasGuide)
        logText << "\nGuide: " << describeLiveClip (list.guide);

    if (list.hasDub)
        logText << "\nDub: " << describeLiveClip (list.dub);

    services.reports.appendRuntimeLog (logText);
    workingAudioStale = false;

    // Live reports the Dubs as they are now: what an earlier run left unsettled is decided here,
    // and what it made for Live that no settled record names any more goes.
    services.settlement.settleUnfinishedRecords (list);
    services.owner.removeUnrecordedFiles();

    joinJob();

    preparationOperationId = operationId;
    preparationRequestId = request.id;
    preparationFinish = std::move (finish);
    logRoleChange (request.cmd, startMs, list);

    preparationThread = std::thread (
        [this, alive = services.lifecycle.aliveToken(), request, list]
        {
            if (alive->load())
                services.runPreparationJob (request, list, {});
        });
}

void ListPreparation::clearRoleAndAnswer (const bridge::LiveSession& list,
                                          const juce::String& operationId,
                                          const IAlignWorkflow::FinishPreparation& answer)
{
    auto& reports = services.reports;
    services.run.setLastAlignedSelection ({});
    services.aligner.hideAlignerEditor();

    auto& window = services.working.arrangementWindow();
    window.windowSamples = window.dubLeadSamples = window.dubSourceSamples = window.dubStretchedSamples = 0;
    window.applied = false;

    if (auto* adapter = services.owner.alignAdapter())
    {
        adapter->releaseClips();
        reports.appendCaptureLog ("session after clearing a role: " + adapter->engineState());
    }

    reports.refreshAlignViews (list);
    reports.setStatus (StatusLevel::plain,
                       list.hasGuide ? "Guide set. Now set a dub."
                       : list.hasDub ? "Dub set. Now set a guide."
                                     : "Guide and dub cleared.");
    services.gate.end (operationId);
    services.lifecycle.maybeQuitAfterClose();
    answer (list, true, {});
}

void ListPreparation::applyPreparedAlignSession (const SessionUpdateResult& result)
{
    auto& reports = services.reports;
    auto& lifecycle = services.lifecycle;

    if (result.request.id != preparationRequestId || ! preparationFinish)
        return;

    const auto operationId = std::exchange (preparationOperationId, {});
    const auto finish = std::exchange (preparationFinish, {});
    preparationRequestId.clear();

    reports.appendCaptureLog ("role change " + result.request.cmd
                              + " prepared the clips off the message thread in "
                              + juce::String (juce::roundToInt (result.elapsedMs)) + " ms");

    if (lifecycle.isShuttingDown())
    {
        services.gate.end (operationId);
        finish ({}, false, shuttingDownText);
        return;
    }

    reports.refreshAlignViews (result.list);

    const auto fail = [&] (const juce::String& tag, const juce::String& text)
    {
        reports.setProductProblem (tag, text, text);
        services.gate.end (operationId);
        lifecycle.maybeQuitAfterClose();
        finish ({}, false, text);
    };

    if (! result.audioReady)
        return fail (
            "AUDIO-IMPORT",
            result.audioText.isNotEmpty()
                ? result.audioText
                : juce::String (
                    "TELVA could not read the clip audio. Consolidate the clip in Live, then try again."));

    if (! result.filesUsable)
        return fail ("PANEL-STATE", result.filesText);

    if (! result.sharedWindow)
        return fail ("AUDIO-IMPORT", result.windowText);

    const auto& list = result.list;

    if (list.hasGuide && list.hasDub)
        reports.setStatus (StatusLevel::plain, "Guide and dub loaded. Ready to align.");
    else if (list.hasGuide)
        reports.setStatus (StatusLevel::plain, "Guide set. Now set a dub.");
    else
        reports.refreshAlignIdleStatus();

    services.settlement.followRemadeWorkingGuide (list);
    services.gate.end (operationId);
    lifecycle.maybeQuitAfterClose();
    finish (list, true, {});
}
} // namespace orvantide::align
