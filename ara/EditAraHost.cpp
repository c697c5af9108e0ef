/*
 * Runs one plug-in and, on top of it, one ARA edit session at a time: either a single prepared
 * clip or several tracks of clips. Opening checks the request, closes the previous session, makes
 * a fresh plug-in instance and document, places and binds the clips, and then tells the editor
 * what is selected. All state sits in Impl, and most methods pass the call on to one of its parts.
 * While a session is open, followLiveTransport() feeds it Live's position, tempo and signature.
 * Failing steps leave their reason in one shared status text, so the order in which that text is
 * written matters. closeSession() is the common way down, and its order follows who refers to
 * whom.
 */
#include "ara/EditAraHost.h"

#include "ara/EditorWindow.h"
#include "ara/HostPlayHead.h"
#include "ara/LiveTransportFields.h"
#include "ara/EditModelUpdateController.h"
#include "ara/edithost/ClipApplyRender.h"
#include "ara/edithost/EditDocument.h"
#include "ara/edithost/EditPlugin.h"
#include "ara/edithost/EditorPreviewGate.h"
#include "ara/edithost/MultiClipSession.h"
#include "ara/edithost/SingleClipSession.h"

namespace orvantide::ara
{
using namespace edit_ara;

/** The parts of the host, in the order they are made; they go in the reverse order. */
struct EditAraHost::Impl
{
    // The plug-in is given live, which is declared before it and so already exists. The
    // transport's callback reaches window, which is constructed last, so it must not be called
    // while Impl is still being built.
    Impl (records::SharedTempoMap& map,
          juce::AudioFormatManager& formatManager,
          araport::IAraFactorySource& source)
        : tempoMap (map)
        , formats (formatManager)
        , plugin (source, live, map)
        , transport (plugin, [this] { window.transportChanged(); })
    {
    }

