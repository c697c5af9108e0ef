#pragma once

#include "ara/SessionRecords.h"
#include "ara/edithost/EditClip.h"
#include "ara/edithost/EditPlugin.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

namespace orvantide::ara::edit_ara
{
class EditDocument;
class HostPlayHead;

/** The second instance of a track that plays only its clips' border regions (the host's fades
    around warp-segment edges), with what the blend needs. */
struct FadeInstance
{
    InstanceBinding binding;
    int preparedChannels = 0;
    juce::AudioBuffer<float> renderBuffer;
    juce::AudioBuffer<float> mixBuffer;
    std::vector<float> weights;
};

/** One Live track of a multi-clip session: its region sequence and clips, and the instance that
    renders them, the main instance for the primary (first) track and one of its own for any
    other; with a border sequence and a fade instance once a clip of it has host fades.
    [message thread; the render methods on a render thread under the edit engine's lock] */
struct EditTrack
{
    /** A track rendered by its own instance, or the primary track, rendered by the main
        instance; a track without an editor renderer of its own previews through main's. */
    EditTrack (int id, const juce::String& name, const InstanceBinding& main, bool primary);

    EditTrack (const EditTrack&) = delete;
    EditTrack& operator= (const EditTrack&) = delete;

    bool isPrimary() const { return primary; }
    juce::AudioPluginInstance* instance() const;
    araport::IPlaybackRenderer* playbackRenderer() const;
    /** The track's own editor renderer, or the main instance's when it has none. */
    araport::IEditorRenderer* editorRenderer() const;
    /** Whether the track's instance can play the editor's own preview. */
    bool hasEditorPreview() const;

    /** The widest of the clips' channel counts, at least 1. */
    int clipChannels() const;
    bool needsFades() const;

    /** The sequence of the track's border regions, made on first use. */
    SequenceRecord& borderSequenceIn (EditDocument& document);

    /** Prepares the track's instance (and fade instance) for its channels. */
    bool prepare (double rate, int blockSize, bool nonRealtime);
    /** The track's instance (and fade instance) stop processing. */
    void release();

    void addToRenderers (EditClip& clip);
    void removeFromRenderers (EditClip& clip);

    /** One block at a timeline position, with the host's fades around warp edges blended in.
        [render thread] */
    bool renderAt (HostPlayHead& playHead,
                   int blockSize,
                   double rate,
                   float* const* out,
                   int outChannels,
                   std::int64_t position,
                   int frames);

    int id = 0;
    juce::String name;
    std::unique_ptr<SequenceRecord> sequence;
    InstanceBinding binding;
    int channels = 1;
    int preparedChannels = 0;
    juce::AudioBuffer<float> renderBuffer;
    std::vector<std::unique_ptr<EditClip>> clips;
    /** The border regions of the track's clips, played by the fade instance. */
    std::unique_ptr<SequenceRecord> borderSequence;
    std::unique_ptr<FadeInstance> fadeInstance;

private:
    void blendBorders (HostPlayHead& playHead,
                       int blockSize,
                       double rate,
                       float* const* out,
                       int outChannels,
                       std::int64_t position,
                       int frames);

    const InstanceBinding& main;
    const bool primary;
};
} // namespace orvantide::ara::edit_ara
