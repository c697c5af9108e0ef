// The KIVO edit engine's sessions of several clips on up to 8 tracks: the check of a selection,
// the clips' preparation at Live's rate, the editor session over every track, and the clips
// added and taken out while the editor is open. All on the message thread unless said otherwise.

#include "edit/EditModule.h"

#include "edit/BeatSampleConversion.h"
#include "edit/ClipPreparation.h"
#include "edit/TrackLaneSource.h"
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
    // At 48000 Hz this is 1024 frames for each track and leastBlockSeconds is 2048 frames, so two
    // tracks just reach the floor and a third lifts the block above it.
    constexpr double tracksPerBlockSeconds = 0.021333333333333333;
    constexpr double leastBlockSeconds = 0.042666666666666665;
    constexpr int realtimeBlockFrames = 2048;
    constexpr std::uint64_t generationConstant = 0x6F76656469740001ULL;
    constexpr std::uint64_t generationFactor = 0x9E3779B1ULL;
    constexpr const char* couldNotPrepareText = "KIVO could not prepare the clips.";
    constexpr const char* chooseClipsFirstText = "Choose clips on the KIVO panel first.";
    constexpr const char* stopAligningText = "Stop aligning first, then choose the clips again.";

    // Used for the durations in the open timing; the generation base and the Bridge watch take
    // wall-clock time instead.
    double highResolutionMs() { return juce::Time::getMillisecondCounterHiRes(); }

    juce::String tooManyClipsText()
    {
        return "KIVO opens up to " + juce::String (EditModule::maxSessionClips) + " clips at once.";
    }

    /** The editor's catalogue row: the same id, a KIVO row for Windows. */
    const orvantide::discovery::CatalogEntry* editorRow (const juce::String& editorId)
    {
        const auto* row = orvantide::discovery::findWindowsCatalogEntry (editorId.toStdString());
        // A row of another product counts as no row. Callers read null as "no special support", so
        // the options that depend on the row are then off.
        return row != nullptr && row->product == orvantide::discovery::CatalogProduct::edit ? row : nullptr;
    }

    /** A multi-clip session's generation base: never 0, so no lane reads as idle. */
    std::uint64_t multiGenerationBase (std::int32_t firstTrackIndex)
    {
        // The unsigned product may wrap, which is well defined. The track index is sign-extended
        // before it is mixed in, so negative indices give distinct values too.
        const auto now = static_cast<std::uint64_t> (juce::Time::currentTimeMillis());
        const auto g = (now * generationFactor)
                       ^ static_cast<std::uint64_t> (static_cast<std::int64_t> (firstTrackIndex))
                       ^ generationConstant;
        // The mix can come out as 0; the constant is nonzero and takes its place.
        return g == 0 ? generationConstant : g;
    }
} // namespace

//==============================================================================
//==============================================================================
// The check and the preparation