    // Both references belong to the caller and must outlive the host, because every session opened
    // later uses them again.
    records::SharedTempoMap& tempoMap;
    juce::AudioFormatManager& formats;
    /** Live's tempo and signature, read by the play head and the document's content readers. */
    LiveTransportFields live;
    // Made first so that it goes last: nothing of the plug-in may outlive its module.
    EditPlugin plugin;
    // Fed by the two next-block render methods and by the editor's input times; isRenderAllowed()
    // gives its answer.
    EditorPreviewGate preview;
    EditorTransportFollower transport;
    TransportRequestHandler transportRequestHandler;
    // The sessions below are built on a reference to this document. Declaring it before them makes
    // them go first when Impl is destroyed, the same order closeSession() uses.
    std::unique_ptr<EditDocument> document;
    std::unique_ptr<SingleClipSession> single;
    std::unique_ptr<MultiClipSession> multi;
    // Made and dropped together with the multi-clip session, so a null here also means that there
    // is no clip on a track to render.
    std::unique_ptr<ClipApplyRender> applyRender;
    // Describes the session opened last. Closing does not clear it, so sessionInfo() still answers
    // afterwards; hasSession() is the test for an open session.
    ClipSessionRequest sessionSource;
    juce::String status{ "Idle." };
    // Findings of the last multi-clip opening: log lines, whether binding failed, and whether the
    // plug-in was unsuitable. openMultiClipSession() starts it afresh, and addClip() clears just
    // the two fields about suitability.
    OpenReport report;
    /** Track and clip ids come from one counter for the host's life. */
    int nextObjectId = 1;
    int doubledSamples = 0;
    // Zero or more, since setOfflineRenderPace() raises negative values to 0. Handed to both the
    // single-clip file render and the clip render for Apply.
    double offlineRenderPace = 0.0;
    // Made last so that it goes first: the editor must not outlive its instance.
    EditorWindowHost window;
};

EditAraHost::EditAraHost (records::SharedTempoMap& tempoMap,
                          juce::AudioFormatManager& formats,
                          araport::IAraFactorySource& factorySource)
    : impl (std::make_unique<Impl> (tempoMap, formats, factorySource))
{
}

// The session is closed while all parts still exist. The factory follows, because the document
// controller was made from it and has to be gone by then.
EditAraHost::~EditAraHost()
{
    closeSession();
    impl->plugin.dropFactory();
}

// The open session hangs on the current instance, so it is closed before another plug-in is
// loaded. A failed load therefore leaves no session, and load() replaces the interim status with
// its own text.
bool EditAraHost::loadPlugin (const juce::File& pluginFile, double rate, const juce::String& preferredName)
{
    closeSession();
    impl->status = "Loading plug-in...";
    return impl->plugin.load (pluginFile, rate, preferredName, impl->status);
}

// The session must end before the module goes, as its instance and document controller run code
// from that module.
void EditAraHost::unloadPlugin()
{
    closeSession();
    impl->plugin.unload();
    impl->status = "Plug-in unloaded.";
}

// Stores Live's tempo and signature before the document exists, so that its content readers have
// them from the start. Sessions hold a reference to the document, so none may be left when this
// replaces it; the open paths call closeSession() first. On failure the document is null and the
// reason is in the status.
bool EditAraHost::createDocumentController (double tempo, std::int32_t numerator, std::int32_t denominator)
{
    auto& s = *impl;
    s.live.takeKnown (tempo, numerator, denominator);

    // A document controller uses its host controllers until it is gone.
    s.document.reset();
    // The callbacks route the editor's play, stop and position requests to the transport follower.
    // They capture this host, which works because the document that owns the controller is dropped
    // before Impl goes.
    auto playback = std::make_unique<EditPlaybackController> (
        playbackRequests,
        s.transportRequestHandler,
        [this] (TransportRequest r, double a, double b) { impl->transport.applyEditorRequest (r, a, b); },
        [this] (TransportRequest r) { return impl->transport.shouldDropEditorStop (r); });
    s.document = EditDocument::create (
        s.plugin.factory(), s.tempoMap, s.live, s.formats, std::move (playback), s.status);
    return s.document != nullptr;
}

// Both checks come before closeSession(), so a request refused for a missing plug-in or file
// leaves the current session open. Once building has begun the old session is gone, and a failure
// ends with no session at all.
bool EditAraHost::openClipSession (const ClipSessionRequest& request)
{
    auto& s = *impl;

    // Closing a session ends its instance; a loaded plug-in makes the next one.
    if (! s.plugin.canOpenSession())
    {
        s.status = "Load a plug-in before opening a session.";
        return false;
    }

    if (! request.preparedSource.existsAsFile())
    {
        s.status = "Prepared source not found: " + request.preparedSource.getFullPathName();
        return false;
    }

    closeSession();

    if (buildClipSession (request))
        return true;

    // No half-built document stays behind; the reason stays in the status.
    const auto reason = s.status;
    closeSession();
    s.status = reason;
    return false;
}

// Returns false at the first failing step and leaves what it has built so far in place; the caller
// must then call closeSession(). Later steps rely on earlier ones: the clip needs the document,
// and the renderers need the binding.
bool EditAraHost::buildClipSession (const ClipSessionRequest& request)
{
    auto& s = *impl;

    // closeSession() has dropped the previous instance, so each session starts on a new one. The
    // document comes second because its controller is made from the plug-in's factory.
    if (! s.plugin.reinstantiatePlugin (s.status)
        || ! createDocumentController (request.tempo, request.numerator, request.denominator))
        return false;

    auto reader = SingleClipSession::openSource (s.formats, request, s.status);

    if (reader == nullptr)
        return false;

    // Read now because the reader is moved into the session a few lines below, after which this
    // pointer is null.
    const auto readerRate = reader->sampleRate;
    const auto readerLength = reader->lengthInSamples;
    const auto channels = static_cast<int> (reader->numChannels);
    s.single = std::make_unique<SingleClipSession> (*s.document, s.formats, request, std::move (reader));

    // The session object can exist without a region, for instance when the plug-in refuses it,
    // which is why hasSession() tests the region as well as the pointer.
    if (! s.single->isPlaced())
    {
        s.status = "Plug-in did not accept the clip's playback region.";
        return false;
    }

    // Binding needs both the instance and the document controller, and it must succeed before the
    // region can be added to the renderers through it.
    if (! s.plugin.bindMain (s.document->controller(), s.status))
        return false;

    s.single->addToRenderers (s.plugin.mainBinding());
    s.document->sendTiming();
    s.plugin.prepareMain (channels);
    s.sessionSource = request;
    // Rate and channel count come from the opened file, not from the request: a request saying
    // 44100 for a file at 48000 is reported as 48000.
    s.sessionSource.sampleRate = readerRate;
    s.sessionSource.channels = channels;
    s.document->requestAnalysis (*s.single->source());
    // A missing editor view does not fail the opening. The call may write its own status, so the
    // success text is set after it.
    notifyEditorSelection();

    s.status = "ARA session open: " + s.plugin.name() + "  |  clip " + juce::String (readerLength)
               + " samples @ " + juce::String (readerRate) + " Hz" + "  |  project start "
               + juce::String (request.projectStart);
    return true;
}

// Tries at most twice: first binding the instances after the model is built, then before it. The
// second try is made just when binding was the step that failed and there are at least two tracks,
// since one track has no further instance to bind. On failure both id lists come back empty.
bool EditAraHost::openMultiClipSession (const MultiClipRequest& request,
                                        std::vector<int>& trackIds,
                                        std::vector<std::vector<int>>& clipIds)
{
    auto& s = *impl;
    s.report = {};

    if (buildMultiClipSession (request, false, trackIds, clipIds))
        return true;

    if (! s.report.bindingFailed || request.tracks.size() < 2)
        return false;

    // Some plug-ins bind further instances only before the document holds any model.
    const auto firstFailure = s.status;
    // Cleared so that the log and the flag speak of the second try alone. The first reason is kept
    // in firstFailure and joins the log on success or the status on failure.
    s.report.logLines.clear();
    s.report.bindingFailed = false;

    if (buildMultiClipSession (request, true, trackIds, clipIds))
    {
        s.report.logLines.add (
            "every instance was bound before the ARA model was built (binding them after it failed: "
            + firstFailure + ")");
        return true;
    }

    s.status = firstFailure + " Then every instance bound before the ARA model was built: " + s.status;
    return false;
}

// One complete attempt. The id lists are emptied at once and filled just before success, so a
// caller cannot mistake ids from an earlier session for new ones.
bool EditAraHost::buildMultiClipSession (const MultiClipRequest& request,
                                         bool bindFirst,
                                         std::vector<int>& trackIds,
                                         std::vector<std::vector<int>>& clipIds)
{
    auto& s = *impl;
    trackIds.clear();
    clipIds.clear();
    MultiClipSession::Readers readers;

    // Runs before closeSession(), so a request that fails the check leaves the open session as it
    // was. The readers go on from here to the build.
    if (! MultiClipSession::checkRequest (request, s.plugin, s.formats, s.report, readers, s.status))
        return false;

    closeSession();

    // From here a failure closes everything again and says at which step it failed.
    juce::String step = "starting the plug-in";

    if (! openMultiClipDocument (request, bindFirst, readers, step))
    {
        // A step may fail without giving a reason. The status is then empty or still holds the
        // success text of an earlier session, and a general sentence takes its place.
        if (s.status.isEmpty() || s.status.startsWith ("ARA session open"))
            s.status = "KIVO could not open the session.";

        // Adds where it stopped and how big the request was. If the document could not be made for
        // three clips on two tracks, the text ends with "(while creating the ARA document, 2
        // track(s), 3 clip(s))".
        s.status << " (while " << step << ", " << juce::String (request.tracks.size()) << " track(s), "
                 << juce::String (request.clipCount()) << " clip(s))";
        closeSession();
        return false;
    }

    // Comes before the status is set, because a failed notification writes its own text there. The
    // session counts as open either way.
    notifyMultiClipSelection();
    noteMultiClipSessionOpen (request);
    trackIds = s.multi->trackIds();
    clipIds = s.multi->clipIds();
    s.status = "ARA session open: " + s.plugin.name() + "  |  " + juce::String (request.clipCount())
               + " clip(s) on " + juce::String (request.tracks.size()) + " track(s) @ "
               + juce::String (request.sampleRate) + " Hz";
    return true;
}

// Moves step on before each stage begins, so that on a false return it names the stage that
// failed. It cleans up nothing itself; buildMultiClipSession() does that.
bool EditAraHost::openMultiClipDocument (const MultiClipRequest& request,
                                         bool bindFirst,
                                         MultiClipSession::Readers& readers,
                                         juce::String& step)
{
    auto& s = *impl;

    if (! s.plugin.reinstantiatePlugin (s.status))
        return false;

    step = "creating the ARA document";

    if (! createDocumentController (request.tempo, request.numerator, request.denominator))
        return false;

    // The session comes first because the render for Apply is built on a reference to it. Both
    // share the host's id counter, which keeps their ids from colliding.
    s.multi = std::make_unique<MultiClipSession> (s.plugin, *s.document, s.formats, s.nextObjectId, s.report);
    s.applyRender = std::make_unique<ClipApplyRender> (
        *s.multi, s.plugin, *s.document, s.formats, s.nextObjectId, s.doubledSamples);
    return s.multi->build (request, bindFirst, readers, step, s.status);
}

// A multi-clip session is described by its first clip, so this may run only after a successful
// build. A clip whose source has no reader gives a sample rate of 0.
void EditAraHost::noteMultiClipSessionOpen (const MultiClipRequest& request)
{
    auto& s = *impl;
    const auto& first = s.multi->firstClip();
    s.sessionSource.preparedSource = first.spec.source;
    s.sessionSource.projectStart = first.spec.projectStart;
    s.sessionSource.length = first.spec.length;
    s.sessionSource.sampleRate = first.source->reader != nullptr ? first.source->reader->sampleRate : 0.0;
    s.sessionSource.channels = first.channels;
    s.sessionSource.tempo = request.tempo;
}

int EditAraHost::addTrack (const juce::String& name)
{
    return impl->multi != nullptr ? impl->multi->addTrack (name) : -1;
}

// The suitability fields are cleared even when no session is open, so what isPluginIncompatible()
// says afterwards belongs to this call and not to an earlier one. A negative result means that no
// clip was added.
int EditAraHost::addClip (int trackId, const ClipSpec& spec)
{
    auto& s = *impl;
    s.report.pluginUnsuitable = false;
    s.report.shortSourcePath.clear();

    if (s.multi == nullptr)
        return -1;

    const auto id = s.multi->addClip (trackId, spec, s.status);

    if (id >= 0)
        notifyMultiClipSelection();

    return id;
}

// The selection is sent again after the removal, so that the editor is not left with one that
// includes the removed clip. False means there is no multi-clip session or the clip could not be
// removed.
bool EditAraHost::removeClip (int clipId)
{
    auto& s = *impl;

    if (s.multi == nullptr)
        return false;

    // A render for Apply of this clip holds regions on its modification: they go first.
    if (s.applyRender != nullptr && s.applyRender->isRenderingClip (clipId))
        cancelRender();

    if (! s.multi->removeClip (clipId))
        return false;

    notifyMultiClipSelection();
    return true;
}

// The list analysisWatch() works on. It is empty without a session, and also when the single
// clip's source is missing or no longer valid.
std::vector<araport::AudioSourceRef> EditAraHost::sessionAudioSources() const
{
    const auto& s = *impl;

    if (s.multi != nullptr)
        return s.multi->audioSources();

    if (s.single != nullptr && s.single->source() != nullptr && s.single->source()->audioSource->isValid())
        return { s.single->source()->audioSource->ref() };

    return {};
}

bool EditAraHost::notifyMultiClipSelection()
{
    auto& s = *impl;

    if (s.multi != nullptr && s.multi->select (s.plugin.mainBinding()))
        return true;

    s.status = "No editor view to notify.";
    return false;
}

// Renders at a given position and does not report the block to the preview gate, unlike
// renderTrackNextBlock().
bool EditAraHost::renderTrackBlockAt (int trackId,
                                      float* const* out,
                                      int outChannels,
                                      std::int64_t position,
                                      int frames)
{
    return impl->multi != nullptr && impl->multi->renderTrackAt (trackId, out, outChannels, position, frames);
}

// The gate sees the finished output, so it is told after the render and only when that succeeded.
bool EditAraHost::renderTrackNextBlock (int trackId, float* const* out, int outChannels, int frames)
{
    auto& s = *impl;

    if (s.multi == nullptr || ! s.multi->renderTrackNext (trackId, out, outChannels, frames))
        return false;

    s.preview.noteBlock (out, outChannels, frames);
    return true;
}

// May be called at any stage, also twice or after a half-finished build: each part that can be
// missing is checked before use. Its order must stay as it is, since later steps take away what
// earlier ones still need.
void EditAraHost::closeSession()
{
    auto& s = *impl;
    // A running render holds regions on the session's clips, so it stops while those still exist.
    cancelRender();
    // The editor belongs to the plug-in instance that dropMain() ends further down.
    closeEditorWindow();
    s.transport.sessionClosed();

    // The Apply track goes first, then the tracks: regions, clips, instances, sequences.
    s.applyRender.reset();

    if (s.multi != nullptr)
        s.multi->tearDownTracks();

    s.multi.reset();
    s.plugin.releaseMain();

    if (s.single != nullptr)
        s.single->closeModel (s.plugin.mainBinding());

    // The tracks' region sequences refer to the musical context, so it closes after them but while
    // the document controller still exists.
    if (s.document != nullptr)
        s.document->closeMusicalContext();

    s.single.reset();

    // A bound instance goes before the document controller it is bound to; its play head
    // goes after it.
    s.plugin.dropMain();
    s.document.reset();
}

// The tempo is stored before followMusicalContext(), because the document falls back on it when
// the shared map has too few points. With fewer than two, at 120 BPM, it describes one 4/4 bar of
// 2 seconds. The play head follows last, when the timing is up to date.
void EditAraHost::followLiveTransport (std::int64_t position,
                                       bool playing,
                                       bool looping,
                                       std::int64_t loopStart,
                                       std::int64_t loopEnd,
                                       double tempo,
                                       std::int32_t numerator,
                                       std::int32_t denominator)
{
    auto& s = *impl;
    s.transport.followPlayState (playing, looping);
    s.live.takeKnown (tempo, numerator, denominator);
    followMusicalContext();
    s.transport.followOnPlayHead (position, playing, looping, loopStart, loopEnd);
}

// The map is reloaded even without a document, so that the next session starts from the current
// one. Messages about timing go to the transport's log.
void EditAraHost::followMusicalContext()
{
    auto& s = *impl;
    s.tempoMap.reloadIfChanged();

    if (s.document != nullptr)
        s.document->followTiming ([&s] (const juce::String& line) { s.transport.log (line); });
}

void EditAraHost::seekEditor (std::int64_t position) { impl->transport.seek (position); }

// Serves single-clip sessions only and refuses empty blocks. The file render below takes its audio
// from here, so these blocks stay out of the preview gate.
bool EditAraHost::renderBlockAt (float* const* out, int outChannels, std::int64_t position, int frames)
{
    auto& s = *impl;

    if (s.single == nullptr || s.single->region() == nullptr || frames <= 0)
        return false;

    return s.plugin.renderMainAt (out, outChannels, position, frames);
}

bool EditAraHost::renderNextBlock (float* const* out, int outChannels, int frames)
{
    if (! impl->plugin.renderMainNext (out, outChannels, frames))
        return false;

    impl->preview.noteBlock (out, outChannels, frames);
    return true;
}

bool EditAraHost::nudgeEditorPosition() { return impl->plugin.nudgeMain(); }
bool EditAraHost::isRenderAllowed() const { return impl->preview.isRenderAllowed(); }
void EditAraHost::noteEditorInput (std::uint32_t timeMs) { impl->preview.noteEditorInput (timeMs); }

// The flag is static because the other overload takes it by reference; it stays false, so this
// render cannot be stopped from outside.
bool EditAraHost::renderToFile (const juce::File& file, std::int32_t bitDepth)
{
    static const std::atomic<bool> neverStop{ false };
    return renderToFile (file, bitDepth, neverStop, impl->status);
}

// Writes to the caller's status text instead of the host's; noteRenderStatus() can bring the text
// over afterwards. It needs a single-clip session, while clips on tracks are rendered through
// beginClipRender().
bool EditAraHost::renderToFile (const juce::File& file,
                                std::int32_t bitDepth,
                                const std::atomic<bool>& stop,
                                juce::String& status)
{
    auto& s = *impl;

    if (s.plugin.mainInstance() == nullptr || s.single == nullptr || s.single->region() == nullptr)
    {
        status = "No session to render.";
        return false;
    }

    // A raised stop flag makes the next block fail, so the request takes effect between blocks and
    // not within one.
    const RenderBlockSource timelineBlocks =
        [this, &stop] (float* const* out, int channels, std::int64_t position, int frames)
    { return ! stop.load() && renderBlockAt (out, channels, position, frames); };
    return s.single->renderToFile (
        file, bitDepth, s.plugin.blockSize(), s.offlineRenderPace, timelineBlocks, status);
}

void EditAraHost::noteRenderStatus (const juce::String& text) { impl->status = text; }

void EditAraHost::pumpModelUpdates()
{
    if (impl->document != nullptr)
        impl->document->pumpModelUpdates();
}

bool EditAraHost::notifyEditorSelection()
{
    auto& s = *impl;

    if (s.multi != nullptr)
        return notifyMultiClipSelection();

    if (s.single != nullptr && s.single->select (s.plugin.mainBinding()))
        return true;

    s.status = "No editor view to notify.";
    return false;
}

// Only starts the render. continueMultiClipRender() carries it on in slices, and endClipRender()
// or cancelRender() ends it.
bool EditAraHost::beginClipRender (int clipId, const juce::File& file, std::int32_t bitDepth)
{
    auto& s = *impl;

    if (s.applyRender == nullptr)
    {
        s.status = ClipApplyRender::noClipToRender;
        return false;
    }

    return s.applyRender->begin (clipId, file, bitDepth, s.status);
}

bool EditAraHost::beginClipPartRender (int clipId, const juce::File& file, std::int32_t bitDepth)
{
    auto& s = *impl;

    if (s.applyRender == nullptr)
    {
        s.status = ClipApplyRender::noClipToRender;
        return false;
    }

    return s.applyRender->beginPart (clipId, file, bitDepth, s.status);
}

// done is cleared first so that an early return cannot leave an old true behind. A true result
// with done still false means that the render is not finished and needs another call.
bool EditAraHost::continueMultiClipRender (double budgetMs, bool& done)
{
    auto& s = *impl;
    done = false;

    if (s.applyRender == nullptr)
    {
        s.status = ClipApplyRender::noRenderRunning;
        return false;
    }

    return s.applyRender->continueRender (budgetMs, s.offlineRenderPace, done, s.status);
}

// Asks for the whole render in one call with a negative budget. The operands of && run from left
// to right, so done is read after the render has set it, and an unfinished render counts as
// failure.
bool EditAraHost::renderClip (int clipId, const juce::File& file, std::int32_t bitDepth)
{
    bool done = false;
    return beginClipRender (clipId, file, bitDepth) && continueMultiClipRender (-1.0, done) && done;
}

bool EditAraHost::renderClipPart (int clipId, const juce::File& file, std::int32_t bitDepth)
{
    bool done = false;
    return beginClipPartRender (clipId, file, bitDepth) && continueMultiClipRender (-1.0, done) && done;
}

// Returns false when there is nothing to cancel, which lets closeSession() call it without asking
// first.
bool EditAraHost::cancelRender() { return impl->applyRender != nullptr && impl->applyRender->cancel(); }

void EditAraHost::endClipRender()
{
    if (impl->applyRender != nullptr)
        impl->applyRender->endRender();
}

bool EditAraHost::isRendering() const
{
    return impl->applyRender != nullptr && impl->applyRender->isRendering();
}

// Built anew for each question. The document is passed on only when a session is open, because
// createDocumentController() can leave a document without one. The watch holds a plain pointer to
// it, so it must not be kept beyond closeSession().
AnalysisWatch EditAraHost::analysisWatch() const
{
    const auto& s = *impl;
    const bool sessionOpen = s.single != nullptr || s.multi != nullptr;
    return AnalysisWatch (
        sessionOpen ? s.document.get() : nullptr, s.plugin.factory(), sessionAudioSources());
}

// Progress between polls is kept in the caller's wait, since the watch itself lasts for just this
// call.
bool EditAraHost::pollAnalysis (AnalysisWait& wait) { return analysisWatch().poll (wait); }
bool EditAraHost::isAnalysisComplete() const { return analysisWatch().isComplete(); }

std::uint64_t EditAraHost::analysisStartCount() const
{
    const auto* updates = modelUpdates();
    return updates != nullptr ? updates->analysisStarted.load() : 0;
}

void EditAraHost::reportAnalysisWait (const AnalysisWait& wait, std::uint32_t limitMs)
{
    impl->status = AnalysisWatch::report (wait, limitMs, modelUpdates(), impl->plugin.name());
}

// Zero stands for both an unknown clip and one without changes, so it does not show that the clip
// exists.
std::uint64_t EditAraHost::clipChangeCount (int clipId) const
{
    const auto* clip = impl->multi != nullptr ? impl->multi->findClip (clipId) : nullptr;
    return clip != nullptr && clip->modification != nullptr ? clip->modification->changeCount.load() : 0;
}

// The return value says whether there is an answer at all; on false, preserves is left as the
// caller set it.
bool EditAraHost::clipPreservesSource (int clipId, bool& preserves) const
{
    const auto& s = *impl;
    const auto* clip = s.multi != nullptr ? s.multi->findClip (clipId) : nullptr;

    if (clip == nullptr || clip->modification == nullptr || s.document == nullptr)
        return false;

    preserves = ClipEditInspection::preservesSource (s.document->controller().get(), *clip);
    return true;
}

// Returns a default state when the clip, its modification or the document is missing.
EditAraHost::ClipEditState EditAraHost::compareClipNotes (int clipId) const
{
    const auto& s = *impl;
    const auto* clip = s.multi != nullptr ? s.multi->findClip (clipId) : nullptr;

    if (clip == nullptr || clip->modification == nullptr || s.document == nullptr)
        return {};

    return ClipEditInspection::inspect (s.document->controller().get(), *clip);
}

int EditAraHost::classifyClipEdit (const ClipEditState& state)
{
    return ClipEditInspection::classify (state);
}

float EditAraHost::borderWeight (const std::vector<BorderSpec>& borders, double t)
{
    return WarpBorders::weightAt (borders, t);
}

std::vector<EditAraHost::BorderSpec> EditAraHost::borderSpecsFor (const std::vector<WarpSegment>& segments,
                                                                  double sourceSeconds,
                                                                  double halfWidthLimit,
                                                                  double fadeLimit)
{
    return WarpBorders::specsFor (segments, sourceSeconds, halfWidthLimit, fadeLimit);
}

// Returns true once a window is open, even if the selection could not be sent to it. A window
// already open is shown again and no second editor is made.
bool EditAraHost::openEditor()
{
    auto& s = *impl;
    auto* instance = s.plugin.mainInstance();

    if (instance == nullptr)
        return false;

    if (s.window.isOpen())
        return s.window.show();

    // JUCE returns the editor that is already active if there is one. The check above therefore
    // matters: without it, two owners could delete the same editor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());

    if (editor == nullptr)
    {
        s.status = "Plug-in provided no editor.";
        return false;
    }

    s.window.open (s.plugin.name(), *this, std::move (editor));
    // The editor has just been created, so the selection sent when the session opened is sent
    // again.
    notifyEditorSelection();
    return true;
}

bool EditAraHost::showEditorWindow() { return impl->window.show(); }
void EditAraHost::closeEditorWindow() { impl->window.close(); }
bool EditAraHost::isEditorWindowOpen() const { return impl->window.isOpen(); }
EditorWindow* EditAraHost::editorWindow() const { return impl->window.openWindow(); }

EditorWindowBounds EditAraHost::loadEditorWindowPosition (const juce::File& file, const juce::String& name)
{
    return EditorWindowPositions::load (file, name);
}

bool EditAraHost::saveEditorWindowPosition (const juce::File& file,
                                            const juce::String& name,
                                            const juce::Rectangle<int>& bounds)
{
    return EditorWindowPositions::save (file, name, bounds);
}

void EditAraHost::setEditorWindowFile (const juce::File& file) { impl->window.setPositionsFile (file); }

void EditAraHost::setEditorWindowClock (std::function<std::uint32_t()> clock)
{
    impl->window.setClock (std::move (clock));
}

void EditAraHost::setEditorShownHandler (std::function<void (bool)> handler)
{
    impl->window.setShownHandler (std::move (handler));
}

void EditAraHost::setEditorBarHandlers (std::function<EditorBarState()> stateProvider,
                                        std::function<void (EditorBarAction)> actionHandler)
{
    impl->window.setBarHandlers (std::move (stateProvider), std::move (actionHandler));
}

void EditAraHost::refreshEditorBar() { impl->window.refreshBar(); }

void EditAraHost::setEditorBarFactory (std::function<std::unique_ptr<EditorBar>()> factory)
{
    impl->window.setBarFactory (std::move (factory));
}

void EditAraHost::editorAppearanceChanged() { impl->window.appearanceChanged(); }

void EditAraHost::setForegroundHandler (std::function<void (void*)> handler)
{
    impl->window.setForegroundHandler (std::move (handler));
}

juce::String EditAraHost::statusText() const { return impl->status; }
juce::String EditAraHost::pluginName() const { return impl->plugin.name(); }
EditAraHost::ClipSessionRequest EditAraHost::sessionInfo() const { return impl->sessionSource; }

// A single-clip session counts once its region exists, and a multi-clip session counts as soon as
// its object does, which includes the time it is being built.
bool EditAraHost::hasSession() const
{
    return (impl->single != nullptr && impl->single->region() != nullptr) || impl->multi != nullptr;
}

bool EditAraHost::isNonRealtime() const { return impl->plugin.isNonRealtime(); }
bool EditAraHost::isPluginIncompatible() const { return impl->report.pluginUnsuitable; }

void EditAraHost::clearPluginIncompatible()
{
    impl->report.pluginUnsuitable = false;
    impl->report.shortSourcePath.clear();
}

juce::String EditAraHost::pendingUnsuitablePluginText() const { return impl->report.shortSourcePath; }
int EditAraHost::doubledSampleCount() const { return impl->doubledSamples; }
juce::StringArray EditAraHost::logLines() const { return impl->report.logLines; }

std::vector<int> EditAraHost::trackIds() const
{
    return impl->multi != nullptr ? impl->multi->trackIds() : std::vector<int>{};
}

void EditAraHost::setTransportRequestHandler (TransportRequestHandler handler)
{
    impl->transportRequestHandler = std::move (handler);
}

void EditAraHost::setTransportPositionHandler (std::function<void (TransportRequest, double)> handler)
{
    impl->transport.setPositionHandler (std::move (handler));
}

void EditAraHost::setSampleCountHandler (std::function<void (std::int64_t)> handler)
{
    impl->transport.setSampleCountHandler (std::move (handler));
}

void EditAraHost::setOfflineRenderPace (double pace) { impl->offlineRenderPace = std::max (pace, 0.0); }
// Sets the same value as setOfflineRenderPace(), including the limit at 0: -2 is stored as 0, and
// editorSeconds() then returns 0.
void EditAraHost::setEditorSeconds (double seconds) { setOfflineRenderPace (seconds); }
double EditAraHost::editorSeconds() const { return impl->offlineRenderPace; }
void EditAraHost::setMelodyneEditor (bool isMelodyne) { impl->preview.setInteractionGated (isMelodyne); }

// Acts on the play head that exists now. Without one the call has no effect and is not made up for
// later.
void EditAraHost::setPlayStateOverride (bool override)
{
    if (auto* head = impl->plugin.playHead(); head != nullptr)
        head->playStateOverride = override;
}

void EditAraHost::setNonRealtime (bool nonRealtime) { impl->plugin.setNonRealtime (nonRealtime); }

void EditAraHost::setTransportLog (std::function<void (const juce::String&)> transportLog)
{
    impl->transport.setLog (std::move (transportLog));
}

void EditAraHost::setMouseClickSource (std::function<MouseClick()> source)
{
    impl->transport.setMouseClickSource (std::move (source));
}

// The instance stays owned by the plug-in part and ends with the session, so callers must fetch
// the pointer again after closeSession().
juce::AudioPluginInstance* EditAraHost::pluginInstance() const { return impl->plugin.mainInstance(); }
HostPlayHead* EditAraHost::playHead() const { return impl->plugin.playHead(); }

// Points into the current document and is null without one. It must not be kept across closing or
// reopening a session.
const EditModelUpdateController* EditAraHost::modelUpdates() const
{
    return impl->document != nullptr ? &impl->document->modelUpdates() : nullptr;
}

// Null in a multi-clip session, where there is no single region to name.
araport::PlaybackRegionRef EditAraHost::sessionRegion() const
{
    const auto* region = impl->single != nullptr ? impl->single->region() : nullptr;
    return region != nullptr ? region->region->ref() : nullptr;
}

std::unique_ptr<EditorBar> EditAraHost::makeEditorBar() { return impl->window.makeBar(); }

EditorBarState EditAraHost::editorBarState()
{
    return impl->window.barState (impl->transport.isLivePlaying(), impl->transport.isLooping());
}

void EditAraHost::setEditorBarRefresh (std::function<void()> refresh)
{
    impl->window.setBarRefresh (std::move (refresh));
}
void EditAraHost::editorBarPlay() { impl->transport.playOrStop(); }

// A single-clip session goes back to its clip's project start. In a multi-clip session the stored
// start is merely that of the first clip, so the session is asked for the earliest one and given
// this value as its argument.
void EditAraHost::editorBarBackToStart()
{
    const auto& s = *impl;
    const auto start = s.sessionSource.projectStart;
    impl->transport.backToStart (s.multi != nullptr ? s.multi->earliestClipStart (start) : start);
}

void EditAraHost::editorBarLoop() { impl->transport.toggleLoop(); }
void EditAraHost::editorBarOriginalSwitch (bool original) { impl->window.barOriginalSwitch (original); }
bool EditAraHost::editorBarApply() { return impl->window.barApply(); }
// Sends the current selection to the editor again, for whichever kind of session is open.
void EditAraHost::editorSettled() { notifyEditorSelection(); }
void EditAraHost::editorWindowCloseButton() { impl->window.closedByButton(); }
} // namespace orvantide::ara
