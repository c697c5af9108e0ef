// The KIVO edit engine's sessions of several clips on up to 8 tracks: the check of a selection,
// the clips' preparation at Live's rate, the editor session over every track, and the clips
// added and taken out while the editor is open. All on the message thread unless said otherwise.

#include "edit/EditModule.h"

#include "edit/BeatSampleConversion.h"
#include "edit/ClipPreparation.h"
#include "messages/FormatMessage.h"
#include "plugins/IntegrationCatalog.h"
#include "records/AudioFileHelpers.h"
#include "records/SessionStore.h"

#include <algorithm>
#include <cmath>
#include <set>

using namespace orvantide::messages;
using namespace orvantide::records;

namespace orvantide::edit
{
using orvantide::shared::EditSessionState;

namespace
{
    constexpr double tracksPerBlockSeconds = 0.021333333333333333;
    constexpr double leastBlockSeconds = 0.042666666666666665;
    constexpr int realtimeBlockFrames = 2048;
    constexpr std::uint64_t generationConstant = 0x6F76656469740001ULL;
    constexpr std::uint64_t generationFactor = 0x9E3779B1ULL;
    constexpr double fadeSeconds = 0.004;
    constexpr const char* couldNotPrepareText = "KIVO could not prepare the clips.";
    constexpr const char* chooseClipsFirstText = "Choose clips on the KIVO panel first.";
    constexpr const char* stopAligningText = "Stop aligning first, then choose the clips again.";

    double highResolutionMs() { return juce::Time::getMillisecondCounterHiRes(); }

    juce::String tooManyClipsText()
    {
        return "KIVO opens up to " + juce::String (EditModule::maxSessionClips) + " clips at once.";
    }

    /** The editor's catalogue row: the same id, a KIVO row for Windows. */
    const orvantide::discovery::CatalogEntry* editorRow (const juce::String& editorId)
    {
        const auto* row = orvantide::discovery::findWindowsCatalogEntry (editorId.toStdString());
        return row != nullptr && row->product == orvantide::discovery::CatalogProduct::edit ? row : nullptr;
    }

    std::vector<orvantide::ara::EditAraHost::WarpSegment>
    segmentsOf (const std::vector<ClipWarpPiece>& pieces)
    {
        std::vector<orvantide::ara::EditAraHost::WarpSegment> segments;
        segments.reserve (pieces.size());

        for (const auto& piece : pieces)
            segments.push_back (
                { piece.sourceStart, piece.sourceLength, piece.projectStart, piece.projectLength });

        return segments;
    }

    /** A multi-clip session's generation base: never 0, so no lane reads as idle. */
    std::uint64_t multiGenerationBase (std::int32_t firstTrackIndex)
    {
        const auto now = static_cast<std::uint64_t> (juce::Time::currentTimeMillis());
        const auto g = (now * generationFactor)
                       ^ static_cast<std::uint64_t> (static_cast<std::int64_t> (firstTrackIndex))
                       ^ generationConstant;
        return g == 0 ? generationConstant : g;
    }
} // namespace

//==============================================================================
/** One track's audio while Live plays: the editor's render of the track, with each clip's gain
    and, for an editor that renders offline, short fades at the clip edges. Holds the engine's
    lock for the block. [the lane's renderer thread] */
class EditModule::TrackLaneSource final : public orvantide::edit::LaneAudioSource
{
public:
    TrackLaneSource (EditModule& engineToUse, int laneToRender)
        : engine (engineToUse)
        , lane (laneToRender)
    {
    }

