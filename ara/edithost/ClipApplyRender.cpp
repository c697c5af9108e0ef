/*
 * Renders one clip at a time to a WAV file, along one of three routes. A clip without apply
 * segments plays through its own track; one with them plays as temporary regions on a separate
 * plug-in instance; a part render plays the clip's source as a single such region. After begin or
 * beginPart, the caller repeats continueRender, which fills a buffer in passes and then lets
 * finish repair it, release the regions and write the file. These steps share the render state,
 * which drop ends on success, failure or cancel. The separate instance stays for later renders,
 * while endRender removes its sequence.
 */
#include "ara/edithost/ClipApplyRender.h"

#include "ara/InstanceBlockRender.h"
#include "ara/RenderWavWriter.h"
#include "ara/edithost/EditDocument.h"
#include "ara/edithost/MultiClipSession.h"
#include "ara/edithost/WarpSegments.h"
#include "records/AudioFileHelpers.h"

namespace orvantide::ara::edit_ara
{
namespace
{
    const juce::String applyName{ "KIVO Apply" };
    const juce::String noRenderableMaterial{ "Clip has no renderable material." };
    constexpr int applySequenceOrder = 8;
    constexpr double applyGapSeconds = 60.0;
    constexpr double preRollSeconds = 0.5;
    // A source needs more than this many frames before a part render leaves out its lead.
    constexpr std::int64_t partLeadMinimumSource = 64;
    constexpr int partLead = 7;
    constexpr float doubledSourceFloor = 0.0001f;
    constexpr float doubledTolerance = 0.000001f;

    /** What a clip render takes from the clip's source reader. */
    struct SourceShape
    {
        int channels = 1;
        double rate = 0.0;
        int bits = 32;
        std::int64_t length = 0;
        bool hasReader = false;
    };

    // Copies what a render needs under the reader lock, so the lock isn't held while the plug-in
    // renders. Without a reader the rate stays 0.0, which both begin and beginPart refuse.
    SourceShape shapeOfSource (SourceRecord& source, std::int32_t bitDepth)
    {
        SourceShape shape;
        const std::scoped_lock guard (source.readerLock);

        if (const auto* reader = source.reader.get())
        {
            shape.channels = std::max (1, static_cast<int> (reader->numChannels));
            shape.rate = reader->sampleRate;
            // Sources below 32 bits take the requested depth, so a 16-bit source with bitDepth 24
            // gives a 24-bit file; sources of 32 bits or more are written as 32.
            shape.bits = reader->bitsPerSample < 32 ? bitDepth : 32;
            shape.length = reader->lengthInSamples;
            shape.hasReader = true;
        }

        return shape;
    }
} // namespace

/** The one clip render for Apply that may exist at a time. */
struct ClipApplyRender::RenderState
{
    int clipId = -1;
    int trackId = -1;
    int channels = 1;
    int bitsPerSample = 24;
    std::int64_t length = 0;
    /** Where the render's first frame lies on the plug-in's timeline. */
    std::int64_t timelinePosition = 0;
    double sampleRate = 0.0;
    juce::File file;
    juce::AudioBuffer<float> output;
    // A reader of the render's own, apart from the source's shared one, so using it needs no
    // readerLock. Null when the file is gone or can't be opened.
    std::unique_ptr<juce::AudioFormatReader> comparisonReader;
    RenderProgress progress;
    // Set by a part render, while applyRegions belongs to a render of apply segments. With
    // neither, the clip's own track does the rendering, so these two also select the route in
    // renderBlock.
    std::unique_ptr<RegionRecord> partRegion;
    std::vector<std::unique_ptr<RegionRecord>> applyRegions;
    bool partRender = false;
    /** Source frames a part render leaves out and copies from the source instead. */
    int lead = 0;

    bool holdsRegions() const { return partRegion != nullptr || ! applyRegions.empty(); }

