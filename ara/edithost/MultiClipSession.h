#pragma once

#include "ara/edithost/EditSessionRequests.h"
#include "ara/edithost/EditTrack.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <vector>

namespace orvantide::ara::edit_ara
{
class EditDocument;
class EditPlugin;

/** The multi-clip document of KIVO: Live's neighbouring clips on up to maxSessionTracks tracks,
    each track a region sequence in the document's musical context with the instance that
    renders it. Clips and tracks can be added and taken out while the session is open; the
    instances concerned are released while that happens and prepared again after.
    [message thread; the render methods on a render thread under the edit engine's lock] */
class MultiClipSession
{
public:
    /** The readers of a request's clips, per track in request order. */
    using Readers = std::vector<std::vector<std::unique_ptr<juce::AudioFormatReader>>>;

    /** Ids of tracks and clips come from the counter, which outlives the session. */
    MultiClipSession (EditPlugin& plugin,
                      EditDocument& document,
                      juce::AudioFormatManager& formats,
                      int& nextObjectId,
                      OpenReport& report);
    ~MultiClipSession();

    MultiClipSession (const MultiClipSession&) = delete;
    MultiClipSession& operator= (const MultiClipSession&) = delete;

    /** Whether the plug-in and the clips' sources can take the request; the readers of every
        clip on true, the status (and the report) on false. */
    static bool checkRequest (const MultiClipRequest& request,
                              const EditPlugin& plugin,
                              juce::AudioFormatManager& formats,
                              OpenReport& report,
                              Readers& readers,
                              juce::String& status);

    /** Builds the tracks and clips of the request, binds and prepares every track's instance
        and asks for the analysis of every source; with bindFirst the further tracks' instances
        are bound before the model is built. On false, step says where it stopped. */
    bool build (const MultiClipRequest& request,
                bool bindFirst,
                Readers& readers,
                juce::String& step,
                juce::String& status);

    /** A further track; -1 with maxSessionTracks. */
    int addTrack (const juce::String& name);
    /** A further clip on a track; its id, or -1. */
    int addClip (int trackId, const ClipSpec& spec, juce::String& status);
    /** Takes a clip out; a track other than the primary one goes with its last clip. */
    bool removeClip (int clipId);

    /** Every region leaves its renderers, the clips' objects go, every track instance goes,
        then the sequences. */
    void tearDownTracks();

    /** Tells the editor view that every clip and track is selected; false without a view. */
    bool select (const InstanceBinding& main);

    std::vector<araport::AudioSourceRef> audioSources() const;
    std::vector<int> trackIds() const;
    /** The clips' ids per track, in track order. */
    std::vector<std::vector<int>> clipIds() const;
    EditClip* findClip (int clipId, EditTrack** track = nullptr) const;
    EditTrack* findTrack (int trackId) const;
    std::int64_t latestClipEnd() const;
    /** Where the earliest clip starts, or fallback without clips. */
    std::int64_t earliestClipStart (std::int64_t fallback) const;
    const EditClip& firstClip() const { return *tracks.front()->clips.front(); }

    /** One track's block at a timeline position. [render thread] */
    bool renderTrackAt (int trackId, float* const* out, int outChannels, std::int64_t position, int frames);
    /** One track's free-running block; false while Live plays. [render thread] */
    bool renderTrackNext (int trackId, float* const* out, int outChannels, int frames);

private:
    bool bindEarlyInstances (const MultiClipRequest& request,
                             std::vector<InstanceBinding>& bindings,
                             juce::String& step,
                             juce::String& status);
    void buildModel (const MultiClipRequest& request, Readers& readers, std::vector<InstanceBinding>& early);
    /** Binds the main instance to the document, then every track's render (and fade) instance;
        false with the status of the first that failed. */
    bool bindMultiClipInstances (juce::String& step, juce::String& status);
    bool bindTracks (juce::String& step, juce::String& status);
    bool prepareTracks (juce::String& step, juce::String& status);
    void requestAnalysis();
    std::unique_ptr<EditClip>
    makeClip (EditTrack& track, const ClipSpec& spec, std::unique_ptr<juce::AudioFormatReader> reader);
    bool bindTrackInstance (EditTrack& track, int channels, juce::String& status);
    bool bindFadeInstance (EditTrack& track, int channels, bool needed, juce::String& status);
    bool prepareTrack (EditTrack& track);
    int clipCount() const;

    EditPlugin& plugin;
    EditDocument& document;
    juce::AudioFormatManager& formats;
    int& nextObjectId;
    OpenReport& report;
    std::vector<std::unique_ptr<EditTrack>> tracks;
};
} // namespace orvantide::ara::edit_ara
