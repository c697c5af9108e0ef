/*
 * Carries out TELVA's Align step: it picks one aligner, loads the Guide and Dub files into it, and
 * runs the built-in engine or opens the plug-in's editor. The built-in run goes from the message
 * thread to a worker thread and comes back as a posted finishing step, and a shared job tells the
 * waiting request how it ended. A selection key, stored when an alignment succeeds, later shows
 * whether the results still belong to the list. The worker must be joined before the built-in
 * adapter is replaced or destroyed. List changes, working audio and Live's answers are passed on
 * to helper objects that share this workflow's services.
 */
#include "align/TelvaWorkflow.h"

#include "align/DubNames.h"
#include "messages/AlignFailureText.h"
#include "records/AudioFileHelpers.h"

#include <algorithm>
#include <cmath>
#include <utility>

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

    // The built-in engine is no plug-in file, so it goes by a fixed identifier; a plug-in goes by
    // the one in its description.
    juce::String identifierOf (const IntegrationRecord& record)
    {
        return record.integrationId == builtInId ? juce::String (builtInIdentifier)
                                                 : record.description.fileOrIdentifier;
    }

    /** Whether the adapter already serves the integration chosen. */
    bool servesIntegration (AlignmentEngineAdapter& adapter, const IntegrationRecord& chosen)
    {
        // Both the identifier and the integration id must match; agreement on one alone counts as
        // another aligner and leads to a new selection.
        return adapter.pluginIdentifier() == identifierOf (chosen)
               && juce::String (adapter.identity().integrationId) == chosen.integrationId;
    }

    // A fixed number of decimals makes equal positions give equal key text, and hides differences
    // too small to show in the fourth decimal.
    juce::String fourDecimals (double value) { return juce::String (value, 4); }

    /** Where the Guide and the first Dub start after the earlier of the two, in seconds; zero
        for both when the Arrangement window is applied or either clip has no length. */
    std::pair<double, double> roleStartSeconds (const bridge::LiveSession& list, bool windowApplied)
    {
        // The length test also protects the division by lengthBeats below.
        const auto measurable = ! windowApplied && list.hasGuide && list.hasDub
                                && list.guide.lengthBeats > 1e-9 && list.dub.lengthBeats > 1e-9;

        if (! measurable)
            return { 0.0, 0.0 };

        const auto earliest = std::min (list.guide.startBeats, list.dub.startBeats);
        const auto roleSeconds = [earliest] (const bridge::LiveClip& clip)
        {
            // Each clip's own seconds per beat turns its distance from the earlier start into
            // seconds. A Dub of 4 seconds over 8 beats that starts 6 beats after the Guide gives 4
            // / 8 * 6 = 3 seconds, and the Guide gives 0. A clip with no known duration also gives
            // 0.
            return clip.durationSeconds > 0.0
                       ? clip.durationSeconds / clip.lengthBeats * std::max (0.0, clip.startBeats - earliest)
                       : 0.0;
        };
        return { roleSeconds (list.guide), roleSeconds (list.dub) };
    }
} // namespace

// Members are built in the order the header declares them, and later ones take references to
// earlier ones (placement to dubPreRenders, preparation to working and settlement), so that order
// must hold. preparation also receives this object as its owner while the workflow is still being
// built.
TelvaWorkflow::TelvaWorkflow (Services servicesToUse, BuiltInAlignAdapter::EngineCall call)
    : services (std::move (servicesToUse))
    , claims (AlignFileClaims::notesFolderOf (services.store.sessionsFolder()))
    , working (services.store,
               services.tempoMap,
               services.analysis,
               { [this] (const juce::String& text) { services.reports.appendRuntimeLog (text); },
                 [this] (const juce::String& text) { services.reports.appendClipImportLog (text); } })
    , dubPreRenders (services.reports, services.captureSteps, services.lifecycle, services.store.root())
    , placement (services.reports, services.store, dubPreRenders, claims)
    , protectedDub (services.reports,
                    services.captureSteps,
                    services.store,
                    services.tempoMap,
                    working,
                    placement,
                    claims)
    , settlement ({ services.reports,
                    services.aligner,
                    services.replacements,
                    services.lifecycle,
                    services.run,
                    services.setMemory,
                    services.gate,
                    services.store,
                    services.bridge,
                    working })
    , preparation ({ *this,
                     services.reports,
                     services.aligner,
                     services.lifecycle,
                     services.run,
                     services.gate,
                     services.tempoMap,
                     services.bridge,
                     working,
                     settlement,
                     services.runPreparationJob })
    , engineCall (std::move (call))
{
    // The aligner plug-ins' adapter is the one made with the window; choosing the built-in
    // engine replaces it (createAlignAdapter).
    adapter = &services.aligner.pluginAdapter();

    // What a run that ended early made for Live and never recorded goes before anything new is
    // made: Live never received it. So do the temporaries of its writes, which nothing reads.
    removeUnrecordedFiles();
    removeCutShortWrites();
}

