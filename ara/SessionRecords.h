#pragma once

#include "ara/port/AraHostModel.h"
#include "ara/port/HostReferenceSet.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace orvantide::ara
{
struct SourceRecord;
struct ModificationRecord;
struct SequenceRecord;
struct RegionRecord;
struct ContextRecord;

/** Every host record of an ARA session that the plug-in may name by reference. The host
    controllers look each reference up here before they use it. Outlives the records and the
    document controller. */
struct SessionReferences
{
    araport::HostReferenceSet<SourceRecord> sources;
    araport::HostReferenceSet<ContextRecord> contexts;
    araport::HostReferenceSet<SequenceRecord> sequences;
    araport::HostReferenceSet<ModificationRecord> modifications;
    araport::HostReferenceSet<RegionRecord> regions;
};

/** One audio file of a session and its ARA audio source. The plug-in reads the file through
    the audio-access controller, which falls back on the shared reader here (under its lock)
    when a reader of its own could not be opened. [message thread; reads on any thread] */
struct SourceRecord
{
    /** Opens the audio source for the file read by the reader, with sample access enabled. */
    SourceRecord (araport::HostDocumentController&,
                  SessionReferences&,
                  const juce::File& file,
                  const juce::String& persistentId,
                  std::unique_ptr<juce::AudioFormatReader> reader);
    ~SourceRecord();

    SourceRecord (const SourceRecord&) = delete;
    SourceRecord& operator= (const SourceRecord&) = delete;

    const juce::File file;
    const juce::String fileName;
    const juce::String persistentId;
    std::unique_ptr<juce::AudioFormatReader> reader;
    std::mutex readerLock;
    std::unique_ptr<araport::AudioSource> audioSource;

private:
    SessionReferences& references;
};

/** A musical context; the content-access controller answers its tempo and signatures. */
struct ContextRecord
{
    ContextRecord (araport::HostDocumentController&,
                   SessionReferences&,
                   const juce::String& name,
                   int orderIndex);
    ~ContextRecord();

    ContextRecord (const ContextRecord&) = delete;
    ContextRecord& operator= (const ContextRecord&) = delete;

    std::unique_ptr<araport::MusicalContext> context;

private:
    SessionReferences& references;
};

/** A region sequence (one track of the document) in its musical context. */
struct SequenceRecord
{
    SequenceRecord (araport::HostDocumentController&,
                    SessionReferences&,
                    const ContextRecord& context,
                    const juce::String& name,
                    int orderIndex);
    ~SequenceRecord();

    SequenceRecord (const SequenceRecord&) = delete;
    SequenceRecord& operator= (const SequenceRecord&) = delete;

    const ContextRecord& musicalContext;
    const juce::String name;
    const int orderIndex;
    std::unique_ptr<araport::RegionSequence> sequence;

private:
    SessionReferences& references;
};

/** An audio modification of a source. changeCount rises each time the plug-in reports that
    the modification's content changed. */
struct ModificationRecord
{
    ModificationRecord (araport::HostDocumentController&,
                        SessionReferences&,
                        const SourceRecord& source,
                        const juce::String& persistentId);
    ~ModificationRecord();

    ModificationRecord (const ModificationRecord&) = delete;
    ModificationRecord& operator= (const ModificationRecord&) = delete;

    std::atomic<std::uint64_t> changeCount{ 0 };
    const juce::String persistentId;
    std::unique_ptr<araport::AudioModification> modification;

private:
    SessionReferences& references;
};

/** Where a playback region lies, in seconds. */
struct RegionPlacement
{
    double startInPlaybackTime = 0.0;
    double durationInModificationTime = 0.0;
    double startInModificationTime = 0.0;
    /** Below 0: the same as durationInModificationTime. */
    double durationInPlaybackTime = -1.0;
    araport::PlaybackTransformationFlags transformationFlags = araport::playbackTransformation::noChanges;
};

/** A playback region of a modification inside a sequence and its musical context. */
struct RegionRecord
{
    RegionRecord (araport::HostDocumentController&,
                  SessionReferences&,
                  const ModificationRecord& modification,
                  const SequenceRecord& sequence,
                  const juce::String& name,
                  const RegionPlacement& placement);
    ~RegionRecord();

    RegionRecord (const RegionRecord&) = delete;
    RegionRecord& operator= (const RegionRecord&) = delete;

    const juce::String name;
    const RegionPlacement placement;
    std::unique_ptr<araport::PlaybackRegion> region;

private:
    SessionReferences& references;
};
} // namespace orvantide::ara
