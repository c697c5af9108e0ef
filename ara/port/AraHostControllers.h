#pragma once

#include "ara/port/AraTypes.h"

/** The interfaces a host implements for a document controller, through which the plug-in reads
    audio and musical content, stores archives, reports its model's changes and asks for
    transport changes. The plug-in calls them from any of its threads. */
namespace orvantide::araport
{
class IAudioAccessController
{
public:
    virtual ~IAudioAccessController() = default;

    /** A reader of the source's samples, or none; each reader is used by one thread at a time. */
    virtual AudioReaderHostRef createAudioReaderForSource (AudioSourceHostRef source,
                                                           bool use64BitSamples) = 0;

    /** Reads samplesPerChannel samples from samplePosition into one buffer per channel of
        the source (float, or double for a 64-bit reader). False when nothing was read. */
    virtual bool readAudioSamples (AudioReaderHostRef reader,
                                   std::int64_t samplePosition,
                                   std::int64_t samplesPerChannel,
                                   void* const* buffers) = 0;

    virtual void destroyAudioReader (AudioReaderHostRef reader) = 0;
};

class IArchivingController
{
public:
    virtual ~IArchivingController() = default;

    virtual std::int64_t getArchiveSize (ArchiveReaderHostRef archive) = 0;
    virtual bool readBytesFromArchive (ArchiveReaderHostRef archive,
                                       std::int64_t position,
                                       std::int64_t length,
                                       std::uint8_t* buffer) = 0;
    virtual bool writeBytesToArchive (ArchiveWriterHostRef archive,
                                      std::int64_t position,
                                      std::int64_t length,
                                      const std::uint8_t* buffer) = 0;
    virtual void notifyDocumentArchivingProgress (float value) = 0;
    virtual void notifyDocumentUnarchivingProgress (float value) = 0;
    /** The archive's document id as zero-terminated text, or nullptr. */
    virtual const char* getDocumentArchiveId (ArchiveReaderHostRef archive) = 0;
};

class IContentAccessController
{
public:
    virtual ~IContentAccessController() = default;

    virtual bool isMusicalContextContentAvailable (MusicalContextHostRef context, ContentType type) = 0;
    virtual ContentGrade getMusicalContextContentGrade (MusicalContextHostRef context, ContentType type) = 0;
    /** A reader of the context's content of that type; the range may be nullptr (all of it). */
    virtual ContentReaderHostRef createMusicalContextContentReader (MusicalContextHostRef context,
                                                                    ContentType type,
                                                                    const ContentTimeRange* range) = 0;

    virtual bool isAudioSourceContentAvailable (AudioSourceHostRef source, ContentType type) = 0;
    virtual ContentGrade getAudioSourceContentGrade (AudioSourceHostRef source, ContentType type) = 0;
    virtual ContentReaderHostRef createAudioSourceContentReader (AudioSourceHostRef source,
                                                                 ContentType type,
                                                                 const ContentTimeRange* range) = 0;

    virtual std::int32_t getContentReaderEventCount (ContentReaderHostRef reader) = 0;
    /** The event's data (a TempoEntry or BarSignature for those types), valid until the
        reader is destroyed; nullptr for an index out of range. */
    virtual const void* getContentReaderDataForEvent (ContentReaderHostRef reader, std::int32_t index) = 0;
    virtual void destroyContentReader (ContentReaderHostRef reader) = 0;
};

class IModelUpdateController
{
public:
    virtual ~IModelUpdateController() = default;

    virtual void notifyAudioSourceAnalysisProgress (AudioSourceHostRef source,
                                                    AnalysisProgressState state,
                                                    float value) = 0;
    virtual void notifyAudioSourceContentChanged (AudioSourceHostRef source,
                                                  const ContentTimeRange* range,
                                                  ContentUpdateFlags flags) = 0;
    virtual void notifyAudioModificationContentChanged (AudioModificationHostRef modification,
                                                        const ContentTimeRange* range,
                                                        ContentUpdateFlags flags) = 0;
    virtual void notifyPlaybackRegionContentChanged (PlaybackRegionHostRef region,
                                                     const ContentTimeRange* range,
                                                     ContentUpdateFlags flags) = 0;
    virtual void notifyDocumentDataChanged() = 0;
};

class IPlaybackController
{
public:
    virtual ~IPlaybackController() = default;

    virtual void requestStartPlayback() = 0;
    virtual void requestStopPlayback() = 0;
    virtual void requestSetPlaybackPosition (double timePosition) = 0;
    virtual void requestSetCycleRange (double startTime, double duration) = 0;
    virtual void requestEnableCycle (bool enable) = 0;
};

/** The host's controllers for one document controller; they outlive it. Archiving and
    playback may be absent. */
struct DocumentControllerHostInstance
{
    IAudioAccessController* audioAccess = nullptr;
    IArchivingController* archiving = nullptr;
    IContentAccessController* contentAccess = nullptr;
    IModelUpdateController* modelUpdate = nullptr;
    IPlaybackController* playback = nullptr;
};
} // namespace orvantide::araport
