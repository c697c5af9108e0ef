#include "edit/EditModule.h"

#include "edit/ApplyLog.h"

#include "edit/BeatSampleConversion.h"
#include "edit/EditBarFacts.h"
#include "edit/ClipPreparation.h"
#include "edit/OneClipLaneSource.h"
#include "messages/FormatMessage.h"
#include "records/AudioFileHelpers.h"
#include "records/SessionStore.h"
#include "shared/EditPreviewRegion.h"

#include <algorithm>
#include <cmath>

using namespace orvantide::messages;
using namespace orvantide::records;

namespace orvantide::edit
{
using orvantide::edit::EditCommitController;
using orvantide::shared::EditSessionState;

namespace
{
    constexpr const char* channelBaseName = orvantide::shared::laneRegionBaseName;
    constexpr std::uint32_t analysisLimitMs = 15000;
    constexpr std::int64_t clipCheckIntervalMs = 500;

    std::int64_t wallClockMs() { return juce::Time::currentTimeMillis(); }

    /** Where the engine notes the files it makes for Live: beside the KIVO recovery journal of
        its data folder; none without a data folder. */
    juce::File claimNotesFolderOf (const juce::File& dataFolder)
    {
        return dataFolder == juce::File()
                   ? juce::File()
                   : FileClaims::notesFolderOf (SessionStore (dataFolder).editSessionsFolder());
    }

    /** The generation base of a single-clip session: never 0, so no lane reads as idle. */
    std::uint64_t sessionGenerationBase (std::int32_t trackIndex, std::int64_t clipStart)
    {
        const auto t = static_cast<std::uint64_t> (wallClockMs()) << 8;
        const auto g = static_cast<std::uint64_t> (static_cast<std::int64_t> (trackIndex))
                       ^ static_cast<std::uint64_t> (clipStart);
        return g == t ? orvantide::edit::EditLaneBank::nonzeroGeneration : (g ^ t);
    }
} // namespace

//==============================================================================
/** The Bridge presence watch's timer: runs the engine's check every 30 ms. [message thread] */
class EditModule::WatchTimer final : public juce::Timer
{
public:
    explicit WatchTimer (EditModule& engineToWatch)
        : engine (engineToWatch)
    {
    }

    ~WatchTimer() override { stopTimer(); }

