#pragma once

#include "ara/port/AraTypes.h"

/** The interfaces a plug-in implements: its document controller, which holds the ARA model the
    host builds, and the renderer and view roles of an instance bound to that document. The host
    calls the document controller from one thread at a time. */
namespace orvantide::araport
{
/** Reading what the plug-in found in the audio: the events of one content type over a
    source or a modification. A reader lives until it is destroyed; its events stay as they
    were when it was made. */
class IContentReading
{
public:
    virtual bool isAudioModificationContentAvailable (AudioModificationRef modification,
                                                      ContentType type) = 0;
    /** nullptr when the content is not available; a range of nullptr reads all of it. */
    virtual ContentReaderRef createAudioSourceContentReader (AudioSourceRef source,
                                                             ContentType type,
                                                             const ContentTimeRange* range) = 0;
    virtual ContentReaderRef createAudioModificationContentReader (AudioModificationRef modification,
                                                                   ContentType type,
                                                                   const ContentTimeRange* range) = 0;
    virtual std::int32_t getContentReaderEventCount (ContentReaderRef reader) = 0;
    /** The event's data (a ContentNote for note content); nullptr for an event without data. */
    virtual const void* getContentReaderDataForEvent (ContentReaderRef reader, std::int32_t index) = 0;
    virtual void destroyContentReader (ContentReaderRef reader) = 0;

protected:
    ~IContentReading() = default;
};

class IDocumentController
{
public:
    /** Ends the controller; every object made through it must be gone and every instance
        bound to it destroyed. The pointer is invalid afterwards. */
    virtual void destroyDocumentController() = 0;

    /** Every change to the model happens between these two calls; they do not nest. */
    virtual void beginEditing() = 0;
    virtual void endEditing() = 0;

    /** Lets the plug-in deliver its queued model updates to the host's model-update
        controller. [message thread] */
    virtual void notifyModelUpdates() = 0;

    virtual bool storeDocumentToArchive (ArchiveWriterHostRef archive) = 0;
    virtual bool beginRestoringDocumentFromArchive (ArchiveReaderHostRef archive) = 0;
    virtual bool endRestoringDocumentFromArchive (ArchiveReaderHostRef archive) = 0;

    virtual void updateDocumentProperties (const DocumentProperties* properties) = 0;

    virtual MusicalContextRef createMusicalContext (MusicalContextHostRef host,
                                                    const MusicalContextProperties* properties) = 0;
    virtual void updateMusicalContextProperties (MusicalContextRef context,
                                                 const MusicalContextProperties* properties) = 0;
    virtual void updateMusicalContextContent (MusicalContextRef context,
                                              const ContentTimeRange* range,
                                              ContentUpdateFlags flags) = 0;
    virtual void destroyMusicalContext (MusicalContextRef context) = 0;

    virtual RegionSequenceRef createRegionSequence (RegionSequenceHostRef host,
                                                    const RegionSequenceProperties* properties) = 0;
    virtual void updateRegionSequenceProperties (RegionSequenceRef sequence,
                                                 const RegionSequenceProperties* properties) = 0;
    virtual void destroyRegionSequence (RegionSequenceRef sequence) = 0;

    virtual AudioSourceRef createAudioSource (AudioSourceHostRef host,
                                              const AudioSourceProperties* properties) = 0;
    virtual void updateAudioSourceProperties (AudioSourceRef source,
                                              const AudioSourceProperties* properties) = 0;
    virtual void updateAudioSourceContent (AudioSourceRef source,
                                           const ContentTimeRange* range,
                                           ContentUpdateFlags flags) = 0;
    /** While enabled the plug-in may read the source's samples through the host. */
    virtual void enableAudioSourceSamplesAccess (AudioSourceRef source, bool enable) = 0;
    virtual void destroyAudioSource (AudioSourceRef source) = 0;

    virtual AudioModificationRef createAudioModification (AudioSourceRef source,
                                                          AudioModificationHostRef host,
                                                          const AudioModificationProperties* properties) = 0;
    virtual void updateAudioModificationProperties (AudioModificationRef modification,
                                                    const AudioModificationProperties* properties) = 0;
    /** True while the modification plays its source's audio unchanged. */
    virtual bool isAudioModificationPreservingAudioSourceSignal (AudioModificationRef modification) = 0;
    virtual void destroyAudioModification (AudioModificationRef modification) = 0;

    virtual PlaybackRegionRef createPlaybackRegion (AudioModificationRef modification,
                                                    PlaybackRegionHostRef host,
                                                    const PlaybackRegionProperties* properties) = 0;
    virtual void updatePlaybackRegionProperties (PlaybackRegionRef region,
                                                 const PlaybackRegionProperties* properties) = 0;
    virtual void destroyPlaybackRegion (PlaybackRegionRef region) = 0;

    virtual bool isAudioSourceContentAvailable (AudioSourceRef source, ContentType type) = 0;
    virtual bool isAudioSourceContentAnalysisIncomplete (AudioSourceRef source, ContentType type) = 0;
    virtual void requestAudioSourceContentAnalysis (AudioSourceRef source,
                                                    std::int32_t typeCount,
                                                    const ContentType* types) = 0;

    /** The content readers of a plug-in that offers them; nullptr for one that does not. */
    virtual IContentReading* contentReading() { return nullptr; }

protected:
    ~IDocumentController() = default;
};

/** The playback renderer role: renders the regions added to it into the instance's output. */
class IPlaybackRenderer
{
public:
    virtual void addPlaybackRegion (PlaybackRegionRef region) = 0;
    virtual void removePlaybackRegion (PlaybackRegionRef region) = 0;

protected:
    ~IPlaybackRenderer() = default;
};

/** The editor renderer role: plays what the editor previews of the regions and sequences. */
class IEditorRenderer
{
public:
    virtual void addPlaybackRegion (PlaybackRegionRef region) = 0;
    virtual void removePlaybackRegion (PlaybackRegionRef region) = 0;
    virtual void addRegionSequence (RegionSequenceRef sequence) = 0;
    virtual void removeRegionSequence (RegionSequenceRef sequence) = 0;

protected:
    ~IEditorRenderer() = default;
};

/** The editor view role: what the host's selection is, and which sequences to hide. */
class IEditorView
{
public:
    virtual void notifySelection (const ViewSelection* selection) = 0;
    virtual void notifyHideRegionSequences (std::int32_t count, const RegionSequenceRef* sequences) = 0;

protected:
    ~IEditorView() = default;
};

/** What binding an instance to a document gives: one interface per assigned role, nullptr
    for a role not assigned or not offered. Lives as long as the instance. */
struct PlugInExtensionInstance
{
    IPlaybackRenderer* playbackRenderer = nullptr;
    IEditorRenderer* editorRenderer = nullptr;
    IEditorView* editorView = nullptr;
};
} // namespace orvantide::araport
