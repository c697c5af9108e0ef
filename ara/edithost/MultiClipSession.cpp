/*
 * Builds, edits and tears down a session of tracks and clips whose plug-in instances are bound to
 * one ARA document. Opening has two stages: checkRequest validates the request and opens the
 * source readers without touching the model, then build consumes those readers to create the
 * model, bind and prepare the instances and start analysis. Later clip changes release the
 * affected tracks, alter renderers and model, and prepare the tracks again. The first track plays
 * through the plug-in's main binding, so it takes part in each of these changes and is never
 * removed on its own.
 */
#include "ara/edithost/MultiClipSession.h"

#include "ara/HostPlayHead.h"
#include "ara/InstanceBlockRender.h"
#include "ara/edithost/EditDocument.h"
#include "ara/edithost/EditPlugin.h"

namespace orvantide::ara::edit_ara
{
MultiClipSession::MultiClipSession (EditPlugin& pluginIn,
                                    EditDocument& documentIn,
                                    juce::AudioFormatManager& formatsIn,
                                    int& nextObjectIdIn,
                                    OpenReport& reportIn)
    : plugin (pluginIn)
    , document (documentIn)
    , formats (formatsIn)
    , nextObjectId (nextObjectIdIn)
    , report (reportIn)
{
}

MultiClipSession::~MultiClipSession() = default;

// Runs the cheap checks first and opens files last. On failure, status holds the reason, and
// readers opened so far stay in the caller's container.
bool MultiClipSession::checkRequest (const MultiClipRequest& request,
                                     const EditPlugin& plugin,
                                     juce::AudioFormatManager& formats,
                                     OpenReport& report,
                                     Readers& readers,
                                     juce::String& status)
{
    if (! plugin.hasFactory())
    {
        status = "Load a plug-in before opening a session.";
        return false;
    }

    const auto clipCount = request.clipCount();

    // A request without tracks has no clips either, so it stops here; build relies on this when it
    // takes the front track.
    if (clipCount == 0 || request.sampleRate <= 0.0)
    {
        status = "A multi-clip session needs at least one clip and a sample rate.";
        return false;
    }

    if (static_cast<int> (request.tracks.size()) > maxSessionTracks || clipCount > maxSessionClips)
    {
        status = "KIVO opens up to " + juce::String (maxSessionTracks) + " tracks and "
                 + juce::String (maxSessionClips) + " clips at once.";
        return false;
    }

    // The total alone does not show an empty track: two tracks with 2 and 0 clips pass the count
    // check with 2.
    for (const auto& track : request.tracks)
        if (track.clips.empty())
        {
            status = "Track " + track.name + " has no clips.";
            return false;
        }

    // Stretching is checked for the whole request before the first source is opened, so an
    // unsuitable last clip costs no file access.
    for (const auto& track : request.tracks)
        for (const auto& clip : track.clips)
            if (! EditClip::checkStretch (clip, plugin.factory(), plugin.name(), report, status))
                return false;

    for (const auto& track : request.tracks)
    {
        // Readers are stored in request order, and buildModel finds them again as readers[p][c].
        // The container must therefore be empty on entry, because this appends.
        auto& trackReaders = readers.emplace_back();

        for (const auto& clip : track.clips)
        {
            auto reader = EditClip::openSource (clip, request.sampleRate, formats, report, status);

            if (reader == nullptr)
                return false;

            trackReaders.push_back (std::move (reader));
        }
    }

    return true;
}

// On failure, step names the stage that was reached and status the reason. Tracks already added to
// the session stay there; a false return does not tear them down.
bool MultiClipSession::build (const MultiClipRequest& request,
                              bool bindFirst,
                              Readers& readers,
                              juce::String& step,
                              juce::String& status)
{
    // Bound before the model, these go (before the document) when the build stops early.
    std::vector<InstanceBinding> early (request.tracks.size());

    if (bindFirst && ! bindEarlyInstances (request, early, step, status))
        return false;

    step = "building the clips' ARA model";
    // The rate must be set before the tracks are prepared, because prepareTrack reads it back from
    // the plug-in.
    plugin.setSampleRate (request.sampleRate);
    buildModel (request, readers, early);

    step = "binding track 1 (" + request.tracks.front().name + ")";

    // Both calls rewrite step for each track they reach, so a failure names the right one. All
    // tracks are bound before the first is prepared.
    if (! bindMultiClipInstances (step, status) || ! prepareTracks (step, status))
        return false;

    step = "starting analysis";
    document.sendTiming();
    // Analysis comes last, once the whole model exists and each track has its instance.
    requestAnalysis();
    return true;
}

bool MultiClipSession::bindEarlyInstances (const MultiClipRequest& request,
                                           std::vector<InstanceBinding>& bindings,
                                           juce::String& step,
                                           juce::String& status)
{
    // The first track uses the main binding, so bindings[0] stays empty. With three tracks, this
    // fills entries 1 and 2, reported as tracks 2 and 3.
    for (std::size_t p = 1; p < request.tracks.size(); ++p)
    {
        step = "binding track " + juce::String (p + 1) + "'s plug-in instance before the ARA model";
        juce::String error;

        // Only binding order 0 is tried here, with one channel; the fallback through the other
        // orders belongs to bindTrackInstance.
        if (! plugin.createBoundInstance (0, 1, document.controller(), bindings[p], error))
        {
            report.bindingFailed = true;
            status = "Plug-in did not bind to the ARA document for track " + request.tracks[p].name + ": "
                     + error + ".";
            return false;
        }
    }

    return true;
}

void MultiClipSession::buildModel (const MultiClipRequest& request,
                                   Readers& readers,
                                   std::vector<InstanceBinding>& early)
{
    auto& controller = document.controller();
    // The guard lives until the function returns, so the context, sequences and clips are all
    // created within one edit.
    const araport::EditGuard edit (controller);
    auto& context = document.createMusicalContext();

    for (std::size_t p = 0; p < request.tracks.size(); ++p)
    {
        const auto& spec = request.tracks[p];
        // Tracks and clips draw ids from the same counter, so their ids differ. With the counter
        // at 10, a track with two clips takes 10 and the clips 11 and 12. Only the first track is
        // marked as primary.
        auto track = std::make_unique<EditTrack> (nextObjectId++, spec.name, plugin.mainBinding(), p == 0);
        track->sequence = std::make_unique<SequenceRecord> (
            controller, document.references(), context, track->name, static_cast<int> (p));

        // Each reader moves into its clip, so the same readers cannot serve a second build.
        for (std::size_t c = 0; c < spec.clips.size(); ++c)
            track->clips.push_back (makeClip (*track, spec.clips[c], std::move (readers[p][c])));

        // Without early binding this moves in an empty binding, and bindTrackInstance creates the
        // instance later.
        if (p > 0)
            track->binding = std::move (early[p]);

        tracks.push_back (std::move (track));
    }
}

bool MultiClipSession::bindMultiClipInstances (juce::String& step, juce::String& status)
{
    // The main binding must exist before bindTracks, since the first track creates no instance of
    // its own. A failure here skips the other tracks.
    return plugin.bindMain (document.controller(), status) && bindTracks (step, status);
}

bool MultiClipSession::bindTracks (juce::String& step, juce::String& status)
{
    for (std::size_t p = 0; p < tracks.size(); ++p)
    {
        auto& track = *tracks[p];
        step = "creating and binding the plug-in instance for track " + juce::String (p + 1) + " ("
               + track.name + ")";
        const auto channels = track.clipChannels();

        if (! bindTrackInstance (track, channels, status))
        {
            // A message set further down is more precise, so the general one fills in only when
            // there is none.
            if (status.isEmpty())
                status = "The plug-in could not serve another track.";

            return false;
        }

        if (! bindFadeInstance (track, channels, track.needsFades(), status))
            return false;

        // Clips join the renderers only after the track's instance and any fade instance it needs
        // are bound.
        for (auto& clip : track.clips)
            track.addToRenderers (*clip);
    }

    return true;
}

bool MultiClipSession::prepareTracks (juce::String& step, juce::String& status)
{
    for (std::size_t p = 0; p < tracks.size(); ++p)
    {
        auto& track = *tracks[p];
        step = "preparing the plug-in for track " + juce::String (p + 1) + " (" + track.name + ")";

        if (! prepareTrack (track))
        {
            if (status.isEmpty())
                status = "The plug-in could not be prepared for a track.";

            return false;
        }
    }

    return true;
}

void MultiClipSession::requestAnalysis()
{
    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
            document.requestAnalysis (*clip->source);
}

std::unique_ptr<EditClip> MultiClipSession::makeClip (EditTrack& track,
                                                      const ClipSpec& spec,
                                                      std::unique_ptr<juce::AudioFormatReader> reader)
{
    const EditClip::Placing placing{ document,
                                     plugin.factory().supportedPlaybackTransformations(),
                                     plugin.isNonRealtime() };
    return std::make_unique<EditClip> (nextObjectId++, spec, std::move (reader), track, placing);
}

bool MultiClipSession::bindTrackInstance (EditTrack& track, int channels, juce::String& status)
{
    // The channel count is held to mono or stereo: 0 becomes 1 and 6 becomes 2.
    const auto c = std::clamp (channels, 1, 2);

    // An instance bound early or for a previous clip is kept, which lets addClip call this for a
    // track already in use.
    if (! track.isPrimary() && track.binding.instance == nullptr)
    {
        juce::StringArray failures;

        // Binding orders are tried in turn until one yields an instance. The failures are
        // collected for the log line or, when none works, for the status.
        for (int order = 0; order < EditPlugin::bindingOrderCount && track.binding.instance == nullptr;
             ++order)
        {
            juce::String error;

            if (! plugin.createBoundInstance (order, c, document.controller(), track.binding, error))
            {
                failures.add (juce::String (EditPlugin::bindingOrderName (order)) + ": " + error);
                continue;
            }

            // Order 0 is the default, so its success needs no log line.
            if (order == 0)
                continue;

            const auto position = static_cast<int> (
                std::find_if (
                    tracks.begin(), tracks.end(), [&track] (const auto& t) { return t.get() == &track; })
                - tracks.begin());
            report.logLines.add (
                "track " + juce::String (position + 1) + " (" + track.name
                + ") bound with: " + EditPlugin::bindingOrderName (order)
                + " (the default failed: " + failures.joinIntoString ("; ") + ")"
                + (track.binding.hasEditorRenderer ? "" : "; its note preview plays on the first track"));
        }

        if (track.binding.instance == nullptr)
        {
            report.bindingFailed = true;
            status = "Plug-in did not bind to the ARA document for track " + track.name
                     + ". Tried: " + failures.joinIntoString ("; ") + ".";
            return false;
        }
    }

    // The count only grows: adding a mono clip to a stereo track leaves it at 2.
    track.channels = std::max (track.channels, c);
    // A missing instance gives false without a status here; bindTracks then supplies a general
    // message.
    return track.instance() != nullptr;
}

bool MultiClipSession::bindFadeInstance (EditTrack& track, int channels, bool needed, juce::String& status)
{
    // A track has at most one fade instance, shared by its clips, so later calls succeed at once.
    if (! needed || track.fadeInstance != nullptr)
        return true;

    juce::StringArray failures;

    // Order 2 is tried first here, unlike for the track's main instance. Each attempt starts with
    // a fresh FadeInstance, so nothing from a failed binding carries over.
    for (const int order : { 2, 0, 1 })
    {
        auto fade = std::make_unique<FadeInstance>();
        juce::String error;

        if (plugin.createBoundInstance (order, channels, document.controller(), fade->binding, error))
        {
            // The fade instance only plays; it never takes part in editing.
            fade->binding.editorRenderer = nullptr;
            fade->binding.hasEditorRenderer = false;
            track.fadeInstance = std::move (fade);
            return true;
        }

        failures.add (juce::String (EditPlugin::bindingOrderName (order)) + ": " + error);
    }

    // This failure is reported as an unsuitable plug-in rather than as a failed binding, since the
    // track itself may already be bound.
    report.pluginUnsuitable = true;
    status = "The runtime could not bind a second " + plugin.name() + " instance for track " + track.name
             + "'s host fades (" + failures.joinIntoString ("; ") + "); its clips take Consolidate.";
    return false;
}

bool MultiClipSession::prepareTrack (EditTrack& track)
{
    if (! track.prepare (plugin.sampleRate(), plugin.blockSize(), plugin.isNonRealtime()))
        return false;

    // The main buffers belong to the plug-in and serve the first track, so preparing any other
    // track leaves them alone.
    if (track.isPrimary())
        plugin.fitMainBuffers();

    return true;
}

int MultiClipSession::clipCount() const
{
    int clips = 0;

    for (const auto& track : tracks)
        clips += static_cast<int> (track->clips.size());

    return clips;
}

// Returns the new track's id, or -1 when the session is full. The track starts without an
// instance; adding its first clip binds one.
int MultiClipSession::addTrack (const juce::String& name)
{
    if (static_cast<int> (tracks.size()) >= maxSessionTracks)
        return -1;

    auto track = std::make_unique<EditTrack> (nextObjectId++, name, plugin.mainBinding(), false);
    {
        auto& controller = document.controller();
        const araport::EditGuard edit (controller);
        // Needs the musical context that build created. The size before the push is the new
        // track's order index: with three tracks present, it gets 3.
        track->sequence = std::make_unique<SequenceRecord> (controller,
                                                            document.references(),
                                                            *document.musicalContext(),
                                                            name,
                                                            static_cast<int> (tracks.size()));
    }
    tracks.push_back (std::move (track));
    return tracks.back()->id;
}

// Returns the clip's id or -1. An unknown track or a full session leaves status untouched; the
// other checks are given it to fill in.
int MultiClipSession::addClip (int trackId, const ClipSpec& spec, juce::String& status)
{
    auto* track = findTrack (trackId);

    if (track == nullptr || clipCount() >= maxSessionClips
        || ! EditClip::checkStretch (spec, plugin.factory(), plugin.name(), report, status))
        return -1;

    auto reader = EditClip::openSource (spec, plugin.sampleRate(), formats, report, status);

    if (reader == nullptr)
        return -1;

    auto clip = makeClip (*track, spec, std::move (reader));
    auto& primary = *tracks.front();
    // Both tracks are released before bindings or renderers change. The target may be the primary
    // itself, which is why the preparing below tests for that.
    primary.release();
    track->release();
    const bool bound = bindTrackInstance (*track, clip->channels, status)
                       && bindFadeInstance (*track, clip->channels, clip->hasBorders, status);

    if (bound)
        track->addToRenderers (*clip);

    // This runs whether or not binding worked, so a failed add still prepares again what was
    // released above.
    prepareTrack (primary);

    if (track != &primary)
        prepareTrack (*track);

    if (! bound)
    {
        // The clip has joined neither the renderers nor the track's list, so only its model
        // objects need undoing.
        clip->destroyModel (document.controller());
        return -1;
    }

    document.requestAnalysis (*clip->source);
    track->clips.push_back (std::move (clip));
    return track->clips.back()->id;
}

bool MultiClipSession::removeClip (int clipId)
{
    // The index is needed to keep the first track from being erased and to erase any other by
    // position.
    for (std::size_t t = 0; t < tracks.size(); ++t)
    {
        auto& track = *tracks[t];
        const auto found = std::find_if (track.clips.begin(),
                                         track.clips.end(),
                                         [clipId] (const auto& clip) { return clip->id == clipId; });

        if (found == track.clips.end())
            continue;

        auto& primary = *tracks.front();
        primary.release();
        track.release();
        // The order matters: the renderers let go of the clip's regions, then the model objects
        // go, and only then does erase free the clip.
        track.removeFromRenderers (**found);
        (*found)->destroyModel (document.controller());
        track.clips.erase (found);
        // The id is copied because the track may be erased below, which would leave the reference
        // dangling.
        const auto trackId = track.id;

        // An emptied first track stays, because tracks.front() must remain the primary; any other
        // track goes with its last clip.
        if (track.clips.empty() && t > 0)
        {
            // The instance goes before its sequence: nothing may render a region it lost.
            track.binding.instance.reset();
            track.fadeInstance.reset();
            {
                const araport::EditGuard edit (document.controller());
                track.sequence.reset();
                track.borderSequence.reset();
            }
            tracks.erase (tracks.begin() + static_cast<std::ptrdiff_t> (t));
        }

        prepareTrack (primary);

        // Looking the track up by id finds nothing if it was just erased. The primary is skipped
        // because it has already been prepared.
        if (auto* kept = findTrack (trackId); kept != nullptr && kept != &primary)
            prepareTrack (*kept);

        return true;
    }

    return false;
}

// Works in stages across all tracks: stop and empty the renderers, destroy the clips' models, drop
// the instances, then remove the sequences. Each stage finishes for every track before the next
// begins.
void MultiClipSession::tearDownTracks()
{
    for (const auto& track : tracks)
    {
        track->release();

        for (auto& clip : track->clips)
            track->removeFromRenderers (*clip);
    }

    {
        const araport::EditGuard edit (document.controller());

        for (const auto& track : tracks)
        {
            for (auto& clip : track->clips)
                clip->destroyModel (document.controller());

            track->clips.clear();
        }
    }

    // Instances bound to the document go before its sequences and its controller.
    for (const auto& track : tracks)
    {
        track->binding.instance.reset();
        track->fadeInstance.reset();
    }

    {
        const araport::EditGuard edit (document.controller());

        // The sequences are reset inside this edit so that clearing the list below does not
        // destroy them outside one.
        for (const auto& track : tracks)
        {
            track->borderSequence.reset();
            track->sequence.reset();
        }
    }

    tracks.clear();
}

// Selects all regions and valid sequences of the session in the plug-in's editor view. Returns
// false when the binding offers no such view.
bool MultiClipSession::select (const InstanceBinding& main)
{
    if (main.extension == nullptr || main.extension->editorView == nullptr)
        return false;

    std::vector<araport::PlaybackRegionRef> regions;
    std::vector<araport::RegionSequenceRef> sequences;

    for (const auto& track : tracks)
    {
        // A clip can contribute more than one region, so the region count may exceed the clip
        // count.
        for (const auto& clip : track->clips)
            clip->forEachRegion ([&regions] (araport::PlaybackRegionRef region)
                                 { regions.push_back (region); });

        if (track->sequence != nullptr && track->sequence->sequence->isValid())
            sequences.push_back (track->sequence->sequence->ref());
    }

    // The selection points into the two local vectors, so it is filled after they stop growing and
    // is valid only during the notification.
    araport::ViewSelection selection;
    selection.playbackRegionCount = static_cast<std::int32_t> (regions.size());
    selection.playbackRegions = regions.data();
    selection.regionSequenceCount = static_cast<std::int32_t> (sequences.size());
    selection.regionSequences = sequences.data();
    main.extension->editorView->notifySelection (&selection);
    return true;
}

std::vector<araport::AudioSourceRef> MultiClipSession::audioSources() const
{
    std::vector<araport::AudioSourceRef> sources;

    // Clips without a valid source are skipped, so the result can be shorter than the clip count
    // and does not line up with clipIds.
    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
            if (clip->source != nullptr && clip->source->audioSource->isValid())
                sources.push_back (clip->source->audioSource->ref());

    return sources;
}

std::vector<int> MultiClipSession::trackIds() const
{
    std::vector<int> ids;

    for (const auto& track : tracks)
        ids.push_back (track->id);

    return ids;
}

std::vector<std::vector<int>> MultiClipSession::clipIds() const
{
    std::vector<std::vector<int>> ids;

    for (const auto& track : tracks)
    {
        // A track without clips still gets an empty list, which keeps the entries in step with
        // trackIds.
        auto& trackClips = ids.emplace_back();

        for (const auto& clip : track->clips)
            trackClips.push_back (clip->id);
    }

    return ids;
}

// On a match, trackOut receives the owning track if the caller passed one; without a match it is
// left unchanged.
EditClip* MultiClipSession::findClip (int clipId, EditTrack** trackOut) const
{
    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
            if (clip->id == clipId)
            {
                if (trackOut != nullptr)
                    *trackOut = track.get();

                return clip.get();
            }

    return nullptr;
}

EditTrack* MultiClipSession::findTrack (int trackId) const
{
    for (const auto& track : tracks)
        if (track->id == trackId)
            return track.get();

    return nullptr;
}

std::int64_t MultiClipSession::latestClipEnd() const
{
    std::int64_t latest = 0;

    // The end is the frame after the last one: a clip starting at 1000 with length 500 gives 1500.
    // Without clips the result is 0.
    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
            latest = std::max (latest, clip->spec.projectStart + clip->spec.length);

    return latest;
}

std::int64_t MultiClipSession::earliestClipStart (std::int64_t fallback) const
{
    auto position = fallback;
    bool found = false;

    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
        {
            // The first clip replaces the fallback instead of being compared with it: fallback 0
            // with clips at 500 and 300 gives 300, not 0.
            position = found ? std::min (position, clip->spec.projectStart) : clip->spec.projectStart;
            found = true;
        }

    return position;
}

bool MultiClipSession::renderTrackAt (int trackId,
                                      float* const* out,
                                      int outChannels,
                                      std::int64_t position,
                                      int frames)
{
    auto* track = findTrack (trackId);
    auto* head = plugin.playHead();

    // A refusal returns before anything is written to out, so the caller must handle the buffer
    // itself.
    if (track == nullptr || head == nullptr || frames <= 0)
        return false;

    return track->renderAt (
        *head, plugin.blockSize(), plugin.sampleRate(), out, outChannels, position, frames);
}

// Renders the editor's preview without a position, unlike renderTrackAt. It refuses while Live
// plays, and also for a track that has not been prepared or has no preview.
bool MultiClipSession::renderTrackNext (int trackId, float* const* out, int outChannels, int frames)
{
    auto* track = findTrack (trackId);
    auto* head = plugin.playHead();

    if (track == nullptr || head == nullptr || frames <= 0 || head->livePlaying.load()
        || track->preparedChannels == 0)
        return false;

    auto* instance = track->instance();

    if (instance == nullptr || ! track->hasEditorPreview())
        return false;

    // The primary renders through the plug-in's main preview buffer, other tracks through their
    // own.
    auto& scratch = track->isPrimary() ? plugin.mainPreviewBuffer() : track->renderBuffer;
    InstanceBlockRender::processNext (*instance, scratch, plugin.blockSize(), out, outChannels, frames);
    return true;
}
} // namespace orvantide::ara::edit_ara