    void timerCallback() override { engine.checkBridges(); }

private:
    EditModule& engine;
};

//==============================================================================
EditModule::EditModule (SharedTempoMap& tempoMapToUse, juce::File dataFolderToUse)
    : tempoMap (tempoMapToUse)
    , dataFolder (std::move (dataFolderToUse))
    , logs (dataFolder)
    , hostOwner (std::make_unique<orvantide::ara::EditAraHost> (tempoMapToUse,
                                                                sharedAudioFormatManager(),
                                                                *factorySource))
    , host (*hostOwner)
    , claims (claimNotesFolderOf (dataFolder))
    , changes (dataFolder == juce::File() ? juce::File()
                                          : dataFolder.getChildFile ("editors-reporting-changes.txt"))
    , previewLog (diagnosticsFolder())
    , previewObjectName (orvantide::shared::EditPreviewRegion::objectName)
    , engagement (lock, lanes, session, watch, commit, fileLaneSet, [this] { refreshEditorBar(); })
    , groupCommit (
          lock,
          host,
          session,
          lanes,
          claims,
          logs,
          engagement,
          changes,
          &EditModule::renderGroupClipFromFileLane,
          [this] (const juce::String& text) { status (text); },
          alive)
{
    lanes.setBaseName (channelBaseName);

    // What a run that ended early made for Live and never recorded goes before anything new is
    // claimed: Live never received it.
    if (dataFolder != juce::File())
        for (const auto& removed : FileClaims::removeUnrecorded (
                 claimNotesFolderOf (dataFolder), SessionStore (dataFolder).editSessionsFolder()))
            appendApplyLog ("removed " + removed.getFullPathName()
                            + ": made for an Apply or Revert that never reached Live");

    commit.setFileClaims (&claims);
    commit.setRenderer ([this] (const EditCommitController::RenderRequest& request)
                        { return renderSingleClip (request.outputFile); });

    commit.setCommittedCallback ([this] { engagement.setEngaged (false); });

    commit.setRevertedCallback ([this] { setEngaged (true); });
}

EditModule::~EditModule()
{
    alive->store (false);
    transportRequestCallback = nullptr;
    bridgeStatusCallback = nullptr;
    closeSession();
    watch.closeStatusRegion();

    // A render that outlived its limit was asked to stop at its next block: the host, the tempo
    // map and the formats it reads stay until it has ended. One that does not come back is
    // inside the plug-in for good: the host, its module and the factory source stay as they
    // are until the process ends.
    if (! renderWorker.waitForAbandoned (RenderWorker::abandonedEndLimitMs))
    {
        auto* stuck = hostOwner.release();
        auto* source = factorySource.release();
        juce::ignoreUnused (stuck, source);
    }
}

bool EditModule::renderSingleClip (const juce::File& file)
{
    // The lock is held for the render, which runs on a worker: the lanes wait, as they would
    // for a render on this thread, and the worker uses the host on this thread's behalf.
    const juce::ScopedLock sl (lock);

    if (editorStuck.load() || ! host.hasSession())
        return false;

    const auto limit = renderLimit.load();
    const auto result = renderWorker.run (
        file,
        [&editor = host] (const juce::File& into, const std::atomic<bool>& stop, juce::String& text)
        { return editor.renderToFile (into, 24, stop, text); },
        limit);

    if (result.outcome != RenderWorker::Outcome::timedOut)
    {
        host.noteRenderStatus (result.status);
        return result.outcome == RenderWorker::Outcome::rendered;
    }

    // It may still write its temporary: noted before the Apply lets go of the file's own note,
    // so that the next start removes what a program ended meanwhile leaves of it.
    claims.note (RenderWorker::temporaryFor (file));
    editorStuck = true;
    appendApplyLog ("status: " + host.pluginName() + " did not finish the render of " + file.getFileName()
                    + " within " + juce::String (limit) + " ms; the session can't be used until Orvantide "
                    + "restarts.");
    return false;
}

juce::String EditModule::editorStuckText() const
{
    return formatMessage ("editing-stopped-restart", { { "clip", sessionClipLabel() } });
}

void EditModule::status (const juce::String& text) const
{
    if (bridgeStatusCallback != nullptr)
        bridgeStatusCallback (text);
}

//==============================================================================
// Callbacks

void EditModule::setBridgeStatusCallback (StatusCallback callback)
{
    bridgeStatusCallback = std::move (callback);
}

void EditModule::setTransportRequestCallback (TransportRequestCallback callback)
{
    transportRequestCallback = std::move (callback);
}

void EditModule::setEditorBarActionCallback (EditorBarActionCallback callback)
{
    pushEditCommit = std::move (callback);
}

void EditModule::setUnchangedMovedCallback (std::function<void()> callback)
{
    unchangedMovedCallback = std::move (callback);
}

//==============================================================================
// Single-clip session

bool EditModule::beginSession (const SessionSpec& wanted, juce::String& errorText)
{
    if (! checkSessionWanted (wanted, errorText))
        return false;

    resetSession();
    {
        // The request thread reads the session request under the lock.
        const juce::ScopedLock sl (lock);
        session.spec() = wanted;
    }
    changes.forget();

    double liveRate = 0.0;
    std::string rateSource;

    if (! openSessionLane (wanted, liveRate, rateSource, errorText))
        return false;

    const auto info = readAudioFileInfo (wanted.sourceFile);

    if (info.sampleRate <= 0.0 || info.channels <= 0 || info.lengthInSamples <= 0 || info.bitDepth <= 0)
    {
        errorText = "KIVO could not read the prepared clip.";
        return false;
    }

    auto sourceFile = wanted.sourceFile;
    auto channels = info.channels;

    if (! sampleRatesMatch (info.sampleRate, liveRate)
        && ! convertSessionClip (wanted, info, liveRate, rateSource, sourceFile, channels, errorText))
        return false;

    placeSessionClip (sourceFile, channels, liveRate, info.sampleRate);

    if (session.spec().clipLength <= 0)
    {
        errorText = "KIVO could not establish the Arrangement clip range.";
        closeSession();
        return false;
    }

    startSessionLane();

    const juce::ScopedLock sl (lock);
    return openSessionEditor (errorText);
}

bool EditModule::checkSessionWanted (const SessionSpec& wanted, juce::String& errorText) const
{
    if (editorStuck.load())
    {
        errorText =
            formatMessage ("editing-stopped-restart",
                           { { "clip", wanted.clipName.isNotEmpty() ? wanted.clipName : "this clip" } });
        return false;
    }

    if (! wanted.sourceFile.existsAsFile())
    {
        errorText = "The prepared KIVO clip is missing.";
        return false;
    }

    if (! wanted.editorFile.exists())
    {
        errorText = "The selected KIVO editor was not found.";
        return false;
    }

    if (! (wanted.clipLength > 0 || (wanted.lengthBeats > 0.0 && wanted.tempo > 0.0))
        || wanted.channelCount <= 0)
    {
        errorText = "The prepared KIVO clip has incomplete audio metadata.";
        return false;
    }

    return true;
}

bool EditModule::openSessionLane (const SessionSpec& wanted,
                                  double& liveRate,
                                  std::string& rateSource,
                                  juce::String& errorText)
{
    juce::String laneError;

    if (! lanes.openLanes (1, laneError))
    {
        errorText = "Could not map the KIVO Bridge shared region: " + laneError;
        return false;
    }

    // On the message thread the choice never waits: a Bridge's rate counts as published.
    liveRate = lanes.region (0)->chooseProjectSampleRate (
        wanted.liveSampleRate, wanted.sessionSampleRate, rateSource, { 1, 0 });

    if (liveRate <= 0.5)
    {
        errorText = "KIVO could not read Live's sample rate from the KIVO Bridge. Leave the Bridge on the "
                    "track, then try again.";
        return false;
    }

    return true;
}

bool EditModule::convertSessionClip (const SessionSpec& wanted,
                                     const AudioFileInfo& info,
                                     double liveRate,
                                     const std::string& rateSource,
                                     juce::File& sourceFile,
                                     int& channels,
                                     juce::String& errorText)
{
    const auto folder =
        sessionFolder != juce::File() ? sessionFolder : wanted.sourceFile.getParentDirectory();
    folder.createDirectory();
    const auto target = orvantide::edit::ClipPreparation::firstFreeName (
        folder, "session-host-rate-" + SessionStore::safeFolderName (wanted.requestId));
    AudioFileInfo converted;

    if (! orvantide::edit::ClipPreparation::convertClipToRate (
            wanted.sourceFile, target, liveRate, converted))
    {
        errorText = "KIVO could not convert the clip to Live's " + juce::String (juce::roundToInt (liveRate))
                    + " Hz sample rate.";
        return false;
    }

    status ("Converting KIVO clip from " + juce::String (juce::roundToInt (info.sampleRate)) + " Hz to Live "
            + juce::String (juce::roundToInt (liveRate)) + " Hz (Live's rate from "
            + juce::String (rateSource) + ").");
    sourceFile = target;
    channels = converted.channels;
    return true;
}

void EditModule::placeSessionClip (const juce::File& sourceFile,
                                   int channels,
                                   double liveRate,
                                   double fileRate)
{
    const juce::ScopedLock sl (lock);
    auto& spec = session.spec();
    spec.sourceFile = sourceFile;
    spec.channelCount = channels;
    spec.sessionSampleRate = liveRate;

    const auto map = tempoMap.get();

    if (spec.tempo > 0.0)
        spec.clipStart = orvantide::edit::beatToSamples (map.get(), spec.startBeats, spec.tempo, liveRate);
    else if (! sampleRatesMatch (fileRate, liveRate))
        spec.clipStart = static_cast<std::int64_t> (std::llrint (spec.clipStart * liveRate / fileRate));

    if (spec.lengthBeats > 0.0 && spec.tempo > 0.0)
        spec.clipLength = orvantide::edit::beatSpanToSamples (
            map.get(), spec.startBeats, spec.lengthBeats, spec.tempo, liveRate);
}

void EditModule::startSessionLane()
{
    generationBase = sessionGenerationBase (session.spec().trackIndex, session.spec().clipStart);
    lanes.startLanes (generationBase);

    if (auto* renderer = lanes.renderer (0))
    {
        renderer->setSingleClipRange (session.spec().clipStart, session.spec().clipLength);
        renderer->setChannels (std::clamp (session.spec().channelCount, 1, 2));
        renderer->setBlockHint (2048);
        renderer->setSessionState (EditSessionState::loadingEditor);
        renderer->setEngaged (false);
        renderer->setFlags (engagement.isListeningToOriginal() ? 1u : 0u);
        const auto source = std::make_shared<OneClipLaneSource> (lock, host, session, editorStuck);
        renderer->setRealtimeSource (source);
        renderer->setPreviewSource (source);
        renderer->setPreviewObjectName (previewObjectName);
    }
}

bool EditModule::openSessionEditor (juce::String& errorText)
{
    if (! host.loadPlugin (
            session.spec().editorFile, session.spec().sessionSampleRate, session.spec().araClassName))
    {
        appendApplyLog ("status: " + host.statusText());
        errorText =
            formatMessage (session.spec().editorFile.exists() ? "editor-wont-load" : "editor-not-found",
                           { { "editor", session.spec().editorFile.getFileNameWithoutExtension() } });
        closeSession();
        return false;
    }

    host.setEditorSeconds (editorSecondsForKind (session.spec().editorId));
    host.setMelodyneEditor (session.spec().editorId.containsIgnoreCase ("melodyne"));

    orvantide::ara::EditAraHost::ClipSessionRequest request;
    request.preparedSource = session.spec().sourceFile;
    request.projectStart = session.spec().clipStart;
    request.length = session.spec().clipLength;
    request.sampleRate = session.spec().sessionSampleRate;
    request.channels = session.spec().channelCount;
    request.tempo = session.spec().tempo;
    request.numerator = session.spec().signatureNumerator;
    request.denominator = session.spec().signatureDenominator;

    if (! host.openClipSession (request))
    {
        appendApplyLog ("status: " + host.statusText());
        errorText = formatMessage ("editor-cant-open", { { "editor", host.pluginName() } });
        closeSession();
        return false;
    }

    analysisWait = {};
    return true;
}

bool EditModule::isEditorSettled()
{
    const juce::ScopedLock sl (lock);
    return ! host.hasSession() || host.pollAnalysis (analysisWait);
}

void EditModule::installEditorCallbacks()
{
    host.setTransportRequestHandler (
        [this] (orvantide::ara::TransportRequest request, double a, double b)
        {
            if (transportRequestCallback != nullptr)
                transportRequestCallback (request, a, b);
        });

    host.setTransportPositionHandler (
        [this] (orvantide::ara::TransportRequest request, double a)
        {
            if (transportRequestCallback != nullptr)
                transportRequestCallback (request, a, 0.0);
        });

    host.setEditorBarHandlers ([this] { return transportBarState(); },
                               [this] (orvantide::ara::EditAraHost::EditorBarAction action)
                               {
                                   if (! session.isOpen())
                                       return;

                                   using Action = orvantide::ara::EditAraHost::EditorBarAction;

                                   if (action == Action::edited || action == Action::original)
                                       setListenOriginal (action == Action::original);

                                   if (pushEditCommit != nullptr)
                                       pushEditCommit (action);
                               });

    host.setSampleCountHandler (
        [this] (std::int64_t sample)
        {
            const juce::ScopedLock sl (lock);

            for (int lane = 0; lane < orvantide::edit::EditLaneBank::maxLanes; ++lane)
                if (auto* renderer = lanes.renderer (lane))
                    renderer->setSeekTarget (sample);
        });
}

bool EditModule::finishSession (juce::String& errorText)
{
    {
        const juce::ScopedLock sl (lock);

        if (! host.hasSession())
        {
            errorText = "KIVO closed while the editor was opening.";
            return false;
        }

        if (analysisWait.startMs != 0)
            host.reportAnalysisWait (analysisWait, analysisLimitMs);

        analysisWait = {};
        host.notifyEditorSelection();
        installEditorCallbacks();

        const auto info = host.sessionInfo();

        if (info.sampleRate > 0.5)
            session.spec().sessionSampleRate = info.sampleRate;

        if (info.channels > 0)
            session.spec().channelCount = info.channels;
    }

    commit.setSessionMaterial (session.spec().sourceFile,
                               session.spec().clipStart,
                               session.spec().clipLength,
                               session.spec().sessionSampleRate,
                               session.spec().channelCount);

    auto* renderer = lanes.renderer (0);

    if (renderer != nullptr)
    {
        renderer->setEditorLoaded (true);
        renderer->setAraReady (true);
    }

    watch.resetAll (wallClockMs());

    if (renderer != nullptr)
        renderer->start();

    restartBridgeWatch();
    session.setOpen (true);
    setEngaged (true);
    status ("KIVO session ready. Bridge engaged.");
    return true;
}

void EditModule::restartBridgeWatch()
{
    watchTimer = std::make_unique<WatchTimer> (*this);
    watchTimer->startTimer (watchIntervalMs);
}

bool EditModule::showEditor (juce::String& errorText)
{
    if (! session.isOpen())
    {
        errorText = "Choose a clip on the KIVO panel first.";
        return false;
    }

    setEngaged (true);

    if (session.isFileLanes())
        return true;

    const auto readyText = watch.needsUpdate() ? juce::String ("Editor open. KIVO Bridge needs an update.")
                                               : juce::String ("Editor open. Bridge engaged.");

    {
        const juce::ScopedLock sl (lock);

        if (! host.hasSession())
        {
            errorText = "Choose a clip on the KIVO panel first.";
            return false;
        }

        if (host.isEditorWindowOpen())
        {
            host.openEditor();
            status (readyText);
            return true;
        }
    }

    // A new window is made outside the lock, so the lanes keep rendering while it comes up.
    if (host.openEditor())
    {
        status (readyText);
        return true;
    }

    appendApplyLog ("status: " + host.statusText());
    errorText = formatMessage ("editor-no-window", { { "editor", host.pluginName() } });
    return false;
}

bool EditModule::bringEditorToFront()
{
    const juce::ScopedLock sl (lock);
    return host.showEditorWindow();
}

void EditModule::closeSession()
{
    const bool hadSession = lanes.laneCount() > 0 || session.isOpen();
    resetSession();
    lanes.closeAll();
    {
        const juce::ScopedLock sl (lock);
        session.spec() = {};
        session.setRequestTag ({});
    }
    generationBase = 0;

    // Closing with nothing open (as every shutdown does) has nothing to tell.
    if (hadSession)
        status ("KIVO session closed.");
}

void EditModule::stopLaneRenderers()
{
    orvantide::edit::EditLaneBank::RendererSet detached;
    {
        const juce::ScopedLock sl (lock);
        detached = lanes.detachRenderers();
    }

    // Outside the lock: a renderer may be waiting for it inside its source.
    orvantide::edit::EditLaneBank::stopDetached (detached);
}

void EditModule::resetSession()
{
    {
        // A group under way ends with the session: its requests are withdrawn, its files go.
        const juce::ScopedLock sl (lock);
        groupCommit.endWithSession ("KIVO closed while Apply was rendering");
    }

    watchTimer.reset();
    engagement.setEngaged (false);
    setListenOriginal (false);
    stopLaneRenderers();

    {
        const juce::ScopedLock sl (lock);
        host.closeEditorWindow();

        // A plug-in stuck in a render is never torn down under it.
        if (! editorStuck.load())
        {
            host.closeSession();
            host.unloadPlugin();
        }
    }

    clearSessionClips();
    commit.reset();

    session.setOpen (false);
    session.setMultiClip (false);
    session.setFileLanes (false);
    engagement.markEngaged (false);
    watch.resetAll (0);
}

void EditModule::clearSessionClips()
{
    const juce::ScopedLock sl (lock);
    session.clear();
    fileLaneSet.clear();
}

//==============================================================================
// Status getters

bool EditModule::isEditorOpen() const
{
    const juce::ScopedLock sl (lock);
    return host.isEditorWindowOpen();
}

bool EditModule::holdsClip (int trackIndex, const juce::String& clipId, double startBeats) const
{
    if (! session.isOpen() || trackIndex < 0)
        return false;

    if (session.isMultiClip())
        return session.holdsClip (trackIndex, clipId, startBeats);

    const juce::ScopedLock sl (lock);
    const auto& spec = session.spec();
    return spec.trackIndex == trackIndex
           && ((clipId.isNotEmpty() && clipId == spec.clipId)
               || std::abs (startBeats - spec.startBeats) <= 0.05);
}

bool EditModule::allBridgesPresent() const
{
    if (! session.isMultiClip())
        return watch.isPresent (0);

    const juce::ScopedLock sl (lock);
    return ! session.empty()
           && std::all_of (session.begin(),
                           session.end(),
                           [this] (const auto& track) { return watch.isPresent (track->lane); });
}

std::vector<EditModule::TrackSummary> EditModule::trackSummaries() const
{
    const juce::ScopedLock sl (lock);
    std::vector<TrackSummary> summaries;

    for (const auto& track : session)
        summaries.push_back ({ track->lane,
                               track->trackIndex,
                               track->trackName,
                               static_cast<std::int32_t> (track->clips.size()),
                               watch.isPresent (track->lane),
                               watch.isOtherBuild (track->lane),
                               watch.isUnheard (track->lane),
                               engagement.isEngaged() && ! watch.isDry (track->lane) });

    return summaries;
}

bool EditModule::hasPendingClip()
{
    {
        const juce::ScopedLock sl (lock);
        host.pumpModelUpdates();

        // With the editor's change reports, a selection is pending only for clips it changed.
        if (session.isOpen() && session.isMultiClip() && session.isChangeTrackingOn()
            && ! session.isFileLanes())
        {
            for (const auto& track : session)
                for (const auto& clip : track->clips)
                    if (clip.araClipId >= 0 && ! isClipUnchanged (clip))
                        return true;

            return false;
        }
    }

    return hasUnappliedChanges();
}

bool EditModule::hasUnappliedChanges()
{
    if (! session.isOpen())
        return false;

    if (session.isFileLanes())
        return hasAlignedDubs();

    std::uint64_t starts = 0;
    juce::String editorFile;
    {
        const juce::ScopedLock sl (lock);

        if (! session.isMultiClip() && commit.phase() == EditCommitController::Phase::reverted)
            return true;

        starts = host.analysisStartCount();
        editorFile = session.spec().editorFile.getFullPathName();
    }

    // The set has its own lock, taken after the engine's is released.
    return changes.changedSinceApply (starts, editorFile);
}

//==============================================================================
// Apply and Revert of the single clip

bool EditModule::startApply (const juce::String& requestId,
                             EditCommitController::RenderRequest& request,
                             juce::String& message)
{
    const BarRefreshAfter refresh{ *this };

    if (! session.isOpen())
    {
        message = "Choose a clip on the KIVO panel first.";
        return false;
    }

    if (session.isMultiClip())
    {
        message = "Applying several clips is not available yet.";
        return false;
    }

    if (editorStuck.load())
    {
        message = editorStuckText();
        return false;
    }

    const juce::ScopedLock sl (lock);
    changes.noteApplyStarted (host.analysisStartCount());
    commit.liveAnswerTimedOut (wallClockMs(), EditCommitController::answerLimitMs);

    if (host.hasSession())
    {
        const auto info = host.sessionInfo();

        if (info.length > 0 && info.sampleRate > 0.5)
            commit.setSessionMaterial (session.spec().sourceFile,
                                       session.spec().clipStart,
                                       info.length,
                                       info.sampleRate,
                                       info.channels >= 1 ? info.channels : session.spec().channelCount);
    }

    if (host.pluginName().isNotEmpty())
        commit.setEditorName (host.pluginName());

    if (commit.commitAndRender (requestId, request, wallClockMs()))
    {
        if (auto* renderer = lanes.renderer (0))
            renderer->setSessionState (EditSessionState::committing);

        return true;
    }

    appendApplyLog ("status: " + commit.status());
    message = commit.actionMessage (sessionClipLabel());

    if (editorStuck.load())
        message = editorStuckText();

    return false;
}

bool EditModule::startRevert (const juce::String& requestId,
                              EditCommitController::RenderRequest& request,
                              juce::String& message)
{
    const BarRefreshAfter refresh{ *this };

    if (session.isMultiClip())
    {
        message = "Revert of several clips is not available yet.";
        return false;
    }

    if (editorStuck.load())
    {
        message = editorStuckText();
        return false;
    }

    const juce::ScopedLock sl (lock);
    commit.liveAnswerTimedOut (wallClockMs(), EditCommitController::answerLimitMs);

    if (commit.beginRevert (requestId, request, wallClockMs()))
        return true;

    appendApplyLog ("status: " + commit.status());
    message = commit.actionMessage (sessionClipLabel());
    return false;
}

bool EditModule::handleCommitResult (const juce::String& requestId,
                                     const EditCommitController::LiveAnswer& answer,
                                     juce::String& message)
{
    const BarRefreshAfter refresh{ *this };

    const juce::ScopedLock sl (lock);

    if (commit.liveAnswered (requestId, answer))
    {
        const bool committed = commit.phase() == EditCommitController::Phase::committed;

        if (committed)
            changes.noteApplyVerified();

        if (auto* renderer = lanes.renderer (0))
            renderer->setSessionState (committed                ? EditSessionState::committed
                                       : engagement.isEngaged() ? EditSessionState::realtimePlayback
                                                                : EditSessionState::editing);

        return true;
    }

    appendApplyLog ("status: " + commit.status());
    message = commit.actionMessage (sessionClipLabel());
    return false;
}

bool EditModule::awaitsCommitResult (const juce::String& requestId)
{
    const juce::ScopedLock sl (lock);
    return commit.awaitsAnswer (requestId);
}

void EditModule::abandonCommit (const juce::String& requestId, const juce::String& reason)
{
    const BarRefreshAfter refresh{ *this };
    const juce::ScopedLock sl (lock);

    if (commit.abandon (requestId, reason))
        appendApplyLog ("status: " + commit.status());
}

EditModule::BarRefreshAfter::~BarRefreshAfter() { engine.refreshEditorBar(); }

void EditModule::refreshEditorBar()
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        host.refreshEditorBar();
        return;
    }

    // The request and worker threads never wait for the bar; the alive token drops a late
    // refresh.
    juce::MessageManager::callAsync (
        [this, stillAlive = alive]
        {
            if (stillAlive->load())
                host.refreshEditorBar();
        });
}

