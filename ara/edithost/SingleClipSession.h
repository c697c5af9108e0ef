#pragma once

#include "ara/OfflineRender.h"
#include "ara/SessionRecords.h"
#include "ara/edithost/EditSessionRequests.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace orvantide::ara::edit_ara
{
class EditDocument;
struct InstanceBinding;

/** The one-clip document of KIVO: the prepared file as one audio source, played whole and
    unstretched at the clip's place in the arrangement by one region on one sequence, in the
    document's musical context, and given to the main instance's renderers.
    [message thread; renderToFile under the edit engine's lock] */
class SingleClipSession
{
public:
    /** The reader of the prepared source when the session can take it (readable, at the
        request's rate, mono or stereo); nullptr with the status else. */
    static std::unique_ptr<juce::AudioFormatReader>
    openSource (juce::AudioFormatManager& formats, const ClipSessionRequest& request, juce::String& status);

    /** Makes the source, then in one edit cycle the document's musical context, the sequence,
        the modification and the region. */
    SingleClipSession (EditDocument& document,
                       juce::AudioFormatManager& formats,
                       const ClipSessionRequest& request,
                       std::unique_ptr<juce::AudioFormatReader> reader);
    ~SingleClipSession();

    SingleClipSession (const SingleClipSession&) = delete;
    SingleClipSession& operator= (const SingleClipSession&) = delete;

    /** Whether the plug-in accepted the clip's region. */
    bool isPlaced() const;

    /** Gives the region to the main instance's renderers. */
    void addToRenderers (const InstanceBinding& main);

    /** Takes the region out of the main instance's renderers, then destroys the region, the
        modification and the sequence; the source stays until this object goes. */
    void closeModel (const InstanceBinding& main);

    /** Tells the editor view that the clip is selected; false without a view or a region. */
    bool select (const InstanceBinding& main);

    /** Renders the whole clip through the source of timeline blocks to a WAV file at the
        source's rate and channels, the bit depth when the source has fewer than 32 bits; the
        file is replaced only once the new one is whole. The result is in the status either
        way. */
    bool renderToFile (const juce::File& file,
                       std::int32_t bitDepth,
                       int blockSize,
                       double editorSeconds,
                       const RenderBlockSource& timelineBlocks,
                       juce::String& status);

    const SourceRecord* source() const { return audioSource.get(); }
    const RegionRecord* region() const { return playbackRegion.get(); }

private:
    juce::AudioFormatManager& formats;
    const ClipSessionRequest request;
    std::unique_ptr<SourceRecord> audioSource;
    std::unique_ptr<SequenceRecord> regionSequence;
    std::unique_ptr<ModificationRecord> audioModification;
    std::unique_ptr<RegionRecord> playbackRegion;
};
} // namespace orvantide::ara::edit_ara
