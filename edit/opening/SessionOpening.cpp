// The openings of the KIVO edit engine's sessions: one clip, a selection of clips on up to 8
// tracks in one editor, and a selection on file lanes; the clips added and taken out while the
// editor is open; and the close. All on the message thread unless said otherwise.

#include "edit/opening/SessionOpening.h"

#include "edit/opening/BeatSampleConversion.h"
#include "edit/opening/ClipPreparation.h"
#include "messages/FormatMessage.h"
#include "plugins/IntegrationCatalog.h"
#include "records/AudioFileHelpers.h"
#include "records/SessionStore.h"

#include <algorithm>
#include <cmath>

using namespace orvantide::messages;
using namespace orvantide::records;

namespace orvantide::edit
{
namespace
{
    // Handed on with the analysis report of a single clip; several clips get a limit that grows
    // with their number, worked out in finishMultiSession.
    constexpr std::uint32_t analysisLimitMs = 15000;
    // Mixed into a multi-clip generation base and also returned in its place when the mix comes to
    // 0, so this value must itself stay nonzero.
    constexpr std::uint64_t generationConstant = 0x6F76656469740001ULL;
    constexpr std::uint64_t generationFactor = 0x9E3779B1ULL;
    constexpr const char* couldNotPrepareText = "KIVO could not prepare the clips.";
    constexpr const char* chooseClipsFirstText = "Choose clips on the KIVO panel first.";
    constexpr const char* stopAligningText = "Stop aligning first, then choose the clips again.";
    constexpr const char* tooManyDubsText =
        "TELVA lines up to 8 Dubs at once. Untick some, then align the rest in a second go.";

    // Stamps generations and the watch. It can jump when the system time is set, so durations are
    // measured with highResolutionMs instead.
    std::int64_t wallClockMs() { return juce::Time::currentTimeMillis(); }

    double highResolutionMs() { return juce::Time::getMillisecondCounterHiRes(); }

    juce::String tooManyClipsText()
    {
        return "KIVO opens up to " + juce::String (SessionOpening::maxSessionClips) + " clips at once.";
    }

    /** The editor's catalogue row: the same id, a KIVO row for Windows. */
    const orvantide::discovery::CatalogEntry* editorRow (const juce::String& editorId)
    {
        const auto* row = orvantide::discovery::findWindowsCatalogEntry (editorId.toStdString());
        // Null for an unknown id and for a row of another product. Callers read null as an editor
        // without warp regions or group Apply, so it is no error here.
        return row != nullptr && row->product == orvantide::discovery::CatalogProduct::edit ? row : nullptr;
    }

    /** The generation base of a single-clip session: never 0, so no lane reads as idle. */
    std::uint64_t sessionGenerationBase (std::int32_t trackIndex, std::int64_t clipStart)
    {
        // The clock moves up 8 bits, so two opens of the same clip at different milliseconds get
        // different bases. With track 2 and start 5, g is 2 ^ 5 = 7 and the base is t ^ 7. An
        // exclusive or gives 0 just when both sides are equal, hence the test below.
        const auto t = static_cast<std::uint64_t> (wallClockMs()) << 8;
        const auto g = static_cast<std::uint64_t> (static_cast<std::int64_t> (trackIndex))
                       ^ static_cast<std::uint64_t> (clipStart);
        return g == t ? EditLaneBank::nonzeroGeneration : (g ^ t);
    }

    /** A multi-clip session's generation base: never 0, so no lane reads as idle. */
    std::uint64_t multiGenerationBase (std::int32_t firstTrackIndex)
    {
        const auto now = static_cast<std::uint64_t> (juce::Time::currentTimeMillis());
        // The first track is mixed in as a sign-extended 64-bit value. Should the three parts
        // cancel out to 0, the constant is returned instead.
        const auto g = (now * generationFactor)
                       ^ static_cast<std::uint64_t> (static_cast<std::int64_t> (firstTrackIndex))
                       ^ generationConstant;
        return g == 0 ? generationConstant : g;
    }