orvantide::ara::EditorBarState EditModule::transportBarState()
{
    EditBarFacts facts;
    facts.sessionOpen = session.isOpen();
    facts.listeningToOriginal = engagement.isListeningToOriginal();
    facts.multiClip = session.isMultiClip();

    if (! facts.sessionOpen)
        return editorBarStateFor (facts);

    {
        const juce::ScopedLock sl (lock);
        facts.trackName = session.spec().trackName;
        facts.clipName = session.spec().clipName;
        facts.commitPhase = commit.phase();
        facts.revertRunning = commit.isRevertRunning();

        for (const auto& track : session)
        {
            EditBarFacts::Track shown;
            shown.name = track->trackName;

            for (const auto& clip : track->clips)
            {
                shown.clipNames.push_back (clip.clip.clipName);
                shown.unchangedClips += clip.unchanged ? 1 : 0;
            }

            facts.tracks.push_back (std::move (shown));
        }
    }

    // Only an applied clip needs the editor's change count, which takes the lock again.
    if (! facts.multiClip && facts.commitPhase == EditCommitController::Phase::committed)
        facts.changedSinceApply = hasUnappliedChanges();

    return editorBarStateFor (facts);
}

juce::String EditModule::lastActionMessage() const
{
    const juce::ScopedLock sl (lock);
    const auto text = commit.actionMessage ({});
    return text.isNotEmpty() ? text : host.statusText();
}

