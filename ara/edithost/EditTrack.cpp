/*
 * Gives one track of a multi-clip session its sound: it picks the plug-in instance the track
 * renders with, keeps its clips' regions in that instance's renderers and blends host fades into
 * each block. The primary track borrows the main binding and another track uses its own, a choice
 * made in the small accessors that the other methods go through. Regions go to the playback and
 * editor renderers and border regions to the fade instance, with flags on the clip recording where
 * they went. The fades are blended only between prepare and release.
 */
#include "ara/edithost/EditTrack.h"

#include "ara/InstanceBlockRender.h"
#include "ara/edithost/EditDocument.h"

namespace orvantide::ara::edit_ara
{
// The main binding is kept by reference, so it must outlive the track, and a main instance made
// again later is picked up without touching the track.
EditTrack::EditTrack (int idIn, const juce::String& nameIn, const InstanceBinding& mainIn, bool primaryIn)
    : id (idIn)
    , name (nameIn)
    , main (mainIn)
    , primary (primaryIn)
{
}

juce::AudioPluginInstance* EditTrack::instance() const
{
    return isPrimary() ? main.instance.get() : binding.instance.get();
}

araport::IPlaybackRenderer* EditTrack::playbackRenderer() const
{
    return isPrimary() ? main.playbackRenderer : binding.playbackRenderer;
}

araport::IEditorRenderer* EditTrack::editorRenderer() const
{
    // The condition covers both cases: the primary track, and a track whose binding has no editor
    // renderer, end up with main's.
    return isPrimary() || ! binding.hasEditorRenderer ? main.editorRenderer : binding.editorRenderer;
}

bool EditTrack::hasEditorPreview() const
{
    // Stricter than editorRenderer(): a track that borrows main's editor renderer still answers
    // false here.
    return isPrimary() ? main.extension != nullptr && main.editorRenderer != nullptr
                       : binding.hasEditorRenderer;
}

int EditTrack::clipChannels() const
{
    // Starting at 1 gives an empty track a mono layout; clips of 1 and 2 channels give 2.
    int widest = 1;

    for (const auto& clip : clips)
        widest = std::max (widest, clip->channels);

    return widest;
}

bool EditTrack::needsFades() const
{
    return std::any_of (clips.begin(), clips.end(), [] (const auto& clip) { return clip->hasBorders; });
}

SequenceRecord& EditTrack::borderSequenceIn (EditDocument& document)
{
    if (borderSequence == nullptr)
    {
        // ARA accepts new model objects only inside an edit cycle, so the guard has to span the
        // creation. The document must already have its musical context, which is dereferenced
        // below.
        const araport::EditGuard edit (document.controller());
        borderSequence = std::make_unique<SequenceRecord> (
            document.controller(),
            document.references(),
            *document.musicalContext(),
            juce::String::fromUTF8 ("Orvantide, leave as is \xc2\xb7 ") + name,
            id + 1000);
    }

    return *borderSequence;
}

bool EditTrack::prepare (double rate, int blockSize, bool nonRealtime)
{
    // Without an instance nothing is prepared, the fade instance included.
    auto* own = instance();

    if (own == nullptr)
        return false;

    EditPlugin::prepareFor (*own, channels, rate, blockSize, nonRealtime);
    preparedChannels = channels;
    // Buffers are sized here, ahead of rendering, so that blocks of up to blockSize need no growth
    // in blendBorders.
    InstanceBlockRender::fitScratch (*own, renderBuffer, blockSize, blockSize);

    if (auto* fade = fadeInstance.get(); fade != nullptr)
    {
        EditPlugin::prepareFor (*fade->binding.instance, channels, rate, blockSize, nonRealtime);
        fade->preparedChannels = channels;
        InstanceBlockRender::fitScratch (*fade->binding.instance, fade->renderBuffer, blockSize, blockSize);
        // Two channels are enough whatever the track's layout, since blendBorders mixes at most
        // two.
        fade->mixBuffer.setSize (2, blockSize, false, true, false);
        fade->weights.assign (static_cast<std::size_t> (blockSize), 0.0f);
    }

    return true;
}

void EditTrack::release()
{
    // A preparedChannels above 0 marks a prepared instance, so a second release does nothing. For
    // the primary track the instance released here is the main one.
    if (auto* own = instance(); own != nullptr && preparedChannels > 0)
        own->releaseResources();

    preparedChannels = 0;

    if (auto* fade = fadeInstance.get(); fade != nullptr && fade->preparedChannels > 0)
    {
        fade->binding.instance->releaseResources();
        // The zero also makes renderAt skip the blend until the next prepare.
        fade->preparedChannels = 0;
    }
}

// Registers the clip's regions and notes each renderer that took them. The flags are not tested
// first, so a clip already added has to go through removeFromRenderers before it is added again.
void EditTrack::addToRenderers (EditClip& clip)
{
    auto* playback = playbackRenderer();
    auto* editor = editorRenderer();

    if (playback != nullptr)
    {
        clip.forEachRegion ([playback] (araport::PlaybackRegionRef region)
                            { playback->addPlaybackRegion (region); });
        clip.inPlaybackRenderer = true;
    }

    if (editor != nullptr)
    {
        clip.forEachRegion ([editor] (araport::PlaybackRegionRef region)
                            { editor->addPlaybackRegion (region); });
        clip.inEditorRenderer = true;
    }

    // A clip added while there is no fade instance leaves its borders out and the flag false;
    // border regions that are no longer valid are passed over.
    if (clip.hasBorders && fadeInstance != nullptr && fadeInstance->binding.playbackRenderer != nullptr)
    {
        for (const auto& border : clip.borderRegions)
            if (border->region->isValid())
                fadeInstance->binding.playbackRenderer->addPlaybackRegion (border->region->ref());

        clip.bordersInFadeRenderer = true;
    }
}

// Undoes addToRenderers by its flags, so a clip that was never added is left alone. Renderers and
// regions are looked up afresh, so call this before the track's binding or the clip's regions are
// replaced; otherwise the removal would miss what was added.
void EditTrack::removeFromRenderers (EditClip& clip)
{
    auto* playback = playbackRenderer();
    auto* editor = editorRenderer();

    if (clip.inPlaybackRenderer && playback != nullptr)
        clip.forEachRegion ([playback] (araport::PlaybackRegionRef region)
                            { playback->removePlaybackRegion (region); });

    if (clip.inEditorRenderer && editor != nullptr)
        clip.forEachRegion ([editor] (araport::PlaybackRegionRef region)
                            { editor->removePlaybackRegion (region); });

    if (clip.bordersInFadeRenderer && fadeInstance != nullptr
        && fadeInstance->binding.playbackRenderer != nullptr)
        for (const auto& border : clip.borderRegions)
            if (border->region->isValid())
                fadeInstance->binding.playbackRenderer->removePlaybackRegion (border->region->ref());

    // Cleared even where a renderer is gone, so that the clip can be added to a new one.
    clip.inPlaybackRenderer = false;
    clip.inEditorRenderer = false;
    clip.bordersInFadeRenderer = false;
}

bool EditTrack::renderAt (HostPlayHead& playHead,
                          int blockSize,
                          double rate,
                          float* const* out,
                          int outChannels,
                          std::int64_t position,
                          int frames)
{
    auto* own = instance();

    if (own == nullptr)
        return false;

    // The track's own block has to be in out first, because the blend works on top of it; if it
    // fails, the fades are skipped too.
    if (! InstanceBlockRender::renderAt (
            *own, renderBuffer, blockSize, playHead, out, outChannels, position, frames))
        return false;

    if (fadeInstance != nullptr && fadeInstance->preparedChannels > 0)
        blendBorders (playHead, blockSize, rate, out, outChannels, position, frames);

    return true;
}

void EditTrack::blendBorders (HostPlayHead& playHead,
                              int blockSize,
                              double rate,
                              float* const* out,
                              int outChannels,
                              std::int64_t position,
                              int frames)
{
    // The caller has checked that the fade instance exists and is prepared.
    auto& fade = *fadeInstance;

    // Sized when the track was prepared; only a block longer than that grows them here.
    if (fade.mixBuffer.getNumSamples() < frames)
        fade.mixBuffer.setSize (2, frames, false, true, false);

    if (static_cast<int> (fade.weights.size()) < frames)
        fade.weights.resize (static_cast<std::size_t> (frames));

    const auto mixChannels = std::min (outChannels, 2);
    // Same position and frame count as the track's own block, so that sample i of both buffers is
    // the same point on the timeline.
    InstanceBlockRender::renderAt (*fade.binding.instance,
                                   fade.renderBuffer,
                                   blockSize,
                                   playHead,
                                   fade.mixBuffer.getArrayOfWritePointers(),
                                   mixChannels,
                                   position,
                                   frames);
    // Samples that no clip weighs must count as 0, not keep the weight of the previous block.
    std::fill (fade.weights.begin(), fade.weights.begin() + frames, 0.0f);
    bool clipMet = false;

    // weighClip stands left of the || on purpose: with the operands swapped, the first clip met
    // would stop later clips in the same block from adding their weights.
    for (const auto& clip : clips)
        if (clip->hasBorders)
            clipMet = WarpBorders::weighClip (clip->borders,
                                              clip->spec.projectStart,
                                              clip->spec.length,
                                              position,
                                              frames,
                                              rate,
                                              fade.weights.data())
                      || clipMet;

    // When no border touches the block, out stays exactly as the track's own instance rendered it.
    if (clipMet)
        WarpBorders::blend (
            out, fade.mixBuffer.getArrayOfReadPointers(), mixChannels, fade.weights.data(), frames);
}
} // namespace orvantide::ara::edit_ara
