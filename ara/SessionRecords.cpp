/*
 * Ties host-side records to their counterparts in the plug-in's document. Each constructor fills a
 * properties struct, enters the record in its set of the shared SessionReferences and creates the
 * plug-in object with the reference it gets back; each destructor removes the object and then the
 * entry. A sequence needs a context, a modification needs a source, and a region needs a
 * modification and a sequence, so records are made in that order and destroyed in the opposite
 * one.
 */
#include "ara/SessionRecords.h"

namespace orvantide::ara
{
namespace
{
    RegionPlacement withPlaybackDuration (RegionPlacement placement)
    {
        // A negative playback duration stands for the modification's own: -1 with 3.5 s of audio
        // becomes 3.5. Zero is kept as it is.
        if (placement.durationInPlaybackTime < 0.0)
            placement.durationInPlaybackTime = placement.durationInModificationTime;

        return placement;
    }
} // namespace

SourceRecord::SourceRecord (araport::HostDocumentController& controller,
                            SessionReferences& referencesIn,
                            const juce::File& fileIn,
                            const juce::String& persistentIdIn,
                            std::unique_ptr<juce::AudioFormatReader> readerIn)
    : file (fileIn)
    , fileName (fileIn.getFileName())
    , persistentId (persistentIdIn)
    , reader (std::move (readerIn))
    , references (referencesIn)
{
    // The properties hold bare character pointers, so these strings must live until the audio
    // source has been created.
    const auto name = fileName.toStdString();
    const auto id = persistentId.toStdString();
    araport::AudioSourceProperties properties;
    properties.name = name.c_str();
    properties.persistentId = id.c_str();
    // Without a reader the source is still created, with no samples, rate or channels.
    properties.sampleCount = reader != nullptr ? reader->lengthInSamples : 0;
    properties.sampleRate = reader != nullptr ? reader->sampleRate : 0.0;
    properties.channelCount = reader != nullptr ? static_cast<std::int32_t> (reader->numChannels) : 0;
    properties.merits64BitSamples = false;

    // The record enters the set first because the constructor below needs the reference; a
    // callback during creation would already find the record.
    const auto hostRef = references.sources.add<araport::AudioSourceHostRef> (*this);
    audioSource = std::make_unique<araport::AudioSource> (controller, hostRef, properties);
    // Comes last, when the reader, the set entry and audioSource are all in place for the
    // plug-in's reads.
    audioSource->enableSamplesAccess (true);
}

SourceRecord::~SourceRecord()
{
    // The plug-in stops reading before its source goes; only then is the reference refused.
    audioSource->enableSamplesAccess (false);
    audioSource.reset();
    references.sources.remove (*this);
}

ContextRecord::ContextRecord (araport::HostDocumentController& controller,
                              SessionReferences& referencesIn,
                              const juce::String& name,
                              int orderIndex)
    : references (referencesIn)
{
    const auto text = name.toStdString();
    araport::MusicalContextProperties properties;
    properties.name = text.c_str();
    properties.orderIndex = orderIndex;
    const auto hostRef = references.contexts.add<araport::MusicalContextHostRef> (*this);
    context = std::make_unique<araport::MusicalContext> (controller, hostRef, properties);
}

ContextRecord::~ContextRecord()
{
    // Reset by hand, since leaving it to member destruction would remove the set entry while the
    // plug-in object still exists.
    context.reset();
    references.contexts.remove (*this);
}

SequenceRecord::SequenceRecord (araport::HostDocumentController& controller,
                                SessionReferences& referencesIn,
                                const ContextRecord& contextIn,
                                const juce::String& nameIn,
                                int orderIndexIn)
    : musicalContext (contextIn)
    , name (nameIn)
    , orderIndex (orderIndexIn)
    , references (referencesIn)
{
    const auto text = name.toStdString();
    araport::RegionSequenceProperties properties;
    properties.name = text.c_str();
    properties.orderIndex = orderIndex;
    // The context record must be fully built here and outlive this one, because regions later
    // reach the context through it.
    properties.musicalContext = musicalContext.context->ref();
    const auto hostRef = references.sequences.add<araport::RegionSequenceHostRef> (*this);
    sequence = std::make_unique<araport::RegionSequence> (controller, hostRef, properties);
}

SequenceRecord::~SequenceRecord()
{
    sequence.reset();
    references.sequences.remove (*this);
}

ModificationRecord::ModificationRecord (araport::HostDocumentController& controller,
                                        SessionReferences& referencesIn,
                                        const SourceRecord& source,
                                        const juce::String& persistentIdIn)
    : persistentId (persistentIdIn)
    , references (referencesIn)
{
    const auto id = persistentId.toStdString();
    araport::AudioModificationProperties properties;
    properties.persistentId = id.c_str();
    const auto hostRef = references.modifications.add<araport::AudioModificationHostRef> (*this);
    // No link to the SourceRecord is stored here, so the caller has to keep the source alive
    // longer than the modification.
    modification =
        std::make_unique<araport::AudioModification> (controller, *source.audioSource, hostRef, properties);
}

ModificationRecord::~ModificationRecord()
{
    // A content report sent while the modification goes can still find this record and raise its
    // changeCount.
    modification.reset();
    references.modifications.remove (*this);
}

RegionRecord::RegionRecord (araport::HostDocumentController& controller,
                            SessionReferences& referencesIn,
                            const ModificationRecord& modification,
                            const SequenceRecord& sequence,
                            const juce::String& nameIn,
                            const RegionPlacement& placementIn)
    : name (nameIn)
    , placement (withPlaybackDuration (placementIn))
    , references (referencesIn)
{
    const auto text = name.toStdString();
    araport::PlaybackRegionProperties properties;
    // These values come from the member, not from placementIn, because only the member has a
    // negative playback duration replaced.
    properties.transformationFlags = placement.transformationFlags;
    // Modification time picks the piece of audio and playback time places it: start 1.0 and
    // duration 2.0, placed at 10.0 for 2.0, sounds from 10 to 12 s.
    properties.startInModificationTime = placement.startInModificationTime;
    properties.durationInModificationTime = placement.durationInModificationTime;
    properties.startInPlaybackTime = placement.startInPlaybackTime;
    properties.durationInPlaybackTime = placement.durationInPlaybackTime;
    // Taking the context from the sequence keeps the region from naming a context other than its
    // sequence's.
    properties.musicalContext = sequence.musicalContext.context->ref();
    properties.regionSequence = sequence.sequence->ref();
    properties.name = text.c_str();
    const auto hostRef = references.regions.add<araport::PlaybackRegionHostRef> (*this);
    region = std::make_unique<araport::PlaybackRegion> (
        controller, *modification.modification, hostRef, properties);
}

RegionRecord::~RegionRecord()
{
    // Has to run while the modification and the sequence behind the region still exist.
    region.reset();
    references.regions.remove (*this);
}
} // namespace orvantide::ara