void EditModule::clearCommitState()
{
    const juce::ScopedLock sl (lock);
    commit.clearLateAnswer();
}

double EditModule::editorSecondsForKind (const juce::String& editorId)
{
    return editorId.containsIgnoreCase ("voiceassist") ? 8.0 : 0.0;
}

//==============================================================================
// What the lanes publish

void EditModule::updateLaneClipRanges (int lane)
{
    const juce::ScopedLock sl (lock);
    auto* renderer = lanes.renderer (lane);

    if (renderer == nullptr)
        return;

    for (const auto& track : session)
        if (track->lane == lane)
            renderer->setClipRanges (SessionTracks::readyRangesOf (*track));
}

bool EditModule::disengage()
{
    engagement.setEngaged (false);

    // The renderers stop before the headers are rewritten, so none writes the old state back.
    stopLaneRenderers();
    lanes.setGeneration (generationBase + 1);
    return session.exchangeOpen (false);
}

int EditModule::readBridgeStatus()
{
    return watch.readStatus (orvantide::shared::laneRegionName (lanes.baseName(), 0), wallClockMs());
}

std::vector<EditModule::LaneStatus> EditModule::laneStatus() const
{
    const juce::ScopedLock sl (lock);
    std::vector<LaneStatus> result;

    for (const auto& track : session)
    {
        LaneStatus lane;
        auto* renderer = lanes.renderer (track->lane);
        lane.hasRenderer = renderer != nullptr;

        if (renderer != nullptr)
            lane.transport = renderer->transportSnapshot();

        lane.clipRanges = SessionTracks::clipRangesOf (*track);
        result.push_back (std::move (lane));
    }

    return result;
}

