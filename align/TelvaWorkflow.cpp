#include "align/TelvaWorkflow.h"

#include "messages/AlignFailureText.h"
#include "records/AudioFileHelpers.h"

#include <cmath>

using namespace orvantide::plugins;
using namespace orvantide::records;
using namespace orvantide::shared;

namespace orvantide::align
{
using orvantide::messages::StatusLevel;

namespace
{
    constexpr const char* builtInId = "orvantide.engine.align";
    constexpr const char* builtInIdentifier = "builtin:orvantide.engine.align";
    constexpr const char* syncVxId = "integration.waves.sync-vx.ara";
    constexpr const char* vocAlign7Id = "integration.synchroarts.vocalign-7.vst3";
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

    bool takesSeveralDubs (const std::optional<IntegrationRecord>& record)
    {
        if (! record)
            return false;

        const auto& id = record->integrationId;
        return id == "integration.synchroarts.vocalign-pro.vst3"
               || id == "integration.synchroarts.vocalign-standard.vst3" || id == vocAlign7Id
               || id == builtInId || id == syncVxId;
    }

    juce::String identifierOf (const IntegrationRecord& record)
    {
        return record.integrationId == builtInId ? juce::String (builtInIdentifier)
                                                 : record.description.fileOrIdentifier;
    }

    /** Whether the adapter already serves the integration chosen. */
    bool servesIntegration (AlignmentEngineAdapter& adapter, const IntegrationRecord& chosen)
    {
        return adapter.pluginIdentifier() == identifierOf (chosen)
               && juce::String (adapter.identity().integrationId) == chosen.integrationId;
    }

