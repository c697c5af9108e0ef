#include "edit/EditModule.h"

#include "edit/ApplyLog.h"

#include "edit/BeatSampleConversion.h"
#include "edit/EditBarFacts.h"
#include "edit/ClipPreparation.h"
#include "edit/RenderWorker.h"
#include "messages/FormatMessage.h"
#include "platform/LogFile.h"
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
    constexpr std::int64_t openLogLimit = 262144;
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

    bool otherBuild (const orvantide::shared::BridgeTransportSnapshot& snapshot)
    {
        return snapshot.secondPublishCounter != 0
               && snapshot.bridgeRelease != orvantide::shared::editBuildRelease();
    }
} // namespace

//==============================================================================
/** The Bridge presence watch: runs the engine's check every 30 ms. [message thread] */
class EditModule::TransportMirror final : public juce::Timer
{
public:
    explicit TransportMirror (EditModule& engineToWatch)
        : engine (engineToWatch)
    {
    }

    ~TransportMirror() override { stopTimer(); }

    void timerCallback() override { engine.checkBridges(); }

private:
    EditModule& engine;
};

/** Lane 0's audio while Live plays: the single-clip session rendered at Live's position, with
    the clip's gain. Waits for the engine's lock per block. [lane 0's renderer thread] */
class EditModule::LaneZeroSource final : public orvantide::edit::LaneAudioSource
{
public:
    explicit LaneZeroSource (EditModule& engineToUse)
        : engine (engineToUse)
    {
    }

    void renderBlock (float* const* channels,
                      int channelCount,
                      std::int64_t position,
                      int frameCount,
                      double) noexcept override
    {
        const juce::ScopedLock sl (engine.lock);

        if (engine.editorStuck.load() || ! engine.host.hasSession()
            || ! engine.host.renderBlockAt (channels, channelCount, position, frameCount))
            return;

        if (std::abs (engine.clipGain - 1.0f) > 0.000001f)
            for (int c = 0; c < channelCount; ++c)
                juce::FloatVectorOperations::multiply (channels[c], engine.clipGain, frameCount);
    }

private:
    EditModule& engine;
};

/** Lane 0's audio while Live is stopped: the editor's own playback, while its window is open.
    [lane 0's renderer thread] */
class EditModule::LaneZeroPreviewSource final : public orvantide::edit::LanePreviewSource
{
public:
    explicit LaneZeroPreviewSource (EditModule& engineToUse)
        : engine (engineToUse)
    {
    }

    bool renderNextBlock (float* const* channels, int channelCount, int frameCount) noexcept override
    {
        if (! engine.host.isRenderAllowed())
            return false;

        const juce::ScopedLock sl (engine.lock);
        return ! engine.editorStuck.load() && engine.host.hasSession() && engine.host.isEditorWindowOpen()
               && engine.host.renderNextBlock (channels, channelCount, frameCount);
    }

private:
    EditModule& engine;
};

//==============================================================================
EditModule::EditModule (SharedTempoMap& tempoMapToUse, juce::File dataFolderToUse)
    : tempoMap (tempoMapToUse)
    , dataFolder (std::move (dataFolderToUse))
    , hostOwner (std::make_unique<orvantide::ara::EditAraHost> (tempoMapToUse,
                                                                sharedAudioFormatManager(),
                                                                factorySource))
    , host (*hostOwner)
    , claims (claimNotesFolderOf (dataFolder))
    , previewLog (diagnosticsFolder())
    , editorsReporting (dataFolder == juce::File()
                            ? juce::File()
                            : dataFolder.getChildFile ("editors-reporting-changes.txt"))
    , previewObjectName (orvantide::shared::EditPreviewRegion::objectName)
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

    commit.setCommittedCallback (
        [this]
        {
            engaged = false;

            if (multiClip.load())
                applyEngagementToLanes();
            else
                publishLaneZeroEngagement();
        });

    commit.setRevertedCallback ([this] { setEngaged (true); });
}