    void renderBlock (float* const* channels,
                      int channelCount,
                      std::int64_t position,
                      int frameCount,
                      double sampleRate) noexcept override
    {
        const juce::ScopedLock sl (engine.lock);
        const auto* track = lane < static_cast<int> (engine.tracks.size())
                                ? engine.tracks[static_cast<std::size_t> (lane)].get()
                                : nullptr;

        if (track == nullptr || engine.editorStuck.load() || ! engine.host.hasSession()
            || engine.host.isRendering() || track->araTrackId < 0
            || ! engine.host.renderTrackBlockAt (
                track->araTrackId, channels, channelCount, position, frameCount))
        {
            for (int c = 0; c < channelCount; ++c)
                juce::FloatVectorOperations::clear (channels[c], frameCount);

            return;
        }

        const auto fade =
            static_cast<std::int64_t> (std::llrint ((sampleRate > 0.0 ? sampleRate : 48000.0) * fadeSeconds));
        const bool fades = engine.host.isNonRealtime();
        const auto blockEnd = position + frameCount;

        for (const auto& clip : track->clips)
        {
            const auto from = std::max (position, clip.start);
            const auto to = std::min (blockEnd, clip.start + clip.length);

            if (to <= from || clip.length <= 0)
                continue;

            if (std::abs (clip.clip.gain - 1.0f) >= 1.0e-6f)
                for (int c = 0; c < channelCount; ++c)
                    juce::FloatVectorOperations::multiply (
                        channels[c] + (from - position), clip.clip.gain, static_cast<int> (to - from));

            if (fades)
                fadeEdges (channels, channelCount, position, from, to, clip.start, clip.length, fade);
        }
    }

private:
    static void fadeEdges (float* const* channels,
                           int channelCount,
                           std::int64_t position,
                           std::int64_t from,
                           std::int64_t to,
                           std::int64_t start,
                           std::int64_t length,
                           std::int64_t limit) noexcept
    {
        const auto fade = std::min (length / 2, limit);

        if (fade <= 0)
            return;

        const auto end = start + length;

        for (auto i = from; i < to; ++i)
        {
            float weight = 1.0f;

            if (i < start + fade)
                weight = static_cast<float> (i - start) / static_cast<float> (fade);
            else if (i >= end - fade)
                weight = static_cast<float> (end - i - 1) / static_cast<float> (fade);
            else
                continue;

            for (int c = 0; c < channelCount; ++c)
                channels[c][i - position] *= weight;
        }
    }

    EditModule& engine;
    const int lane;
};

/** One track's audio while Live is stopped: the editor's own playback, while its window is
    open. [the lane's renderer thread] */
class EditModule::TrackPreviewSource final : public orvantide::edit::LanePreviewSource
{
public:
    TrackPreviewSource (EditModule& engineToUse, int laneToRender)
        : engine (engineToUse)
        , lane (laneToRender)
    {
    }