    /** Dub k (from 1): the list's Dub, then the extra Dubs. */
    const bridge::LiveClip& dubAt (const bridge::LiveSession& list, int k)
    {
        return k <= 1 ? list.dub : list.extraDubs[(size_t) k - 2];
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

    juce::String fourDecimals (double value) { return juce::String (value, 4); }
} // namespace

TelvaWorkflow::TelvaWorkflow (Services servicesToUse, BuiltInAlignAdapter::EngineCall call)
    : services (std::move (servicesToUse))
    , claims (AlignFileClaims::notesFolderOf (services.store.sessionsFolder()))
    , working (services.store,
               services.tempoMap,
               services.analysis,
               { [this] (const juce::String& text) { services.host.appendRuntimeLog (text); },
                 [this] (const juce::String& text) { services.host.appendClipImportLog (text); } })
    , dubPreRenders (services.host, services.store.root())
    , placement (services.host, services.store, dubPreRenders, claims)
    , protectedDub (services.host, services.store, services.tempoMap, working, placement, claims)
    , settlement (services.host, services.gate, services.store, services.bridge, working)
    , engineCall (std::move (call))
{
    // The aligner plug-ins' adapter is the one made with the window; choosing the built-in
    // engine replaces it (createAlignAdapter).
    adapter = &services.host.pluginAdapter();

    // What a run that ended early made for Live and never recorded goes before anything new is
    // made: Live never received it. So do the temporaries of its writes, which nothing reads.
    removeUnrecordedFiles();
    removeCutShortWrites();
}

TelvaWorkflow::~TelvaWorkflow() { stopThreads(); }

void TelvaWorkflow::stopThreads()
{
    stopAlignThread();

    if (preparationThread.joinable())
        preparationThread.join();
}

//==============================================================================
// Texts and keys

juce::String TelvaWorkflow::describeLiveClip (const bridge::LiveClip& clip)
{
    auto text = clip.name + " on \"" + clip.track + "\" @ " + juce::String (clip.startBeats, 2) + " beats, "
                + juce::String (clip.lengthBeats, 2) + " beats long";

    if (clip.filePath.isNotEmpty())
        text << " [" << juce::File (clip.filePath).getFileName() << "]";

    return text;
}

juce::String TelvaWorkflow::alignSelectionKey (const bridge::LiveSession& list)
{
    if (! list.hasGuide || ! list.hasDub)
        return {};

    const auto place = [] (const bridge::LiveClip& clip)
    { return clip.filePath + "|" + fourDecimals (clip.startBeats) + "|" + fourDecimals (clip.lengthBeats); };

    auto key = place (list.guide) + "||" + place (list.dub) + "||" + list.dub.lifecycleId + "|"
               + list.guide.lifecycleId;

    for (const auto& extra : list.extraDubs)
        key << "||" << place (extra);

    return key;
}

juce::File TelvaWorkflow::guideFileFor (const bridge::LiveSession& list) { return working.guideFile (list); }

juce::File TelvaWorkflow::dubFileFor (const bridge::LiveSession& list) { return working.dubFile (list, 1); }

juce::String TelvaWorkflow::explainAlignFailure (const juce::String& failure, bool preparedAudioIntact)
{
    return messages::explainAlignFailure (failure, preparedAudioIntact);
}

bool TelvaWorkflow::checkGuideAndDubAudio (const bridge::LiveSession& list, juce::String& errorOut)
{
    return working.checkGuideAndDubAudio (list, errorOut);
}

bool TelvaWorkflow::prepareAlignWorkingAudio (const bridge::LiveSession& list, juce::String& textOut)
{
    return working.prepare (list, deviceTempoBpm, textOut);
}

bool TelvaWorkflow::checkAlignWorkingFiles (bridge::LiveSession& list, juce::String& textOut)
{
    return working.checkWorkingFiles (list, textOut);
}

bool TelvaWorkflow::ensureSharedArrangementWindow (const bridge::LiveSession& list, juce::String& textOut)
{
    return working.ensureSharedArrangementWindow (list, textOut);
}

bool TelvaWorkflow::alignRecordsUncertain (const bridge::LiveSession& list)
{
    if (! list.hasDub)
        return false;

    const auto key = TelvaWorkingAudio::lifecycleKey (list);

    for (int n = 1; n <= list.clipRangeCount(); ++n)
    {
        const auto file =
            n <= 1 ? services.store.recoveryFile (list.sessionId, key)
                   : services.store.dubFolder (list.sessionId, key, n).getChildFile ("recovery.json");

        if (! file.existsAsFile())
            continue;

        RecoveryRecord record;
        juce::String error;

        if (RecoveryRecord::parse (file, record, error) != RecoveryRecord::valid)
            return true;

        if (records::RecoveryRecord::isUnverified (record.state))
            return true;
    }

    return false;
}

int TelvaWorkflow::groupMemberForOperation (const juce::String& operationId)
{
    return settlement.groupMemberForOperation (operationId);
}

void TelvaWorkflow::endGroupAsUncertain (const bridge::LiveSession&) { settlement.endGroup ("uncertain"); }

//==============================================================================
// The aligner

BuiltInAlignAdapter* TelvaWorkflow::builtInAlignAdapter() const
{
    return adapter != nullptr && adapter == builtIn.get() ? builtIn.get() : nullptr;
}

bool TelvaWorkflow::createAlignAdapter (const IntegrationRecord& record)
{
    syncVxActive = record.integrationId == syncVxId;
    const auto wantBuiltIn = record.integrationId == builtInId;

    if (adapter != nullptr && (adapter == builtIn.get()) == wantBuiltIn)
        return false;

    stopAlignThread();

    if (adapter != nullptr)
    {
        services.host.closeAlignerEditor();
        adapter->resetSession();
        adapter->discard();
    }

    if (wantBuiltIn)
    {
        builtIn = std::make_unique<BuiltInAlignAdapter> (engineCall);
        adapter = builtIn.get();
    }
    else
    {
        adapter = &services.host.pluginAdapter();
        builtIn.reset();
    }

    builtInActive = wantBuiltIn;

    juce::DynamicObject::Ptr push = new juce::DynamicObject();
    push->setProperty ("cmd", "alignEngine");
    push->setProperty ("v", 1);
    push->setProperty ("ok", true);
    push->setProperty ("alignBuiltIn", wantBuiltIn);
    push->setProperty ("alignEngine", wantBuiltIn ? juce::String ("Built-in (beta)") : record.name);
    services.bridge.sendBridgeDatagram (juce::JSON::toString (juce::var (push.get()), true));
    return true;
}

std::vector<panel::AlignView::EngineChoice>
TelvaWorkflow::alignEngineChoices (const std::vector<IntegrationRecord>& usable) const
{
    std::vector<panel::AlignView::EngineChoice> choices;

    for (const auto& record : usable)
    {
        const auto listed =
            std::any_of (choices.begin(),
                         choices.end(),
                         [&record] (const auto& choice) { return choice.id == record.integrationId; });

        if (! listed)
            choices.push_back (
                { record.integrationId,
                  record.integrationId == vocAlign7Id ? juce::String ("VocAlign 7") : record.name,
                  false });
    }

    choices.push_back ({ builtInId, "Built-in (beta)", true });
    return choices;
}

panel::AlignCheck TelvaWorkflow::buildAlignCheck()
{
    const auto* engine = builtInAlignAdapter();
    return engine != nullptr ? builtInAlignCheck (*engine) : panel::AlignCheck();
}

panel::AlignCheck TelvaWorkflow::builtInAlignCheck (const BuiltInAlignAdapter& engine) const
{
    panel::AlignCheck check;
    const auto results = engine.results();
    const auto list = services.bridge.currentSession();
    check.guideWave.file = results.guideFile.getFullPathName();

    for (const auto& entry : results.dubs)
    {
        panel::AlignCheck::Result row;

        // The panel finds a Dub's check by the track its row names.
        if (list.hasDub && entry.dubNumber >= 1 && entry.dubNumber <= list.clipRangeCount())
            row.name = dubAt (list, entry.dubNumber).track;

        row.dubWave.file = entry.dubFile.getFullPathName();
        row.alignedWave.file = entry.resultFile.getFullPathName();
        row.moved = entry.result.status == BuiltInAlignAdapter::DubStatus::aligned;
        row.maxShiftMs = entry.result.maxShiftMs;

        for (const auto& [position, shift] : entry.result.marks)
            row.marks.emplace_back (position, shift);

        check.results.push_back (row);
    }

    return check;
}

void TelvaWorkflow::stopAlignThread()
{
    if (builtIn != nullptr)
        builtIn->cancel();

    if (builtInThread.joinable())
        builtInThread.join();
}

void TelvaWorkflow::wakeAlignment()
{
    const std::lock_guard<std::mutex> guard (cancelLock);
    requestCancel (currentCancel);
}

//==============================================================================
// Guide and Dub selection

void TelvaWorkflow::logRoleChange (const juce::String& command,
                                   double startMs,
                                   const bridge::LiveSession& list)
{
    const auto elapsed = juce::roundToInt (juce::Time::getMillisecondCounterHiRes() - startMs);
    services.host.appendCaptureLog ("role change " + command + " took " + juce::String (elapsed)
                                    + " ms, leaving " + juce::String (list.clipRangeCount()) + " Dub(s)");
}

bool TelvaWorkflow::checkDubCanBeAdded (const bridge::CommandRequest& request,
                                        const bridge::LiveSession& list,
                                        juce::String& errorOut)
{
    const auto& command = request.cmd;
    const auto chosen = services.host.chosenAligner();

    if (! takesSeveralDubs (chosen))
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
        const auto& dub = dubAt (list, k);

        if (list.hasGuide && sameClip (dub, list.guide))
        {
            errorOut = addAction
                           ? dub.name + " is the Guide. Untick it, then add the Dubs."
                           : juce::String ("This clip is already the Guide. Pick another clip for the Dub.");
            return false;
        }

        for (int j = 1; j < k; ++j)
        {
            if (sameClip (dub, dubAt (list, j)))
            {
                errorOut = addAction ? dub.name + " is already a Dub. Untick it, then add the Dubs."
                                     : juce::String ("This clip is already a Dub. Pick another clip.");
                return false;
            }
        }
    }