EditModule::~EditModule()
{
    alive->store (false);
    transportRequestCallback = nullptr;
    bridgeStatusCallback = nullptr;
    closeSession();
    laneZeroStatusRegion.close();

    // The plug-in may still be inside the render: it, its module and everything it was given
    // stay as they are until the process ends.
    if (editorStuck.load())
    {
        auto* stuck = hostOwner.release();
        juce::ignoreUnused (stuck);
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
    const auto outcome = RenderWorker::run ([this, file] { return host.renderToFile (file, 24); }, limit);

    if (outcome != RenderWorker::Outcome::timedOut)
        return outcome == RenderWorker::Outcome::rendered;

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

juce::File EditModule::diagnosticsFolder() const
{
    return dataFolder == juce::File() ? juce::File() : dataFolder.getChildFile ("diagnostics");
}

void EditModule::status (const juce::String& text) const
{
    if (bridgeStatusCallback != nullptr)
        bridgeStatusCallback (text);
}

void EditModule::appendDiagnosticsLine (const char* fileName, const juce::String& text) const
{
    const auto folder = diagnosticsFolder();

    if (folder == juce::File())
        return;

    const auto line = juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S ") + text + "\r\n";
    orvantide::platform::appendToLogFile (
        folder.getChildFile (fileName).getFullPathName().toStdString(), line.toStdString(), openLogLimit);
}

void EditModule::appendOpenLog (const juce::String& text) const
{
    appendDiagnosticsLine ("edit-open.log", text);
}

void EditModule::appendApplyLog (const juce::String& text) const
{
    appendApplyLogLine (diagnosticsFolder(),
                        juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H:%M:%S ") + text);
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
    editorBarActionCallback = std::move (callback);
}

void EditModule::setUnchangedMovedCallback (std::function<void()> callback)
{
    unchangedMovedCallback = std::move (callback);
}

//==============================================================================
// Single-clip session

bool EditModule::beginSession (const SessionSpec& wanted, juce::String& errorText)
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

    resetSession();
    {
        // The request thread reads the session request under the lock.
        const juce::ScopedLock sl (lock);
        current = wanted;
    }
    clipGain = wanted.gain;
    analysisStartsAtVerifiedApply = 0;
    analysisStartsAtApplyStart = 0;

    juce::String laneError;

    if (! lanes.openLanes (1, laneError))
    {
        errorText = "Could not map the KIVO Bridge shared region: " + laneError;
        return false;
    }

    // On the message thread the choice never waits: a Bridge's rate counts as published.
    std::string rateSource;
    const auto liveRate = lanes.region (0)->chooseProjectSampleRate (
        wanted.liveSampleRate, wanted.sessionSampleRate, rateSource, { 1, 0 });

    if (liveRate <= 0.5)
    {
        errorText = "KIVO could not read Live's sample rate from the KIVO Bridge. Leave the Bridge on the "
                    "track, then try again.";
        return false;
    }

    const auto info = readAudioFileInfo (wanted.sourceFile);

    if (info.sampleRate <= 0.0 || info.channels <= 0 || info.lengthInSamples <= 0 || info.bitDepth <= 0)
    {
        errorText = "KIVO could not read the prepared clip.";
        return false;
    }

    auto sourceFile = wanted.sourceFile;
    auto channels = info.channels;

    if (! sampleRatesMatch (info.sampleRate, liveRate))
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
            errorText = "KIVO could not convert the clip to Live's "
                        + juce::String (juce::roundToInt (liveRate)) + " Hz sample rate.";
            return false;
        }

        status ("Converting KIVO clip from " + juce::String (juce::roundToInt (info.sampleRate))
                + " Hz to Live " + juce::String (juce::roundToInt (liveRate)) + " Hz (Live's rate from "
                + juce::String (rateSource) + ").");
        sourceFile = target;
        channels = converted.channels;
    }

    {
        const juce::ScopedLock sl (lock);
        current.sourceFile = sourceFile;
        current.channelCount = channels;
        current.sessionSampleRate = liveRate;

        const auto map = tempoMap.get();

        if (current.tempo > 0.0)
            current.clipStart =
                orvantide::edit::beatToSamples (map.get(), current.startBeats, current.tempo, liveRate);
        else if (! sampleRatesMatch (info.sampleRate, liveRate))
            current.clipStart =
                static_cast<std::int64_t> (std::llrint (current.clipStart * liveRate / info.sampleRate));

        if (current.lengthBeats > 0.0 && current.tempo > 0.0)
            current.clipLength = orvantide::edit::beatSpanToSamples (
                map.get(), current.startBeats, current.lengthBeats, current.tempo, liveRate);
    }

    if (current.clipLength <= 0)
    {
        errorText = "KIVO could not establish the Arrangement clip range.";
        closeSession();
        return false;
    }

    generationBase = sessionGenerationBase (current.trackIndex, current.clipStart);
    lanes.startLanes (generationBase);

    if (auto* renderer = lanes.renderer (0))
    {
        renderer->setSingleClipRange (current.clipStart, current.clipLength);
        renderer->setChannels (std::clamp (current.channelCount, 1, 2));
        renderer->setBlockHint (2048);
        renderer->setSessionState (EditSessionState::loadingEditor);
        renderer->setEngaged (false);
        renderer->setFlags (listenOriginal.load() ? 1u : 0u);
        renderer->setRealtimeSource (std::make_shared<LaneZeroSource> (*this));
        renderer->setPreviewSource (std::make_shared<LaneZeroPreviewSource> (*this));
        renderer->setPreviewObjectName (previewObjectName);
    }

    const juce::ScopedLock sl (lock);

    if (! host.loadPlugin (current.editorFile, current.sessionSampleRate, current.araClassName))
    {
        appendApplyLog ("status: " + host.statusText());
        errorText = formatMessage (current.editorFile.exists() ? "editor-wont-load" : "editor-not-found",
                                   { { "editor", current.editorFile.getFileNameWithoutExtension() } });
        closeSession();
        return false;
    }

    host.setEditorSeconds (editorSecondsForKind (current.editorId));
    host.setMelodyneEditor (current.editorId.containsIgnoreCase ("melodyne"));

    orvantide::ara::EditAraHost::ClipSessionRequest request;
    request.preparedSource = current.sourceFile;
    request.projectStart = current.clipStart;
    request.length = current.clipLength;
    request.sampleRate = current.sessionSampleRate;
    request.channels = current.channelCount;
    request.tempo = current.tempo;
    request.numerator = current.signatureNumerator;
    request.denominator = current.signatureDenominator;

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
                                   if (! sessionOpen.load())
                                       return;

                                   using Action = orvantide::ara::EditAraHost::EditorBarAction;

                                   if (action == Action::edited || action == Action::original)
                                       setListenOriginal (action == Action::original);

                                   if (editorBarActionCallback != nullptr)
                                       editorBarActionCallback (action);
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
            current.sessionSampleRate = info.sampleRate;

        if (info.channels > 0)
            current.channelCount = info.channels;
    }

    commit.setSessionMaterial (current.sourceFile,
                               current.clipStart,
                               current.clipLength,
                               current.sessionSampleRate,
                               current.channelCount);

    auto* renderer = lanes.renderer (0);

    if (renderer != nullptr)
    {
        renderer->setEditorLoaded (true);
        renderer->setAraReady (true);
    }

    resetLaneWatch (wallClockMs());

    if (renderer != nullptr)
        renderer->start();

    mirror = std::make_unique<TransportMirror> (*this);
    mirror->startTimer (watchIntervalMs);

    sessionOpen = true;
    setEngaged (true);
    status ("KIVO session ready. Bridge engaged.");
    return true;
}