    /** The Live tracks in the order the clips first name them: one lane each. */
    std::vector<std::int32_t> trackIndicesInOrder (const std::vector<ClipSpec>& clips)
    {
        std::vector<std::int32_t> trackIndices;

        // Clips on tracks 3, 1, 3 give the list 3, 1. A track's position in this list becomes its
        // lane number, so the order must not change once the lanes are set up.
        for (const auto& clip : clips)
            if (std::find (trackIndices.begin(), trackIndices.end(), clip.trackIndex) == trackIndices.end())
                trackIndices.push_back (clip.trackIndex);

        return trackIndices;
    }
} // namespace

SessionOpening::SessionOpening (Pieces pieces)
    : tempoMap (pieces.tempoMap)
    , lock (pieces.lock)
    , session (pieces.session)
    , lanes (pieces.lanes)
    , watch (pieces.watch)
    , host (pieces.host)
    , engagement (pieces.engagement)
    , changes (pieces.changes)
    , commit (pieces.commit)
    , fileLaneSet (pieces.fileLaneSet)
    , editorStuck (pieces.editorStuck)
    , logs (pieces.logs)
    , folders (pieces.folders)
    , sessionLanes (pieces.sessionLanes)
    , editor (pieces.editor)
    , group (pieces.group)
    , status (std::move (pieces.status))
{
}

//==============================================================================
// One clip

bool SessionOpening::beginSession (const SessionSpec& wanted, juce::String& errorText)
{
    // The check runs before resetSession, so a refusal here leaves an open session as it was.
    // After the reset the earlier session is gone, even if this open then fails.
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

    // The header is read from the file rather than taken from the request, since its rate decides
    // whether a conversion is needed. A zero or negative value in one of the four fields counts as
    // unreadable.
    const auto info = readAudioFileInfo (wanted.sourceFile);

    if (info.sampleRate <= 0.0 || info.channels <= 0 || info.lengthInSamples <= 0 || info.bitDepth <= 0)
    {
        errorText = "KIVO could not read the prepared clip.";
        return false;
    }

    // These start as the prepared file's own values; convertSessionClip replaces both when the
    // rates differ.
    auto sourceFile = wanted.sourceFile;
    auto channels = info.channels;

    if (! sampleRatesMatch (info.sampleRate, liveRate)
        && ! convertSessionClip (wanted, info, liveRate, rateSource, sourceFile, channels, errorText))
        return false;

    // The prepared file's original rate is passed even after a conversion, because a clip start
    // given in samples still counts in that rate and has to be scaled from it.
    placeSessionClip (sourceFile, channels, liveRate, info.sampleRate);

    // The length is tested again here because a beat span has just been turned into samples, and
    // that result can be 0 although the request passed the first check.
    if (session.spec().clipLength <= 0)
    {
        errorText = "KIVO could not establish the Arrangement clip range.";
        closeSession();
        return false;
    }

    // The lane comes after the placing and before the editor: its generation is derived from the
    // clip start that placeSessionClip has just settled.
    startSessionLane();

    // Held through the whole editor open. On failure openSessionEditor calls closeSession, which
    // takes the same lock again; that works because a JUCE critical section may be re-entered by
    // its own thread.
    const juce::ScopedLock sl (lock);
    return openSessionEditor (errorText);
}

bool SessionOpening::checkSessionWanted (const SessionSpec& wanted, juce::String& errorText) const
{
    // Tested before anything else, because resetSession leaves a stuck plug-in loaded and a new
    // session could not take its place.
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

    // Unlike the test of the audio file above, this accepts a folder too, since a plug-in bundle
    // can be one.
    if (! wanted.editorFile.exists())
    {
        errorText = "The selected KIVO editor was not found.";
        return false;
    }

    // The length may come in samples, or in beats with a tempo to convert them. A length of 0
    // samples with 8 beats at tempo 120 passes; the same 8 beats with tempo 0 are refused.
    if (! (wanted.clipLength > 0 || (wanted.lengthBeats > 0.0 && wanted.tempo > 0.0))
        || wanted.channelCount <= 0)
    {
        errorText = "The prepared KIVO clip has incomplete audio metadata.";
        return false;
    }

    return true;
}

bool SessionOpening::openSessionLane (const SessionSpec& wanted,
                                      double& liveRate,
                                      std::string& rateSource,
                                      juce::String& errorText)
{
    juce::String laneError;

    // One clip needs one lane. The mapped region is also where the rate is read next, so the lane
    // has to be open before the rate can be chosen.
    if (! lanes.openLanes (1, laneError))
    {
        errorText = "Could not map the KIVO Bridge shared region: " + laneError;
        return false;
    }

    // On the message thread the choice never waits: a Bridge's rate counts as published.
    liveRate = lanes.region (0)->chooseProjectSampleRate (
        wanted.liveSampleRate, wanted.sessionSampleRate, rateSource, { 1, 0 });

    // A rate of 0 means none was found; comparing with 0.5 avoids an exact test on a double.
    // Without a rate neither the clip's position nor its length can be put into samples.
    if (liveRate <= 0.5)
    {
        errorText = "KIVO could not read Live's sample rate from the KIVO Bridge. Leave the Bridge on the "
                    "track, then try again.";
        return false;
    }

    return true;
}

bool SessionOpening::convertSessionClip (const SessionSpec& wanted,
                                         const AudioFileInfo& info,
                                         double liveRate,
                                         const std::string& rateSource,
                                         juce::File& sourceFile,
                                         int& channels,
                                         juce::String& errorText)
{
    // The copy goes to the commit folder, or beside the prepared clip when no commit folder is
    // set.
    const auto folder =
        folders.commitBase() != juce::File() ? folders.commitBase() : wanted.sourceFile.getParentDirectory();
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
    // The caller's file and channel count change only after a conversion that worked, so a failed
    // one leaves them describing the prepared clip.
    sourceFile = target;
    channels = converted.channels;
    return true;
}

void SessionOpening::placeSessionClip (const juce::File& sourceFile,
                                       int channels,
                                       double liveRate,
                                       double fileRate)
{
    // The file, its rate and its position change under one lock, so a reader that takes the lock
    // never meets the new file with the old position.
    const juce::ScopedLock sl (lock);
    auto& spec = session.spec();
    spec.sourceFile = sourceFile;
    spec.channelCount = channels;
    spec.sessionSampleRate = liveRate;

    const auto map = tempoMap.get();

    // With a tempo the beats decide and a start given in samples is overwritten. Without one the
    // given start is scaled: 88200 at 44100 Hz becomes 88200 * 48000 / 44100 = 96000 at 48000 Hz.
    // Equal rates leave it alone.
    if (spec.tempo > 0.0)
        spec.clipStart = orvantide::edit::beatToSamples (map.get(), spec.startBeats, spec.tempo, liveRate);
    else if (! sampleRatesMatch (fileRate, liveRate))
        spec.clipStart = static_cast<std::int64_t> (std::llrint (spec.clipStart * liveRate / fileRate));

    // The start beat is passed along because, under a changing tempo, the same number of beats
    // lasts longer or shorter depending on where it begins. At a steady 120 BPM and 48000 Hz, 8
    // beats last 4 seconds, or 192000 samples.
    if (spec.lengthBeats > 0.0 && spec.tempo > 0.0)
        spec.clipLength = orvantide::edit::beatSpanToSamples (
            map.get(), spec.startBeats, spec.lengthBeats, spec.tempo, liveRate);
}

void SessionOpening::startSessionLane()
{
    // The base reads the clip start from the spec, so this must follow placeSessionClip; earlier
    // it would be built from a start not yet converted to Live's rate.
    sessionLanes.startLanes (sessionGenerationBase (session.spec().trackIndex, session.spec().clipStart));
    sessionLanes.configureOneClipLane();
}

bool SessionOpening::openSessionEditor (juce::String& errorText)
{
    // The caller holds the lock. The plug-in is loaded at the spec's session rate, which
    // placeSessionClip has set to Live's rate, and not at the rate the request arrived with.
    if (! host.loadPlugin (
            session.spec().editorFile, session.spec().sessionSampleRate, session.spec().araClassName))
    {
        // The host's status and the message are taken before closeSession, which unloads the
        // plug-in and empties the spec that holds the editor's name.
        logs.appendApplyLog ("status: " + host.statusText());
        errorText =
            formatMessage (session.spec().editorFile.exists() ? "editor-wont-load" : "editor-not-found",
                           { { "editor", session.spec().editorFile.getFileNameWithoutExtension() } });
        closeSession();
        return false;
    }

    host.setEditorSeconds (editorSecondsForKind (session.spec().editorId));
    host.setMelodyneEditor (session.spec().editorId.containsIgnoreCase ("melodyne"));

    // Filled from the spec as placeSessionClip left it, so start and length are samples at the
    // session rate and the source is the converted copy if one was made.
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
        logs.appendApplyLog ("status: " + host.statusText());
        errorText = formatMessage ("editor-cant-open", { { "editor", host.pluginName() } });
        closeSession();
        return false;
    }

