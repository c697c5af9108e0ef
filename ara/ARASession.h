#pragma once

#include "ara/port/AraFactory.h"
#include "ara/port/AraHostDocumentController.h"
#include "records/SharedTempoMap.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace orvantide::ara
{
namespace ara_session_detail
{
    struct SessionSources;
    struct PlaybackGraph;
    struct SessionControllers;
} // namespace ara_session_detail

/** The ARA document of one TELVA session: the Guide and up to 8 Dubs as audio sources of the
    aligner's document, the instances of ARAHost bound to it (the editor instance with every
    role, each added Dub's instance as its playback renderer), and the playback graph that
    puts each Dub on its own instance's renderer and every take on the editor renderer.

    Every operation leaves one sentence in statusText() and returns only whether it worked.
    Bound instances must go (ARAHost::releaseInstances) before closeDocument, after
    unbindInstances has taken the takes out of their renderers.
    [message thread; the aligner calls the host controllers from its own threads] */
class ARASession
{
public:
    struct RoleInfo
    {
        juce::String role;
        juce::String fileName;
        juce::String path;
        double durationSeconds = 0.0;
    };

    struct TrackRow
    {
        juce::String modificationId;
        juce::String role;
        double startSeconds = 0.0;
        double durationSeconds = 0.0;
    };

    ARASession (records::SharedTempoMap& tempoMap, juce::AudioFormatManager& formats);
    ~ARASession();

    ARASession (const ARASession&) = delete;
    ARASession& operator= (const ARASession&) = delete;

    bool createDocument (const araport::AraFactoryWrapper& factory);
    void closeDocument();
    bool
    loadAudioSources (const juce::File& guide, const juce::File& dub, const juce::StringArray& addedDubPaths);
    bool bindEditorInstance (juce::AudioPluginInstance& instance);
    bool bindDubInstance (juce::AudioPluginInstance& instance);
    bool buildPlaybackGraph();
    void unbindInstances();
    void clearClips();
    void releaseClips();
    /** Values that are not above 0 become 0. */
    void setRoleTimes (double guideStartSeconds, double dubStartSeconds);
    void setTakeSuffix (bool on) { takeSuffix = on; }

    std::int32_t renderBitDepth() const;
    std::int32_t dubChannelCount() const;
    std::int64_t dubLengthSamples (std::int32_t dub) const;
    std::int64_t firstDubLengthSamples() const;
    /** Where Dub n's playback region starts, in samples at the source rate. */
    std::int64_t dubStartSamples (std::int32_t dub) const;
    double sourceSampleRate() const;
    std::int32_t dubCount() const;
    std::int32_t boundDubInstanceCount() const;
    bool hasAudioSources() const;
    bool isInstanceBound() const;
    bool hasEditorView() const;
    bool hasPlaybackGraph() const;
    juce::String statusText() const;

    bool selectForCapture (std::int32_t role);
    bool selectDubForCapture (std::int32_t dub);
    bool selectAllDubsForCapture();
    bool selectGuideAndDubs();
    bool storeSessionData (juce::MemoryBlock& out);
    bool restoreSessionData (const juce::MemoryBlock& data);
    RoleInfo describeRole (std::int32_t role) const;
    RoleInfo describeDub (std::int32_t dub) const;
    std::vector<TrackRow> listTracks() const;
    juce::String audioReadReport() const;

    /** One take as an ARA audio source, with what the aligner read of it. */
    struct Take;

private:
    void destroyPlaybackGraph();
    void forgetBindings();
    void dropSources();
    std::unique_ptr<Take> openAudioSource (const juce::File& file, const juce::String& persistentId);
    void destroyTake (std::unique_ptr<Take>& take);
    const Take* dubTake (std::int32_t dub) const;
    bool createGraphObjects (ara_session_detail::PlaybackGraph& graph);
    void assignRenderers (ara_session_detail::PlaybackGraph& graph);
    bool notifySelection (const std::vector<araport::PlaybackRegionRef>& regions,
                          const std::vector<araport::RegionSequenceRef>& sequences);
    juce::String takeSuffixedId (const juce::String& base) const;

    records::SharedTempoMap& tempoMap;
    juce::AudioFormatManager& formats;

    std::unique_ptr<ara_session_detail::SessionControllers> controllers;
    std::unique_ptr<araport::HostDocumentController> documentController;
    std::unique_ptr<ara_session_detail::SessionSources> sources;
    std::unique_ptr<ara_session_detail::PlaybackGraph> graph;
    const araport::PlugInExtensionInstance* editorBinding = nullptr;
    std::vector<const araport::PlugInExtensionInstance*> dubBindings;
    juce::String status;
    std::string documentArchiveId;
    double guideStartSeconds = 0.0;
    double dubStartSeconds = 0.0;
    bool takeSuffix = false;
    std::uint32_t graphBuildCount = 0;
};
} // namespace orvantide::ara
