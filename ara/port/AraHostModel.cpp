/*
 * Ties the lifetime of the plug-in's model objects to that of the host's. A constructor asks the
 * document controller for an object and keeps the returned reference; the destructor hands the
 * same reference back. A null reference marks an object that was never made, and the other methods
 * then leave the plug-in alone. Creation, destruction and updates run under an EditGuard, so a
 * caller that holds its own guard around several of them gives the plug-in a single edit cycle.
 */
#include "ara/port/AraHostModel.h"

namespace orvantide::araport
{
AudioSource::AudioSource (HostDocumentController& c, AudioSourceHostRef host, const AudioSourceProperties& p)
    : HostModelObject (c)
{
    const EditGuard edit (controller);
    plugInRef = controller.get().createAudioSource (host, &p);
}

AudioSource::~AudioSource()
{
    // Nothing was made, so there is nothing to destroy and no edit cycle is opened.
    if (plugInRef == nullptr)
        return;

    const EditGuard edit (controller);
    controller.get().destroyAudioSource (plugInRef);
}

void AudioSource::enableSamplesAccess (bool enable)
{
    // Unlike the property update, this opens no edit cycle; the plug-in sees one around it only if
    // the caller holds a guard.
    if (plugInRef != nullptr)
        controller.get().enableAudioSourceSamplesAccess (plugInRef, enable);
}

void AudioSource::updateProperties (const AudioSourceProperties& p)
{
    if (plugInRef == nullptr)
        return;

    const EditGuard edit (controller);
    controller.get().updateAudioSourceProperties (plugInRef, &p);
}

MusicalContext::MusicalContext (HostDocumentController& c,
                                MusicalContextHostRef host,
                                const MusicalContextProperties& p)
    : HostModelObject (c)
{
    const EditGuard edit (controller);
    plugInRef = controller.get().createMusicalContext (host, &p);
}

MusicalContext::~MusicalContext()
{
    if (plugInRef == nullptr)
        return;

    const EditGuard edit (controller);
    controller.get().destroyMusicalContext (plugInRef);
}

void MusicalContext::notifyContentChanged (const ContentTimeRange* range, ContentUpdateFlags flags)
{
    if (plugInRef == nullptr)
        return;

    // The guard lives to the end of the function, so the cycle closes only after the plug-in has
    // taken the update.
    const EditGuard edit (controller);
    controller.get().updateMusicalContextContent (plugInRef, range, flags);
}

RegionSequence::RegionSequence (HostDocumentController& c,
                                RegionSequenceHostRef host,
                                const RegionSequenceProperties& p)
    : HostModelObject (c)
{
    const EditGuard edit (controller);
    plugInRef = controller.get().createRegionSequence (host, &p);
}

RegionSequence::~RegionSequence()
{
    if (plugInRef == nullptr)
        return;

    const EditGuard edit (controller);
    controller.get().destroyRegionSequence (plugInRef);
}

AudioModification::AudioModification (HostDocumentController& c,
                                      const AudioSource& source,
                                      AudioModificationHostRef host,
                                      const AudioModificationProperties& p)
    : HostModelObject (c)
{
    // A refused source makes this modification invalid too, without asking the plug-in, and a
    // region built on it ends up invalid in the same way.
    if (! source.isValid())
        return;

    const EditGuard edit (controller);
    plugInRef = controller.get().createAudioModification (source.ref(), host, &p);
}

AudioModification::~AudioModification()
{
    if (plugInRef == nullptr)
        return;

    const EditGuard edit (controller);
    controller.get().destroyAudioModification (plugInRef);
}

bool AudioModification::isPreservingAudioSourceSignal() const
{
    // A modification the plug-in never made counts as leaving the audio unchanged; the short
    // circuit also keeps the null reference from reaching the plug-in.
    return plugInRef == nullptr
           || controller.get().isAudioModificationPreservingAudioSourceSignal (plugInRef);
}

PlaybackRegion::PlaybackRegion (HostDocumentController& c,
                                const AudioModification& modification,
                                PlaybackRegionHostRef host,
                                const PlaybackRegionProperties& p)
    : HostModelObject (c)
{
    // The modification is needed only during construction, as no reference to it is kept here; the
    // owner must still destroy this region first.
    if (! modification.isValid())
        return;

    const EditGuard edit (controller);
    plugInRef = controller.get().createPlaybackRegion (modification.ref(), host, &p);
}

PlaybackRegion::~PlaybackRegion()
{
    if (plugInRef == nullptr)
        return;

    const EditGuard edit (controller);
    controller.get().destroyPlaybackRegion (plugInRef);
}

void PlaybackRegion::updateProperties (const PlaybackRegionProperties& p)
{
    if (plugInRef == nullptr)
        return;

    const EditGuard edit (controller);
    controller.get().updatePlaybackRegionProperties (plugInRef, &p);
}
} // namespace orvantide::araport