void EditModule::resetBridgeRegions() { lanes.resetAll(); }

//==============================================================================
// The Bridge presence watch

void EditModule::checkBridges() { checkBridgesAt (wallClockMs()); }

void EditModule::checkBridgesAt (std::int64_t nowMs)
{
    if (session.isMultiClip())
    {
        commit.liveAnswerTimedOut (nowMs, EditCommitController::answerLimitMs);
        checkGroupDeadline (nowMs);
        checkTrackBridges (nowMs);
        return;
    }

    previewLog.writePreviewLog (0, lanes.renderer (0));
    commit.liveAnswerTimedOut (nowMs, EditCommitController::answerLimitMs);
    checkLaneZeroBridge (nowMs);
    mirrorTransport (0);
}

void EditModule::checkLaneZeroBridge (std::int64_t nowMs)
{
    auto* renderer = lanes.renderer (0);

    if (renderer == nullptr)
        return;

    const auto change = watch.look (0, renderer->transportSnapshot(), nowMs);
    watch.setNeedsUpdate (watch.isOtherBuild (0));

    if (change == BridgeWatch::Change::none)
        return;

    if (change == BridgeWatch::Change::restored)
        setEngaged (true);
    else if (change != BridgeWatch::Change::notHeard)
        setEngaged (false);

    status (BridgeWatch::sentenceFor (change));
}