    // A blank record lets isEditorSettled begin a new wait. A start of 0 later tells finishSession
    // that no analysis wait was begun.
    analysisWait = {};
    return true;
}

bool SessionOpening::isEditorSettled()
{
    const juce::ScopedLock sl (lock);
    // No session counts as settled, so a worker polling this stops at once when KIVO is closed
    // during the wait. finishSession then finds the session missing and reports it.
    return ! host.hasSession() || host.pollAnalysis (analysisWait);
}

bool SessionOpening::finishSession (juce::String& errorText)
{
    {
        const juce::ScopedLock sl (lock);

        // The message thread is free between the open and this step, so a close may have come in
        // between. Carrying on would engage a Bridge with no editor behind it.
        if (! host.hasSession())
        {
            errorText = "KIVO closed while the editor was opening.";
            return false;
        }

        if (analysisWait.startMs != 0)
            host.reportAnalysisWait (analysisWait, analysisLimitMs);

        analysisWait = {};
        host.notifyEditorSelection();
        editor.installCallbacks();

        const auto info = host.sessionInfo();

        // The host's own figures win where it gives them. A rate or channel count it does not
        // report leaves the value from the opening in place.
        if (info.sampleRate > 0.5)
            session.spec().sessionSampleRate = info.sampleRate;

        if (info.channels > 0)
            session.spec().channelCount = info.channels;
    }

    // This follows the update from the host, so that Apply works with the rate and channel count
    // the editor session really has.
    commit.setSessionMaterial (session.spec().sourceFile,
                               session.spec().clipStart,
                               session.spec().clipLength,
                               session.spec().sessionSampleRate,
                               session.spec().channelCount);

    auto* renderer = lanes.renderer (0);

    if (renderer != nullptr)
    {
        // Both marks are set and the watch is reset before the renderer starts, so its first block
        // already finds the editor loaded and ready.
        renderer->setEditorLoaded (true);
        renderer->setAraReady (true);
    }

    watch.resetAll (wallClockMs());

    if (renderer != nullptr)
        renderer->start();

    sessionLanes.restartWatch();
    // The session is marked open once the renderer has been started and the watch restarted; code
    // that tests the open mark can count on both.
    session.setOpen (true);
    engagement.setEngaged (true);
    status ("KIVO session ready. Bridge engaged.");
    return true;
}

//==============================================================================
// Closing

void SessionOpening::closeSession()
{
    // Read first, because resetSession clears the open mark and closeAll drops the lanes. The lane
    // count also catches an open that failed halfway, when lanes were mapped but the session was
    // never marked open.
    const bool hadSession = lanes.laneCount() > 0 || session.isOpen();
    resetSession();
    // The lanes go after resetSession has stopped their renderers. The opens call resetSession
    // alone and then ask for lanes themselves.
    lanes.closeAll();
    {
        const juce::ScopedLock sl (lock);
        session.spec() = {};
        session.setRequestTag ({});
    }
    sessionLanes.forgetGeneration();

    // Closing with nothing open (as every shutdown does) has nothing to tell.
    if (hadSession)
        status ("KIVO session closed.");
}