    template <typename Visit>
    void forEachRegion (Visit&& visit) const
    {
        if (partRegion != nullptr)
            visit (partRegion->region->ref());

        for (const auto& region : applyRegions)
            visit (region->region->ref());
    }
};

/** The further instance bound to the document that plays only a render's own regions, on a
    sequence of its own. */
struct ClipApplyRender::ApplyTrack
{
    int id = 0;
    std::unique_ptr<SequenceRecord> sequence;
    InstanceBinding binding;
    int channels = 1;
    // The channel count the instance is prepared for, 0 while its resources are released.
    int preparedChannels = 0;
    juce::AudioBuffer<float> renderBuffer;
};

ClipApplyRender::ClipApplyRender (MultiClipSession& sessionIn,
                                  EditPlugin& pluginIn,
                                  EditDocument& documentIn,
                                  juce::AudioFormatManager& formatsIn,
                                  int& nextObjectIdIn,
                                  int& doubledSamplesIn)
    : session (sessionIn)
    , plugin (pluginIn)
    , document (documentIn)
    , formats (formatsIn)
    , nextObjectId (nextObjectIdIn)
    , doubledSamples (doubledSamplesIn)
{
}

ClipApplyRender::~ClipApplyRender()
{
    // The regions must go first: they are removed through the Apply instance's renderer and lie in
    // its sequence, both of which the teardown destroys.
    drop();
    tearDownApplyTrack();
}

bool ClipApplyRender::isRenderingClip (int clipId) const
{
    return render != nullptr && render->clipId == clipId;
}

bool ClipApplyRender::start (int clipId,
                             bool partRender,
                             EditClip*& clip,
                             EditTrack*& track,
                             juce::String& status)
{
    // Only one render may exist, so the earlier one ends here even if the new one is then refused.
    drop();
    track = nullptr;
    clip = session.findClip (clipId, &track);

    // Apply-track regions need the document's musical context and the play head.
    const bool documentReady = plugin.playHead() != nullptr && document.musicalContext() != nullptr;

    if (clip == nullptr || clip->source == nullptr || (partRender && ! documentReady))
    {
        status = noClipToRender;
        return false;
    }

    return true;
}

std::unique_ptr<ClipApplyRender::RenderState>
ClipApplyRender::makeState (const EditClip& clip, const EditTrack& track, const juce::File& file) const
{
    auto state = std::make_unique<RenderState>();
    state->clipId = clip.id;
    state->trackId = track.id;
    state->file = file;

    // A missing file isn't an error: the render goes on without a comparison reader, and the
    // search for doubled samples is then skipped.
    if (clip.source->file.existsAsFile())
        state->comparisonReader = records::openCheckedReader (formats, clip.source->file);

    return state;
}

bool ClipApplyRender::begin (int clipId, const juce::File& file, std::int32_t bitDepth, juce::String& status)
{
    EditClip* clip = nullptr;
    EditTrack* track = nullptr;

    if (! start (clipId, false, clip, track, status))
        return false;

    const auto shape = shapeOfSource (*clip->source, bitDepth);

    if (clip->spec.length <= 0 || shape.rate <= 0.0 || shape.channels > 2)
    {
        status = noRenderableMaterial;
        return false;
    }

    auto state = makeState (*clip, *track, file);
    state->channels = shape.channels;
    state->bitsPerSample = shape.bits;
    state->length = clip->spec.length;
    state->timelinePosition = clip->spec.projectStart;
    state->sampleRate = shape.rate;

    // Apply segments decide the route. Without them no extra instance or region is needed, and the
    // timeline position stays the clip's own project start.
    if (clip->spec.applySegments.empty())
    {
        // The clip's own track renders it where it lies.
        render = std::move (state);
        rendering = true;
        status = "Rendering " + clip->name + " for Apply.";
        return true;
    }

    // start asks for these two only for part renders, so this route checks them itself before it
    // builds regions.
    if (document.musicalContext() == nullptr || plugin.playHead() == nullptr)
    {
        status = noClipToRender;
        return false;
    }

    if (! ensureApplyTrack (shape.channels, status))
        return false;

    // The regions go 60 seconds behind the last clip, clear of the session's own material. At
    // 48000 Hz that is 2880000 frames past the latest clip end. The position must be set before
    // the regions are added, as their shift is worked out from it.
    state->timelinePosition = session.latestClipEnd() + std::llrint (shape.rate * applyGapSeconds);
    addApplySegmentRegions (*state, *clip, static_cast<double> (shape.length) / shape.rate);
    // Set before the start, so that a failure there can replace it with its own message.
    status = "Rendering " + clip->name + " for Apply.";
    return startOnApplyTrack (std::move (state), shape.channels, status);
}

bool ClipApplyRender::beginPart (int clipId,
                                 const juce::File& file,
                                 std::int32_t bitDepth,
                                 juce::String& status)
{
    EditClip* clip = nullptr;
    EditTrack* track = nullptr;

    if (! start (clipId, true, clip, track, status))
        return false;

    const auto shape = shapeOfSource (*clip->source, bitDepth);

    // A failure always says why: the Apply track's own error, or the material.
    if (! shape.hasReader || shape.length <= 0 || shape.rate <= 0.0 || shape.channels > 2)
    {
        status = noRenderableMaterial;
        return false;
    }

    if (! ensureApplyTrack (shape.channels, status))
        return false;

    auto state = makeState (*clip, *track, file);
    state->channels = shape.channels;
    state->bitsPerSample = shape.bits;
    // A source of 48000 frames renders 47993 frames from source frame 7 on; one of 64 frames or
    // fewer renders whole, with no lead. The length must exclude the lead, since addPartRegion
    // sizes the region by it.
    state->lead = shape.length > partLeadMinimumSource ? partLead : 0;
    state->length = shape.length - state->lead;
    state->timelinePosition = session.latestClipEnd() + std::llrint (shape.rate * applyGapSeconds);
    state->sampleRate = shape.rate;
    state->partRender = true;
    addPartRegion (*state, *clip, shape.rate);
    status = "Rendering the source of " + clip->name + " for Apply.";
    return startOnApplyTrack (std::move (state), shape.channels, status);
}

// Creates the sequence on first use and again after endRender has removed it. Needs the Apply
// track and a musical context, and is called with an edit guard already open.
SequenceRecord& ClipApplyRender::applySequence()
{
    auto& apply = *applyTrack;

    if (apply.sequence == nullptr)
        apply.sequence = std::make_unique<SequenceRecord> (document.controller(),
                                                           document.references(),
                                                           *document.musicalContext(),
                                                           applyName,
                                                           applySequenceOrder);

    return *apply.sequence;
}

void ClipApplyRender::addApplySegmentRegions (RenderState& state, const EditClip& clip, double sourceSeconds)
{
    auto& controller = document.controller();
    const araport::EditGuard edit (controller);
    auto& sequence = applySequence();
    const auto supported = plugin.factory().supportedPlaybackTransformations();
    const auto& segments = clip.spec.applySegments;
    // Segments are timed on the project timeline, so this is the distance in seconds to the place
    // where they render. A clip at frame 96000 rendered at frame 4800000 with 48000 Hz is shifted
    // by 98 seconds.
    const auto shift =
        static_cast<double> (state.timelinePosition - clip.spec.projectStart) / state.sampleRate;

    for (std::size_t i = 0; i < segments.size(); ++i)
    {
        auto segment = segments[i];

        // The last segment plays one sample longer where the source allows, so that no gap
        // opens at the clip's end.
        if (i + 1 == segments.size())
            segment = WarpSegments::extendedByOneSample (segment, state.sampleRate, sourceSeconds);

        state.applyRegions.push_back (std::make_unique<RegionRecord> (
            controller,
            document.references(),
            *clip.modification,
            sequence,
            applyName,
            WarpSegments::placementOf (segment, i, segments.size(), supported, shift)));
    }
}

void ClipApplyRender::addPartRegion (RenderState& state, const EditClip& clip, double rate)
{
    auto& controller = document.controller();
    const araport::EditGuard edit (controller);
    auto& sequence = applySequence();
    // The region starts at the render position but reads the source from the lead on. Equal
    // playback and modification durations mean that it plays without stretching.
    RegionPlacement placement;
    placement.startInPlaybackTime = static_cast<double> (state.timelinePosition) / rate;
    placement.durationInModificationTime = static_cast<double> (state.length) / rate;
    placement.startInModificationTime = static_cast<double> (state.lead) / rate;
    placement.durationInPlaybackTime = placement.durationInModificationTime;
    state.partRegion = std::make_unique<RegionRecord> (
        controller, document.references(), *clip.modification, sequence, applyName, placement);
}

// Hands the finished state over as the current render. Regions are added to the renderer only
// while the instance's resources are released; preparing follows.
bool ClipApplyRender::startOnApplyTrack (std::unique_ptr<RenderState> state,
                                         int channels,
                                         juce::String& status)
{
    auto& apply = *applyTrack;
    apply.binding.instance->releaseResources();
    apply.preparedChannels = 0;
    state->forEachRegion ([&apply] (araport::PlaybackRegionRef region)
                          { apply.binding.playbackRenderer->addPlaybackRegion (region); });
    // The state must be in place before the instance is prepared: the pre-roll reads its position
    // from it, and a failure there calls drop, which can only release regions that the render
    // holds.
    render = std::move (state);
    rendering = true;
    return prepareApplyInstance (channels, status);
}

// Makes the extra instance once and keeps it for later renders, whatever their channel count;
// prepareApplyInstance sets the channels anew for each render.
bool ClipApplyRender::ensureApplyTrack (int channels, juce::String& status)
{
    if (applyTrack != nullptr)
        return true;

    auto track = std::make_unique<ApplyTrack>();
    track->id = nextObjectId++;
    juce::String error;

    // Tries the binding orders in turn and keeps the first that works. The track is stored only on
    // success, so a failed attempt leaves none behind and the next render tries again.
    for (int order = 0; order < EditPlugin::bindingOrderCount; ++order)
    {
        if (plugin.createBoundInstance (order, channels, document.controller(), track->binding, error))
        {
            // The Apply instance only plays the render's regions; it never edits.
            track->binding.editorRenderer = nullptr;
            track->binding.hasEditorRenderer = false;
            track->channels = std::clamp (channels, 1, 2);
            applyTrack = std::move (track);
            return true;
        }
    }

    status = "The plug-in could not serve Apply: " + error + ".";
    return false;
}

bool ClipApplyRender::prepareApplyInstance (int channels, juce::String& status)
{
    auto& apply = *applyTrack;
    auto& instance = *apply.binding.instance;
    const auto blockSize = plugin.blockSize();

    if (! EditPlugin::prepareFor (instance, channels, plugin.sampleRate(), blockSize, plugin.isNonRealtime()))
    {
        status = "The plug-in wouldn't take this clip's channels for Apply.";
        drop();
        return false;
    }

    apply.preparedChannels = channels;
    InstanceBlockRender::fitScratch (instance, apply.renderBuffer, blockSize, blockSize);

    // Half a second before the render's start lets the plug-in settle; its audio is dropped.
    const auto& state = *render;
    juce::AudioBuffer<float> scratch (channels, blockSize);

    // Counts up to the render's first frame without passing it. At 48000 Hz with blocks of 512, k
    // starts at -24000; 46 full blocks leave 448 frames, so the last block is cut to 448 and the
    // render follows on without a jump.
    for (auto k = -std::llrint (state.sampleRate * preRollSeconds); k < 0; k += blockSize)
    {
        const auto frames = static_cast<int> (std::min<std::int64_t> (-k, blockSize));
        InstanceBlockRender::renderAt (instance,
                                       apply.renderBuffer,
                                       blockSize,
                                       *plugin.playHead(),
                                       scratch.getArrayOfWritePointers(),
                                       channels,
                                       state.timelinePosition + k,
                                       frames);
    }

    return true;
}

// Renders frames counted from the start of the render, not of the timeline. Both the render passes
// and the repair of silent blocks come through here, so they play the same route.
bool ClipApplyRender::renderBlock (float* const* out, int channels, std::int64_t offset, int frames)
{
    const auto& state = *render;

    if (! state.holdsRegions())
        return session.renderTrackAt (state.trackId, out, channels, state.timelinePosition + offset, frames);

    auto& apply = *applyTrack;
    return InstanceBlockRender::renderAt (*apply.binding.instance,
                                          apply.renderBuffer,
                                          plugin.blockSize(),
                                          *plugin.playHead(),
                                          out,
                                          channels,
                                          state.timelinePosition + offset,
                                          frames);
}

// Maps a frame of the render to the source frame it should sound like, for comparison with the
// source. Returns -1 when the clip is no longer in the session.
std::int64_t ClipApplyRender::sourceFrame (std::int64_t outputFrame) const
{
    const auto& state = *render;

    // With a lead of 7, output frame 0 is source frame 7.
    if (state.partRender)
        return outputFrame + state.lead;

    const auto* clip = session.findClip (state.clipId);

    if (clip == nullptr)
        return -1;

    const auto& segments = state.applyRegions.empty() ? clip->spec.warpSegments : clip->spec.applySegments;

    if (segments.empty())
        return outputFrame + clip->spec.sourceOffset;

    // Segments are looked up in project time, so the clip's own start is used here even if the
    // regions play elsewhere on the timeline.
    const auto time = static_cast<double> (outputFrame + clip->spec.projectStart) / state.sampleRate;
    return WarpSegments::sourceFrameAt (segments, time, state.sampleRate);
}

// Does one step of the render. True with done still false means call again; done turns true once
// the file is written. A false result comes with a status text and leaves no render running.
bool ClipApplyRender::continueRender (double budgetMs, double editorSeconds, bool& done, juce::String& status)
{
    done = false;

    if (render == nullptr)
    {
        status = noRenderRunning;
        return false;
    }

    auto& state = *render;
    EditTrack* track = nullptr;
    const auto* clip = session.findClip (state.clipId, &track);

    // The state names the track it began on, so a clip that was removed or moved to another track
    // ends the render.
    if (clip == nullptr || track->id != state.trackId)
    {
        status = noClipToRender;
        drop();
        return false;
    }

    // Once all frames are there, the call skips the pass and goes straight to finish.
    if (state.length > 0 && state.progress.framesDone < state.length)
    {
        const auto pace =
            OfflineRender::paceFor (static_cast<double> (state.length) / state.sampleRate, editorSeconds);
        const OfflineRender::Shape shape{
            state.channels, state.length, plugin.blockSize(), state.sampleRate
        };
        const RenderBlockSource source =
            [this] (float* const* out, int channels, std::int64_t offset, int frames)
        { return renderBlock (out, channels, offset, frames); };

        if (! OfflineRender::renderPass (state.output, shape, pace, state.progress, budgetMs, source))
        {
            status = "Offline render failed mid-way.";
            drop();
            return false;
        }

        // A sliced render finishes in the next call, so that no call holds the lock for long.
        if (budgetMs >= 0.0)
            return true;
    }

    return finish (done, status);
}

// Repairs, writes and ends the render. The order matters: filling silent blocks renders again and
// so needs the regions, which are released straight afterwards.
bool ClipApplyRender::finish (bool& done, juce::String& status)
{
    auto& state = *render;
    const auto& clip = *session.findClip (state.clipId);
    const OfflineRender::Shape shape{ state.channels, state.length, plugin.blockSize(), state.sampleRate };
    const RenderBlockSource source = [this] (float* const* out, int channels, std::int64_t offset, int frames)
    { return renderBlock (out, channels, offset, frames); };
    const RenderPositionMapping mapping = [this] (std::int64_t frame) { return sourceFrame (frame); };

    if (! OfflineRender::repairSilentBlocks (
            state.output, shape, state.comparisonReader.get(), mapping, status, source))
    {
        drop();
        return false;
    }

    // Must be settled before releaseRegions, which empties applyRegions and would make a render of
    // apply segments look like one on the clip's own track.
    const auto& segments = state.applyRegions.empty() ? clip.spec.warpSegments : clip.spec.applySegments;
    const bool sourceAligned = state.partRender || segments.empty();
    releaseRegions();
    // Cleared even when the search below is skipped, so the count never carries over from an
    // earlier render.
    doubledSamples = 0;

    // Samples can be compared one to one only where output and source run in step, which warped or
    // segmented material doesn't.
    if (sourceAligned)
        repairDoubledSamples (state, clip);

    const auto written =
        RenderWavWriter::write (state.file, state.output, state.sampleRate, state.bitsPerSample, status);
    // This destroys the state, so the result of the write is kept in a local first.
    drop();
    done = written;
    return written;
}

// Replaces single samples that came out at twice the source's value, and puts the lead back in
// front of a part render. Works on the output buffer in place.
void ClipApplyRender::repairDoubledSamples (RenderState& state, const EditClip& clip)
{
    auto* reader = state.comparisonReader.get();

    if (reader == nullptr || static_cast<int> (reader->numChannels) != state.channels)
        return;

    // For a render of the clip itself the lead is 0, so this is just its length, read from the
    // clip's source offset; a part render reads from frame 0.
    const auto total = state.length + state.lead;
    juce::AudioBuffer<float> source (state.channels, static_cast<int> (total));
    source.clear();
    reader->read (
        &source, 0, static_cast<int> (total), state.partRender ? 0 : clip.spec.sourceOffset, true, true);

    // The lead of a part render is the source itself.
    if (state.partRender && state.lead > 0)
    {
        juce::AudioBuffer<float> joined (state.channels, static_cast<int> (total));

        for (int c = 0; c < state.channels; ++c)
        {
            joined.copyFrom (c, 0, source, c, 0, state.lead);
            joined.copyFrom (c, state.lead, state.output, c, 0, static_cast<int> (state.length));
        }

        // The state now describes the joined audio: 7 lead frames and 47993 rendered ones give
        // 48000, with no lead left to add.
        state.output = std::move (joined);
        state.length = total;
        state.lead = 0;
    }

    const auto frames = std::min<std::int64_t> (total, state.output.getNumSamples());

    for (int c = 0; c < state.channels; ++c)
    {
        auto* out = state.output.getWritePointer (c);
        const auto* in = source.getReadPointer (c);

        // The first and last frames are left out, as the test needs a neighbour on both sides.
        for (std::int64_t j = 1; j + 1 < frames; ++j)
        {
            const auto near = [] (float a, float b) { return std::abs (a - b) <= doubledTolerance; };

            // A source sample of 0.25 that came out as 0.5 is put back to 0.25, but only if both
            // neighbours match the source. Two doubled samples in a row therefore stay as they
            // are. The floor skips very quiet samples, where double the value could lie within the
            // tolerance of the value itself.
            if (std::abs (in[j]) > doubledSourceFloor && near (out[j], 2.0f * in[j])
                && near (out[j - 1], in[j - 1]) && near (out[j + 1], in[j + 1]))
            {
                out[j] = in[j];
                ++doubledSamples;
            }
        }
    }
}

// Does nothing without a render or regions, so drop can call it again after finish already has.
void ClipApplyRender::releaseRegions()
{
    auto* state = render.get();

    if (state == nullptr || ! state->holdsRegions())
        return;

    // The regions leave the renderer before they are destroyed.
    if (auto* apply = applyTrack.get(); apply != nullptr)
    {
        if (apply->binding.instance != nullptr)
            apply->binding.instance->releaseResources();

        apply->preparedChannels = 0;

        if (auto* renderer = apply->binding.playbackRenderer; renderer != nullptr)
            state->forEachRegion ([renderer] (araport::PlaybackRegionRef region)
                                  { renderer->removePlaybackRegion (region); });
    }

    // The guard covers only the destruction of the regions, after the renderer has let go of them.
    const araport::EditGuard edit (document.controller());
    state->partRegion.reset();
    state->applyRegions.clear();
}

// Ends the render on every path. The regions go first, because releaseRegions finds them through
// the render state.
void ClipApplyRender::drop()
{
    releaseRegions();
    render.reset();
    rendering = false;
}

// Tells whether a render was under way, so the flag is read before drop clears it.
bool ClipApplyRender::cancel()
{
    const bool wasRendering = rendering.load();
    drop();
    return wasRendering;
}

// Removes the Apply sequence but keeps the instance. While a render holds regions it does nothing,
// because they lie in that sequence.
void ClipApplyRender::endRender()
{
    auto* apply = applyTrack.get();
    const bool regionsHeld = render != nullptr && render->holdsRegions();

    if (apply == nullptr || apply->sequence == nullptr || regionsHeld)
        return;

    const araport::EditGuard edit (document.controller());
    apply->sequence.reset();
}

// Destroys the instance and its sequence. It doesn't release regions itself, so drop has to come
// first.
void ClipApplyRender::tearDownApplyTrack()
{
    if (applyTrack == nullptr)
        return;

    auto& apply = *applyTrack;

    if (apply.binding.instance != nullptr)
        apply.binding.instance->releaseResources();

    // Cleared before the instance goes, so the binding doesn't keep these pointers beyond it.
    apply.binding.playbackRenderer = nullptr;
    apply.binding.extension = nullptr;

    // A bound instance goes before the document controller it is bound to, so it goes here,
    // before its sequence, as every track's does.
    apply.binding.instance.reset();

    if (apply.sequence != nullptr)
    {
        const araport::EditGuard edit (document.controller());
        apply.sequence.reset();
    }

    applyTrack.reset();
}
} // namespace orvantide::ara::edit_ara
