#pragma once

#include "ara/PlaybackController.h"
#include "ara/port/AraFactory.h"
#include "ara/port/AraTypes.h"
#include "records/SharedTempoMap.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvantide::ara
{
    namespace edit_ara
    {
        class HostPlayHead;
        class ModelUpdateController;
    } // namespace edit_ara

    /** The ARA host of KIVO: one ARA editor plug-in at a time, loaded from its VST3 module with one
        instance and its play head, one document controller with the host's controllers, and the
        document of the open session. It follows Live's transport for the editor and hands the
        editor's transport requests to the KIVO edit engine.

        The edit engine owns it and calls it with its own lock held; the host takes no lock of its
        own. The plug-in calls the host controllers, the play head and the playback controller from
        its own threads, which touch only atomics and the controllers' own locks.
        Failures never throw: they return false and leave one sentence in statusText().
        [message thread] */
    class EditAraHost
    {
    public:
        using TransportRequest = ara::TransportRequest;

        /** What the edit engine hands over to open a session on one prepared clip. */
        struct ClipSessionRequest
        {
            juce::File preparedSource;
            /** Where the clip starts in the arrangement, in samples at the session rate. */
            std::int64_t projectStart = 0;
            std::int64_t length = 0;
            /** 0 or less skips the rate check. */
            double sampleRate = 0.0;
            std::int32_t channels = 0;
            /** Live's tempo and signature at the clip; each used only when above 0. */
            double tempo = 0.0;
            std::int32_t numerator = 0;
            std::int32_t denominator = 0;
        };

        /** The latest mouse click seen in an editor window: when (millisecond clock, 0 for none)
            and how many clicks in a row. */
        struct MouseClick
        {
            std::uint32_t timeMs = 0;
            int clickCount = 0;
        };

        /** The factory source loads modules and creates their ARA factories; it is passed in so
            that the host does not depend on how plug-in modules are found and loaded. */
        EditAraHost (SharedTempoMap& tempoMap,
                     juce::AudioFormatManager& formats,
                     araport::IAraFactorySource& factorySource);
        ~EditAraHost();

        EditAraHost (const EditAraHost&) = delete;
        EditAraHost& operator= (const EditAraHost&) = delete;

        /** Loads the ARA editor from its VST3 bundle or module for the rate and makes its
            instance; any open session closes first. */
        bool loadPlugin (const juce::File& pluginFile, double sampleRate, const juce::String& preferredName);

        /** Closes the session, drops the factory and closes the module. */
        void unloadPlugin();

        /** Builds the one-clip document around the prepared file and binds the instance to it with
            every role. On false no session is left and statusText() tells why (except for a
            missing plug-in or file, which leave the host as it was). */
        bool openClipSession (const ClipSessionRequest& request);

        /** Ends whatever is open; the factory and module stay loaded. Safe when nothing is open. */
        void closeSession();

        /** Applies Live's transport (positions in frames at the session rate) to the host, the
            play head and the document's musical context. */
        void followLiveTransport (std::int64_t position,
                                  bool playing,
                                  bool looping,
                                  std::int64_t loopStart,
                                  std::int64_t loopEnd,
                                  double tempo,
                                  std::int32_t numerator,
                                  std::int32_t denominator);

        /** Moves the editor's own position (frames), held against Live's stale reports for a while. */
        void seekEditor (std::int64_t position);

        /** Lets the plug-in deliver its queued model updates (analysis progress, content changes). */
        void pumpModelUpdates();

        /** Tells the editor view which region to show. */
        void notifyEditorSelection();

        juce::String statusText() const;
        juce::String pluginName() const;
        ClipSessionRequest sessionInfo() const;
        bool hasSession() const;
        bool isNonRealtime() const;
        bool isPluginIncompatible() const;
        void clearPluginIncompatible();
        juce::String shortSourcePath() const;
        int doubledSampleCount() const;
        juce::StringArray logLines() const;
        std::vector<int> trackIds() const;

        void setTransportRequestHandler (TransportRequestHandler handler);
        void setTransportPositionHandler (std::function<void (TransportRequest, double)> handler);
        void setSampleCountHandler (std::function<void (std::int64_t)> handler);
        void setOfflineRenderPace (double pace);
        void setMelodyneEditor (bool isMelodyne);
        void setPlayStateOverride (bool override);
        void setNonRealtime (bool nonRealtime);
        /** Where the transport log lines go (the edit engine's transport log). */
        void setTransportLog (std::function<void (const juce::String&)> log);
        /** Where the last mouse click in an editor window is read from. */
        void setMouseClickSource (std::function<MouseClick()> source);

        /** What the editor asked of the transport. [any thread] */
        const PlaybackRequestCounters& playbackRequestCounts() const noexcept { return playbackRequests; }

        /** The loaded instance, its play head, the model-update counters of the open document and
            the plug-in's reference of the open session's region: for the render and analysis
            code, and tests; nullptr when absent. */
        juce::AudioPluginInstance* pluginInstance() const;
        edit_ara::HostPlayHead* playHead() const;
        const edit_ara::ModelUpdateController* modelUpdates() const;
        araport::PlaybackRegionRef sessionRegion() const;

    private:
        struct Impl;

        bool createDocumentController (double tempo, std::int32_t numerator, std::int32_t denominator);
        bool reinstantiatePlugin();
        bool buildClipSession (const ClipSessionRequest& request);
        std::unique_ptr<juce::AudioFormatReader> openPreparedSource (const ClipSessionRequest& request);
        bool buildClipDocument (const ClipSessionRequest& request,
                                std::unique_ptr<juce::AudioFormatReader> reader);
        bool bindInstanceToDocument();
        void prepareInstance (int channels);
        void applyEditorRequest (TransportRequest request, double a, double b);
        bool shouldDropEditorStop (TransportRequest request);
        void followMusicalContext();
        void followOnPlayHead (std::int64_t position,
                               bool playing,
                               bool looping,
                               std::int64_t loopStart,
                               std::int64_t loopEnd);
        void log (const juce::String& line) const;

        std::unique_ptr<Impl> impl;
        PlaybackRequestCounters playbackRequests;
    };
} // namespace orvantide::ara