// Winds a session down from the outside in: the group, the watch and the renderers stop first,
// then the plug-in goes, then the clips they were reading. Another order would take audio or clips
// from a user still running. The spec, the request tag and the mapped lanes are left for the
// caller: closeSession clears them, while an open replaces them.
void SessionOpening::resetSession()
{
    {
        // A group under way ends with the session: its requests are withdrawn, its files go.
        const juce::ScopedLock sl (lock);
        group.endWithSession ("KIVO closed while Apply was rendering");
    }

    sessionLanes.stopWatch();
    engagement.setEngaged (false);
    engagement.setListenOriginal (false);
    sessionLanes.stopRenderers();

    {
        const juce::ScopedLock sl (lock);
        // The window goes before the plug-in that draws it, and it closes even when the plug-in is
        // stuck and has to stay loaded.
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

void SessionOpening::clearSessionClips()
{
    // Tracks and file lanes are emptied under one lock, so a reader that takes it does not find
    // lanes built from tracks that are gone.
    const juce::ScopedLock sl (lock);
    session.clear();
    fileLaneSet.clear();
}

double SessionOpening::editorSecondsForKind (const juce::String& editorId)
{
    // The word is looked for anywhere in the id, in upper or lower case; an editor without it gets
    // 0.
    return editorId.containsIgnoreCase ("voiceassist") ? 8.0 : 0.0;
}

//==============================================================================
// Several clips: the check and the preparation

bool SessionOpening::checkSessionRequest (const MultiSessionSpec& request, juce::String& errorText)
{
    // First step of opening several clips. It maps the lanes, settles the rate and stores the
    // request; prepareClipsAtLiveRate then makes the audio, beginMultiSession fills the lanes and
    // any editor, and finishMultiSession starts playback.
    if (editorStuck.load())
    {
        errorText = formatMessage ("editing-stopped-restart", { { "clip", "these clips" } });
        return false;
    }

    const auto began = highResolutionMs();
    {
        const juce::ScopedLock sl (lock);
        // openFailureMessage reads this mark to blame a clip. One left from an earlier open would
        // blame a clip of the new selection for a failure it had no part in.
        host.clearPluginIncompatible();
    }

    auto trackIndices = trackIndicesInOrder (request.clips);

    // The whole selection is judged before resetSession, so a refused choice leaves the session
    // the user has open untouched.
    if (refusesSelection (request, trackIndices, errorText))
        return false;

    resetSession();
    takeSelectionFacts (request);

    juce::String laneError;

    // One lane for each different track, not for each clip: five clips on two tracks open two
    // lanes.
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
    // Group Apply across the tracks needs both abilities in the catalogue row. An id without a row
    // gets neither.
    session.setOptions (request.sameMajorMinorAccepted,
                        row != nullptr && row->warpRegions && row->groupApply);
    // Emptied first, so nothing prepared for an earlier selection stays in the record that the
    // later steps read.
    multiRequest = {};
    multiRequest.spec = request;
    multiRequest.trackIndices = std::move (trackIndices);
    multiRequest.liveRate = liveRate;
    // The moment taken before the checks, so the time reported for preparing includes checking the
    // selection and mapping the lanes.
    multiRequest.openBeganMs = began;
    multiRequest.preparedMs = 0.0;
    return true;
}

// Returns true for a refusal, with the text set, and changes no session state. takeSelectionFacts
// relies on the first test, as it reads the front clip without checking.
bool SessionOpening::refusesSelection (const MultiSessionSpec& request,
                                       const std::vector<std::int32_t>& trackIndices,
                                       juce::String& errorText) const
{
    if (request.clips.empty())
    {
        errorText = "No clips were given to KIVO.";
        return true;
    }

    if (static_cast<int> (request.clips.size()) > maxSessionClips)
    {
        errorText = tooManyClipsText();
        return true;
    }

    // File lanes load no editor, so a missing editor file does not count against them.
    if (! request.fileLanes && ! request.editorFile.exists())
    {
        errorText = "The selected KIVO editor was not found.";
        return true;
    }

    if (request.fileLanes)
    {
        if (request.guideClips.empty())
        {
            errorText = "Click a clip on the track that should be the Guide.";
            return true;
        }

        // The same limit is tested again below for editor sessions; it comes first here so that
        // someone aligning reads about Dubs and not about lanes.
        if (trackIndices.size() > static_cast<std::size_t> (EditLaneBank::maxLanes))
        {
            errorText = tooManyDubsText;
            return true;
        }

        // A Dub is refused for sharing either the clip or the track with the Guide: with a Guide
        // on track 4, a different clip on track 4 is refused as well. Empty ids are not compared,
        // so two clips without ids on different tracks pass.
        for (const auto& guide : request.guideClips)
            for (const auto& clip : request.clips)
                if ((guide.clipId.isNotEmpty() && guide.clipId == clip.clipId)
                    || guide.trackIndex == clip.trackIndex)
                {
                    errorText = "The Guide's own track can't be a Dub. Untick it.";
                    return true;
                }
    }

    if (trackIndices.size() > static_cast<std::size_t> (EditLaneBank::maxLanes))
    {
        errorText = EditLaneBank::tooManyLanesText();
        return true;
    }

    // Every pair; a clip without an id names no clip, so two of them are two clips, not one
    // given twice.
    for (std::size_t i = 0; i < request.clips.size(); ++i)
        for (std::size_t j = i + 1; j < request.clips.size(); ++j)
            if (request.clips[i].clipId.isNotEmpty() && request.clips[i].clipId == request.clips[j].clipId)
            {
                errorText = "The same clip was given to KIVO twice.";
                return true;
            }

    return false;
}

// Fills the single-clip spec from the selection, with the first clip standing for the whole, so
// code that reads the spec works for both kinds of session. The clip list must not be empty.
void SessionOpening::takeSelectionFacts (const MultiSessionSpec& request)
{
    {
        const juce::ScopedLock sl (lock);
        auto& spec = session.spec();
        // Emptied before filling, so a position or source file from an earlier one-clip session
        // does not linger in fields that a selection leaves unset.
        spec = {};
        spec.sessionId = request.sessionId;
        spec.requestId = request.requestId;
        spec.editorFile = request.editorFile;
        spec.editorId = request.editorId;
        spec.editorVersion = request.editorVersion;
        spec.araClassName = request.araClassName;
        spec.projectId = request.projectId;
        spec.lifecycleId = request.lifecycleId;
        spec.tempo = request.tempo;
        spec.signatureNumerator = request.signatureNumerator;
        spec.signatureDenominator = request.signatureDenominator;
        spec.trackIndex = request.clips.front().trackIndex;
        spec.trackName = request.clips.front().trackName;
        spec.clipName = request.clips.front().clipName;
        spec.clipId = request.clips.front().clipId;
    }
    changes.forget();
    // The tag is never left empty, since prepareOneClip hands it to the preparation of the clip
    // files.
    session.setRequestTag (request.requestId.isNotEmpty() ? request.requestId : juce::String ("multi"));
}

// Serves both the opening of a selection and a clip added later. It fills the result only after
// the preparation has worked, so a failure leaves the caller's record as it was.
bool SessionOpening::prepareOneClip (const ClipSpec& clip,
                                     PreparedClip& prepared,
                                     juce::String& errorText) const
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
        // An added clip must match the clips already in the editor, so an open session's own rate
        // and tempo are used. While a selection is opening the session is not yet marked open, and
        // the stored request supplies them.
        rate = session.isOpen() ? session.clipRate() : multiRequest.liveRate;
        tempo = session.isOpen() ? session.clipTempo() : multiRequest.spec.tempo;
        folder = folders.commitBase();
        tag = session.requestTag();
    }

    ClipPreparation::Result result;
    // Kept in a local for the length of the call, because the preparation gets just a bare pointer
    // to the map.
    const auto map = tempoMap.get();

    if (! ClipPreparation::prepareClipAtLiveRate (
            input, { folder, tag }, rate, tempo, map.get(), result, errorText))
        return false;

    // The wanted clip is copied whole and then corrected with the channel count found in the
    // audio, which may differ from what the request said.
    prepared.clip = clip;
    prepared.clip.channelCount = result.channels;
    prepared.editableFile = result.editableFile;
    prepared.clipAudio = result.clipAudio;
    prepared.start = result.start;
    prepared.length = result.length;
    prepared.offset = result.offset;
    return true;
}