void EditModule::checkTrackBridges (std::int64_t nowMs)
{
    for (const auto& track : session)
        previewLog.writePreviewLog (track->lane, lanes.renderer (track->lane));

    if (nowMs - lastClipCheckMs >= clipCheckIntervalMs)
    {
        lastClipCheckMs = nowMs;
        bool report = false;
        {
            const juce::ScopedLock sl (lock);
            report = session.takeChangesToReport();
        }

        if (report && unchangedMovedCallback != nullptr)
            unchangedMovedCallback();
    }

    int firstPresentLane = -1;
    bool anyOtherBuild = false;

    for (const auto& track : session)
    {
        auto* renderer = lanes.renderer (track->lane);

        if (renderer == nullptr)
            continue;

        const auto change = watch.look (track->lane, renderer->transportSnapshot(), nowMs);

        if (change != BridgeWatch::Change::none)
        {
            // A track that went missing, came back or is of another build plays dry or not.
            if (change != BridgeWatch::Change::notHeard)
                refreshLaneEngagement (track->lane);

            status (BridgeWatch::trackSentenceFor (change, track->trackName));
        }

        anyOtherBuild = anyOtherBuild || watch.isOtherBuild (track->lane);

        if (firstPresentLane < 0 && watch.isPresent (track->lane))
            firstPresentLane = track->lane;
    }

    watch.setNeedsUpdate (anyOtherBuild);

    const juce::ScopedTryLock tryLock (lock);

    if (! tryLock.isLocked() || ! host.hasSession())
        return;

    std::vector<int> lanesGainingClips;
    bool anyNotReady = false;

    for (const auto& track : session)
        for (const auto& clip : track->clips)
            anyNotReady = anyNotReady || ! clip.ready;

    if (anyNotReady)
    {
        host.pumpModelUpdates();

        if (host.isAnalysisComplete())
        {
            for (const auto& track : session)
            {
                bool gained = false;

                for (auto& clip : track->clips)
                {
                    gained = gained || ! clip.ready;
                    clip.ready = true;
                }

                if (gained)
                    lanesGainingClips.push_back (track->lane);
            }
        }
    }

    for (const auto lane : lanesGainingClips)
        updateLaneClipRanges (lane);

    mirrorTransport (firstPresentLane >= 0 ? firstPresentLane : 0);
}