    return true;
}

void TelvaWorkflow::handleLiveSessionUpdate (const bridge::CommandRequest& request,
                                             const bridge::LiveSession& list,
                                             FinishPreparation finish)
{
    auto& host = services.host;
    const auto& command = request.cmd;

    if (request.tempo > 0.0)
        deviceTempoBpm = request.tempo;

    if (request.tempoMapIdGiven && request.tempoMapId == 0)
        services.tempoMap.publish (orvedit::TempoMap(), "device: one tempo");

    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto answer = [&] (const bridge::LiveSession& kept, bool ok, const juce::String& text)
    {
        logRoleChange (command, startMs, list);
        finish (kept, ok, text);
    };

    if (host.isShuttingDown())
        return answer ({}, false, shuttingDownText);

    const auto isClear = command == BridgeCommand::clearGuide || isDubClearAction (command);

    if (! isClear && host.isAlignerEditorVisible())
    {
        const juce::String text = "Close the VocAlign editor before setting a new Guide or Dub.";
        host.appendRuntimeLog ("\n" + text);
        host.setProductProblem ("VOCALIGN-BUSY", text, text);
        return answer (services.bridge.currentSession(), false, text);
    }

    if (isClear)
        stopAlignThread();

    if (command == BridgeCommand::addDub || isDubAddAction (command) || ! list.extraDubs.empty())
    {
        if (juce::String refusal; ! checkDubCanBeAdded (request, list, refusal))
        {
            host.appendRuntimeLog ("\n" + refusal);
            return answer (services.bridge.currentSession(), false, refusal);
        }
    }

    juce::String operationId, gateText;
    const auto token = "session-" + list.sessionId + "-" + TelvaWorkingAudio::lifecycleKey (list);

    if (! services.gate.begin (AlignOperationGate::preparing, token, operationId, gateText))
    {
        host.setProductProblem ("WORKFLOW-BUSY", busyText, gateText);
        return answer ({}, false, busyText);
    }

    const auto bothRoles = list.hasGuide && list.hasDub;

    if (isDubClearAction (command) && bothRoles)
    {
        host.setLastAlignedSelection ({});
        alignWorkingAudioStale = true;
        host.refreshAlignViews (list);
        host.setStatus (StatusLevel::plain, "Dub cleared.");
        services.gate.end (operationId);
        host.maybeQuitAfterClose();
        return answer (list, true, {});
    }

    if (isClear && ! bothRoles)
    {
        clearRoleAndAnswer (request, list, operationId, answer);
        return;
    }

    const auto chosen = host.chosenAligner();

    if (! chosen || adapter == nullptr)
    {
        services.gate.end (operationId);
        return answer (
            services.bridge.currentSession(), false, "The selected TELVA integration is not available.");
    }

    if (! servesIntegration (*adapter, *chosen))
    {
        host.closeAlignerEditor();
        adapter->resetSession();
        createAlignAdapter (*chosen);

        if (juce::String error; ! adapter->selectIntegration (*chosen, error))
        {
            services.gate.end (operationId);
            return answer (services.bridge.currentSession(),
                           false,
                           error.isNotEmpty()
                               ? error
                               : juce::String ("The selected TELVA integration could not be activated."));
        }
    }

    if (const auto key = TelvaWorkingAudio::lifecycleKey (list); key != alignLifecycleKey)
        alignLifecycleKey = key;

    alignSessionHeld = true;
    auto logText = "\n\n--- Live bridge ---\nSession: " + list.sessionId;

    if (list.hasGuide)
        logText << "\nGuide: " << describeLiveClip (list.guide);

    if (list.hasDub)
        logText << "\nDub: " << describeLiveClip (list.dub);

    host.appendRuntimeLog (logText);
    alignWorkingAudioStale = false;

    // Live reports the Dubs as they are now: what an earlier run left unsettled is decided here,
    // and what it made for Live that no settled record names any more goes.
    settlement.settleUnfinishedRecords (list);
    removeUnrecordedFiles();

    if (preparationThread.joinable())
        preparationThread.join();

    preparationOperationId = operationId;
    preparationRequestId = request.id;
    preparationFinish = std::move (finish);
    logRoleChange (command, startMs, list);

    preparationThread = std::thread (
        [this, alive = host.aliveToken(), request, list]
        {
            if (alive->load())
                services.runPreparationJob (request, list, {});
        });
}

void TelvaWorkflow::clearRoleAndAnswer (const bridge::CommandRequest& request,
                                        const bridge::LiveSession& list,
                                        const juce::String& operationId,
                                        const FinishPreparation& answer)
{
    juce::ignoreUnused (request);
    auto& host = services.host;
    host.setLastAlignedSelection ({});
    host.hideAlignerEditor();

    auto& window = working.arrangementWindow();
    window.windowSamples = window.dubLeadSamples = window.dubSourceSamples = window.dubStretchedSamples = 0;
    window.applied = false;

    if (adapter != nullptr)
    {
        adapter->releaseClips();
        host.appendCaptureLog ("session after clearing a role: " + adapter->engineState());
    }

    host.refreshAlignViews (list);
    host.setStatus (StatusLevel::plain,
                    list.hasGuide ? "Guide set. Now set a dub."
                    : list.hasDub ? "Dub set. Now set a guide."
                                  : "Guide and dub cleared.");
    services.gate.end (operationId);
    host.maybeQuitAfterClose();
    answer (list, true, {});
}

void TelvaWorkflow::applyPreparedAlignSession (const SessionUpdateResult& result)
{
    auto& host = services.host;

    if (result.request.id != preparationRequestId || ! preparationFinish)
        return;

    const auto operationId = std::exchange (preparationOperationId, {});
    const auto finish = std::exchange (preparationFinish, {});
    preparationRequestId.clear();

    host.appendCaptureLog ("role change " + result.request.cmd
                           + " prepared the clips off the message thread in "
                           + juce::String (juce::roundToInt (result.elapsedMs)) + " ms");

    if (host.isShuttingDown())
    {
        services.gate.end (operationId);
        finish ({}, false, shuttingDownText);
        return;
    }

    host.refreshAlignViews (result.list);

    const auto fail = [&] (const juce::String& tag, const juce::String& text)
    {
        host.setProductProblem (tag, text, text);
        services.gate.end (operationId);
        host.maybeQuitAfterClose();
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
        host.setStatus (StatusLevel::plain, "Guide and dub loaded. Ready to align.");
    else if (list.hasGuide)
        host.setStatus (StatusLevel::plain, "Guide set. Now set a dub.");
    else
        host.refreshAlignIdleStatus();

    settlement.followRemadeWorkingGuide (list);
    services.gate.end (operationId);
    host.maybeQuitAfterClose();
    finish (list, true, {});
}

//==============================================================================
// Starting the alignment

void TelvaWorkflow::finishAlignStep (const juce::String& operationId, AlignJob& job)
{
    services.gate.end (operationId);
    services.host.maybeQuitAfterClose();
    job.done.signal();
}

void TelvaWorkflow::startAligning (const bridge::LiveSession& givenList,
                                   const juce::String& operationId,
                                   std::shared_ptr<AlignJob> job)
{
    auto& host = services.host;
    auto list = givenList;
    host.setStatus (StatusLevel::activity, builtInActive ? "Lining up the Dubs..." : "Opening VocAlign...");
    alignStartedAtMs = std::max<juce::uint32> (juce::Time::getMillisecondCounter(), 1);

    if (alignWorkingAudioStale)
    {
        juce::String text;
        const auto prepared = working.prepare (list, deviceTempoBpm, text)
                              && working.checkWorkingFiles (list, text)
                              && working.ensureSharedArrangementWindow (list, text);

        if (! prepared)
        {
            job->error =
                text.isNotEmpty()
                    ? text
                    : juce::String ("TELVA could not prepare the Dubs. Set Guide again, then add the Dubs.");
            host.setProductProblem ("AUDIO-IMPORT", job->error, job->error);
            return finishAlignStep (operationId, *job);
        }

        alignWorkingAudioStale = false;
        settlement.followRemadeWorkingGuide (list);
    }

    if (! startAlignEngine (list))
    {
        job->error = builtInActive
                         ? "TELVA couldn't load the Guide and Dubs. Your audio is safe. Set the Guide and "
                           "add the Dubs again."
                         : "VocAlign could not load the Guide and Dub. Set the Guide and add the Dubs again.";
        host.setProductProblem (
            "VOCALIGN-LOAD", job->error, adapter != nullptr ? adapter->statusText() : juce::String());
        return finishAlignStep (operationId, *job);
    }

    if (builtInAlignAdapter() != nullptr)
    {
        if (host.isAlignStopRequested() || job->giveUp || host.isShuttingDown())
        {
            job->error = "Aligning stopped.";
            job->stopped = true;

            if (! host.isShuttingDown())
                host.setStatus (StatusLevel::plain, "Aligning stopped.");

            return finishAlignStep (operationId, *job);
        }

        startBuiltInRun (list, operationId, job);
        return;
    }

    job->ok = host.openPluginEditor();

    if (job->ok)
        host.setLastAlignedSelection (alignSelectionKey (list));
    else
        job->error = "VocAlign could not open. Restart Orvantide, then press Align again.";

    finishAlignStep (operationId, *job);
}

bool TelvaWorkflow::startAlignEngine (const bridge::LiveSession& list)
{
    auto& host = services.host;
    const auto guide = working.guideFile (list);
    const auto dub = working.dubFile (list, 1);

    if (! guide.existsAsFile() || ! dub.existsAsFile())
        return false;

    juce::Array<juce::File> further;

    for (int n = 2; n <= list.clipRangeCount(); ++n)
    {
        const auto file = working.dubFile (list, n);

        if (! file.existsAsFile() || ! working.arrangementWindow().applied)
            return false;

        further.add (file);
    }

    if (juce::String error; ! working.checkGuideAndDubAudio (list, error))
    {
        host.appendRuntimeLog ("\n\n" + error);
        host.setStatus (StatusLevel::problem, error);
        return false;
    }

    const auto rate = list.sampleRate > 0.0 ? list.sampleRate : readAudioFileInfo (dub).sampleRate;
    host.setLastAlignedSelection ({});

    if (adapter == nullptr)
    {
        host.appendRuntimeLog ("\n\nTELVA engine adapter is unavailable.");
        host.setEngineProblem ("TELVA engine is unavailable", "Restart Orvantide, then press Align again.");
        return false;
    }

    const auto reusable =
        further.isEmpty() ? adapter->canReuse (rate) : adapter->canReuseForDubs (rate, further.size());

    if (reusable)
    {
        host.hideAlignerEditor();
        host.appendCaptureLog ("session: reused");
    }
    else
    {
        host.closeAlignerEditor();
        host.appendCaptureLog ("session: built fresh (" + adapter->engineState() + ")");
    }

    double guideSeconds = 0.0, dubSeconds = 0.0;

    if (! working.arrangementWindow().applied && list.hasGuide && list.hasDub && list.guide.lengthBeats > 1e-9
        && list.dub.lengthBeats > 1e-9)
    {
        const auto earliest = std::min (list.guide.startBeats, list.dub.startBeats);
        const auto roleSeconds = [earliest] (const bridge::LiveClip& clip)
        {
            return clip.durationSeconds > 0.0
                       ? clip.durationSeconds / clip.lengthBeats * std::max (0.0, clip.startBeats - earliest)
                       : 0.0;
        };
        guideSeconds = roleSeconds (list.guide);
        dubSeconds = roleSeconds (list.dub);
    }

    adapter->setRoleTimes (guideSeconds, dubSeconds);

    juce::String error;
    const auto loaded = further.isEmpty() ? adapter->prepare (guide, dub, rate, error)
                                          : adapter->prepareDubs (guide, dub, further, rate, error);

    if (loaded)
    {
        host.refreshAlignViews (list);
        host.appendRuntimeLog ("\n\n" + adapter->statusText());
        return true;
    }

    host.appendRuntimeLog ("\n\nCould not start the selected TELVA integration.\n"
                           + (error.isNotEmpty() ? error : adapter->statusText()));
    host.setEngineProblem (
        "VocAlign could not be loaded",
        "VocAlign was found but could not be started. Check the installation, then press Rescan "
        "plugins.");
    const auto& identity = adapter->identity();
    services.bridge.setAlignIntegrationStatus (juce::String (identity.integrationId),
                                               juce::String (identity.qualifiedVersion),
                                               (int) IntegrationState::loadFailed,
                                               false,
                                               error);
    return false;
}

void TelvaWorkflow::startBuiltInRun (const bridge::LiveSession& list,
                                     const juce::String& operationId,
                                     std::shared_ptr<AlignJob> job)
{
    auto& host = services.host;
    auto& engine = *builtIn;
    engine.setTightness (1.0);

    const auto count = engine.dubCount();
    host.setStatus (StatusLevel::activity,
                    count < 2 ? juce::String ("Lining up the Dub...")
                              : "Lining up " + juce::String (count) + " Dubs...");

    const auto totalSeconds = engine.totalDubSeconds();
    job->timeLimitMs = (int) std::llround (totalSeconds * 250.0) + 20000;
    job->builtIn = true;

    // The list is the bridge's current one, as the Align command read it.
    const auto selectionKey = alignSelectionKey (list);

    stopAlignThread();
    const auto cancel = engine.newCancel();
    {
        const std::lock_guard<std::mutex> guard (job->runLock);
        job->wakeAlignment = [cancel] { requestCancel (cancel); };
    }
    {
        const std::lock_guard<std::mutex> guard (cancelLock);
        currentCancel = cancel;
    }

    juce::StringArray tracks;
    engine.dubNames.clear();

    for (int n = 1; n <= count && n <= list.clipRangeCount(); ++n)
    {
        const auto& clip = dubAt (list, n);
        engine.dubNames.push_back (combineLabel (clip.name, clip.track));
        tracks.add (clip.track);
    }

    while (tracks.size() < count)
        tracks.add ({});

    auto progress = std::make_shared<AlignProgress> (tracks);
    progress->setEstimatedPace (std::max (1.0, totalSeconds / std::max (1, count) * 0.06));

    const auto post = [&host, alive = host.aliveToken(), progress]
    {
        // The engine's workers never wait for the message thread: each view goes fire and forget,
        // and the host's alive token drops one that comes after the window.
        juce::MessageManager::callAsync (
            [&host, alive, view = progress->copy()]
            {
                if (alive->load())
                    host.showAlignProgress (view);
            });
    };

    engine.onDubStarted = [progress, post] (int index, int)
    {
        progress->dubStarted (index);
        post();
    };
    engine.onDubFinished = [progress, post] (int index, int, bool aligned)
    {
        progress->dubFinished (index, aligned);
        post();
    };

    builtInThread = std::thread ([this, selectionKey, operationId, job]
                                 { builtInAlignWorker (selectionKey, operationId, job); });
}

void TelvaWorkflow::builtInAlignWorker (const juce::String& selectionKey,
                                        const juce::String& operationId,
                                        std::shared_ptr<AlignJob> job)
{
    const auto results = builtIn->alignAll();

    juce::String logText, firstError, matchNote;
    auto stopped = false;

    for (const auto& result : results)
    {
        logText << "\nBuilt-in Dub " << result.dubNumber << ": " << result.note;

        if (result.status == BuiltInAlignAdapter::DubStatus::stopped)
            stopped = true;

        // A Dub that already matches the Guide is aligned; its text says so.
        if (result.status == BuiltInAlignAdapter::DubStatus::aligned && result.text.isNotEmpty())
            matchNote << (matchNote.isEmpty() ? "" : " ") << result.text;

        if (result.status != BuiltInAlignAdapter::DubStatus::aligned && firstError.isEmpty())
            firstError = result.text.isNotEmpty() ? result.text : juce::String ("Aligning failed.");
    }

    if (results.empty())
        firstError = "There is no Dub to align. Add a Dub, then press Align.";

    if (stopped)
        firstError = "Aligning stopped.";

    services.gate.end (operationId);

    if (firstError.isNotEmpty())
        job->error = firstError;

    const auto alive = services.host.aliveToken();
    // The run's thread ends here and waits for nothing: the request thread waits on the job,
    // which the finishing step signals. Once the host has gone, the alive token drops the
    // finish and this step only signals the job.
    juce::MessageManager::callAsync (
        [this, alive, selectionKey, firstError, logText, matchNote, stopped, job]
        {
            if (alive->load())
                finishBuiltInAlignment (selectionKey, firstError, logText, matchNote, stopped, job);
            else
                job->done.signal();
        });
}

void TelvaWorkflow::finishBuiltInAlignment (const juce::String& selectionKey,
                                            const juce::String& firstError,
                                            const juce::String& logText,
                                            const juce::String& matchNote,
                                            bool stopped,
                                            std::shared_ptr<AlignJob> job)
{
    auto& host = services.host;
    host.appendRuntimeLog (logText);

    if (firstError.isEmpty())
    {
        host.setLastAlignedSelection (selectionKey);
        job->ok = true;
        host.setStatus (StatusLevel::plain,
                        matchNote.isNotEmpty()
                            ? matchNote
                            : juce::String ("Aligned. Press Apply on the TELVA panel to put it in Live."));
    }
    else if (stopped)
    {
        job->stopped = true;
        host.setStatus (StatusLevel::plain, "Aligning stopped.");
    }
    else
    {
        host.setProductProblem ("TELVA-BUILTIN", firstError, logText);
    }

    host.maybeQuitAfterClose();
    job->done.signal();
}

//==============================================================================
// Apply side: not made by this version

//==============================================================================
// Reload after discovery

void TelvaWorkflow::forgetAlignSession() { working.arrangementWindow().reset(); }

void TelvaWorkflow::reloadAfterDiscovery (const bridge::LiveSession& list, bool engineProblemRecorded)
{
    auto& host = services.host;

    if (engineProblemRecorded || services.gate.isBusy())
        return;

    if (! list.hasGuide || list.clipRangeCount() != 1 || ! working.guideFile (list).existsAsFile()
        || ! working.dubFile (list, 1).existsAsFile())
        return;

    if (juce::String error; ! working.checkGuideAndDubAudio (list, error))
    {
        host.setProductProblem ("AUDIO-RATE", error, error);
        return;
    }

    // The aligner chosen now may differ from the one the list was prepared for.
    const auto chosen = host.chosenAligner();

    // This very list aligned by the aligner still chosen: its results stand for the Apply.
    const auto key = alignSelectionKey (list);

    if (key.isNotEmpty() && key == host.getLastAlignedSelection() && chosen && adapter != nullptr
        && servesIntegration (*adapter, *chosen))
        return;

    if (chosen)
    {
        createAlignAdapter (*chosen);

        if (juce::String error; adapter->pluginIdentifier() != identifierOf (*chosen))
            adapter->selectIntegration (*chosen, error);
    }

    if (! startAlignEngine (list))
        host.setProductProblem (
            "VOCALIGN-LOAD",
            "VocAlign could not load the Guide and Dub. Set the Guide and add the Dubs again.",
            adapter != nullptr ? adapter->statusText() : juce::String());
}
} // namespace orvantide::align
