#pragma once

#include "ara/EditorWindowOwner.h"
#include "ara/EditorWindowPositions.h"
#include "ara/EditPlaybackController.h"
#include "ara/edithost/AnalysisWatch.h"
#include "ara/edithost/ClipEditInspection.h"
#include "ara/edithost/EditSessionRequests.h"
#include "ara/edithost/EditorTransportFollower.h"
#include "ara/edithost/EditorWindowHost.h"
#include "ara/edithost/WarpBorders.h"
#include "ara/port/AraFactory.h"
#include "ara/port/AraTypes.h"
#include "records/SharedTempoMap.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace orvantide::ara
{
class EditorWindow;

namespace edit_ara
{
    class HostPlayHead;
    class EditModelUpdateController;
} // namespace edit_ara

/** The ARA host of KIVO: one ARA editor plug-in at a time, loaded from its VST3 module with one
    instance and its play head, one document controller with the host's controllers, and the
    document of the open session. It follows Live's transport for the editor and hands the
    editor's transport requests to the KIVO edit engine.

    The edit engine owns it and calls it with its own lock held; the host takes no lock of its
    own. The plug-in calls the host controllers, the play head and the playback controller from
    its own threads, which touch only atomics and the controllers' own locks.
    Failures never throw: they return false and leave one sentence in statusText().

    The host is the face of the parts in edithost/, each of which owns one kind of state: the
    plug-in and its main instance (EditPlugin), the session's document (EditDocument), the
    one-clip and the multi-clip sessions (SingleClipSession, MultiClipSession with its
    EditTrack and EditClip objects), the render for Apply (ClipApplyRender), the transport
    (EditorTransportFollower), the editor window (EditorWindowHost), the preview rule
    (EditorPreviewGate) and the analysis wait (AnalysisWatch). It keeps the order in which
    they are made and go. [message thread] */
class EditAraHost final : private EditorWindowOwner
{
public:
    using TransportRequest = ara::TransportRequest;
    using EditorBarAction = edit_ara::EditorBarAction;
    using ClipSessionRequest = edit_ara::ClipSessionRequest;
    using WarpSegment = edit_ara::WarpSegment;
    using ClipSpec = edit_ara::ClipSpec;
    using BorderSpec = edit_ara::BorderSpec;
    using TrackSpec = edit_ara::TrackSpec;
    using MultiClipRequest = edit_ara::MultiClipRequest;
    using MouseClick = edit_ara::MouseClick;
    using AnalysisWait = edit_ara::AnalysisWait;
    using ClipEditState = edit_ara::ClipEditState;

    /** The border weights of the fade instance at time t (seconds): 1 within fade of an edge,
        falling linearly to 0 at fade before the half width ends, 0 elsewhere. */
    static float borderWeight (const std::vector<BorderSpec>& borders, double t);

    /** The border specs of a warped clip's inner edges (r and sourceSeconds describe its
        source), under the host's half-width and fade limits. */
    static std::vector<BorderSpec> borderSpecsFor (const std::vector<WarpSegment>& segments,
                                                   double sourceSeconds,
                                                   double halfWidthLimit,
                                                   double fadeLimit);

    static constexpr double borderHalfWidthLimit = edit_ara::WarpBorders::halfWidthLimit;
    static constexpr double borderFadeLimit = edit_ara::WarpBorders::fadeLimit;

    static constexpr int maxTracks = edit_ara::maxSessionTracks;
    static constexpr int maxClips = edit_ara::maxSessionClips;

    /** The factory source loads modules and creates their ARA factories; it is passed in so
        that the host does not depend on how plug-in modules are found and loaded. */
    EditAraHost (records::SharedTempoMap& tempoMap,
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

    /** Opens every clip of the request in one document, one instance per track. On success
        trackIds holds the tracks' ids and clipIds the clips' ids per track, in request order;
        on false both are empty and statusText() tells why. */
    bool openMultiClipSession (const MultiClipRequest& request,
                               std::vector<int>& trackIds,
                               std::vector<std::vector<int>>& clipIds);

    /** A further track of the open multi-clip session; -1 without one or with maxTracks. */
    int addTrack (const juce::String& name);

    /** A further clip on a track of the open session; its id, or -1. */
    int addClip (int trackId, const ClipSpec& clip);

    /** Takes a clip out; a track other than the primary one goes with its last clip. */
    bool removeClip (int clipId);

    /** One track's block at a timeline position; false leaves out untouched.
        [a render thread, under the edit engine's lock] */
    bool
    renderTrackBlockAt (int trackId, float* const* out, int outChannels, std::int64_t position, int frames);

    /** One track's free-running block; false while Live plays.
        [a render thread, under the edit engine's lock] */
    bool renderTrackNextBlock (int trackId, float* const* out, int outChannels, int frames);

    /** Ends whatever is open, in a fixed order whatever state it is in: a running clip render
        is dropped, every region leaves its renderers before it is destroyed, the ARA objects
        go before the document controller, and every instance bound to the document goes
        before the controller too. The factory and module stay loaded. Safe when nothing is
        open, and when called twice. */
    void closeSession();

    /** Sets up the render for Apply of one clip of the multi-clip session as Live plays it:
        from its own track, or, when the clip carries Apply segments, from the Apply track (a
        further instance bound to the document that plays only regions made for the render).
        The file gets bitDepth bits when the source has fewer than 32, else 32. */
    bool beginClipRender (int clipId, const juce::File& file, std::int32_t bitDepth);

    /** Sets up the render of the clip's whole source, edited, in source time, through the
        Apply track. */
    bool beginClipPartRender (int clipId, const juce::File& file, std::int32_t bitDepth);

    /** Renders the next slice of the running clip render within the budget (milliseconds; a
        negative budget renders to the end and writes the file in this call). A call that
        completes the main pass still returns with done false; the next one repairs the
        render and writes the file. done is true only when the file was written. */
    bool continueMultiClipRender (double budgetMs, bool& done);

    /** A whole clip render (or part render) in one call. */
    bool renderClip (int clipId, const juce::File& file, std::int32_t bitDepth);
    bool renderClipPart (int clipId, const juce::File& file, std::int32_t bitDepth);

    /** Drops the running clip render and its regions; whether one was running. A render never
        leaves a partial file behind: nothing is written before the render is whole. */
    bool cancelRender();

    /** Destroys the Apply track's region sequence once no render holds regions on it. */
    void endClipRender();

    bool isRendering() const;

    /** Polls before a seen-complete analysis is trusted. */
    static constexpr int stableAnalysisPolls = edit_ara::AnalysisWatch::stablePolls;

    /** One step of the analysis wait (the edit engine polls about every 20 ms); true when the
        wait is over: nothing to wait for, or the analysis stayed complete for
        stableAnalysisPolls polls. */
    bool pollAnalysis (AnalysisWait& wait);

    /** Whether the plug-in reports every analysable content of every source of the session
        as analysed. */
    bool isAnalysisComplete() const;

    std::uint64_t analysisStartCount() const;

    /** Puts the outcome of the wait into statusText(). */
    void reportAnalysisWait (const AnalysisWait& wait, std::uint32_t limitMs);

    /** The change counter of the clip's modification; 0 without such a clip. */
    std::uint64_t clipChangeCount (int clipId) const;

    /** The plug-in's answer whether the clip's modification plays its source unchanged; false
        when no answer could be had. */
    bool clipPreservesSource (int clipId, bool& preserves) const;

    /** The edit state of a clip: the plug-in's preservation answer and, where the plug-in
        offers note content for both the source and the edit, how far the notes moved. */
    ClipEditState compareClipNotes (int clipId) const;

    /** 0 unknown, 1 source preserved, 2 notes kept, 3 notes moved. */
    static int classifyClipEdit (const ClipEditState& state);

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

    /** A block of the single-clip session at a timeline position (frames at the session rate),
        for the lane renderers and the offline renders. False leaves out untouched: no
        session, or no frames. Allocates nothing once the session is prepared.
        [a render thread, under the edit engine's lock] */
    bool renderBlockAt (float* const* out, int outChannels, std::int64_t position, int frames);

    /** A block wherever the editor's own playback is, for its preview while Live is stopped;
        false (out untouched) while Live plays. [a render thread, under the edit engine's lock] */
    bool renderNextBlock (float* const* out, int outChannels, int frames);

    /** Lets a stopped editor show a moved position: one silent block when the play head moved. */
    bool nudgeEditorPosition();

    /** Whether a preview block is worth rendering now. [any thread, no lock] */
    bool isRenderAllowed() const;

    /** The last click or Space press in an editor window (millisecond clock, 0 for none), as
        the edit engine's key watcher sees it. [any thread] */
    void noteEditorInput (std::uint32_t timeMs);

    /** Renders the whole single-clip session to a WAV file at the source's rate and channels,
        with the bit depth when the source has fewer than 32 bits. The file is only replaced
        once the new one is whole. The result text is in statusText() either way. */
    bool renderToFile (const juce::File& file, std::int32_t bitDepth);

    /** The same render for a thread of its own, while the owner leaves the host alone: the
        result text goes to status, never to statusText() (the owner hands it on with
        noteRenderStatus), and the render gives up before its next block once stop is set.
        [the render's thread] */
    bool renderToFile (const juce::File& file,
                       std::int32_t bitDepth,
                       const std::atomic<bool>& stop,
                       juce::String& status);

    /** Makes a render's result text, handed over from its thread, the status text. */
    void noteRenderStatus (const juce::String& text);

    /** Lets the plug-in deliver its queued model updates (analysis progress, content changes). */
    void pumpModelUpdates();

    /** Tells the editor view which region to show (every clip's regions and every track's
        sequence in a multi-clip session); false (with the status "No editor view to
        notify.") without an editor view or a region. */
    bool notifyEditorSelection();

    /** Shows the plug-in's editor under the transport and Apply bar in a window titled
        "<plug-in> — Orvantide KIVO", where the user last put it; a second call brings the open
        window to the front. False without an instance (status unchanged) or an editor. */
    bool openEditor();
    /** Brings the open window to the front with the keyboard focus; false without one. */
    bool showEditorWindow();
    /** Closes the window (remembering its place) and tells the shown handler. */
    void closeEditorWindow();
    bool isEditorWindowOpen() const;
    /** The open window, for the owner's tests; nullptr when closed. */
    EditorWindow* editorWindow() const;

    static EditorWindowBounds loadEditorWindowPosition (const juce::File& file, const juce::String& name);
    static bool saveEditorWindowPosition (const juce::File& file,
                                          const juce::String& name,
                                          const juce::Rectangle<int>& bounds);

    /** The positions file of the editor windows ("edit-editor-window.json" in the data root). */
    void setEditorWindowFile (const juce::File& file);
    /** The millisecond clock by which an editor window opened from now on tells whether it
        was open long enough to remember its place; the system's unless a test gives its own. */
    void setEditorWindowClock (std::function<std::uint32_t()> clock);
    /** Told true when the editor window opens and false when it closes. */
    void setEditorShownHandler (std::function<void (bool)> handler);
    /** What the bar shows, and where its Edited/Original switch and Apply go. */
    void setEditorBarHandlers (std::function<EditorBarState()> stateProvider,
                               std::function<void (EditorBarAction)> actionHandler);
    /** The engine's state for the bar changed: the open editor window's bar asks for it
        again. [message thread] */
    void refreshEditorBar();
    /** Makes the program's bar for each editor window; the plain bar without one. */
    void setEditorBarFactory (std::function<std::unique_ptr<EditorBar>()> factory);
    /** The program's appearance changed: the open editor window repaints its bar and
        background. [message thread] */
    void editorAppearanceChanged();
    /** Brings a native window to the foreground as the platform allows. */
    void setForegroundHandler (std::function<void (void*)> handler);

    /** Tells the editor view that every clip and track of the multi-clip session is selected;
        false (with the status "No editor view to notify.") without one. */
    bool notifyMultiClipSelection();

    /** The ARA audio sources of the open session: every clip's in track and clip order, or the
        single clip's. */
    std::vector<araport::AudioSourceRef> sessionAudioSources() const;

    juce::String statusText() const;
    juce::String pluginName() const;
    ClipSessionRequest sessionInfo() const;
    bool hasSession() const;
    bool isNonRealtime() const;
    bool isPluginIncompatible() const;
    void clearPluginIncompatible();
    /** The source file of the last clip refused because its file cannot hold the clip's range
        (the report's shortSourcePath); cleared with the unsuitable flag, empty when none. */
    juce::String pendingUnsuitablePluginText() const;
    int doubledSampleCount() const;
    juce::StringArray logLines() const;
    std::vector<int> trackIds() const;

    void setTransportRequestHandler (TransportRequestHandler handler);
    void setTransportPositionHandler (std::function<void (TransportRequest, double)> handler);
    void setSampleCountHandler (std::function<void (std::int64_t)> handler);
    void setOfflineRenderPace (double pace);
    /** The seconds of the loaded editor's kind (8 for VoiceAssist, else 0; negative values count
        as 0): the pace its offline renders keep, as setOfflineRenderPace. */
    void setEditorSeconds (double seconds);
    double editorSeconds() const;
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
    const edit_ara::EditModelUpdateController* modelUpdates() const;
    araport::PlaybackRegionRef sessionRegion() const;

private:
    struct Impl;

    bool createDocumentController (double tempo, std::int32_t numerator, std::int32_t denominator);
    bool buildClipSession (const ClipSessionRequest& request);
    bool buildMultiClipSession (const MultiClipRequest& request,
                                bool bindFirst,
                                std::vector<int>& trackIds,
                                std::vector<std::vector<int>>& clipIds);
    bool openMultiClipDocument (const MultiClipRequest& request,
                                bool bindFirst,
                                std::vector<std::vector<std::unique_ptr<juce::AudioFormatReader>>>& readers,
                                juce::String& step);
    void noteMultiClipSessionOpen (const MultiClipRequest& request);
    void followMusicalContext();
    edit_ara::AnalysisWatch analysisWatch() const;

    // The editor window's requests.
    std::unique_ptr<EditorBar> makeEditorBar() override;
    EditorBarState editorBarState() override;
    void setEditorBarRefresh (std::function<void()> refresh) override;
    void editorBarBackToStart() override;
    void editorBarPlay() override;
    void editorBarLoop() override;
    void editorBarOriginalSwitch (bool original) override;
    bool editorBarApply() override;
    void editorSettled() override;
    void editorWindowCloseButton() override;

    std::unique_ptr<Impl> impl;
    PlaybackRequestCounters playbackRequests;
};
} // namespace orvantide::ara