void EditModule::restartBridgeWatch()
{
    mirror = std::make_unique<TransportMirror> (*this);
    mirror->startTimer (watchIntervalMs);
}

bool EditModule::showEditor (juce::String& errorText)
{
    if (! sessionOpen.load())
    {
        errorText = "Choose a clip on the KIVO panel first.";
        return false;
    }

    setEngaged (true);

    if (fileLanes.load())
        return true;

    const auto readyText = bridgeNeedsUpdate.load()
                               ? juce::String ("Editor open. KIVO Bridge needs an update.")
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
    const bool hadSession = lanes.laneCount() > 0 || sessionOpen.load();
    resetSession();
    lanes.closeAll();
    {
        const juce::ScopedLock sl (lock);
        current = {};
        requestTag = {};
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

void EditModule::startTransportMirror()
{
    mirror = std::make_unique<TransportMirror> (*this);
    mirror->startTimer (watchIntervalMs);
}

void EditModule::resetSession()
{
    {
        // A group under way ends with the session: its requests are withdrawn, its files go.
        const juce::ScopedLock sl (lock);
        cleanUpPendingRender ("KIVO closed while Apply was rendering");
        routeB.drop();
        group = {};
    }

    mirror.reset();
    engaged = false;

    if (multiClip.load())
        applyEngagementToLanes();
    else
        publishLaneZeroEngagement();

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

    sessionOpen = false;
    multiClip = false;
    fileLanes = false;
    engaged = false;
    resetLaneWatch (0);
}

void EditModule::clearSessionClips()
{
    const juce::ScopedLock sl (lock);
    tracks.clear();
    fileLaneSet.clear();
    guideClips.clear();
    changeTracking = false;
    windowRenderOption = false;
    changesToReport = false;
    laterClipRate = 0.0;
    laterClipTempo = 0.0;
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
    if (! sessionOpen.load() || trackIndex < 0)
        return false;

    const auto matches = [&] (int index, const juce::String& id, double start)
    {
        return index == trackIndex
               && ((clipId.isNotEmpty() && clipId == id) || std::abs (startBeats - start) <= 0.05);
    };

    if (multiClip.load())
    {
        const juce::ScopedLock sl (lock);

        for (const auto& track : tracks)
            for (const auto& clip : track->clips)
                if (matches (clip.clip.trackIndex, clip.clip.clipId, clip.clip.startBeats))
                    return true;

        return false;
    }

    const juce::ScopedLock sl (lock);
    return matches (current.trackIndex, current.clipId, current.startBeats);
}

bool EditModule::hasWarpedClip() const
{
    const juce::ScopedLock sl (lock);

    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
            if (clip.clip.isWarped())
                return true;

    return false;
}

bool EditModule::allBridgesPresent() const
{
    if (! multiClip.load())
        return lanePresent.load();

    const juce::ScopedLock sl (lock);
    return ! tracks.empty()
           && std::all_of (tracks.begin(), tracks.end(), [] (const auto& track) { return track->present; });
}

std::vector<EditModule::TrackSummary> EditModule::trackSummaries() const
{
    const juce::ScopedLock sl (lock);
    std::vector<TrackSummary> summaries;

    for (const auto& track : tracks)
        summaries.push_back ({ track->lane,
                               track->trackIndex,
                               track->trackName,
                               static_cast<std::int32_t> (track->clips.size()),
                               track->present,
                               track->otherBuild,
                               track->notHeardWarned && ! track->heardSinceOpen && ! track->otherBuild,
                               engaged.load() && ! track->dry });

    return summaries;
}

std::vector<EditModule::SessionClipInfo> EditModule::sessionClips() const
{
    const juce::ScopedLock sl (lock);
    std::vector<SessionClipInfo> clips;

    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
            clips.push_back (
                { clip.clip.clipId, clip.clip.clipName, clip.clip.trackIndex, track->lane, clip.unchanged });

    return clips;
}

std::uint32_t EditModule::analysedClipCount() const
{
    const juce::ScopedLock sl (lock);
    std::uint32_t count = 0;

    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
            count += clip.ready ? 1u : 0u;

    return count;
}

bool EditModule::allClipsAnalysed() const
{
    const juce::ScopedLock sl (lock);

    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
            if (! clip.ready)
                return false;

    return true;
}

std::uint32_t EditModule::warpMarkerCount (int trackIndex, std::int32_t& countOnTrack) const
{
    const juce::ScopedLock sl (lock);
    std::uint32_t total = 0;
    countOnTrack = 0;

    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
        {
            const auto markers = static_cast<std::int32_t> (clip.clip.warpMarkers.size());
            total += static_cast<std::uint32_t> (markers);

            if (clip.clip.trackIndex == trackIndex)
                countOnTrack += markers;
        }

    return total;
}

EditModule::SessionSpec EditModule::sessionSpec() const
{
    const juce::ScopedLock sl (lock);
    return current;
}

juce::String EditModule::sessionLifecycleId() const
{
    if (! sessionOpen.load())
        return {};

    const juce::ScopedLock sl (lock);
    return current.lifecycleId;
}

bool EditModule::hasPendingClip()
{
    {
        const juce::ScopedLock sl (lock);
        host.pumpModelUpdates();

        // With the editor's change reports, a selection is pending only for clips it changed.
        if (sessionOpen.load() && multiClip.load() && changeTracking && ! fileLanes.load())
        {
            for (const auto& track : tracks)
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
    if (! sessionOpen.load())
        return false;

    if (fileLanes.load())
        return hasAlignedDubs();

    std::uint64_t starts = 0;
    juce::String editorFile;
    {
        const juce::ScopedLock sl (lock);

        if (! multiClip.load() && commit.phase() == EditCommitController::reverted)
            return true;

        starts = host.analysisStartCount();
        editorFile = current.editorFile.getFullPathName();
    }

    // The set has its own lock, taken after the engine's is released.
    if (starts != 0)
        editorsReporting.remember (editorFile);

    if (! editorsReporting.contains (editorFile))
        return true;

    return starts != analysisStartsAtVerifiedApply.load();
}

//==============================================================================
// Apply and Revert of the single clip

bool EditModule::startApply (const juce::String& requestId,
                             EditCommitController::RenderRequest& request,
                             juce::String& message)
{
    const BarRefreshAfter refresh{ *this };

    if (! sessionOpen.load())
    {
        message = "Choose a clip on the KIVO panel first.";
        return false;
    }

    if (multiClip.load())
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
    analysisStartsAtApplyStart = host.analysisStartCount();
    commit.liveAnswerTimedOut (wallClockMs(), EditCommitController::answerLimitMs);

    if (host.hasSession())
    {
        const auto info = host.sessionInfo();

        if (info.length > 0 && info.sampleRate > 0.5)
            commit.setSessionMaterial (current.sourceFile,
                                       current.clipStart,
                                       info.length,
                                       info.sampleRate,
                                       info.channels >= 1 ? info.channels : current.channelCount);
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
    {
        // The render may still write its file one day: noted again, the next start removes it.
        claims.note (commit.outputFile());
        message = editorStuckText();
    }

    return false;
}

bool EditModule::startRevert (const juce::String& requestId,
                              EditCommitController::RenderRequest& request,
                              juce::String& message)
{
    const BarRefreshAfter refresh{ *this };

    if (multiClip.load())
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
        const bool committed = commit.phase() == EditCommitController::committed;

        if (committed)
            analysisStartsAtVerifiedApply = analysisStartsAtApplyStart.load();

        if (auto* renderer = lanes.renderer (0))
            renderer->setSessionState (committed        ? EditSessionState::committed
                                       : engaged.load() ? EditSessionState::realtimePlayback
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
    facts.sessionOpen = sessionOpen.load();
    facts.listeningToOriginal = listenOriginal.load();
    facts.multiClip = multiClip.load();

    if (! facts.sessionOpen)
        return editorBarStateFor (facts);

    {
        const juce::ScopedLock sl (lock);
        facts.trackName = current.trackName;
        facts.clipName = current.clipName;
        facts.commitPhase = commit.phase();
        facts.revertRunning = commit.isRevertRunning();

        for (const auto& track : tracks)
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
    if (! facts.multiClip && facts.commitPhase == EditCommitController::committed)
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

double EditModule::beatsPerBar (std::int32_t numerator, std::int32_t denominator)
{
    if (numerator <= 0)
        return 4.0;

    const auto d = denominator < 2 ? 1 : denominator;
    return std::max (1.0, numerator * 4.0 / d);
}

juce::String EditModule::clipLabel (const ClipSpec& clip) const
{
    const auto perBar = beatsPerBar (current.signatureNumerator, current.signatureDenominator);
    const auto bar = juce::String (static_cast<juce::int64> (std::floor (clip.startBeats / perBar)) + 1);

    if (clip.clipName.trim().equalsIgnoreCase (clip.trackName.trim()))
        return clip.clipName + " (bar " + bar + ")";

    return clip.clipName + " (" + clip.trackName + ", bar " + bar + ")";
}

juce::String EditModule::sessionClipLabel() const
{
    const auto perBar = beatsPerBar (current.signatureNumerator, current.signatureDenominator);
    const auto bar = juce::String (static_cast<juce::int64> (std::floor (current.startBeats / perBar)) + 1);
    return current.clipName + " (" + current.trackName + ", bar " + bar + ")";
}

//==============================================================================
// What the lanes publish

void EditModule::publishLaneZeroEngagement()
{
    const juce::ScopedLock sl (lock);

    if (auto* renderer = lanes.renderer (0))
    {
        const bool on = engaged.load();
        renderer->setEngaged (on);
        renderer->setSessionState (on ? EditSessionState::realtimePlayback
                                   : commit.phase() == EditCommitController::committed
                                       ? EditSessionState::committed
                                       : EditSessionState::editing);
    }
}

void EditModule::setEngaged (bool on)
{
    engaged = on && ! bridgeNeedsUpdate.load();

    if (multiClip.load())
        applyEngagementToLanes();
    else
        publishLaneZeroEngagement();
}

void EditModule::applyEngagementToLanes()
{
    const juce::ScopedLock sl (lock);

    for (const auto& track : tracks)
        refreshLaneEngagement (track->lane);
}

void EditModule::refreshLaneEngagement (int lane)
{
    const juce::ScopedLock sl (lock);
    auto* renderer = lanes.renderer (lane);

    if (renderer == nullptr)
        return;

    const auto found =
        std::find_if (tracks.begin(), tracks.end(), [lane] (const auto& t) { return t->lane == lane; });
    const bool dry = found != tracks.end() && (*found)->dry;
    const auto state =
        ! engaged.load() || dry ? EditSessionState::editing : EditSessionState::realtimePlayback;
    renderer->setEngaged (state == EditSessionState::realtimePlayback);
    renderer->setSessionState (state);
}

void EditModule::updateLaneClipRanges (int lane)
{
    const juce::ScopedLock sl (lock);
    auto* renderer = lanes.renderer (lane);

    if (renderer == nullptr)
        return;

    for (const auto& track : tracks)
    {
        if (track->lane != lane)
            continue;

        std::vector<orvantide::shared::LaneClipRange> ranges;

        for (const auto& clip : track->clips)
            if (clip.ready)
                ranges.push_back ({ clip.start, clip.length });

        renderer->setClipRanges (std::move (ranges));
    }
}

void EditModule::setListenOriginal (bool on)
{
    listenOriginal = on;

    // The request thread calls this while the message thread may drop renderers: both sides
    // touch the lookups only under the lock.
    const juce::ScopedLock sl (lock);
    fileLaneSet.setPlayEdits (! on);

    for (int lane = 0; lane < orvantide::edit::EditLaneBank::maxLanes; ++lane)
        if (auto* renderer = lanes.renderer (lane))
            renderer->setFlags (on ? 1u : 0u);

    refreshEditorBar();
}

void EditModule::setCompareBefore (bool on)
{
    if (! fileLanes.load())
        return;

    {
        const juce::ScopedLock sl (lock);
        fileLaneSet.setPlayEdits (! on);
    }

    listenOriginal = false;
    setEngaged (on);
}

bool EditModule::disengage()
{
    engaged = false;

    if (multiClip.load())
        applyEngagementToLanes();
    else
        publishLaneZeroEngagement();

    // The renderers stop before the headers are rewritten, so none writes the old state back.
    stopLaneRenderers();
    lanes.setGeneration (generationBase + 1);
    return sessionOpen.exchange (false);
}

int EditModule::readBridgeStatus()
{
    if (! laneZeroStatusRegion.isOpen())
        laneZeroStatusRegion.open (orvantide::shared::laneRegionName (lanes.baseName(), 0));

    if (! laneZeroStatusRegion.isOpen())
        return bridgeNotSeen;

    orvantide::shared::BridgeTransportSnapshot snapshot;

    if (laneZeroStatusRegion.readBridgeStatus (snapshot, 64) && snapshot.publishCounter != 0
        && snapshot.publishCounter != statusCounterSeen)
    {
        statusCounterSeen = snapshot.publishCounter;
        statusChangedMs = wallClockMs();
        statusOtherBuild = snapshot.bridgeRelease != orvantide::shared::editBuildRelease();
    }

    if (statusCounterSeen == 0 || wallClockMs() - statusChangedMs > statusFreshMs)
        return bridgeNotSeen;

    return statusOtherBuild ? bridgeOfAnotherBuild : bridgeOfThisBuild;
}

std::vector<EditModule::LaneStatus> EditModule::laneStatus() const
{
    const juce::ScopedLock sl (lock);
    std::vector<LaneStatus> result;

    for (const auto& track : tracks)
    {
        LaneStatus lane;
        auto* renderer = lanes.renderer (track->lane);
        lane.hasRenderer = renderer != nullptr;

        if (renderer != nullptr)
            lane.transport = renderer->transportSnapshot();

        for (const auto& clip : track->clips)
            if (clip.length > 0)
                lane.clipRanges.push_back ({ clip.start, clip.length });

        std::sort (lane.clipRanges.begin(),
                   lane.clipRanges.end(),
                   [] (const auto& a, const auto& b) { return a.start < b.start; });
        result.push_back (std::move (lane));
    }

    return result;
}

void EditModule::resetBridgeRegions() { lanes.resetAll(); }

//==============================================================================
// The Bridge presence watch

void EditModule::resetLaneWatch (std::int64_t nowMs)
{
    laneLastPublish = 0;
    laneSeenMs = nowMs;
    laneOpenedMs = nowMs;
    laneHeard = false;
    laneWarned = false;
    lanePresent = false;
    bridgeNeedsUpdate = false;
}

void EditModule::checkBridges() { checkBridgesAt (wallClockMs()); }

void EditModule::checkBridgesAt (std::int64_t nowMs)
{
    if (multiClip.load())
    {
        commit.liveAnswerTimedOut (nowMs, EditCommitController::answerLimitMs);
        checkGroupDeadline (nowMs);
        checkTrackBridges (nowMs);
        return;
    }

    previewLog.write (0, lanes.renderer (0));
    commit.liveAnswerTimedOut (nowMs, EditCommitController::answerLimitMs);
    checkLaneZeroBridge (nowMs);
    mirrorTransport (0);
}

void EditModule::checkLaneZeroBridge (std::int64_t nowMs)
{
    auto* renderer = lanes.renderer (0);

    if (renderer == nullptr)
        return;

    const auto snapshot = renderer->transportSnapshot();
    const bool isOtherBuild = otherBuild (snapshot);

    if (isOtherBuild != bridgeNeedsUpdate.load())
    {
        bridgeNeedsUpdate = isOtherBuild;

        if (isOtherBuild)
        {
            setEngaged (false);
            laneLastPublish = 0;
            laneSeenMs = nowMs;
            laneOpenedMs = nowMs;
            laneHeard = false;
            laneWarned = false;
            lanePresent = false;
            status (bridgeNeedsUpdateText);
        }
    }

    const auto counter = isOtherBuild ? 0 : snapshot.publishCounter;

    if (counter != 0 && counter != laneLastPublish.load())
    {
        laneLastPublish = counter;
        laneSeenMs = nowMs;
        laneHeard = true;

        if (! lanePresent.load())
        {
            lanePresent = true;
            setEngaged (true);
            status (bridgeRestoredText);
        }
    }
    else if (lanePresent.load() && nowMs - laneSeenMs.load() > missingAfterMs)
    {
        lanePresent = false;
        setEngaged (false);
        status (bridgeMissingText);
    }

    if (! isOtherBuild && ! laneHeard.load() && ! laneWarned.load()
        && nowMs - laneOpenedMs.load() > notHeardAfterMs)
    {
        laneWarned = true;
        status (bridgeNotHeardText);
    }
}

void EditModule::checkTrackBridges (std::int64_t nowMs)
{
    for (const auto& track : tracks)
        previewLog.write (track->lane, lanes.renderer (track->lane));

    if (nowMs - lastClipCheckMs >= clipCheckIntervalMs)
    {
        lastClipCheckMs = nowMs;
        bool report = false;
        {
            const juce::ScopedLock sl (lock);
            report = changesToReport;
            changesToReport = false;
        }

        if (report && unchangedMovedCallback != nullptr)
            unchangedMovedCallback();
    }

    int firstPresentLane = -1;
    bool anyOtherBuild = false;

    for (const auto& trackPointer : tracks)
    {
        auto& track = *trackPointer;
        auto* renderer = lanes.renderer (track.lane);

        if (renderer == nullptr)
            continue;

        const auto snapshot = renderer->transportSnapshot();
        const bool isOtherBuild = otherBuild (snapshot);

        if (isOtherBuild != track.otherBuild)
        {
            track.otherBuild = isOtherBuild;

            if (isOtherBuild)
            {
                track.dry = true;
                track.lastPublishSeen = 0;
                track.lastHeardMs = track.openedMs = nowMs;
                track.heardSinceOpen = track.notHeardWarned = track.present = false;
                refreshLaneEngagement (track.lane);
                status (track.trackName
                        + ": this KIVO Bridge and Orvantide are different versions. That track plays the "
                          "original "
                          "audio.");
            }
        }

        const auto counter = isOtherBuild ? 0 : snapshot.publishCounter;

        if (counter != 0 && counter != track.lastPublishSeen)
        {
            track.lastPublishSeen = counter;
            track.lastHeardMs = nowMs;
            track.heardSinceOpen = true;

            if (! track.present)
            {
                track.present = true;
                track.dry = false;
                refreshLaneEngagement (track.lane);
                status (track.trackName + ": KIVO Bridge restored.");
            }
        }
        else if (track.present && nowMs - track.lastHeardMs > missingAfterMs)
        {
            track.present = false;
            track.dry = true;
            refreshLaneEngagement (track.lane);
            status (track.trackName + ": KIVO Bridge missing. That track plays the original audio.");
        }

        if (! isOtherBuild && ! track.heardSinceOpen && ! track.notHeardWarned
            && nowMs - track.openedMs > notHeardAfterMs)
        {
            track.notHeardWarned = true;
            status (
                track.trackName
                + ": KIVO Bridge not heard since the clip opened (none on the track, or another protocol).");
        }

        anyOtherBuild = anyOtherBuild || track.otherBuild;

        if (firstPresentLane < 0 && track.present)
            firstPresentLane = track.lane;
    }

    bridgeNeedsUpdate = anyOtherBuild;

    const juce::ScopedTryLock tryLock (lock);

    if (! tryLock.isLocked() || ! host.hasSession())
        return;

    std::vector<int> lanesGainingClips;
    bool anyNotReady = false;

    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
            anyNotReady = anyNotReady || ! clip.ready;

    if (anyNotReady)
    {
        host.pumpModelUpdates();

        if (host.isAnalysisComplete())
        {
            for (const auto& track : tracks)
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
    groupWorkFolder = folder.getChildFile ("committed");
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
    groupWorkFolder = folder;
}
} // namespace orvantide::edit