bool SessionOpening::prepareClipsAtLiveRate (std::vector<PreparedClip>& prepared, juce::String& errorText)
{
    // The first clip that fails ends the work and leaves the list short. beginMultiSession notices
    // by the count: if the third of five fails, 2 against 5 is refused there.
    prepared.clear();
    std::vector<ClipSpec> clips;
    std::vector<ClipSpec> guides;
    {
        const juce::ScopedLock sl (lock);
        // The lists are copied so the lock is free while audio is written; prepareOneClip takes it
        // briefly for itself.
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

    // The Guide and the finishing time are stored once every clip is done, so a failed run never
    // leaves half a Guide in the request.
    const juce::ScopedLock sl (lock);
    multiRequest.preparedGuides = std::move (preparedGuides);
    multiRequest.preparedMs = highResolutionMs();
    return true;
}

//==============================================================================
// The editor session over every track

bool SessionOpening::beginMultiSession (const std::vector<PreparedClip>& prepared, juce::String& errorText)
{
    // Tested again because preparing the clips lies between the first check and this step, and the
    // editor's state may have changed meanwhile.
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

    // A count that differs means the preparation stopped early. No lanes means the session was
    // closed since checkSessionRequest mapped them.
    if (prepared.size() != requested || prepared.empty() || lanes.laneCount() < 1)
    {
        // A text already set by the preparation names the actual trouble, so the general one fills
        // in only when there is none.
        if (errorText.isEmpty())
            errorText = couldNotPrepareText;

        closeSession();
        return false;
    }

    ara::EditAraHost::MultiClipRequest editorRequest;
    // The tracks must be in place before the lanes are configured, because configuring and opening
    // both go through the session's tracks.
    placePreparedClips (prepared, editorRequest);
    sessionLanes.startLanes (multiGenerationBase (prepared.front().clip.trackIndex));

    if (multiRequest.spec.fileLanes)
        return beginFileLanes (errorText);

    const auto* row = editorRow (multiRequest.spec.editorId);
    {
        const juce::ScopedLock sl (lock);
        // Decided before the plug-in is loaded in openEditorOnTracks. Both catalogue marks are
        // needed, and an editor without a row is set to false, which also undoes what an earlier
        // editor had.
        host.setNonRealtime (row != nullptr && row->warpRegions && row->nonRealtimeMultiClip);
    }

    for (int lane = 0; lane < lanes.laneCount(); ++lane)
        sessionLanes.configureTrackLane (lane);

    return openEditorOnTracks (editorRequest, errorText);
}

// Builds the session's tracks and the editor's request side by side in the same order, so one
// index names the same track in both and is its lane number. Clips on tracks 5, 2, 5 give lane 0
// two clips and lane 1 one. openEditorOnTracks depends on this when it hands out the editor's ids.
void SessionOpening::placePreparedClips (const std::vector<PreparedClip>& prepared,
                                         ara::EditAraHost::MultiClipRequest& editorRequest)
{
    const juce::ScopedLock sl (lock);
    session.clearTracks();
    // The rate has to be set before the clips are made below, as makeClip is given the session's
    // rate.
    session.setClipRateAndTempo (multiRequest.liveRate, multiRequest.spec.tempo);
    session.spec().sessionSampleRate = multiRequest.liveRate;

    for (const auto index : multiRequest.trackIndices)
    {
        // The size before adding is the new lane number: 0 for the first track, 1 for the second.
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

        if (found == multiRequest.trackIndices.end())
            continue;

        auto& track = *session.trackAt (static_cast<int> (position));
        track.trackName = each.clip.trackName;
        editorRequest.tracks[position].name = each.clip.trackName;
        auto clip = SessionTracks::makeClip (each, session.clipRate());
        // The editor's description is taken from the session's clip before that clip is moved
        // away, so both sides come from the same values.
        editorRequest.tracks[position].clips.push_back (SessionTracks::editorClipFor (clip));
        track.clips.push_back (std::move (clip));
    }
}

// Loads the editor, gives it the whole request and writes its ids back into the session's tracks.
// The lock is held throughout, so nobody who takes it sees clips with only part of their ids.
bool SessionOpening::openEditorOnTracks (const ara::EditAraHost::MultiClipRequest& editorRequest,
                                         juce::String& errorText)
{
    const juce::ScopedLock sl (lock);

    if (! host.loadPlugin (
            multiRequest.spec.editorFile, multiRequest.liveRate, multiRequest.spec.araClassName))
    {
        logs.appendApplyLog ("status: " + host.statusText());
        errorText =
            formatMessage (multiRequest.spec.editorFile.exists() ? "editor-wont-load" : "editor-not-found",
                           { { "editor", multiRequest.spec.editorFile.getFileNameWithoutExtension() } });
        closeSession();
        return false;
    }

    host.setEditorSeconds (editorSecondsForKind (multiRequest.spec.editorId));
    host.setMelodyneEditor (multiRequest.spec.editorId.containsIgnoreCase ("melodyne"));

    std::vector<int> trackIds;
    std::vector<std::vector<int>> clipIds;

    // The ids are matched to tracks by position, so an answer with another number of tracks is
    // treated as a failure even if the host reports success.
    if (! host.openMultiClipSession (editorRequest, trackIds, clipIds) || trackIds.size() != session.size())
    {
        logs.appendApplyLog ("status: " + host.statusText());
        // No single clip is known to be at fault here, so null makes openFailureMessage search the
        // tracks. It must run before closeSession clears them.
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
            // An id the editor did not return becomes -1, the same value that marks a refused clip
            // elsewhere, and keeps the loop inside the shorter list.
            clip.araClipId = c < clipIds[t].size() ? clipIds[t][c] : -1;
            clip.ready = true;
        }
    }

    analysisWait = {};
    sessionClipCount = static_cast<std::int32_t> (multiRequest.spec.clips.size());
    sessionTrackCount = static_cast<std::int32_t> (multiRequest.trackIndices.size());

    const auto now = highResolutionMs();
    // Without a recorded finishing time the whole span counts as preparation. With a start at
    // 1000, clips ready at 1800 and now at 3000, the line reads 800 ms for the clips and 1200 ms
    // for the editor.
    const auto preparedAt = multiRequest.preparedMs > 0.0 ? multiRequest.preparedMs : now;
    openTiming = juce::String (sessionClipCount) + " clip(s) on " + juce::String (sessionTrackCount)
                 + " track(s): clips prepared "
                 + juce::String (juce::roundToInt (preparedAt - multiRequest.openBeganMs))
                 + " ms, editor loaded and given the clips "
                 + juce::String (juce::roundToInt (now - preparedAt)) + " ms";
    return true;
}