// The worker and the preparation job use this object's members, so both are joined before any
// member goes. Destroying a std::thread that is still joinable would also end the program.
TelvaWorkflow::~TelvaWorkflow() { stopThreads(); }

void TelvaWorkflow::stopThreads()
{
    stopAlignThread();
    preparation.joinJob();
}

//==============================================================================
// Texts and keys

juce::String TelvaWorkflow::alignSelectionKey (const bridge::LiveSession& list)
{
    // An empty key means there is nothing to compare. startAlignEngine stores the same empty value
    // to forget a selection, so a caller must not take two empty keys for a match.
    if (! list.hasGuide || ! list.hasDub)
        return {};

    // One clip's part of the key: a clip "g.wav" at beat 0 with 8 beats gives
    // "g.wav|0.0000|8.0000".
    const auto place = [] (const bridge::LiveClip& clip)
    { return clip.filePath + "|" + fourDecimals (clip.startBeats) + "|" + fourDecimals (clip.lengthBeats); };

    // The lifecycle ids of the Dub and Guide are part of the key, so the same files at the same
    // places under a new lifecycle count as a new selection.
    auto key = place (list.guide) + "||" + place (list.dub) + "||" + list.dub.lifecycleId + "|"
               + list.guide.lifecycleId;

    // Further Dubs add their place in list order, so adding, moving or reordering one changes the
    // key.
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
    return working.prepare (list, preparation.deviceTempo(), textOut);
}

bool TelvaWorkflow::checkAlignWorkingFiles (bridge::LiveSession& list, juce::String& textOut)
{
    return working.checkWorkingFiles (list, textOut);
}

bool TelvaWorkflow::ensureSharedArrangementWindow (const bridge::LiveSession& list, juce::String& textOut)
{
    return working.ensureSharedArrangementWindow (list, textOut);
}