    bool renderNextBlock (float* const* channels, int channelCount, int frameCount) noexcept override
    {
        if (! engine.host.isRenderAllowed())
            return false;

        const juce::ScopedLock sl (engine.lock);
        const auto* track = lane < static_cast<int> (engine.tracks.size())
                                ? engine.tracks[static_cast<std::size_t> (lane)].get()
                                : nullptr;

        return track != nullptr && track->araTrackId >= 0 && ! engine.editorStuck.load()
               && engine.host.hasSession() && engine.host.isEditorWindowOpen() && ! engine.host.isRendering()
               && engine.host.renderTrackNextBlock (track->araTrackId, channels, channelCount, frameCount);
    }

private:
    EditModule& engine;
    const int lane;
};

//==============================================================================
// The check and the preparation

bool EditModule::checkSessionRequest (const MultiSessionSpec& request, juce::String& errorText)
{
    if (editorStuck.load())
    {
        errorText = formatMessage ("editing-stopped-restart", { { "clip", "these clips" } });
        return false;
    }

    const auto began = highResolutionMs();
    {
        const juce::ScopedLock sl (lock);
        host.clearPluginIncompatible();
    }

    if (request.clips.empty())
    {
        errorText = "No clips were given to KIVO.";
        return false;
    }

    if (static_cast<int> (request.clips.size()) > maxSessionClips)
    {
        errorText = tooManyClipsText();
        return false;
    }

    if (! request.fileLanes && ! request.editorFile.exists())
    {
        errorText = "The selected KIVO editor was not found.";
        return false;
    }

    std::vector<std::int32_t> trackIndices;

    for (const auto& clip : request.clips)
        if (std::find (trackIndices.begin(), trackIndices.end(), clip.trackIndex) == trackIndices.end())
            trackIndices.push_back (clip.trackIndex);

    if (request.fileLanes)
    {
        if (request.guideClips.empty())
        {
            errorText = "Click a clip on the track that should be the Guide.";
            return false;
        }

        if (trackIndices.size() > static_cast<std::size_t> (EditLaneBank::maxLanes))
        {
            errorText = "TELVA lines up to 8 Dubs at once. Untick some, then align the rest in a second go.";
            return false;
        }

        for (const auto& guide : request.guideClips)
            for (const auto& clip : request.clips)
                if ((guide.clipId.isNotEmpty() && guide.clipId == clip.clipId)
                    || guide.trackIndex == clip.trackIndex)
                {
                    errorText = "The Guide's own track can't be a Dub. Untick it.";
                    return false;
                }
    }

    if (trackIndices.size() > static_cast<std::size_t> (EditLaneBank::maxLanes))
    {
        errorText = EditLaneBank::tooManyLanesText();
        return false;
    }

    // Every pair; a clip without an id names no clip, so two of them are two clips, not one
    // given twice.
    for (std::size_t i = 0; i < request.clips.size(); ++i)
        for (std::size_t j = i + 1; j < request.clips.size(); ++j)
            if (request.clips[i].clipId.isNotEmpty() && request.clips[i].clipId == request.clips[j].clipId)
            {
                errorText = "The same clip was given to KIVO twice.";
                return false;
            }

    resetSession();
    {
        const juce::ScopedLock sl (lock);
        current = {};
        current.sessionId = request.sessionId;
        current.requestId = request.requestId;
        current.editorFile = request.editorFile;
        current.editorId = request.editorId;
        current.editorVersion = request.editorVersion;
        current.araClassName = request.araClassName;
        current.projectId = request.projectId;
        current.lifecycleId = request.lifecycleId;
        current.tempo = request.tempo;
        current.signatureNumerator = request.signatureNumerator;
        current.signatureDenominator = request.signatureDenominator;
        current.trackIndex = request.clips.front().trackIndex;
        current.trackName = request.clips.front().trackName;
        current.clipName = request.clips.front().clipName;
        current.clipId = request.clips.front().clipId;
    }
    analysisStartsAtVerifiedApply = 0;
    analysisStartsAtApplyStart = 0;
    requestTag = request.requestId.isNotEmpty() ? request.requestId : juce::String ("multi");

    juce::String laneError;

    if (! lanes.openLanes (static_cast<int> (trackIndices.size()), laneError))
    {
        errorText = "Could not map the KIVO Bridge shared region: " + laneError;
        return false;
    }

    std::string rateSource;
    const auto liveRate = lanes.region (0)->chooseProjectSampleRate (
        request.liveSampleRate, request.sampleRate, rateSource, { 1, 0 });

    if (liveRate <= 0.5)
    {
        errorText = "KIVO could not read Live's sample rate from the KIVO Bridge. Leave the Bridge on the "
                    "track, then try again.";
        closeSession();
        return false;
    }

    const auto* row = editorRow (request.editorId);
    const juce::ScopedLock sl (lock);
    changeTracking = request.sameMajorMinorAccepted;
    windowRenderOption = row != nullptr && row->warpRegions && row->groupApply;
    multiRequest = {};
    multiRequest.spec = request;
    multiRequest.trackIndices = std::move (trackIndices);
    multiRequest.liveRate = liveRate;
    multiRequest.openBeganMs = began;
    multiRequest.preparedMs = 0.0;
    return true;
}

bool EditModule::prepareOneClip (const ClipSpec& clip, PreparedClip& prepared, juce::String& errorText) const
{
    ClipPreparation::Clip input;
    input.clipId = clip.clipId;
    input.clipName = clip.clipName;
    input.preparedFile = clip.preparedFile;
    input.recordingFile = clip.recordingFile;
    input.startBeats = clip.startBeats;
    input.lengthBeats = clip.lengthBeats;
    input.offsetSamples = clip.offsetSamples;
    input.warped = clip.isWarped();

    double rate = 0.0;
    double tempo = 0.0;
    juce::File folder;
    juce::String tag;
    {
        const juce::ScopedLock sl (lock);
        rate = sessionOpen.load() ? laterClipRate : multiRequest.liveRate;
        tempo = sessionOpen.load() ? laterClipTempo : multiRequest.spec.tempo;
        folder = sessionFolder;
        tag = requestTag;
    }

    ClipPreparation::Result result;
    const auto map = tempoMap.get();

    if (! ClipPreparation::prepareClipAtLiveRate (
            input, { folder, tag }, rate, tempo, map.get(), result, errorText))
        return false;

    prepared.clip = clip;
    prepared.clip.channelCount = result.channels;
    prepared.editableFile = result.editableFile;
    prepared.clipAudio = result.clipAudio;
    prepared.start = result.start;
    prepared.length = result.length;
    prepared.offset = result.offset;
    return true;
}

bool EditModule::prepareClipsAtLiveRate (std::vector<PreparedClip>& prepared, juce::String& errorText)
{
    prepared.clear();
    std::vector<ClipSpec> clips;
    std::vector<ClipSpec> guides;
    {
        const juce::ScopedLock sl (lock);
        clips = multiRequest.spec.clips;

        if (multiRequest.spec.fileLanes)
            guides = multiRequest.spec.guideClips;
    }

    for (const auto& clip : clips)
    {
        PreparedClip one;

        if (! prepareOneClip (clip, one, errorText))
            return false;

        prepared.push_back (std::move (one));
    }

    // A file-lane session's Guide is prepared the same way; it plays on no lane.
    std::vector<PreparedClip> preparedGuides;

    for (const auto& guide : guides)
    {
        PreparedClip one;

        if (! prepareOneClip (guide, one, errorText))
            return false;

        preparedGuides.push_back (std::move (one));
    }

    const juce::ScopedLock sl (lock);
    multiRequest.preparedGuides = std::move (preparedGuides);
    multiRequest.preparedMs = highResolutionMs();
    return true;
}

//==============================================================================
// The editor session over every track

EditModule::SessionClip EditModule::makeSessionClip (const PreparedClip& prepared) const
{
    SessionClip clip;
    clip.clip = prepared.clip;
    clip.editableFile = prepared.editableFile;
    clip.clipAudio = prepared.clipAudio;
    clip.start = prepared.start;
    clip.length = prepared.length;
    clip.offset = prepared.offset;

    // Every clip has a controller of its own for the group's Apply and Revert.
    clip.controller = std::make_unique<EditCommitController>();
    clip.controller->setSessionMaterial (
        clip.clipAudio, clip.start, clip.length, laterClipRate, std::clamp (clip.clip.channelCount, 1, 2));
    clip.controller->guardWarpedSource (clip.clip.isWarped());
    return clip;
}

orvantide::ara::EditAraHost::ClipSpec EditModule::editorClipFor (const SessionClip& clip)
{
    orvantide::ara::EditAraHost::ClipSpec spec;
    spec.source = clip.editableFile;
    spec.name = clip.clip.clipName;
    spec.projectStart = clip.start;
    spec.length = clip.length;
    spec.sourceOffset = clip.offset;
    spec.warpSegments = segmentsOf (clip.clip.warpMarkers);
    spec.applySegments = segmentsOf (clip.clip.warpTimeMap);
    return spec;
}

bool EditModule::beginMultiSession (const std::vector<PreparedClip>& prepared, juce::String& errorText)
{
    if (editorStuck.load())
    {
        errorText = formatMessage ("editing-stopped-restart", { { "clip", "these clips" } });
        return false;
    }

    std::size_t requested = 0;
    {
        const juce::ScopedLock sl (lock);
        requested = multiRequest.spec.clips.size();
    }

    if (prepared.size() != requested || prepared.empty() || lanes.laneCount() < 1)
    {
        if (errorText.isEmpty())
            errorText = couldNotPrepareText;

        closeSession();
        return false;
    }

    orvantide::ara::EditAraHost::MultiClipRequest editorRequest;
    {
        const juce::ScopedLock sl (lock);
        tracks.clear();
        laterClipRate = multiRequest.liveRate;
        laterClipTempo = multiRequest.spec.tempo;
        current.sessionSampleRate = multiRequest.liveRate;

        for (const auto index : multiRequest.trackIndices)
        {
            auto track = std::make_unique<SessionTrack>();
            track->lane = static_cast<std::int32_t> (tracks.size());
            track->trackIndex = index;
            tracks.push_back (std::move (track));
            editorRequest.tracks.push_back ({});
        }

        editorRequest.sampleRate = multiRequest.liveRate;
        editorRequest.tempo = multiRequest.spec.tempo;
        editorRequest.numerator = multiRequest.spec.signatureNumerator;
        editorRequest.denominator = multiRequest.spec.signatureDenominator;

        for (const auto& each : prepared)
        {
            const auto found = std::find (
                multiRequest.trackIndices.begin(), multiRequest.trackIndices.end(), each.clip.trackIndex);
            const auto position = static_cast<std::size_t> (found - multiRequest.trackIndices.begin());

            if (found == multiRequest.trackIndices.end())
                continue;

            auto& track = *tracks[position];
            track.trackName = each.clip.trackName;
            editorRequest.tracks[position].name = each.clip.trackName;
            auto clip = makeSessionClip (each);
            editorRequest.tracks[position].clips.push_back (editorClipFor (clip));
            track.clips.push_back (std::move (clip));
        }
    }

    generationBase = multiGenerationBase (prepared.front().clip.trackIndex);
    lanes.startLanes (generationBase);

    if (multiRequest.spec.fileLanes)
        return beginFileLanes (errorText);

    const auto* row = editorRow (multiRequest.spec.editorId);
    {
        const juce::ScopedLock sl (lock);
        host.setNonRealtime (row != nullptr && row->warpRegions && row->nonRealtimeMultiClip);
    }

    for (int lane = 0; lane < lanes.laneCount(); ++lane)
        configureLaneRenderer (lane);

    const juce::ScopedLock sl (lock);

    if (! host.loadPlugin (
            multiRequest.spec.editorFile, multiRequest.liveRate, multiRequest.spec.araClassName))
    {
        appendApplyLog ("status: " + host.statusText());
        errorText =
            formatMessage (multiRequest.spec.editorFile.exists() ? "editor-wont-load" : "editor-not-found",
                           { { "editor", multiRequest.spec.editorFile.getFileNameWithoutExtension() } });
        closeSession();
        return false;
    }

    host.setEditorSeconds (EditModule::editorSecondsForKind (multiRequest.spec.editorId));
    host.setMelodyneEditor (multiRequest.spec.editorId.containsIgnoreCase ("melodyne"));

    std::vector<int> trackIds;
    std::vector<std::vector<int>> clipIds;

    if (! host.openMultiClipSession (editorRequest, trackIds, clipIds) || trackIds.size() != tracks.size())
    {
        appendApplyLog ("status: " + host.statusText());
        errorText = openFailureMessage (nullptr);
        closeSession();
        return false;
    }

    for (std::size_t t = 0; t < tracks.size(); ++t)
    {
        tracks[t]->araTrackId = trackIds[t];

        for (std::size_t c = 0; c < tracks[t]->clips.size(); ++c)
        {
            auto& clip = tracks[t]->clips[c];
            clip.araClipId = c < clipIds[t].size() ? clipIds[t][c] : -1;
            clip.ready = true;
        }
    }

    analysisWait = {};
    sessionClipCount = static_cast<std::int32_t> (multiRequest.spec.clips.size());
    sessionTrackCount = static_cast<std::int32_t> (multiRequest.trackIndices.size());

    const auto now = highResolutionMs();
    const auto preparedAt = multiRequest.preparedMs > 0.0 ? multiRequest.preparedMs : now;
    openTiming = juce::String (sessionClipCount) + " clip(s) on " + juce::String (sessionTrackCount)
                 + " track(s): clips prepared "
                 + juce::String (juce::roundToInt (preparedAt - multiRequest.openBeganMs))
                 + " ms, editor loaded and given the clips "
                 + juce::String (juce::roundToInt (now - preparedAt)) + " ms";
    return true;
}

void EditModule::configureLaneRenderer (int lane)
{
    const juce::ScopedLock sl (lock);
    auto* renderer = lanes.renderer (lane);

    if (renderer == nullptr)
        return;

    int channels = 1;

    if (lane < static_cast<int> (tracks.size()))
        for (const auto& clip : tracks[static_cast<std::size_t> (lane)]->clips)
            channels = std::max (channels, clip.clip.channelCount > 0 ? clip.clip.channelCount : 1);

    renderer->setChannels (std::clamp (channels, 1, 2));
    renderer->setBlockHint (renderBlockHint());
    renderer->setPreRollSeconds (! fileLanes.load() && host.isNonRealtime() ? 0.5 : 0.0);
    renderer->setSessionState (EditSessionState::loadingEditor);
    renderer->setEngaged (false);
    renderer->setFlags (listenOriginal.load() ? 1u : 0u);
    renderer->setRealtimeSource (std::make_shared<TrackLaneSource> (*this, lane));
    renderer->setPreviewSource (std::make_shared<TrackPreviewSource> (*this, lane));
    renderer->setPreviewObjectName (previewObjectName);
}

void EditModule::resetTrackWatch (SessionTrack& track, std::int64_t nowMs)
{
    track.lastPublishSeen = 0;
    track.lastHeardMs = nowMs;
    track.openedMs = nowMs;
    track.heardSinceOpen = false;
    track.notHeardWarned = false;
    track.present = false;
    track.dry = false;
    track.otherBuild = false;
}

bool EditModule::finishMultiSession (juce::String& errorText)
{
    const auto started = highResolutionMs();
    {
        const juce::ScopedLock sl (lock);

        if (fileLanes.load() && tracks.empty())
        {
            errorText = "KIVO closed while the clips were being prepared.";
            return false;
        }

        if (! fileLanes.load() && (! host.hasSession() || tracks.empty()))
        {
            errorText = "KIVO closed while the editor was opening.";
            return false;
        }

        // A file-lane session has no editor to wait for or to wire.
        if (! fileLanes.load())
        {
            if (analysisWait.startMs != 0)
            {
                const auto elapsed = juce::Time::getMillisecondCounter() - analysisWait.startMs;
                host.reportAnalysisWait (analysisWait,
                                         static_cast<std::uint32_t> (sessionClipCount) * 3000u + 15000u);
                openTiming << ", analysis " << juce::String (elapsed) << " ms";
            }

            analysisWait = {};
            host.notifyEditorSelection();
            installEditorCallbacks();
        }
    }

    const auto nowMs = juce::Time::currentTimeMillis();

    for (int lane = 0; lane < lanes.laneCount(); ++lane)
    {
        updateLaneClipRanges (lane);

        if (auto* renderer = lanes.renderer (lane))
        {
            renderer->setEditorLoaded (true);
            renderer->setAraReady (true);
        }

        const juce::ScopedLock sl (lock);

        if (lane < static_cast<int> (tracks.size()))
            resetTrackWatch (*tracks[static_cast<std::size_t> (lane)], nowMs);
    }

    bridgeNeedsUpdate = false;
    multiClip = true;

    for (int lane = 0; lane < lanes.laneCount(); ++lane)
        if (auto* renderer = lanes.renderer (lane))
            renderer->start();

    restartBridgeWatch();
    sessionOpen = true;
    engaged = ! bridgeNeedsUpdate.load();
    applyEngagementToLanes();

    status ("KIVO session ready: " + juce::String (sessionClipCount) + " clip(s) on "
            + juce::String (sessionTrackCount) + " track(s). Bridges engaged.");

    juce::String line;
    {
        const juce::ScopedLock sl (lock);
        openTiming << ", lanes started " << juce::String (juce::roundToInt (highResolutionMs() - started))
                   << " ms";
        line = openTiming;
    }

    appendOpenLog (line);
    return true;
}

//==============================================================================
// Clips added and taken out while the editor is open

void EditModule::startNewTrackLane (int lane)
{
    if (auto* renderer = lanes.renderer (lane))
    {
        renderer->setEditorLoaded (true);
        renderer->setAraReady (true);
    }

    {
        const juce::ScopedLock sl (lock);

        if (lane < static_cast<int> (tracks.size()))
            resetTrackWatch (*tracks[static_cast<std::size_t> (lane)], juce::Time::currentTimeMillis());
    }

    updateLaneClipRanges (lane);

    if (auto* renderer = lanes.renderer (lane))
        renderer->start();

    refreshLaneEngagement (lane);
}

bool EditModule::addTracks (const ClipSpec& wanted, juce::String& errorText)
{
    if (fileLanes.load())
    {
        errorText = stopAligningText;
        return false;
    }

    if (! multiClip.load() || ! sessionOpen.load())
    {
        errorText = chooseClipsFirstText;
        return false;
    }

    {
        const juce::ScopedLock sl (lock);
        std::size_t count = 0;

        for (const auto& track : tracks)
        {
            count += track->clips.size();

            for (const auto& clip : track->clips)
                if (clip.clip.clipId == wanted.clipId)
                {
                    errorText = wanted.clipName + " is already in this edit.";
                    return false;
                }
        }

        if (count >= static_cast<std::size_t> (maxSessionClips))
        {
            errorText = tooManyClipsText();
            return false;
        }
    }

    PreparedClip prepared;

    if (! prepareOneClip (wanted, prepared, errorText))
    {
        if (errorText.isEmpty())
            errorText = "KIVO could not establish the Arrangement range of " + wanted.clipName + ".";

        return false;
    }

    int lane = -1;
    {
        const juce::ScopedLock sl (lock);

        for (const auto& track : tracks)
            if (track->trackIndex == wanted.trackIndex)
                lane = track->lane;
    }

    const bool newTrack = lane < 0;

    if (newTrack)
    {
        juce::String laneError;
        lane = lanes.addLane (laneError);

        if (lane < 0)
        {
            errorText = laneError;
            return false;
        }

        {
            const juce::ScopedLock sl (lock);
            auto track = std::make_unique<SessionTrack>();
            track->lane = lane;
            track->trackIndex = wanted.trackIndex;
            track->trackName = wanted.trackName;
            tracks.push_back (std::move (track));
        }

        configureLaneRenderer (lane);
        const auto hint = renderBlockHint();

        for (int each = 0; each < lanes.laneCount(); ++each)
            if (auto* renderer = lanes.renderer (each))
                renderer->setBlockHint (hint);
    }

    {
        const juce::ScopedLock sl (lock);
        auto& track = *tracks[static_cast<std::size_t> (lane)];

        if (track.araTrackId < 0)
        {
            track.araTrackId = host.addTrack (track.trackName);

            if (track.araTrackId < 0)
            {
                errorText = "KIVO could not add the track " + track.trackName + " to the editor.";
                return false;
            }
        }

        auto clip = makeSessionClip (prepared);
        clip.araClipId = host.addClip (track.araTrackId, editorClipFor (clip));

        if (clip.araClipId < 0)
        {
            appendApplyLog ("status: " + host.statusText());
            errorText = openFailureMessage (&wanted);
            return false;
        }

        track.clips.push_back (std::move (clip));
    }

    if (newTrack)
        startNewTrackLane (lane);

    status (wanted.clipName + " added. The editor is reading it.");
    return true;
}

bool EditModule::removeClip (const ClipSpec& wanted, juce::String& errorText)
{
    if (fileLanes.load())
    {
        errorText = stopAligningText;
        return false;
    }

    if (! multiClip.load() || ! sessionOpen.load())
    {
        errorText = chooseClipsFirstText;
        return false;
    }

    int lane = -1;
    juce::String name;
    {
        const juce::ScopedLock sl (lock);

        for (auto& track : tracks)
        {
            const auto found = std::find_if (track->clips.begin(),
                                             track->clips.end(),
                                             [&wanted] (const SessionClip& clip)
                                             { return clip.clip.clipId == wanted.clipId; });

            if (found == track->clips.end())
                continue;

            name = found->clip.clipName;

            if (! host.removeClip (found->araClipId))
            {
                errorText = "KIVO could not take " + name + " out of the editor.";
                return false;
            }

            track->clips.erase (found);
            lane = track->lane;

            const auto ids = host.trackIds();

            if (std::find (ids.begin(), ids.end(), track->araTrackId) == ids.end())
                track->araTrackId = -1;

            break;
        }
    }

    if (lane < 0)
    {
        errorText = "That clip is not in this edit.";
        return false;
    }

    updateLaneClipRanges (lane);
    status (name + " was removed. Nothing in Live changed.");
    return true;
}

int EditModule::markClipsChanged (const std::vector<std::pair<int, double>>& places)
{
    const juce::ScopedLock sl (lock);
    int count = 0;

    for (auto& track : tracks)
        for (auto& clip : track->clips)
        {
            const auto place =
                std::find_if (places.begin(),
                              places.end(),
                              [&clip] (const auto& p) {
                                  return p.first == clip.clip.trackIndex
                                         && std::abs (p.second - clip.clip.startBeats) <= 0.01 + 1.0e-9;
                              });

            if (place == places.end() || ! clip.applied)
                continue;

            clip.applied = false;
            clip.unchanged = false;
            clip.changedInLiveSinceApply = true;
            ++count;
        }

    if (count > 0)
        changesToReport = true;

    return count;
}

//==============================================================================
// What the session says of itself

juce::String EditModule::openFailureMessage (const ClipSpec* clip)
{
    const juce::ScopedLock sl (lock);

    // A file the editor found unsuitable is named by the clip that reads it.
    if (host.isPluginIncompatible())
    {
        if (clip != nullptr)
            return formatMessage ("open-clip-longer-than-file", { { "clip", clipLabel (*clip) } });

        const auto shortPath = host.shortSourcePath();

        for (const auto& track : tracks)
            for (const auto& each : track->clips)
                if (shortPath.isNotEmpty() && each.editableFile.getFullPathName().endsWith (shortPath))
                    return formatMessage ("open-clip-longer-than-file",
                                          { { "clip", clipLabel (each.clip) } });
    }

    return formatMessage ("editor-cant-open", { { "editor", host.pluginName() } });
}

int EditModule::renderBlockHint() const
{
    if (fileLanes.load() || ! host.isNonRealtime())
        return realtimeBlockFrames;

    const auto trackCount = std::max<std::size_t> (1, tracks.size());
    const auto seconds =
        std::max (leastBlockSeconds, static_cast<double> (trackCount) * tracksPerBlockSeconds);
    const auto rate = laterClipRate > 0.0 ? laterClipRate : 48000.0;
    return std::max (realtimeBlockFrames, static_cast<int> (std::ceil (seconds * rate - 1.0e-9)));
}

EditModule::SessionClip* EditModule::findSessionClip (int trackPosition, const juce::String& clipId)
{
    if (trackPosition < 0 || trackPosition >= static_cast<int> (tracks.size()))
        return nullptr;

    for (auto& clip : tracks[static_cast<std::size_t> (trackPosition)]->clips)
        if (clip.clip.clipId == clipId)
            return &clip;

    return nullptr;
}

juce::String EditModule::openTimingLine() const
{
    const juce::ScopedLock sl (lock);
    return openTiming;
}
} // namespace orvantide::edit