// Last step of opening several clips, for editor and file-lane sessions alike. It runs after the
// wait for the editor, so it first makes sure the session still exists and then brings the lanes
// to life.
bool SessionOpening::finishMultiSession (juce::String& errorText)
{
    const auto started = highResolutionMs();
    {
        const juce::ScopedLock sl (lock);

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
            if (analysisWait.startMs != 0)
            {
                const auto elapsed = juce::Time::getMillisecondCounter() - analysisWait.startMs;
                // The limit grows with the selection: 3 clips give 3 * 3000 + 15000 = 24000 ms.
                host.reportAnalysisWait (analysisWait,
                                         static_cast<std::uint32_t> (sessionClipCount) * 3000u + 15000u);
                // Continues the timing line begun when the editor was opened; the lane time is
                // added at the end of this method.
                openTiming << ", analysis " << juce::String (elapsed) << " ms";
            }

            analysisWait = {};
            host.notifyEditorSelection();
            editor.installCallbacks();
        }
    }

    const auto nowMs = juce::Time::currentTimeMillis();

    for (int lane = 0; lane < lanes.laneCount(); ++lane)
    {
        sessionLanes.updateClipRanges (lane);

        if (auto* renderer = lanes.renderer (lane))
        {
            renderer->setEditorLoaded (true);
            renderer->setAraReady (true);
        }

        const juce::ScopedLock sl (lock);

        // The watch is reset just for lanes that have a track, so a lane without one gets no
        // record to be judged by.
        if (lane < static_cast<int> (session.size()))
            watch.resetLane (lane, nowMs);
    }

    // Every lane's clip ranges were updated in the loop above, so no update is owed when the watch
    // restarts.
    watch.setNeedsUpdate (false);
    session.setMultiClip (true);

    // A loop of its own: no lane starts playing until the ranges and marks of all lanes are set
    // and the session counts as multi-clip.
    for (int lane = 0; lane < lanes.laneCount(); ++lane)
        if (auto* renderer = lanes.renderer (lane))
            renderer->start();

    sessionLanes.restartWatch();
    session.setOpen (true);
    engagement.markEngaged (true);
    engagement.applyToLanes();

    status ("KIVO session ready: " + juce::String (sessionClipCount) + " clip(s) on "
            + juce::String (sessionTrackCount) + " track(s). Bridges engaged.");

    juce::String line;
    {
        const juce::ScopedLock sl (lock);
        openTiming << ", lanes started " << juce::String (juce::roundToInt (highResolutionMs() - started))
                   << " ms";
        // Copied out so that writing to the log happens after the lock is released.
        line = openTiming;
    }

    logs.appendOpenLog (line);
    return true;
}

