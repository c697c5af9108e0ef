#pragma once

#include "ara/port/AraHostDocumentController.h"

namespace orvantide::araport
{
/** The objects of a document's model as the host owns them: each is made through the document
    controller inside an edit cycle and destroyed the same way with its owner. The plug-in may
    refuse to make one; isValid() tells. An object must go before the controller that made it
    and before the objects it was made on (a region before its modification, a modification
    before its source). [message thread] */
template <typename Ref>
class HostModelObject
{
public:
    HostModelObject (const HostModelObject&) = delete;
    HostModelObject& operator= (const HostModelObject&) = delete;

    Ref ref() const noexcept { return plugInRef; }
    bool isValid() const noexcept { return plugInRef != nullptr; }
    HostDocumentController& documentController() const noexcept { return controller; }

protected:
    explicit HostModelObject (HostDocumentController& controllerIn)
        : controller (controllerIn)
    {
    }

    ~HostModelObject() = default;

    HostDocumentController& controller;
    Ref plugInRef = nullptr;
};

class AudioSource final : public HostModelObject<AudioSourceRef>
{
public:
    AudioSource (HostDocumentController&, AudioSourceHostRef host, const AudioSourceProperties&);
    ~AudioSource();

    void enableSamplesAccess (bool enable);
    void updateProperties (const AudioSourceProperties&);
};

class MusicalContext final : public HostModelObject<MusicalContextRef>
{
public:
    MusicalContext (HostDocumentController&, MusicalContextHostRef host, const MusicalContextProperties&);
    ~MusicalContext();

    /** Tells the plug-in that the context's content changed (over all of it when the range
        is nullptr). */
    void notifyContentChanged (const ContentTimeRange* range, ContentUpdateFlags flags);
};

class RegionSequence final : public HostModelObject<RegionSequenceRef>
{
public:
    RegionSequence (HostDocumentController&, RegionSequenceHostRef host, const RegionSequenceProperties&);
    ~RegionSequence();
};

class AudioModification final : public HostModelObject<AudioModificationRef>
{
public:
    AudioModification (HostDocumentController&,
                       const AudioSource& source,
                       AudioModificationHostRef host,
                       const AudioModificationProperties&);
    ~AudioModification();

    bool isPreservingAudioSourceSignal() const;
};

class PlaybackRegion final : public HostModelObject<PlaybackRegionRef>
{
public:
    PlaybackRegion (HostDocumentController&,
                    const AudioModification& modification,
                    PlaybackRegionHostRef host,
                    const PlaybackRegionProperties&);
    ~PlaybackRegion();

    void updateProperties (const PlaybackRegionProperties&);
};
} // namespace orvantide::araport