// Looks at the recovery record of each Dub in the list and stops at the first one that leaves
// doubt.
bool TelvaWorkflow::alignRecordsUncertain (const bridge::LiveSession& list)
{
    if (! list.hasDub)
        return false;

    for (int n = 1; n <= list.clipRangeCount(); ++n)
    {
        const auto file = working.recoveryFile (list, n);

        // A Dub without a record leaves no doubt, so the search goes on.
        if (! file.existsAsFile())
            continue;

        RecoveryRecord record;
        juce::String error;

        // A record that can't be read as valid counts as uncertain, because its state can't be
        // known.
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
    // The null test comes first because with no adapter and no built-in engine the two pointers
    // would compare equal.
    return adapter != nullptr && adapter == builtIn.get() ? builtIn.get() : nullptr;
}

// Compares kinds, not products: going from one plug-in to another keeps the shared plug-in adapter
// and returns false, so the caller must still select the integration on it.
bool TelvaWorkflow::createAlignAdapter (const IntegrationRecord& record)
{
    // Set before the early return, because this flag can change between two plug-ins while the
    // adapter stays the same.
    syncVxActive = record.integrationId == syncVxId;
    const auto wantBuiltIn = record.integrationId == builtInId;

    if (adapter != nullptr && (adapter == builtIn.get()) == wantBuiltIn)
        return false;

    // The worker runs inside the built-in adapter, so it must have ended before that adapter is
    // reset, replaced or destroyed below.
    stopAlignThread();

    if (adapter != nullptr)
    {
        // The old adapter is closed down while it still exists; for the built-in engine,
        // builtIn.reset() below destroys it.
        services.aligner.closeAlignerEditor();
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
        // The pointer moves to the plug-in adapter before the built-in one is destroyed, so it
        // never points at a deleted object.
        adapter = &services.aligner.pluginAdapter();
        builtIn.reset();
    }

    builtInActive = wantBuiltIn;

    // Tells the other side of the bridge which aligner is now in use. It is sent only when the
    // kind of adapter changed, as one line of JSON.
    juce::DynamicObject::Ptr push = new juce::DynamicObject();
    push->setProperty ("cmd", "alignEngine");
    push->setProperty ("v", 1);
    push->setProperty ("ok", true);
    push->setProperty ("alignBuiltIn", wantBuiltIn);
    push->setProperty ("alignEngine", wantBuiltIn ? juce::String ("Built-in (beta)") : record.name);
    services.bridge.sendBridgeDatagram (juce::JSON::toString (juce::var (push.get()), true));
    return true;
}

std::vector<AlignEngineChoice>
TelvaWorkflow::alignEngineChoices (const std::vector<IntegrationRecord>& usable) const
{
    std::vector<AlignEngineChoice> choices;

    for (const auto& record : usable)
    {
        // The first record with an id wins; later ones with the same id are skipped, so the order
        // of the records decides which name is shown.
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

    // Added after the plug-ins whatever was found, so the list is never empty.
    choices.push_back ({ builtInId, "Built-in (beta)", true });
    return choices;
}

AlignCheck TelvaWorkflow::buildAlignCheck()
{
    const auto* engine = builtInAlignAdapter();
    return engine != nullptr ? builtInAlignCheck (*engine) : AlignCheck();
}

AlignCheck TelvaWorkflow::builtInAlignCheck (const BuiltInAlignAdapter& engine) const
{
    AlignCheck check;
    const auto results = engine.results();
    // The results come from the last run but the names from the session as it is now. A Dub number
    // outside the present list leaves its row without a name, and the range test keeps clipOf from
    // being asked for such a Dub.
    const auto list = services.bridge.currentSession();
    check.guideFile = results.guideFile.getFullPathName();

    for (const auto& entry : results.dubs)
    {
        AlignCheck::Result row;

        // The panel finds a Dub's check by the track its row names.
        if (list.hasDub && entry.dubNumber >= 1 && entry.dubNumber <= list.clipRangeCount())
            row.name = DubNames::clipOf (list, entry.dubNumber)->track;

        row.dubFile = entry.dubFile.getFullPathName();
        row.alignedFile = entry.resultFile.getFullPathName();
        // False for a failed Dub and for a stopped one alike.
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
    // The cancel comes before the join, otherwise the join would wait for the whole run. The
    // worker only posts to the message thread and never waits for it, so joining from there can't
    // deadlock.
    if (builtIn != nullptr)
        builtIn->cancel();

    // A worker that has already returned is still joinable, so this also clears up after a
    // finished run.
    if (builtInThread.joinable())
        builtInThread.join();
}

void TelvaWorkflow::wakeAlignment()
{
    // startBuiltInRun replaces currentCancel under the same lock, so a call from another thread
    // reads a whole pointer. The pointer stays after a run ends; a late call then cancels a run
    // that is already over.
    const std::lock_guard<std::mutex> guard (cancelLock);
    requestCancel (currentCancel);
}

//==============================================================================
// Guide and Dub selection

void TelvaWorkflow::handleLiveSessionUpdate (const bridge::CommandRequest& request,
                                             const bridge::LiveSession& list,
                                             FinishPreparation finish)
{
    preparation.handleLiveSessionUpdate (request, list, std::move (finish));
}

void TelvaWorkflow::applyPreparedAlignSession (const SessionUpdateResult& result)
{
    preparation.applyPreparedAlignSession (result);
}

bool TelvaWorkflow::useChosenAligner (const IntegrationRecord& chosen, juce::String& errorOut)
{
    if (servesIntegration (*adapter, chosen))
        return true;

    // Closed and reset even when the kind of adapter stays the same, since createAlignAdapter then
    // changes nothing and the old plug-in's session would remain.
    services.aligner.closeAlignerEditor();
    adapter->resetSession();
    // The result isn't needed: a new adapter and a kept one both need the selection that follows.
    createAlignAdapter (chosen);
    return adapter->selectIntegration (chosen, errorOut);
}

//==============================================================================
// Starting the alignment

void TelvaWorkflow::finishAlignStep (const juce::String& operationId, AlignJob& job)
{
    // The gate is released first, so that both the quit check and the thread woken by the signal
    // find the operation ended. Signal last: the waiter may read the job as soon as it wakes.
    services.gate.end (operationId);
    services.lifecycle.maybeQuitAfterClose();
    job.done.signal();
}

void TelvaWorkflow::startAligning (const bridge::LiveSession& givenList,
                                   const juce::String& operationId,
                                   std::shared_ptr<AlignJob> job)
{
    // A copy, because checkWorkingFiles takes a list it may change; the later steps use the copy.
    auto list = givenList;
    services.reports.setStatus (StatusLevel::activity,
                                builtInActive ? "Lining up the Dubs..." : "Opening VocAlign...");
    // Kept at 1 or more, so a clock reading of 0 stays apart from the zero the field begins with.
    alignStartedAtMs = std::max<juce::uint32> (juce::Time::getMillisecondCounter(), 1);

    if (preparation.isWorkingAudioStale())
    {
        juce::String text;
        // Each step needs the one before it, and the chain stops at the first failure, so text
        // holds the reason of the step that failed.
        const auto prepared = working.prepare (list, preparation.deviceTempo(), text)
                              && working.checkWorkingFiles (list, text)
                              && working.ensureSharedArrangementWindow (list, text);

        if (! prepared)
        {
            job->error =
                text.isNotEmpty()
                    ? text
                    : juce::String ("TELVA could not prepare the Dubs. Set Guide again, then add the Dubs.");
            services.reports.setProductProblem ("AUDIO-IMPORT", job->error, job->error);
            return finishAlignStep (operationId, *job);
        }

        // Marked as remade only after the three steps succeeded; after a failure the audio stays
        // stale and the next Align prepares it again.
        preparation.workingAudioRemade();
        settlement.followRemadeWorkingGuide (list);
    }

    if (! startAlignEngine (list))
    {
        job->error = builtInActive
                         ? "TELVA couldn't load the Guide and Dubs. Your audio is safe. Set the Guide and "
                           "add the Dubs again."
                         : "VocAlign could not load the Guide and Dub. Set the Guide and add the Dubs again.";
        services.reports.setProductProblem (
            "VOCALIGN-LOAD", job->error, adapter != nullptr ? adapter->statusText() : juce::String());
        return finishAlignStep (operationId, *job);
    }

    if (builtInAlignAdapter() != nullptr)
    {
        // Tested after the load, because until startBuiltInRun gives the job its own cancel, a
        // stop request has no run to reach.
        if (services.run.isStopRequested() || job->giveUp || services.lifecycle.isShuttingDown())
        {
            job->error = "Aligning stopped.";
            job->stopped = true;

            if (! services.lifecycle.isShuttingDown())
                services.reports.setStatus (StatusLevel::plain, "Aligning stopped.");

            return finishAlignStep (operationId, *job);
        }

        // Returns without finishAlignStep: the worker releases the gate and the posted finish
        // signals the job.
        startBuiltInRun (list, operationId, job);
        return;
    }

    // For a plug-in the step is done once its editor is open. The selection is then recorded as
    // aligned, though the aligning itself happens in the plug-in.
    job->ok = services.aligner.openPluginEditor();

    if (job->ok)
        services.run.setLastAlignedSelection (alignSelectionKey (list));
    else
        job->error = "VocAlign could not open. Restart Orvantide, then press Align again.";

    finishAlignStep (operationId, *job);
}

bool TelvaWorkflow::collectFurtherDubFiles (const bridge::LiveSession& list,
                                            juce::Array<juce::File>& further) const
{
    // Starts at Dub 2, since Dub 1 is loaded on its own. A list of three Dubs gives two files
    // here; a list of one leaves the array empty and succeeds.
    for (int n = 2; n <= list.clipRangeCount(); ++n)
    {
        const auto file = working.dubFile (list, n);

        // On false the array may already hold some files, so the caller must not use it.
        if (! file.existsAsFile() || ! working.arrangementWindow().applied)
            return false;

        further.add (file);
    }

    return true;
}

bool TelvaWorkflow::startAlignEngine (const bridge::LiveSession& list)
{
    const auto guide = working.guideFile (list);
    const auto dub = working.dubFile (list, 1);

    if (! guide.existsAsFile() || ! dub.existsAsFile())
        return false;

    juce::Array<juce::File> further;

    if (! collectFurtherDubFiles (list, further))
        return false;

    // The reason goes to the log and the status line here, as the caller only learns that the load
    // failed.
    if (juce::String error; ! working.checkGuideAndDubAudio (list, error))
    {
        services.reports.appendRuntimeLog ("\n\n" + error);
        services.reports.setStatus (StatusLevel::problem, error);
        return false;
    }

    // The list's rate wins; the first Dub's file is read only when the list gives none.
    const auto rate = list.sampleRate > 0.0 ? list.sampleRate : readAudioFileInfo (dub).sampleRate;
    // Forgotten before the adapter is touched: if loading fails, no earlier selection can pass for
    // the one aligned.
    services.run.setLastAlignedSelection ({});

    if (adapter == nullptr)
    {
        services.reports.appendRuntimeLog ("\n\nTELVA engine adapter is unavailable.");
        services.reports.setEngineProblem ("TELVA engine is unavailable",
                                           "Restart Orvantide, then press Align again.");
        return false;
    }

    // The count passed leaves out Dub 1: three Dubs ask for reuse with 2.
    const auto reusable =
        further.isEmpty() ? adapter->canReuse (rate) : adapter->canReuseForDubs (rate, further.size());

    // A session that can be reused keeps its editor, merely hidden. Otherwise the editor is closed
    // before prepare builds a new session.
    if (reusable)
    {
        services.aligner.hideAlignerEditor();
        services.reports.appendCaptureLog ("session: reused");
    }
    else
    {
        services.aligner.closeAlignerEditor();
        services.reports.appendCaptureLog ("session: built fresh (" + adapter->engineState() + ")");
    }

    // Set before the load. With the Arrangement window applied both times are zero.
    const auto [guideSeconds, dubSeconds] = roleStartSeconds (list, working.arrangementWindow().applied);
    adapter->setRoleTimes (guideSeconds, dubSeconds);

    juce::String error;
    const auto loaded = further.isEmpty() ? adapter->prepare (guide, dub, rate, error)
                                          : adapter->prepareDubs (guide, dub, further, rate, error);

    if (loaded)
    {
        services.reports.refreshAlignViews (list);
        services.reports.appendRuntimeLog ("\n\n" + adapter->statusText());
        return true;
    }

    reportAlignerLoadFailure (error);
    return false;
}

// Needs an adapter; startAlignEngine has checked for one before it gets here. When the aligner
// gave no error text, its status text goes to the log instead.
void TelvaWorkflow::reportAlignerLoadFailure (const juce::String& error)
{
    services.reports.appendRuntimeLog ("\n\nCould not start the selected TELVA integration.\n"
                                       + (error.isNotEmpty() ? error : adapter->statusText()));
    services.reports.setEngineProblem (
        "VocAlign could not be loaded",
        "VocAlign was found but could not be started. Check the installation, then press Rescan "
        "plugins.");
    const auto& identity = adapter->identity();
    services.bridge.setAlignIntegrationStatus (juce::String (identity.integrationId),
                                               juce::String (identity.qualifiedVersion),
                                               (int) IntegrationState::loadFailed,
                                               false,
                                               error);
}

void TelvaWorkflow::startBuiltInRun (const bridge::LiveSession& list,
                                     const juce::String& operationId,
                                     std::shared_ptr<AlignJob> job)
{
    auto& engine = *builtIn;
    engine.setTightness (1.0);

    const auto count = engine.dubCount();
    services.reports.setStatus (StatusLevel::activity,
                                count < 2 ? juce::String ("Lining up the Dub...")
                                          : "Lining up " + juce::String (count) + " Dubs...");

    const auto totalSeconds = engine.totalDubSeconds();
    // A quarter of a second for each second of Dub audio, plus 20 seconds: 120 seconds of Dubs
    // give 30000 + 20000 = 50000 ms.
    job->timeLimitMs = (int) std::llround (totalSeconds * 250.0) + 20000;
    job->builtIn = true;

    // The list is the bridge's current one, as the Align command read it.
    const auto selectionKey = alignSelectionKey (list);

    // The earlier worker must be gone before the names, callbacks and thread below are replaced:
    // it may still read them, and assigning to a joinable std::thread ends the program. The new
    // cancel is made afterwards, so this stop can't cancel the new run.
    stopAlignThread();
    const auto cancel = engine.newCancel();
    {
        const std::lock_guard<std::mutex> guard (job->runLock);
        // The job holds its own share of the cancel, so waking it doesn't need the workflow.
        job->wakeAlignment = [cancel] { requestCancel (cancel); };
    }
    {
        const std::lock_guard<std::mutex> guard (cancelLock);
        // The same cancel as the job's, so wakeAlignment and the job's own call stop the same run.
        currentCancel = cancel;
    }

    juce::StringArray tracks;
    engine.dubNames.clear();

    // Bounded by both counts, because the clip is looked up in the list and used without a null
    // test.
    for (int n = 1; n <= count && n <= list.clipRangeCount(); ++n)
    {
        const auto& clip = *DubNames::clipOf (list, n);
        engine.dubNames.push_back (combineLabel (clip.name, clip.track));
        tracks.add (clip.track);
    }

    // Pads with empty names, so the progress has a row for each Dub the engine reports on.
    while (tracks.size() < count)
        tracks.add ({});

    auto progress = std::make_shared<AlignProgress> (tracks);
    // The estimate is 0.06 of the average Dub's length, at least 1. For 120 seconds in 4 Dubs that
    // is 30 * 0.06 = 1.8; for 60 seconds in 4 it would be 0.9 and becomes 1. The inner max avoids
    // dividing by zero.
    progress->setEstimatedPace (std::max (1.0, totalSeconds / std::max (1, count) * 0.06));

    const auto post = [&reports = services.reports, alive = services.lifecycle.aliveToken(), progress]
    {
        // The engine's workers never wait for the message thread: each view goes fire and forget,
        // and the lifecycle's alive token drops one that comes after the window.
        juce::MessageManager::callAsync (
            [&reports, alive, view = progress->copy()]
            {
                if (alive->load())
                    reports.showAlignProgress (view);
            });
    };

    // The callbacks are set before the thread starts, and they share ownership of the progress,
    // which therefore outlives this method.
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

    // The key and id are copied into the thread, because the references given to this method may
    // end before the run does.
    builtInThread = std::thread ([this, selectionKey, operationId, job]
                                 { builtInAlignWorker (selectionKey, operationId, job); });
}

void TelvaWorkflow::builtInAlignWorker (const juce::String& selectionKey,
                                        const juce::String& operationId,
                                        std::shared_ptr<AlignJob> job)
{
    // Blocks this thread until the engine has finished or been cancelled; the rest turns the
    // results into texts for the finishing step.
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

        // The first Dub that didn't align gives the error, so one failure makes the whole run fail
        // even when other Dubs aligned.
        if (result.status != BuiltInAlignAdapter::DubStatus::aligned && firstError.isEmpty())
            firstError = result.text.isNotEmpty() ? result.text : juce::String ("Aligning failed.");
    }

    if (results.empty())
        firstError = "There is no Dub to align. Add a Dub, then press Align.";

    // A stop outranks an earlier failure: if Dub 1 failed and Dub 2 was stopped, the run is
    // reported as stopped.
    if (stopped)
        firstError = "Aligning stopped.";

    // Released here and not in the posted step, so the gate opens even when the alive token drops
    // the finish.
    services.gate.end (operationId);

    if (firstError.isNotEmpty())
        job->error = firstError;

    const auto alive = services.lifecycle.aliveToken();
    // The run's thread ends here and waits for nothing: the request thread waits on the job,
    // which the finishing step signals. Once the program has gone, the alive token drops the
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

// Runs on the message thread. The error text is already in the job, so this step sets the outcome
// flags, informs the user and wakes the request.
void TelvaWorkflow::finishBuiltInAlignment (const juce::String& selectionKey,
                                            const juce::String& firstError,
                                            const juce::String& logText,
                                            const juce::String& matchNote,
                                            bool stopped,
                                            std::shared_ptr<AlignJob> job)
{
    services.reports.appendRuntimeLog (logText);

    if (firstError.isEmpty())
    {
        // Recorded only when no Dub failed; reloadAfterDiscovery relies on this to keep the
        // results.
        services.run.setLastAlignedSelection (selectionKey);
        job->ok = true;
        services.reports.setStatus (
            StatusLevel::plain,
            matchNote.isNotEmpty()
                ? matchNote
                : juce::String ("Aligned. Press Apply on the TELVA panel to put it in Live."));
    }
    else if (stopped)
    {
        job->stopped = true;
        services.reports.setStatus (StatusLevel::plain, "Aligning stopped.");
    }
    else
    {
        services.reports.setProductProblem ("TELVA-BUILTIN", firstError, logText);
    }

    // As in finishAlignStep, the signal comes last, after the job's fields are set.
    services.lifecycle.maybeQuitAfterClose();
    job->done.signal();
}

//==============================================================================
// Apply side: not made by this version

//==============================================================================
// Reload after discovery

void TelvaWorkflow::forgetAlignSession() { working.arrangementWindow().reset(); }

void TelvaWorkflow::reloadAfterDiscovery (const bridge::LiveSession& list, bool engineProblemRecorded)
{
    // A reload would replace the aligner's session, so it stays out of the way of a running
    // operation.
    if (engineProblemRecorded || services.gate.isBusy())
        return;

    // Reloads only a Guide with exactly one Dub whose working files are both on disk; other lists
    // wait for the next Align.
    if (! list.hasGuide || list.clipRangeCount() != 1 || ! working.guideFile (list).existsAsFile()
        || ! working.dubFile (list, 1).existsAsFile())
        return;

    if (juce::String error; ! working.checkGuideAndDubAudio (list, error))
    {
        services.reports.setProductProblem ("AUDIO-RATE", error, error);
        return;
    }

    // The aligner chosen now may differ from the one the list was prepared for.
    const auto chosen = services.aligner.chosenAligner();

    // This very list aligned by the aligner still chosen: its results stand for the Apply.
    const auto key = alignSelectionKey (list);

    // The empty key is ruled out first, because the stored selection is empty too after a failed
    // or unfinished load.
    if (key.isNotEmpty() && key == services.run.getLastAlignedSelection() && chosen && adapter != nullptr
        && servesIntegration (*adapter, *chosen))
        return;

    // With no aligner chosen, the current adapter stays and is the one loaded below.
    if (chosen)
    {
        createAlignAdapter (*chosen);

        // The plug-ins share one adapter, so it may still hold another plug-in even when
        // createAlignAdapter had nothing to change.
        if (juce::String error; adapter->pluginIdentifier() != identifierOf (*chosen))
            adapter->selectIntegration (*chosen, error);
    }

    if (! startAlignEngine (list))
        services.reports.setProductProblem (
            "VOCALIGN-LOAD",
            "VocAlign could not load the Guide and Dub. Set the Guide and add the Dubs again.",
            adapter != nullptr ? adapter->statusText() : juce::String());
}
} // namespace orvantide::align