//==============================================================================
// Clips added and taken out while the editor is open

bool SessionOpening::addTracks (const ClipSpec& wanted, juce::String& errorText)
{
    // Adds one clip, opening a lane only when its track has none yet. The refusals come first, so
    // no audio is prepared for a clip that cannot be taken.
    if (refusesAddedClip (wanted, errorText))
        return false;

    PreparedClip prepared;

    if (! prepareOneClip (wanted, prepared, errorText))
    {
        // A preparation that failed without a text of its own still has to give the user a reason.
        if (errorText.isEmpty())
            errorText = "KIVO could not establish the Arrangement range of " + wanted.clipName + ".";

        return false;
    }

    bool newTrack = false;
    const auto lane = laneForAddedClip (wanted, newTrack, errorText);

    if (lane < 0 || ! giveEditorTheClip (wanted, prepared, lane, errorText))
        return false;

    // A new lane starts after the editor has accepted the clip; a lane that was already playing
    // needs no start.
    if (newTrack)
        sessionLanes.startNewTrackLane (lane);

    status (wanted.clipName + " added. The editor is reading it.");
    return true;
}

// Tests file lanes first, because finishMultiSession marks those sessions multi-clip and open as
// well, and they would pass the second test.
bool SessionOpening::refusesAddedClip (const ClipSpec& wanted, juce::String& errorText) const
{
    if (session.isFileLanes())
    {
        errorText = stopAligningText;
        return true;
    }

    if (! session.isMultiClip() || ! session.isOpen())
    {
        errorText = chooseClipsFirstText;
        return true;
    }

    const juce::ScopedLock sl (lock);

    if (session.holdsClipId (wanted.clipId))
    {
        errorText = wanted.clipName + " is already in this edit.";
        return true;
    }

    // The clip is not yet counted, so a session holding exactly the limit is already full.
    if (session.clipCount() >= static_cast<std::size_t> (maxSessionClips))
    {
        errorText = tooManyClipsText();
        return true;
    }

    return false;
}

// Returns the lane already playing the clip's track, or opens one and configures it without
// starting it. The result is -1 when no lane could be had, and newTrack tells the caller whether a
// start is still due.
int SessionOpening::laneForAddedClip (const ClipSpec& wanted, bool& newTrack, juce::String& errorText)
{
    int lane = -1;
    {
        const juce::ScopedLock sl (lock);
        lane = session.laneOfTrackIndex (wanted.trackIndex);
    }

    newTrack = lane < 0;

    if (! newTrack)
        return lane;

    juce::String laneError;
    lane = lanes.addLane (laneError);

    if (lane < 0)
    {
        errorText = laneError;
        return -1;
    }

    {
        const juce::ScopedLock sl (lock);
        // The track is stored under the new lane's number, which giveEditorTheClip then uses to
        // look it up.
        session.addTrack (lane, wanted.trackIndex, wanted.trackName);
    }

    sessionLanes.configureTrackLane (lane);
    // Asked for after the new lane is configured and then given to every renderer, so the lanes
    // already playing follow the changed setup too.
    const auto hint = sessionLanes.renderBlockHint();

    for (int each = 0; each < lanes.laneCount(); ++each)
        if (auto* renderer = lanes.renderer (each))
            renderer->setBlockHint (hint);

    return lane;
}

// Hands the clip to the editor first and stores it in the session only with a valid id. A refused
// clip therefore never appears among the track's clips, where removal or Apply would look for it
// in the editor.
bool SessionOpening::giveEditorTheClip (const ClipSpec& wanted,
                                        const PreparedClip& prepared,
                                        int lane,
                                        juce::String& errorText)
{
    const juce::ScopedLock sl (lock);
    auto& track = *session.trackAt (lane);

    // A negative id means the editor does not have the track: it is new to the session, or
    // removeClip saw it disappear from the editor along with a clip.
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
        logs.appendApplyLog ("status: " + host.statusText());
        // The clip at fault is known here, so it is passed along and the search through the tracks
        // is skipped.
        errorText = openFailureMessage (&wanted);
        return false;
    }

    track.clips.push_back (std::move (clip));
    return true;
}