void EditModule::mirrorTransport (int lane)
{
    // Only tried: a long engine step skips this tick instead of blocking the message thread.
    const juce::ScopedTryLock tryLock (lock);

    if (! tryLock.isLocked() || editorStuck.load() || ! host.hasSession())
        return;

    auto* renderer = lanes.renderer (lane);

    if (renderer == nullptr)
        return;

    const auto transport = renderer->transportSnapshot();

    if (! host.isEditorWindowOpen() && ! transport.playing)
        return;

    host.pumpModelUpdates();
    host.setPlayStateOverride (true);
    host.followLiveTransport (transport.projectSamplePosition,
                              transport.playing,
                              transport.looping,
                              transport.loopStart,
                              transport.loopEnd,
                              transport.tempo,
                              static_cast<std::int32_t> (transport.signatureNumerator),
                              static_cast<std::int32_t> (transport.signatureDenominator));
    host.nudgeEditorPosition();
}

//==============================================================================
// Folders

void EditModule::setCommitFolder (const juce::File& folder)
{
    sessionFolder = folder;
    commit.setWorkFolder (folder.getChildFile ("committed"));
    const juce::ScopedLock sl (lock);
    groupCommit.setWorkFolder (folder.getChildFile ("committed"));
}

void EditModule::noteWindowRender (const juce::File& file) { windowRenders.addIfNotAlreadyThere (file); }

void EditModule::setWorkFolder (const juce::File& folder)
{
    commit.setWorkFolder (folder);

    // Only renders this engine made are candidates: a folder named by a request is never
    // swept by a name pattern alone.
    const auto cutoff = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (10);

    for (int i = windowRenders.size(); --i >= 0;)
    {
        const auto& file = windowRenders.getReference (i);

        if (! file.existsAsFile())
        {
            windowRenders.remove (i);
            continue;
        }

        const auto name = file.getFileName();

        if (file.getParentDirectory() == folder && name.startsWith ("edited-") && name.endsWith ("-part.wav")
            && file.getLastModificationTime() < cutoff && file.deleteFile())
            windowRenders.remove (i);
    }

    const juce::ScopedLock sl (lock);
    groupCommit.setWorkFolder (folder);
}
} // namespace orvantide::edit