bool EditModule::checkSessionRequest (const MultiSessionSpec& request, juce::String& errorText)
{
    // First step of an open: every refusal up to resetSession() leaves the session that is open as
    // it was, and what passes is stored in multiRequest. prepareClipsAtLiveRate(),
    // beginMultiSession() and finishMultiSession() follow in that order and work from that stored
    // request.
    if (editorStuck.load())
    {
        errorText = formatMessage ("editing-stopped-restart", { { "clip", "these clips" } });
        return false;
    }

    const auto began = highResolutionMs();
    {
        const juce::ScopedLock sl (lock);
        // Cleared before anything else is tried, so that openFailureMessage() does not blame a
        // clip of this request for a file an earlier one left marked.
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

    // File lanes run without an editor, so only the other sessions need the file.
    if (! request.fileLanes && ! request.editorFile.exists())
    {
        errorText = "The selected KIVO editor was not found.";
        return false;
    }

    // The distinct tracks in order of first appearance. A track's position here becomes its lane
    // and its place in the session: clips on tracks 5, 2, 5 give {5, 2}, so track 5 is lane 0 and
    // track 2 is lane 1.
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

        // The same limit as the general check below, tested here first so that the user reads a
        // sentence about Dubs.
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

    // From here on the earlier session is gone, so a later failure leaves no session to go back
    // to.
    resetSession();
    {
        const juce::ScopedLock sl (lock);
        // Emptied first, so no field of the earlier session survives. The single-clip fields are
        // filled from the first clip of the selection; the full list is kept in multiRequest.
        session.spec() = {};
        session.spec().sessionId = request.sessionId;
        session.spec().requestId = request.requestId;
        session.spec().editorFile = request.editorFile;
        session.spec().editorId = request.editorId;
        session.spec().editorVersion = request.editorVersion;
        session.spec().araClassName = request.araClassName;
        session.spec().projectId = request.projectId;
        session.spec().lifecycleId = request.lifecycleId;
        session.spec().tempo = request.tempo;
        session.spec().signatureNumerator = request.signatureNumerator;
        session.spec().signatureDenominator = request.signatureDenominator;
        session.spec().trackIndex = request.clips.front().trackIndex;
        session.spec().trackName = request.clips.front().trackName;
        session.spec().clipName = request.clips.front().clipName;
        session.spec().clipId = request.clips.front().clipId;
    }
    changes.forget();
    // Set before the clips are prepared, because prepareOneClip() passes the tag on with the
    // session folder. A request without an id gets the fixed tag "multi".
    session.setRequestTag (request.requestId.isNotEmpty() ? request.requestId : juce::String ("multi"));

    juce::String laneError;

    // One lane for each distinct track, not for each clip. This comes before the rate is chosen,
    // which goes through lane 0's region.
    if (! lanes.openLanes (static_cast<int> (trackIndices.size()), laneError))
    {
        errorText = "Could not map the KIVO Bridge shared region: " + laneError;
        return false;
    }

    std::string rateSource;
    const auto liveRate = lanes.region (0)->chooseProjectSampleRate (
        request.liveSampleRate, request.sampleRate, rateSource, { 1, 0 });

    // A rate of 0.5 or less counts as unreadable. The lanes are open by now, so the session is
    // closed rather than just refused.
    if (liveRate <= 0.5)
    {
        errorText = "KIVO could not read Live's sample rate from the KIVO Bridge. Leave the Bridge on the "
                    "track, then try again.";
        closeSession();
        return false;
    }

    const auto* row = editorRow (request.editorId);
    // Held to the end, so that the options and the whole stored request change together for
    // whoever reads them under the lock.
    const juce::ScopedLock sl (lock);
    session.setOptions (request.sameMajorMinorAccepted,
                        row != nullptr && row->warpRegions && row->groupApply);
    // Starting from an empty request also drops the Guides prepared for an earlier one.
    multiRequest = {};
    multiRequest.spec = request;
    multiRequest.trackIndices = std::move (trackIndices);
    multiRequest.liveRate = liveRate;
    multiRequest.openBeganMs = began;
    // Zero means not prepared yet; beginMultiSession() then counts the time up to its own start of
    // measuring as preparation.
    multiRequest.preparedMs = 0.0;
    return true;
}

bool EditModule::prepareOneClip (const ClipSpec& clip, PreparedClip& prepared, juce::String& errorText) const
{
    // Serves both the first open and a clip added later. The result is written to prepared only on
    // success, so a failed call leaves the caller's object unchanged.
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
        // Before the session is open, rate and tempo come from the checked request; afterwards
        // from the session, so an added clip is converted on the same terms as the clips already
        // there.
        rate = session.isOpen() ? session.clipRate() : multiRequest.liveRate;
        tempo = session.isOpen() ? session.clipTempo() : multiRequest.spec.tempo;
        folder = sessionFolder;
        tag = session.requestTag();
    }

    ClipPreparation::Result result;
    // Kept in a local so the map stays held while the raw pointer is in use. The values above were
    // copied, so the conversion runs without the lock and does not hold up the lane renderers.
    const auto map = tempoMap.get();

    if (! ClipPreparation::prepareClipAtLiveRate (
            input, { folder, tag }, rate, tempo, map.get(), result, errorText))
        return false;

    prepared.clip = clip;
    // The channel count found in the audio replaces the one in the request;
    // configureLaneRenderer() later sizes the lane by it.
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
    // Works on copies of the lists so the lock is not held during the conversion. On the first
    // failure it stops and may leave a partial list, which beginMultiSession() refuses because its
    // size no longer matches the request.
    prepared.clear();
    std::vector<ClipSpec> clips;
    std::vector<ClipSpec> guides;
    {
        const juce::ScopedLock sl (lock);
        clips = multiRequest.spec.clips;

        // Other sessions leave this list empty, so the Guide loop below does nothing for them.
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
    // Stored only once every clip and Guide has succeeded, so a failed run leaves no partial Guide
    // list in the request.
    multiRequest.preparedGuides = std::move (preparedGuides);
    multiRequest.preparedMs = highResolutionMs();
    return true;
}

//==============================================================================
// The editor session over every track

bool EditModule::beginMultiSession (const std::vector<PreparedClip>& prepared, juce::String& errorText)
{
    // Tested again, because a render may have got stuck since the request was checked.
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

    // The count must match exactly: three clips requested and two prepared end here. No lanes
    // means that no checked request has opened them.
    if (prepared.size() != requested || prepared.empty() || lanes.laneCount() < 1)
    {
        // A reason already given by the preparation is more exact than the general sentence, so it
        // is kept.
        if (errorText.isEmpty())
            errorText = couldNotPrepareText;

        closeSession();
        return false;
    }

    orvantide::ara::EditAraHost::MultiClipRequest editorRequest;
    {
        const juce::ScopedLock sl (lock);
        session.clearTracks();
        // Set before any clip is made, since makeClip() below is given the session's clip rate.
        session.setClipRateAndTempo (multiRequest.liveRate, multiRequest.spec.tempo);
        session.spec().sessionSampleRate = multiRequest.liveRate;

        for (const auto index : multiRequest.trackIndices)
        {
            // The session's size before the call serves as the lane number, so lanes run 0, 1, 2
            // in step with multiRequest.trackIndices. The editor request gets an empty track at
            // the same index.
            session.addTrack (static_cast<std::int32_t> (session.size()), index, {});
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

            // Without a match, position lies one past the last track, so the clip is left out
            // before it is used as an index.
            if (found == multiRequest.trackIndices.end())
                continue;

            auto& track = *session.trackAt (static_cast<int> (position));
            track.trackName = each.clip.trackName;
            editorRequest.tracks[position].name = each.clip.trackName;
            auto clip = SessionTracks::makeClip (each, session.clipRate());
            // The editor's clip is derived before the session's clip is moved away. Both lists
            // grow together, so the ids the host returns can be matched by index alone.
            editorRequest.tracks[position].clips.push_back (SessionTracks::editorClipFor (clip));
            track.clips.push_back (std::move (clip));
        }
    }

    // Calculated anew for each session and handed to every lane by startLanes(), before the
    // sessions with and without an editor part ways.
    generationBase = multiGenerationBase (prepared.front().clip.trackIndex);
    lanes.startLanes (generationBase);

    // A file-lane session goes its own way here, with its lanes started and its tracks filled but
    // no plug-in loaded.
    if (multiRequest.spec.fileLanes)
        return beginFileLanes (errorText);

    const auto* row = editorRow (multiRequest.spec.editorId);
    {
        const juce::ScopedLock sl (lock);
        // Must precede the lane setup below, which reads this mode for its pre-roll and block
        // size.
        host.setNonRealtime (row != nullptr && row->warpRegions && row->nonRealtimeMultiClip);
    }

    for (int lane = 0; lane < lanes.laneCount(); ++lane)
        configureLaneRenderer (lane);

    // Held through the load and the opening. openFailureMessage() takes it again on the same
    // thread, which works because the lock is re-entrant.
    const juce::ScopedLock sl (lock);

    if (! host.loadPlugin (
            multiRequest.spec.editorFile, multiRequest.liveRate, multiRequest.spec.araClassName))
    {
        // The host's own wording goes to the log, while the user gets a sentence chosen by whether
        // the file is still there: present but refused, or not found.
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

    // The size is compared because the loop below indexes trackIds by the session's track
    // position.
    if (! host.openMultiClipSession (editorRequest, trackIds, clipIds) || trackIds.size() != session.size())
    {
        appendApplyLog ("status: " + host.statusText());
        errorText = openFailureMessage (nullptr);
        closeSession();
        return false;
    }

    for (std::size_t t = 0; t < session.size(); ++t)
    {
        session.trackAt (static_cast<int> (t))->araTrackId = trackIds[t];

        for (std::size_t c = 0; c < session.trackAt (static_cast<int> (t))->clips.size(); ++c)
        {
            auto& clip = session.trackAt (static_cast<int> (t))->clips[c];
            // A clip the host returned no id for gets -1, which isClipUnchanged() answers with
            // false.
            clip.araClipId = c < clipIds[t].size() ? clipIds[t][c] : -1;
            clip.ready = true;
        }
    }

    // A start of 0 means no wait has begun, and finishMultiSession() then reports none.
    analysisWait = {};
    sessionClipCount = static_cast<std::int32_t> (multiRequest.spec.clips.size());
    sessionTrackCount = static_cast<std::int32_t> (multiRequest.trackIndices.size());

    const auto now = highResolutionMs();
    // Splits the time so far into two parts. With the check begun at 1000 ms, the clips ready at
    // 3500 and now at 9000, the line reads 2500 ms for preparing and 5500 ms for the editor.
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
    // Brings one lane's renderer to its state before playing: loading and not engaged.
    // finishMultiSession() or startNewTrackLane() marks it ready and starts it.
    const juce::ScopedLock sl (lock);
    auto* renderer = lanes.renderer (lane);

    if (renderer == nullptr)
        return;

    // The widest clip decides: counts of 1 and 2 give 2, an unknown count of 0 counts as 1, and 6
    // is held to 2. A lane with no session track stays at 1.
    int channels = 1;

    if (lane < static_cast<int> (session.size()))
        for (const auto& clip : session.trackAt (lane)->clips)
            channels = std::max (channels, clip.clip.channelCount > 0 ? clip.clip.channelCount : 1);

    renderer->setChannels (std::clamp (channels, 1, 2));
    renderer->setBlockHint (renderBlockHint());
    // Only an editor running in non-realtime mode gets the half second of pre-roll.
    renderer->setPreRollSeconds (! session.isFileLanes() && host.isNonRealtime() ? 0.5 : 0.0);
    renderer->setSessionState (EditSessionState::loadingEditor);
    renderer->setEngaged (false);
    renderer->setFlags (engagement.isListeningToOriginal() ? 1u : 0u);
    // One source serves both playing and preview, so the two render the track through the same
    // object.
    const auto source = std::make_shared<TrackLaneSource> (lock, host, session, editorStuck, lane);
    renderer->setRealtimeSource (source);
    renderer->setPreviewSource (source);
    renderer->setPreviewObjectName (previewObjectName);
}

bool EditModule::finishMultiSession (juce::String& errorText)
{
    // Last step of the open: it wires the editor, starts the lanes and only then declares the
    // session open. It runs for file lanes too, skipping what needs an editor.
    const auto started = highResolutionMs();
    {
        const juce::ScopedLock sl (lock);

        // The session may have been closed since beginMultiSession() returned, so its contents are
        // checked again before anything is started.
        if (session.isFileLanes() && session.empty())
        {
            errorText = "KIVO closed while the clips were being prepared.";
            return false;
        }

        if (! session.isFileLanes() && (! host.hasSession() || session.empty()))
        {
            errorText = "KIVO closed while the editor was opening.";
            return false;
        }

        // A file-lane session has no editor to wait for or to wire.
        if (! session.isFileLanes())
        {
            // The host gets a limit that grows with the clips: four clips give 4 * 3000 + 15000 =
            // 27000.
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
        // Ranges and ready flags are set before any renderer starts, so the first block already
        // has them. File lanes get the flags too, though no editor is loaded.
        updateLaneClipRanges (lane);

        if (auto* renderer = lanes.renderer (lane))
        {
            renderer->setEditorLoaded (true);
            renderer->setAraReady (true);
        }

        const juce::ScopedLock sl (lock);

        if (lane < static_cast<int> (session.size()))
            watch.resetLane (lane, nowMs);
    }

    watch.setNeedsUpdate (false);
    // Set before the renderers start, and for file lanes as well, so the facade looks clips up in
    // the track list rather than in the single-clip request.
    session.setMultiClip (true);

    for (int lane = 0; lane < lanes.laneCount(); ++lane)
        if (auto* renderer = lanes.renderer (lane))
            renderer->start();

    restartBridgeWatch();
    // Last of the session flags, so isSessionOpen() does not answer true while lanes are still
    // being started. From here prepareOneClip() takes rate and tempo from the session.
    session.setOpen (true);
    // The state is marked first, then carried to the lanes, which were set up as not engaged.
    engagement.markEngaged (true);
    engagement.applyToLanes();

    status ("KIVO session ready: " + juce::String (sessionClipCount) + " clip(s) on "
            + juce::String (sessionTrackCount) + " track(s). Bridges engaged.");

    juce::String line;
    {
        // The text is completed and copied under the lock, because openTimingLine() may read it;
        // the log file is written after the lock is released.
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
    // Does for one lane what finishMultiSession() does for all. Called once the new clip is in the
    // session, so the ranges include it before the renderer starts.
    if (auto* renderer = lanes.renderer (lane))
    {
        renderer->setEditorLoaded (true);
        renderer->setAraReady (true);
    }

    {
        const juce::ScopedLock sl (lock);

        if (lane < static_cast<int> (session.size()))
            watch.resetLane (lane, juce::Time::currentTimeMillis());
    }

    updateLaneClipRanges (lane);

    if (auto* renderer = lanes.renderer (lane))
        renderer->start();

    refreshLaneEngagement (lane);
}

bool EditModule::addTracks (const ClipSpec& wanted, juce::String& errorText)
{
    // Adds one clip to the open session, on its track's lane or on a new one. The clip joins the
    // session's list only after the editor has accepted it.
    if (session.isFileLanes())
    {
        errorText = stopAligningText;
        return false;
    }

    if (! session.isMultiClip() || ! session.isOpen())
    {
        errorText = chooseClipsFirstText;
        return false;
    }

    {
        const juce::ScopedLock sl (lock);
        // Counts clips over all tracks, since the limit is for the session: with the maximum
        // already held, one more is refused even on an empty track.
        std::size_t count = 0;

        for (const auto& track : session)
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

    // Done outside the lock, before a lane or the editor is touched, so a clip that cannot be
    // prepared changes nothing in the session.
    if (! prepareOneClip (wanted, prepared, errorText))
    {
        if (errorText.isEmpty())
            errorText = "KIVO could not establish the Arrangement range of " + wanted.clipName + ".";

        return false;
    }

    int lane = -1;
    {
        const juce::ScopedLock sl (lock);

        // A Live track that already has a lane keeps it; only a track not yet in the session needs
        // another.
        for (const auto& track : session)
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
            // The track joins the session before the lane is configured, so the block size already
            // counts it.
            session.addTrack (lane, wanted.trackIndex, wanted.trackName);
        }

        configureLaneRenderer (lane);
        const auto hint = renderBlockHint();

        // The block size depends on the number of tracks, so the older lanes need the new value
        // too: at 48000 Hz in non-realtime mode, going from two tracks to three raises it from
        // 2048 to 3072 frames.
        for (int each = 0; each < lanes.laneCount(); ++each)
            if (auto* renderer = lanes.renderer (each))
                renderer->setBlockHint (hint);
    }

    {
        const juce::ScopedLock sl (lock);
        auto& track = *session.trackAt (lane);

        // True for a new track, and for one the editor dropped when removeClip() took out its
        // clip; either is made in the editor before it can take a clip.
        if (track.araTrackId < 0)
        {
            track.araTrackId = host.addTrack (track.trackName);

            if (track.araTrackId < 0)
            {
                errorText = "KIVO could not add the track " + track.trackName + " to the editor.";
                return false;
            }
        }

        auto clip = SessionTracks::makeClip (prepared, session.clipRate());
        clip.araClipId = host.addClip (track.araTrackId, SessionTracks::editorClipFor (clip));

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
    // Takes one clip out of the editor and then out of the session, in that order, so a refusal by
    // the editor leaves the session's list as it was. The lane itself stays.
    if (session.isFileLanes())
    {
        errorText = stopAligningText;
        return false;
    }

    if (! session.isMultiClip() || ! session.isOpen())
    {
        errorText = chooseClipsFirstText;
        return false;
    }

    int lane = -1;
    juce::String name;
    {
        const juce::ScopedLock sl (lock);

        for (auto& track : session)
        {
            const auto found = std::find_if (track->clips.begin(),
                                             track->clips.end(),
                                             [&wanted] (const SessionClip& clip)
                                             { return clip.clip.clipId == wanted.clipId; });

            if (found == track->clips.end())
                continue;

            // Copied now because the erase below destroys the clip, while the name is still needed
            // for the closing status.
            name = found->clip.clipName;

            if (! host.removeClip (found->araClipId))
            {
                errorText = "KIVO could not take " + name + " out of the editor.";
                return false;
            }

            track->clips.erase (found);
            lane = track->lane;

            // The editor may drop a track along with its clip. Its id is then set to -1, so
            // addTracks() makes the track again instead of using an id the editor no longer knows.
            const auto ids = host.trackIds();

            if (std::find (ids.begin(), ids.end(), track->araTrackId) == ids.end())
                track->araTrackId = -1;

            break;
        }
    }

    // Still -1 when no track held the clip; the editor was not asked for anything in that case.
    if (lane < 0)
    {
        errorText = "That clip is not in this edit.";
        return false;
    }

    // Without this the lane would keep the ranges it had with the clip still in place.
    updateLaneClipRanges (lane);
    status (name + " was removed. Nothing in Live changed.");
    return true;
}

//==============================================================================
// What the session says of itself

juce::String EditModule::openFailureMessage (const ClipSpec* clip)
{
    // Chooses the sentence for a failed open. A caller that was adding one clip passes it and gets
    // it named; an open of the whole selection passes null and the clip is searched for.
    const juce::ScopedLock sl (lock);

    // A file the editor found unsuitable is named by the clip that reads it.
    if (host.isPluginIncompatible())
    {
        if (clip != nullptr)
            return formatMessage ("open-clip-longer-than-file", { { "clip", clipLabel (*clip) } });

        const auto shortPath = host.pendingUnsuitablePluginText();

        for (const auto& track : session)
            for (const auto& each : track->clips)
                if (shortPath.isNotEmpty() && each.editableFile.getFullPathName().endsWith (shortPath))
                    return formatMessage ("open-clip-longer-than-file",
                                          { { "clip", clipLabel (each.clip) } });
    }

    return formatMessage ("editor-cant-open", { { "editor", host.pluginName() } });
}

int EditModule::renderBlockHint() const
{
    // Real-time rendering and file lanes use the fixed size; only non-realtime rendering gets
    // blocks that grow with the number of tracks.
    if (session.isFileLanes() || ! host.isNonRealtime())
        return realtimeBlockFrames;

    // An empty session counts as one track.
    const auto trackCount = std::max<std::size_t> (1, session.size());
    const auto seconds =
        std::max (leastBlockSeconds, static_cast<double> (trackCount) * tracksPerBlockSeconds);
    const auto rate = session.clipRate() > 0.0 ? session.clipRate() : 48000.0;
    // Three tracks at 48000 Hz give 0.064 s, or 3072 frames; one track at 44100 Hz gives 1882,
    // raised to 2048. The tiny subtraction keeps a rounding error just above a whole number from
    // adding a frame.
    return std::max (realtimeBlockFrames, static_cast<int> (std::ceil (seconds * rate - 1.0e-9)));
}

juce::String EditModule::openTimingLine() const
{
    // Returns a copy made under the lock, since finishMultiSession() still appends to the text.
    const juce::ScopedLock sl (lock);
    return openTiming;
}
} // namespace orvantide::edit