// Takes the clip out of the editor first and out of the session second, so a refusal by the editor
// leaves both as they were. The lane stays open even when its last clip goes, ready for another
// clip of that track.
bool SessionOpening::removeClip (const ClipSpec& wanted, juce::String& errorText)
{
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

            // Copied before the erase below destroys the clip, since the closing status still
            // needs the name.
            name = found->clip.clipName;

            if (! host.removeClip (found->araClipId))
            {
                errorText = "KIVO could not take " + name + " out of the editor.";
                return false;
            }

            track->clips.erase (found);
            lane = track->lane;

            // The editor may drop a track together with a clip. The stored id would then point at
            // nothing, so it is set to -1 and giveEditorTheClip adds the track afresh next time.
            const auto ids = host.trackIds();

            if (std::find (ids.begin(), ids.end(), track->araTrackId) == ids.end())
                track->araTrackId = -1;

            // The search ends with the first match; the erase has also made the iterators into
            // this clip list unusable.
            break;
        }
    }

    // The lane is set only after a removal, so -1 here means no track held the id.
    if (lane < 0)
    {
        errorText = "That clip is not in this edit.";
        return false;
    }

    // The lane's published ranges still include the removed clip until this call.
    sessionLanes.updateClipRanges (lane);
    status (name + " was removed. Nothing in Live changed.");
    return true;
}

//==============================================================================
// What the open says of itself

juce::String SessionOpening::openFailureMessage (const ClipSpec* clip)
{
    const juce::ScopedLock sl (lock);

    // A file the editor found unsuitable is named by the clip that reads it.
    if (host.isPluginIncompatible())
    {
        if (clip != nullptr)
            return formatMessage ("open-clip-longer-than-file", { { "clip", clipLabel (*clip) } });

        // The host gives just the end of a path, so files are compared by their ending. An empty
        // text would match every file and blame the first clip, which is why the loop rules it
        // out.
        const auto shortPath = host.pendingUnsuitablePluginText();

        for (const auto& track : session)
            for (const auto& each : track->clips)
                if (shortPath.isNotEmpty() && each.editableFile.getFullPathName().endsWith (shortPath))
                    return formatMessage ("open-clip-longer-than-file",
                                          { { "clip", clipLabel (each.clip) } });
    }

    // Also reached when the editor found a file unsuitable but no clip's path matched, so the user
    // gets the general text and not a wrong clip name.
    return formatMessage ("editor-cant-open", { { "editor", host.pluginName() } });
}

juce::String SessionOpening::openTimingLine() const
{
    const juce::ScopedLock sl (lock);
    return openTiming;
}

// The file-lane counterpart of openEditorOnTracks: it turns the tracks that placePreparedClips
// built into playable lanes and loads no plug-in. finishMultiSession completes the open in the
// same way for both.
bool SessionOpening::beginFileLanes (juce::String& errorText)
{
    bool built = false;
    std::size_t guideCount = 0;
    {
        const juce::ScopedLock sl (lock);
        session.setFileLanes (true);
        // The Guide is kept in the session beside the tracks and not among them, so it gets no
        // lane.
        session.guides() = multiRequest.preparedGuides;
        guideCount = session.guides().size();
        std::vector<FileLaneSet::Track> laneTracks;

        for (auto& track : session)
        {
            FileLaneSet::Track laneTrack;
            laneTrack.trackIndex = track->trackIndex;

            for (auto& clip : track->clips)
            {
                // No editor has to read the clip first, so it is ready as soon as its audio is
                // prepared.
                clip.ready = true;
                laneTrack.clips.push_back ({ clip.clip.clipId,
                                             clip.start,
                                             clip.length,
                                             clip.clip.gain,
                                             { clip.clipAudio.getFullPathName(), clip.start },
                                             {} });
            }

            laneTracks.push_back (std::move (laneTrack));
        }

        built = fileLaneSet.build (laneTracks, multiRequest.liveRate, errorText);
    }

    if (! built)
    {
        // A text set while building the lanes is more exact, so it is kept.
        if (errorText.isEmpty())
            errorText = "KIVO could not prepare the clips.";

        closeSession();
        return false;
    }

    // The renderers are set up outside the lock; each holds its lane's source itself.
    for (int lane = 0; lane < lanes.laneCount(); ++lane)
        if (auto* renderer = lanes.renderer (lane))
            fileLaneSet.configureRenderer (lane, *renderer, engagement.isListeningToOriginal());

    const juce::ScopedLock sl (lock);
    analysisWait = {};
    sessionClipCount = static_cast<std::int32_t> (multiRequest.spec.clips.size());
    sessionTrackCount = static_cast<std::int32_t> (multiRequest.trackIndices.size());
    // The line has no editor part, as none was loaded; finishMultiSession appends the lane time to
    // it.
    const auto preparedAt =
        multiRequest.preparedMs > 0.0 ? multiRequest.preparedMs : juce::Time::getMillisecondCounterHiRes();
    openTiming = juce::String (sessionClipCount) + " Dub clip(s) on " + juce::String (sessionTrackCount)
                 + " track(s), Guide " + juce::String (static_cast<int> (guideCount))
                 + " clip(s), file lanes: clips prepared "
                 + juce::String (juce::roundToInt (preparedAt - multiRequest.openBeganMs)) + " ms";
    return true;
}

StoredMultiRequest SessionOpening::storedMultiRequest() const
{
    const juce::ScopedLock sl (lock);
    // A copy made under the lock, so the caller's version stays whole while another selection is
    // being opened.
    return multiRequest;
}

double SessionOpening::selectionLiveRate() const
{
    const juce::ScopedLock sl (lock);
    return multiRequest.liveRate;
}

bool SessionOpening::isChangeTrackingOn() const
{
    const juce::ScopedLock sl (lock);
    return session.isChangeTrackingOn();
}

bool SessionOpening::isWindowRenderOn() const
{
    const juce::ScopedLock sl (lock);
    return session.isWindowRenderOn();
}
} // namespace orvantide::edit
