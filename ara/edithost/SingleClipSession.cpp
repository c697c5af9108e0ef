/*
 * Opens one prepared audio file, models it as a region on the time line and renders that clip to a
 * WAV file. The reader checked by openSource goes to the constructor, which derives the region's
 * placement from its rate and length and then moves it into the source record. addToRenderers
 * hands the finished region to the main instance, and closeModel has to take it out again before
 * the region is destroyed. The session's copy of the request supplies the start and length for
 * both placement and rendering.
 */
#include "ara/edithost/SingleClipSession.h"

#include "ara/RenderWavWriter.h"
#include "ara/edithost/EditDocument.h"
#include "ara/edithost/EditPlugin.h"
#include "records/AudioFileHelpers.h"

namespace orvantide::ara::edit_ara
{
std::unique_ptr<juce::AudioFormatReader> SingleClipSession::openSource (juce::AudioFormatManager& formats,
                                                                        const ClipSessionRequest& request,
                                                                        juce::String& status)
{
    auto reader = records::openCheckedReader (formats, request.preparedSource);

    if (reader == nullptr)
    {
        status = "Could not read " + request.preparedSource.getFullPathName()
                 + " (supported: WAV, AIFF, CAF, FLAC, and other formats CoreAudio can read).";
        return {};
    }

    // A request rate of 0 or less skips this check. Half a hertz of tolerance lets 44100.3 pass
    // for 44100, while 48000 is refused.
    if (request.sampleRate > 0.0 && std::abs (reader->sampleRate - request.sampleRate) > 0.5)
    {
        status = "Prepared source is " + juce::String (reader->sampleRate) + " Hz but the session is "
                 + juce::String (request.sampleRate) + " Hz.";
        return {};
    }

    // renderToFile has the same two-channel limit, so refusing here reports it before any model is
    // built.
    if (reader->numChannels > 2)
    {
        status = "Prepared source has " + juce::String (reader->numChannels)
                 + " channels; KIVO supports mono and stereo only.";
        return {};
    }

    return reader;
}

// The reader must not be null, since its rate and length are read at once. The format manager is
// held by reference and has to outlive this object; the request is copied.
SingleClipSession::SingleClipSession (EditDocument& document,
                                      juce::AudioFormatManager& formatsIn,
                                      const ClipSessionRequest& requestIn,
                                      std::unique_ptr<juce::AudioFormatReader> reader)
    : formats (formatsIn)
    , request (requestIn)
{
    auto& controller = document.controller();
    auto& references = document.references();
    const auto rate = reader->sampleRate;
    const auto length = reader->lengthInSamples;
    // The move empties reader, which is why rate and length were copied out first.
    audioSource = std::make_unique<SourceRecord> (
        controller, references, request.preparedSource, "edit-poc-clip", std::move (reader));

    // The whole prepared file, unstretched, at the clip's place in the arrangement.
    RegionPlacement placement;
    // projectStart counts frames at the source's rate: 96000 at 48000 Hz puts the clip at 2.0 s.
    placement.startInPlaybackTime = static_cast<double> (request.projectStart) / rate;
    placement.durationInModificationTime = static_cast<double> (length) / rate;
    placement.startInModificationTime = 0.0;
    placement.durationInPlaybackTime = placement.durationInModificationTime;

    // The guard lives until the constructor returns. Inside it the order follows the dependencies:
    // the sequence needs the context, the modification needs the source, and the region needs both
    // modification and sequence.
    const araport::EditGuard edit (controller);
    auto& context = document.createMusicalContext();
    regionSequence = std::make_unique<SequenceRecord> (controller, references, context, "KIVO", 0);
    audioModification =
        std::make_unique<ModificationRecord> (controller, references, *audioSource, "edit-poc-mod");
    playbackRegion = std::make_unique<RegionRecord> (
        controller, references, *audioModification, *regionSequence, "KIVO clip", placement);
}

// Members go in reverse order of declaration: region, modification, sequence, source. Nothing here
// takes the region out of the renderers; that is closeModel's part.
SingleClipSession::~SingleClipSession() = default;

// Needs the region record, so it must not be called after closeModel.
bool SingleClipSession::isPlaced() const { return playbackRegion->region->isValid(); }

void SingleClipSession::addToRenderers (const InstanceBinding& main)
{
    // Closing takes the region out of exactly the renderers it went to.
    const auto regionRef = playbackRegion->region->ref();
    // The playback renderer is required here, while the editor renderer may be null.
    main.playbackRenderer->addPlaybackRegion (regionRef);

    if (main.editorRenderer != nullptr)
        main.editorRenderer->addPlaybackRegion (regionRef);
}

void SingleClipSession::closeModel (const InstanceBinding& main)
{
    // A region the plug-in did not accept has no reference to remove, and on a second call the
    // record is already gone; both cases go straight to the resets.
    if (playbackRegion != nullptr && playbackRegion->region->isValid())
    {
        const auto regionRef = playbackRegion->region->ref();

        if (main.playbackRenderer != nullptr)
            main.playbackRenderer->removePlaybackRegion (regionRef);

        if (main.editorRenderer != nullptr)
            main.editorRenderer->removePlaybackRegion (regionRef);
    }

    // The region goes first because it was built on the other two.
    playbackRegion.reset();
    audioModification.reset();
    regionSequence.reset();
}

bool SingleClipSession::select (const InstanceBinding& main)
{
    if (main.extension == nullptr || main.extension->editorView == nullptr || playbackRegion == nullptr
        || ! playbackRegion->region->isValid() || regionSequence == nullptr)
        return false;

    const auto region = playbackRegion->region->ref();
    const auto sequence = regionSequence->sequence->ref();
    // The selection points at the two local references, so it is good only until this function
    // returns.
    araport::ViewSelection selection;
    selection.playbackRegionCount = 1;
    selection.playbackRegions = &region;
    selection.regionSequenceCount = 1;
    selection.regionSequences = &sequence;
    main.extension->editorView->notifySelection (&selection);
    return true;
}

bool SingleClipSession::renderToFile (const juce::File& file,
                                      std::int32_t bitDepth,
                                      int blockSize,
                                      double editorSeconds,
                                      const RenderBlockSource& timelineBlocks,
                                      juce::String& status)
{
    OfflineRender::Shape shape;
    shape.blockSize = blockSize;
    int bits = 32;
    {
        // The lock is held just long enough to copy the format, not during the render. A source
        // with 32 bits keeps 32; a 24-bit source with a bitDepth of 16 is written at 16.
        const std::scoped_lock guard (audioSource->readerLock);

        if (const auto* reader = audioSource->reader.get())
        {
            shape.channels = std::max (1, static_cast<int> (reader->numChannels));
            shape.sampleRate = reader->sampleRate;
            bits = reader->bitsPerSample < 32 ? bitDepth : 32;
            shape.length = reader->lengthInSamples;
        }
    }

    // A positive length in the request overrides the file's own length.
    if (request.length > 0)
        shape.length = request.length;

    // Also protects the division by the sample rate in the pace calculation below.
    if (shape.length <= 0 || shape.sampleRate <= 0.0)
    {
        status = "Session has no renderable material.";
        return false;
    }

    if (shape.channels > 2)
    {
        status = "Session has " + juce::String (shape.channels)
                 + " channels; KIVO can render mono and stereo only.";
        return false;
    }

    std::unique_ptr<juce::AudioFormatReader> comparison;

    // A separate reader for the silence check, so the source record's reader and its lock stay out
    // of it. It remains null when the file is gone.
    if (audioSource->file.existsAsFile())
        comparison = records::openCheckedReader (formats, audioSource->file);

    const auto pace =
        OfflineRender::paceFor (static_cast<double> (shape.length) / shape.sampleRate, editorSeconds);
    const auto projectStart = request.projectStart;
    // The renderer counts from the start of the clip, the block source from the start of the time
    // line: with projectStart 96000, offset 512 asks for frame 96512.
    const RenderBlockSource source =
        [&timelineBlocks, projectStart] (float* const* out, int channels, std::int64_t offset, int frames)
    { return timelineBlocks (out, channels, projectStart + offset, frames); };
    // The clip plays unstretched from the start of its source, so rendered frame n corresponds to
    // source frame n.
    const RenderPositionMapping identity = [] (std::int64_t frame) { return frame; };

    juce::AudioBuffer<float> output;
    RenderProgress progress;

    if (! OfflineRender::renderPass (output, shape, pace, progress, -1.0, source))
    {
        status = "Offline render failed mid-way.";
        return false;
    }

    // Runs after the full pass, with the same block source and the source file as comparison.
    if (! OfflineRender::repairSilentBlocks (output, shape, comparison.get(), identity, status, source))
        return false;

    comparison.reset();
    return RenderWavWriter::write (file, output, shape.sampleRate, bits, status);
}
} // namespace orvantide::ara::edit_ara
