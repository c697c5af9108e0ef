/*
 * Puts a Guide take, a first Dub and any further Dubs into an ARA document and hands their regions
 * to the renderers of bound plug-in instances. The calls build on each other: createDocument, then
 * loadAudioSources and the bind calls, then buildPlaybackGraph, after which the selection calls
 * and listTracks have something to work on. The graph rests on both takes and bindings, so a call
 * that changes either takes the graph down first. Changes to the document's objects run inside an
 * EditGuard. Teardown runs from the graph through bindings and takes to the document controller
 * and, last, the host controllers it points to.
 */
#include "ara/ARASession.h"

#include "ara/AraPluginModule.h"
#include "ara/AudioAccessController.h"
#include "ara/ContentAccessController.h"
#include "ara/LiveTransportFields.h"
#include "ara/SessionArchivingController.h"
#include "ara/SessionQuietControllers.h"
#include "ara/SessionRecords.h"
#include "records/AudioFileHelpers.h"

using namespace orvantide::records;

namespace orvantide::ara
{
namespace
{
    using BindFailure = AraPluginModule::BindFailure;

    /** Binds the instance's ARA entry point to the document with the assigned roles. */
    const araport::PlugInExtensionInstance* bindToDocument (juce::AudioPluginInstance& instance,
                                                            araport::IDocumentController& controller,
                                                            araport::PlugInInstanceRoleFlags assigned,
                                                            BindFailure& failure)
    {
        // The first mask names all roles for whichever instance is bound; the assigned mask is
        // what differs. The editor instance is given all roles, the instance of an added Dub the
        // playback renderer alone. Both callers judge the result by failure, not by the returned
        // pointer.
        return AraPluginModule::bindToDocument (
            instance, controller, araport::instanceRole::all, assigned, failure);
    }

    // A missing reader or a rate of 0 gives 0.0 instead of a division by zero. 96000 samples at
    // 48000 Hz give 2.0 seconds.
    double durationOf (const juce::AudioFormatReader* reader)
    {
        return reader != nullptr && reader->sampleRate > 0.0
                   ? static_cast<double> (reader->lengthInSamples) / reader->sampleRate
                   : 0.0;
    }
} // namespace

namespace ara_session_detail
{
    /** The five host controllers of one document; they outlive its document controller. */
    struct SessionControllers
    {
        SessionControllers (SharedTempoMap& tempoMap, juce::AudioFormatManager& formats)
            : audioAccess (references, formats)
            , contentAccess (references, tempoMap, live)
        {
        }

        // The result holds the addresses of members, so this object must not move or go away while
        // a document controller uses them. createDocument therefore keeps it on the heap, and
        // closeDocument frees it after the document controller.
        araport::DocumentControllerHostInstance hostInstance()
        {
            return { &audioAccess, &archiving, &contentAccess, &modelUpdate, &playback };
        }

        // Must stay declared above audioAccess and contentAccess, whose constructors receive it:
        // members are built in declaration order, whatever the initialiser list says. The same
        // goes for live.
        SessionReferences references;
        // Never changed: TELVA's musical context takes its tempo from the shared map alone,
        // and 120 bpm in 4/4 when the map has none.
        edit_ara::LiveTransportFields live;
        AudioAccessController audioAccess;
        SessionArchivingController archiving;
        edit_ara::ContentAccessController contentAccess;
        SessionModelUpdateController modelUpdate;
        SessionPlaybackController playback;
    };

    // One Dub from number 2 upwards. The ids and names are kept here so that listTracks can report
    // them without asking the plug-in.
    struct AddedDubTrack
    {
        juce::String name;
        juce::String modificationId;
        std::unique_ptr<SequenceRecord> sequence;
        std::unique_ptr<ModificationRecord> modification;
        std::unique_ptr<RegionRecord> region;
    };

    // All that one buildPlaybackGraph made. The graph owns the records, but the renderers belong
    // to the bound instances, which must still exist when destroyPlaybackGraph calls those
    // renderers.
    struct PlaybackGraph
    {
        araport::IPlaybackRenderer* playbackRenderer = nullptr;
        araport::IEditorRenderer* editorRenderer = nullptr;
        // Entry i renders addedDubs[i], which is Dub i + 2.
        std::vector<araport::IPlaybackRenderer*> dubPlaybackRenderers;
        std::unique_ptr<ContextRecord> musicalContext;
        std::unique_ptr<SequenceRecord> guideSequence;
        std::unique_ptr<SequenceRecord> dubSequence;
        juce::String guideModificationId;
        juce::String dubModificationId;
        std::unique_ptr<ModificationRecord> guideModification;
        std::unique_ptr<ModificationRecord> dubModification;
        std::unique_ptr<RegionRecord> guideRegion;
        std::unique_ptr<RegionRecord> dubRegion;
        std::vector<AddedDubTrack> addedDubs;

        // What was handed to which renderer, so that every region leaves them before it goes.
        std::vector<std::pair<araport::IPlaybackRenderer*, araport::PlaybackRegionRef>> playbackAssignments;
        // Stays empty when there is no editor renderer, which is why destroyPlaybackGraph can use
        // editorRenderer in its loop without testing it.
        std::vector<araport::PlaybackRegionRef> editorAssignments;
    };
} // namespace ara_session_detail

/** One take as an ARA audio source, with the counters of what the aligner read of it. */
struct ARASession::Take
{
    juce::String path;
    juce::String name;
    // Shared with the audio access controller, which receives this pointer in registerSource, so
    // audioReadReport looks at the same counters.
    std::shared_ptr<ReadCounters> counters = std::make_shared<ReadCounters>();
    std::unique_ptr<SourceRecord> record;

    // The reader belongs to the record. Without a record this is nullptr, and length() and rate()
    // then answer 0.
    const juce::AudioFormatReader* reader() const
    {
        return record != nullptr ? record->reader.get() : nullptr;
    }
    std::int64_t length() const { return reader() != nullptr ? reader()->lengthInSamples : 0; }
    double rate() const { return reader() != nullptr ? reader()->sampleRate : 0.0; }
};

namespace ara_session_detail
{
    // Once the session holds this struct, guide and dub are both set, because loadAudioSources
    // stores it only after every file has opened. Methods that have tested sources for nullptr
    // rely on that and use both takes directly. addedDubs[0] is Dub 2.
    struct SessionSources
    {
        std::unique_ptr<ARASession::Take> guide;
        std::unique_ptr<ARASession::Take> dub;
        std::vector<std::unique_ptr<ARASession::Take>> addedDubs;
    };
} // namespace ara_session_detail

ARASession::ARASession (SharedTempoMap& tempoMapIn, juce::AudioFormatManager& formatsIn)
    : tempoMap (tempoMapIn)
    , formats (formatsIn)
{
}

ARASession::~ARASession() { closeDocument(); }

bool ARASession::createDocument (const araport::AraFactoryWrapper& factory)
{
    // The earlier document goes with its graph, bindings and takes, even if creation then fails.
    // Sources must be loaded and instances bound again afterwards.
    closeDocument();
    // The numbering of take ids starts again with each document, so its first graph gets the plain
    // ids.
    graphBuildCount = 0;
    status = "ARA document creation failed.";

    if (factory.get() == nullptr)
    {
        status = "No ARA factory available.";
        return false;
    }

    // The layer's factories carry no archive id of their own: archives are tagged with none.
    documentArchiveId.clear();
    // The host controllers have to exist before the document controller, which is created with
    // their addresses.
    controllers = std::make_unique<ara_session_detail::SessionControllers> (tempoMap, formats);
    documentController =
        araport::HostDocumentController::create (factory, controllers->hostInstance(), "Orvantide");

    if (documentController == nullptr)
    {
        controllers.reset();
        status = "Plugin did not create an ARA document controller.";
        return false;
    }

    status = "ARA document created.";
    return true;
}

void ARASession::closeDocument()
{
    // The order matters. Regions leave the renderers while the bindings stand, takes need the
    // document controller for their edit, and the host controllers outlive the document controller
    // that points to them. Each step copes with having nothing to undo, so the destructor can call
    // this with or without a document.
    destroyPlaybackGraph();
    forgetBindings();
    dropSources();
    documentController.reset();
    controllers.reset();
}

// Opens one WAV file and adds it to the document as an audio source. The document must exist,
// which loadAudioSources checks beforehand. A missing or unreadable file gives nullptr before any
// edit begins, so the document is left as it was.
std::unique_ptr<ARASession::Take> ARASession::openAudioSource (const juce::File& file,
                                                               const juce::String& persistentId)
{
    if (! file.existsAsFile())
        return nullptr;

    juce::WavAudioFormat wav;
    auto reader = records::openCheckedReader (wav, file);

    if (reader == nullptr)
        return nullptr;

    auto take = std::make_unique<Take>();
    take->path = file.getFullPathName();
    take->name = file.getFileName();
    const araport::EditGuard edit (*documentController);
    // The record takes over the reader, so from here on the take reaches it through its record.
    // Registration follows because it needs the finished record; both happen in one edit.
    take->record = std::make_unique<SourceRecord> (
        *documentController, controllers->references, file, persistentId, std::move (reader));
    controllers->audioAccess.registerSource (*take->record, take->counters);
    return take;
}

void ARASession::destroyTake (std::unique_ptr<Take>& take)
{
    if (take == nullptr)
        return;

    if (take->record != nullptr)
    {
        const araport::EditGuard edit (*documentController);
        // The registration refers to the record, so it is withdrawn while the record still exists.
        controllers->audioAccess.unregisterSource (*take->record);
        take->record.reset();
    }

    take.reset();
}

// Destroys the takes in the reverse of their loading order. The graph must be gone already,
// because its modifications were made from these records; callers run destroyPlaybackGraph first.
void ARASession::dropSources()
{
    if (sources == nullptr)
        return;

    for (auto it = sources->addedDubs.rbegin(); it != sources->addedDubs.rend(); ++it)
        destroyTake (*it);

    destroyTake (sources->dub);
    destroyTake (sources->guide);
    sources.reset();
}

bool ARASession::loadAudioSources (const juce::File& guideFile,
                                   const juce::File& dubFile,
                                   const juce::StringArray& addedDubPaths)
{
    // The old graph and takes go before the new files are tried, so a failed load leaves the
    // session without sources rather than with the previous ones.
    destroyPlaybackGraph();
    dropSources();

    if (documentController == nullptr)
    {
        status = "No ARA document available.";
        return false;
    }

    // Collects the takes until all of them have passed. The member sources is set only at the end,
    // so other methods see either no sources or a full set.
    auto loaded = std::make_unique<ara_session_detail::SessionSources>();
    // Takes opened so far are already in the document, so they are destroyed one by one, newest
    // first; destroyTake skips those that did not open. The result is false so that callers can
    // write "return fail (...)".
    const auto fail = [this, &loaded] (const juce::String& text)
    {
        for (auto it = loaded->addedDubs.rbegin(); it != loaded->addedDubs.rend(); ++it)
            destroyTake (*it);

        destroyTake (loaded->dub);
        destroyTake (loaded->guide);
        status = text;
        return false;
    };

    // The persistent ids follow the role and not the file. ARA matches archived data to objects by
    // these ids, so changing the strings would cut the link to session data stored earlier.
    loaded->guide = openAudioSource (guideFile, "quendale-guide");
    loaded->dub = openAudioSource (dubFile, "quendale-dub");

    if (loaded->guide == nullptr || loaded->dub == nullptr)
        return fail ("Could not load guide and dub audio files.");

    // The Guide's rate is the one the first Dub and, below, each added Dub is checked against.
    // This lets sourceSampleRate answer for the session from the first Dub.
    if (! sampleRatesMatch (loaded->guide->rate(), loaded->dub->rate()))
        return fail (sampleRateMismatchText());

    for (int i = 0; i < addedDubPaths.size(); ++i)
    {
        // The Guide and the first Dub have their own parameters, so the added paths start at Dub
        // 2: addedDubPaths[0] gets the id "quendale-dub-2".
        const auto n = i + 2;
        auto take = openAudioSource (juce::File (addedDubPaths[i]), "quendale-dub-" + juce::String (n));

        if (take == nullptr)
            return fail ("Could not load the audio file for Dub " + juce::String (n) + ".");

        // Compared before the move, which leaves take empty. The take is stored before a mismatch
        // is reported, so that fail also removes this one from the document within an edit.
        const auto matches = sampleRatesMatch (loaded->guide->rate(), take->rate());
        loaded->addedDubs.push_back (std::move (take));

        if (! matches)
            return fail (sampleRateMismatchText());
    }

    {
        const araport::EditGuard edit (*documentController);
        const auto rename = [] (Take& take, const juce::String& name)
        {
            // The properties hold bare character pointers, so text and id must live until
            // updateProperties has returned. Writing name.toStdString().c_str() straight into the
            // field would leave it dangling.
            const auto text = name.toStdString();
            const auto id = take.record->persistentId.toStdString();
            araport::AudioSourceProperties properties;
            properties.name = text.c_str();
            properties.persistentId = id.c_str();
            properties.sampleCount = take.length();
            properties.sampleRate = take.rate();
            properties.channelCount = static_cast<std::int32_t> (take.reader()->numChannels);
            take.record->audioSource->updateProperties (properties);
        };

        rename (*loaded->guide, "Guide");
        rename (*loaded->dub, "Dub");

        for (size_t i = 0; i < loaded->addedDubs.size(); ++i)
            rename (*loaded->addedDubs[i], "Dub " + juce::String (static_cast<int> (i) + 2));
    }

    sources = std::move (loaded);
    const auto& dub = *sources->dub;
    status = "Guide + dub audio sources loaded.\nSample rate: " + juce::String (dub.rate()) + " Hz\n"
             + "Bit depth: " + juce::String (static_cast<int> (dub.reader()->bitsPerSample)) + "\n"
             + "Channels: " + juce::String (static_cast<int> (dub.reader()->numChannels)) + "\n"
             + "Guide: " + sources->guide->path + "\n" + "Dub:   " + dub.path + "\n"
             + "Guide samples: " + juce::String (sources->guide->length()) + "\n"
             + "Dub samples:   " + juce::String (dub.length());

    for (size_t i = 0; i < sources->addedDubs.size(); ++i)
        status += "\nDub " + juce::String (static_cast<int> (i) + 2) + ": " + sources->addedDubs[i]->path
                  + " (" + juce::String (sources->addedDubs[i]->length()) + " samples)";

    return true;
}

// Drops plain pointers only: no instance is unbound or destroyed here. Callers take the graph down
// first, since it uses renderers obtained through these bindings.
void ARASession::forgetBindings()
{
    editorBinding = nullptr;
    dubBindings.clear();
}

bool ARASession::bindEditorInstance (juce::AudioPluginInstance& instance)
{
    // Binding the editor instance starts the whole set again: the bindings of the added Dubs are
    // dropped too, so their instances have to be bound again after it.
    destroyPlaybackGraph();
    forgetBindings();

    if (documentController == nullptr)
    {
        status = "No ARA document available.";
        return false;
    }

    auto failure = BindFailure::none;
    const auto* extension =
        bindToDocument (instance, documentController->get(), araport::instanceRole::all, failure);

    if (failure != BindFailure::none)
    {
        status = AraPluginModule::bindFailureText (failure, "Plugin") + ".";
        return false;
    }

    editorBinding = extension;
    status =
        juce::String ("Plugin bound to ARA document")
        + (extension->editorView != nullptr ? " (editor view available)." : " (no editor view interface).");
    return true;
}

bool ARASession::bindDubInstance (juce::AudioPluginInstance& instance)
{
    destroyPlaybackGraph();
    // The order of calls decides the Dub number: with no Dub binding yet this is Dub 2, with one
    // it is Dub 3. A failed bind is not stored, so the next call tries the same number again.
    const auto n = juce::String (static_cast<int> (dubBindings.size()) + 2);

    if (documentController == nullptr || editorBinding == nullptr)
    {
        status = "Bind the editor instance before the instance for Dub " + n + ".";
        return false;
    }

    auto failure = BindFailure::none;
    const auto* extension = bindToDocument (
        instance, documentController->get(), araport::instanceRole::playbackRenderer, failure);

    if (failure != BindFailure::none)
    {
        status = AraPluginModule::bindFailureText (failure, "The instance for Dub " + n) + ".";
        return false;
    }

    dubBindings.push_back (extension);
    status = "Instance for Dub " + n + " bound to the ARA document.";
    return true;
}

// With takeSuffix set, the first graph of a document uses "guide-mod" and the second
// "guide-mod-take2". Without it, each graph reuses the plain id.
juce::String ARASession::takeSuffixedId (const juce::String& base) const
{
    return takeSuffix && graphBuildCount >= 2 ? base + "-take" + juce::String (graphBuildCount) : base;
}

bool ARASession::buildPlaybackGraph()
{
    destroyPlaybackGraph();

    if (documentController == nullptr || sources == nullptr || editorBinding == nullptr)
    {
        status = "Document, sources, and bound plugin are required.";
        return false;
    }

    auto built = std::make_unique<ara_session_detail::PlaybackGraph>();
    built->playbackRenderer = editorBinding->playbackRenderer;
    built->editorRenderer = editorBinding->editorRenderer;

    // The playback renderer is required because it renders the first Dub. The editor renderer may
    // be missing; assignRenderers then leaves it out.
    if (built->playbackRenderer == nullptr)
    {
        status = "Plugin did not provide a playback renderer.";
        return false;
    }

    // Bindings and added takes are paired by index, so their counts must agree. Two added Dubs
    // with one bound instance are refused.
    if (sources->addedDubs.size() != dubBindings.size())
    {
        status = "Each added Dub needs its own bound plug-in instance.";
        return false;
    }

    for (size_t i = 0; i < dubBindings.size(); ++i)
    {
        if (dubBindings[i] == nullptr || dubBindings[i]->playbackRenderer == nullptr)
        {
            status = "The instance for Dub " + juce::String (static_cast<int> (i) + 2)
                     + " did not provide a playback renderer.";
            return false;
        }

        built->dubPlaybackRenderers.push_back (dubBindings[i]->playbackRenderer);
    }

    // Counted after the checks, so a call refused above uses up no take number, while a failure in
    // createGraphObjects does.
    ++graphBuildCount;
    built->guideModificationId = takeSuffixedId ("guide-mod");
    built->dubModificationId = takeSuffixedId ("dub-mod");

    if (! createGraphObjects (*built))
    {
        // The rejected graph is made the current one so that destroyPlaybackGraph can remove its
        // objects in the right order within an edit. No region has reached a renderer yet, so both
        // assignment lists are still empty.
        graph = std::move (built);
        destroyPlaybackGraph();
        status = "The plug-in refused an object of the playback graph.";
        return false;
    }

    assignRenderers (*built);
    // selectForCapture looks at the member, so the graph must be stored before the Guide can be
    // selected. The status it writes is replaced below.
    graph = std::move (built);
    // The Guide is reported as selected only when the editor view took the selection.
    const auto selected = selectForCapture (0);
    status =
        juce::String ("Playback graph ready (dub on playback renderer; guide+dub on editor renderer).\n")
        + (selected
               ? "Selected Guide for VocAlign Capture."
               : "The Guide could not be selected for VocAlign Capture: the plug-in has no editor view.");
    return true;
}

// Creates the objects from the ground up: context, sequences, modifications, then regions, each
// built on earlier ones. One edit spans all of them and ends on return, before assignRenderers
// runs. Returns false when the context or a region is not valid.
bool ARASession::createGraphObjects (ara_session_detail::PlaybackGraph& g)
{
    auto& controller = *documentController;
    auto& references = controllers->references;
    const araport::EditGuard edit (controller);
    const auto placement = [] (const Take& take, double start)
    {
        RegionPlacement p;
        p.startInPlaybackTime = start;
        // The region covers the whole take: 480000 samples at 48000 Hz give 10 seconds.
        p.durationInModificationTime =
            take.rate() > 0.0 ? static_cast<double> (take.length()) / take.rate() : 0.0;
        return p;
    };

    g.musicalContext = std::make_unique<ContextRecord> (controller, references, "Orvantide", 0);
    g.guideSequence =
        std::make_unique<SequenceRecord> (controller, references, *g.musicalContext, "Guide", 0);
    g.dubSequence = std::make_unique<SequenceRecord> (controller, references, *g.musicalContext, "Dub", 1);
    g.guideModification = std::make_unique<ModificationRecord> (
        controller, references, *sources->guide->record, g.guideModificationId);
    g.dubModification = std::make_unique<ModificationRecord> (
        controller, references, *sources->dub->record, g.dubModificationId);
    g.guideRegion = std::make_unique<RegionRecord> (controller,
                                                    references,
                                                    *g.guideModification,
                                                    *g.guideSequence,
                                                    "Guide",
                                                    placement (*sources->guide, guideStartSeconds));
    g.dubRegion = std::make_unique<RegionRecord> (controller,
                                                  references,
                                                  *g.dubModification,
                                                  *g.dubSequence,
                                                  "Dub",
                                                  placement (*sources->dub, dubStartSeconds));
    bool valid = g.musicalContext->context->isValid() && g.guideRegion->region->isValid()
                 && g.dubRegion->region->isValid();

    for (size_t i = 0; i < sources->addedDubs.size(); ++i)
    {
        // Serves as the Dub's number and as the last argument of its sequence, carrying on from 0
        // for the Guide and 1 for the first Dub. The first added Dub gets 2.
        const auto n = static_cast<int> (i) + 2;
        ara_session_detail::AddedDubTrack track;
        track.name = "Dub " + juce::String (n);
        track.modificationId = takeSuffixedId ("dub-mod-" + juce::String (n));
        track.sequence =
            std::make_unique<SequenceRecord> (controller, references, *g.musicalContext, track.name, n);
        track.modification = std::make_unique<ModificationRecord> (
            controller, references, *sources->addedDubs[i]->record, track.modificationId);
        // Added Dubs start at 0.0 whatever setRoleTimes was given; dubStartSamples and listTracks
        // report the same start and must change together with this.
        track.region = std::make_unique<RegionRecord> (controller,
                                                       references,
                                                       *track.modification,
                                                       *track.sequence,
                                                       track.name,
                                                       placement (*sources->addedDubs[i], 0.0));
        // The loop carries on after an invalid region; the caller then takes down the whole graph.
        valid = valid && track.region->region->isValid();
        g.addedDubs.push_back (std::move (track));
    }

    return valid;
}

// The first Dub goes to the playback renderer of the editor instance, and Dub i + 2 to that of its
// own instance. The Guide is given to no playback renderer, only to the editor renderer, which
// receives the Dubs as well.
void ARASession::assignRenderers (ara_session_detail::PlaybackGraph& g)
{
    const auto toPlayback = [&g] (araport::IPlaybackRenderer* renderer, const RegionRecord& region)
    {
        renderer->addPlaybackRegion (region.region->ref());
        // Noted together with its renderer, because the Dubs sit on different instances and each
        // region must be removed from the one that got it.
        g.playbackAssignments.emplace_back (renderer, region.region->ref());
    };
    const auto toEditor = [&g] (const RegionRecord& region)
    {
        if (g.editorRenderer == nullptr)
            return;

        g.editorRenderer->addPlaybackRegion (region.region->ref());
        g.editorAssignments.push_back (region.region->ref());
    };

    toPlayback (g.playbackRenderer, *g.dubRegion);
    toEditor (*g.guideRegion);
    toEditor (*g.dubRegion);

    for (size_t i = 0; i < g.addedDubs.size(); ++i)
    {
        toPlayback (g.dubPlaybackRenderers[i], *g.addedDubs[i].region);
        toEditor (*g.addedDubs[i].region);
    }
}

// Does nothing without a graph, so callers need not check first. With one, the bound instances and
// the document controller must still exist, since both are called here.
void ARASession::destroyPlaybackGraph()
{
    if (graph == nullptr)
        return;

    auto& g = *graph;

    // Regions leave the renderers they were given to before they go.
    for (const auto& [renderer, region] : g.playbackAssignments)
        renderer->removePlaybackRegion (region);

    for (const auto region : g.editorAssignments)
        g.editorRenderer->removePlaybackRegion (region);

    {
        // Dependents go first: regions, then the modifications and sequences they were built on,
        // then the musical context that holds the sequences.
        const araport::EditGuard edit (*documentController);

        for (auto& track : g.addedDubs)
        {
            track.region.reset();
            track.modification.reset();
            track.sequence.reset();
        }

        g.guideRegion.reset();
        g.dubRegion.reset();
        g.guideModification.reset();
        g.dubModification.reset();
        g.guideSequence.reset();
        g.dubSequence.reset();
        g.musicalContext.reset();
    }

    graph.reset();
}

// Call this while the instances still exist, because removing the graph calls their renderers. The
// document and takes stay, so after new bind calls buildPlaybackGraph works without loading the
// files again.
void ARASession::unbindInstances()
{
    destroyPlaybackGraph();
    forgetBindings();
}

// Keeps only the document: the next clips need loadAudioSources and fresh bind calls.
void ARASession::clearClips()
{
    destroyPlaybackGraph();
    forgetBindings();
    dropSources();
    status = "Guide and Dub cleared. Waiting for the next clips from Live.";
}

// Unlike clearClips, this keeps the bindings. The next load must bring as many added Dubs as there
// are bound Dub instances, or buildPlaybackGraph refuses.
void ARASession::releaseClips()
{
    destroyPlaybackGraph();
    dropSources();
    status = "Guide and Dub released. The VocAlign session is waiting for the next clips.";
}

// Negative times become 0. Call this before buildPlaybackGraph: a region already placed keeps its
// start, while dubStartSamples and listTracks use the new values at once.
void ARASession::setRoleTimes (double guideStart, double dubStart)
{
    guideStartSeconds = guideStart > 0.0 ? guideStart : 0.0;
    dubStartSeconds = dubStart > 0.0 ? dubStart : 0.0;
}

// Taken from the first Dub alone; 0 means that no sources are loaded.
std::int32_t ARASession::renderBitDepth() const
{
    if (sources == nullptr)
        return 0;

    const auto* reader = sources->dub->reader();
    return clampBitDepth (reader != nullptr ? static_cast<std::int32_t> (reader->bitsPerSample) : 0);
}

std::int32_t ARASession::dubChannelCount() const
{
    if (sources == nullptr)
        return 1;

    const auto* reader = sources->dub->reader();
    return reader != nullptr ? static_cast<std::int32_t> (reader->numChannels) : 0;
}

// Numbers up to 1 mean the first Dub, and Dub 3 is addedDubs[1]. A number past the last Dub gives
// nullptr, which callers must expect.
const ARASession::Take* ARASession::dubTake (std::int32_t dub) const
{
    if (sources == nullptr)
        return nullptr;

    if (dub <= 1)
        return sources->dub.get();

    const auto index = static_cast<size_t> (dub - 2);
    return index < sources->addedDubs.size() ? sources->addedDubs[index].get() : nullptr;
}

std::int64_t ARASession::dubLengthSamples (std::int32_t dub) const
{
    const auto* take = dubTake (dub);
    return take != nullptr ? take->length() : 0;
}

std::int64_t ARASession::firstDubLengthSamples() const { return dubLengthSamples (1); }

// Only the first Dub can start later than 0. A start of 1.5 seconds at 48000 Hz gives sample
// 72000, rounded to the nearest sample.
std::int64_t ARASession::dubStartSamples (std::int32_t dub) const
{
    return dub <= 1 ? static_cast<std::int64_t> (std::llround (dubStartSeconds * sourceSampleRate())) : 0;
}

double ARASession::sourceSampleRate() const
{
    const auto* take = dubTake (1);
    return take != nullptr ? take->rate() : 0.0;
}

// The Guide is not counted: with two added Dubs the answer is 3.
std::int32_t ARASession::dubCount() const
{
    return sources != nullptr ? 1 + static_cast<std::int32_t> (sources->addedDubs.size()) : 0;
}

std::int32_t ARASession::boundDubInstanceCount() const
{
    return static_cast<std::int32_t> (dubBindings.size());
}
bool ARASession::hasAudioSources() const { return sources != nullptr; }
bool ARASession::isInstanceBound() const { return editorBinding != nullptr; }
bool ARASession::hasEditorView() const
{
    return editorBinding != nullptr && editorBinding->editorView != nullptr;
}
bool ARASession::hasPlaybackGraph() const { return graph != nullptr; }
juce::String ARASession::statusText() const { return status; }

// Passes a selection to the editor view of the editor instance. It writes status only when it
// refuses; the callers set their own text on success.
bool ARASession::notifySelection (const std::vector<araport::PlaybackRegionRef>& regions,
                                  const std::vector<araport::RegionSequenceRef>& sequences)
{
    if (graph == nullptr || ! hasEditorView())
    {
        status = "Cannot notify selection: editor view or playback graph missing.";
        return false;
    }

    araport::ViewSelection selection;
    selection.playbackRegionCount = static_cast<std::int32_t> (regions.size());
    // Points into the caller's vectors, which stay alive for the length of the call below.
    selection.playbackRegions = regions.data();
    selection.regionSequenceCount = static_cast<std::int32_t> (sequences.size());
    selection.regionSequences = sequences.data();
    editorBinding->editorView->notifySelection (&selection);
    return true;
}

// Role 0 is the Guide, any other value the first Dub.
bool ARASession::selectForCapture (std::int32_t role)
{
    // The graph is tested before it is dereferenced below. The empty call fails for the same
    // reason and leaves the shared refusal text in status.
    if (graph == nullptr || ! hasEditorView())
        return notifySelection ({}, {});

    const auto& region = role == 0 ? *graph->guideRegion : *graph->dubRegion;
    const auto& sequence = role == 0 ? *graph->guideSequence : *graph->dubSequence;

    if (! notifySelection ({ region.region->ref() }, { sequence.sequence->ref() }))
        return false;

    status = "Selected " + describeRole (role).role + " for VocAlign Capture.";
    return true;
}

bool ARASession::selectDubForCapture (std::int32_t dub)
{
    if (dub <= 1)
        return selectForCapture (1);

    if (graph == nullptr || ! hasEditorView())
        return notifySelection ({}, {});

    // Dub 2 is entry 0. The check below keeps a number beyond the last Dub from reading past the
    // vector.
    const auto index = static_cast<size_t> (dub - 2);

    if (index >= graph->addedDubs.size())
    {
        status = "There is no Dub " + juce::String (dub) + " in this session.";
        return false;
    }

    const auto& track = graph->addedDubs[index];

    if (! notifySelection ({ track.region->region->ref() }, { track.sequence->sequence->ref() }))
        return false;

    status = "Selected Dub " + juce::String (dub) + " for VocAlign Capture.";
    return true;
}

bool ARASession::selectAllDubsForCapture()
{
    if (graph == nullptr || ! hasEditorView())
        return notifySelection ({}, {});

    // Starts with the first Dub, which lives outside addedDubs, and leaves the Guide out. With two
    // added Dubs, three regions are selected.
    std::vector<araport::PlaybackRegionRef> regions{ graph->dubRegion->region->ref() };
    std::vector<araport::RegionSequenceRef> sequences{ graph->dubSequence->sequence->ref() };

    for (const auto& track : graph->addedDubs)
    {
        regions.push_back (track.region->region->ref());
        sequences.push_back (track.sequence->sequence->ref());
    }

    if (! notifySelection (regions, sequences))
        return false;

    status = "Selected " + juce::String (static_cast<int> (regions.size())) + " Dubs for VocAlign Capture.";
    return true;
}

bool ARASession::selectGuideAndDubs()
{
    if (graph == nullptr || ! hasEditorView())
        return notifySelection ({}, {});

    std::vector<araport::PlaybackRegionRef> regions{ graph->guideRegion->region->ref(),
                                                     graph->dubRegion->region->ref() };
    std::vector<araport::RegionSequenceRef> sequences{ graph->guideSequence->sequence->ref(),
                                                       graph->dubSequence->sequence->ref() };

    for (const auto& track : graph->addedDubs)
    {
        regions.push_back (track.region->region->ref());
        sequences.push_back (track.sequence->sequence->ref());
    }

    if (! notifySelection (regions, sequences))
        return false;

    // The call states which sequences are hidden, so an empty list makes all of them visible,
    // including any hidden before.
    editorBinding->editorView->notifyHideRegionSequences (0, nullptr);
    // The Guide is one of the regions, hence the minus one: four selected regions read as "3
    // Dubs".
    status = graph->addedDubs.empty()
                 ? juce::String ("Selected Guide and Dub for VocAlign.")
                 : "Selected Guide and " + juce::String (static_cast<int> (regions.size()) - 1)
                       + " Dubs for VocAlign.";
    return true;
}

// Lets the plug-in write its state into a buffer and copies that to out. On failure out keeps its
// old content.
bool ARASession::storeSessionData (juce::MemoryBlock& out)
{
    if (documentController == nullptr)
        return false;

    ara_session_detail::ArchiveBuffer buffer;
    buffer.archiveId = documentArchiveId;
    auto& archives = controllers->archiving.buffers;
    // The plug-in knows the buffer by this reference only, and the buffer is a local, so it is
    // removed again before either return. Its bytes remain readable after that.
    const auto ref = archives.add<araport::ArchiveWriterHostRef> (buffer);
    const auto stored = documentController->get().storeDocumentToArchive (ref);
    archives.remove (buffer);

    if (! stored)
    {
        status = "The plug-in did not store its session data.";
        return false;
    }

    out.replaceAll (buffer.bytes.data(), buffer.bytes.size());
    return true;
}

// Hands stored data back to the plug-in. Without a document or with empty data it returns false
// and leaves status as it was.
bool ARASession::restoreSessionData (const juce::MemoryBlock& data)
{
    if (documentController == nullptr || data.isEmpty())
        return false;

    ara_session_detail::ArchiveBuffer buffer;
    buffer.archiveId = documentArchiveId;
    const auto* first = static_cast<const std::uint8_t*> (data.getData());
    buffer.bytes.assign (first, first + data.getSize());
    auto& archives = controllers->archiving.buffers;
    const auto ref = archives.add<araport::ArchiveReaderHostRef> (buffer);
    // Declared outside the block so that the edit ends while the buffer is still registered, and
    // the result can be tested after the buffer is removed.
    bool restored = false;
    {
        const araport::EditGuard edit (*documentController);
        auto& controller = documentController->get();
        // The end of a restore is called whenever its begin was, so the plug-in never stays
        // half way through one.
        const auto begun = controller.beginRestoringDocumentFromArchive (ref);
        const auto ended = controller.endRestoringDocumentFromArchive (ref);
        restored = begun && ended;
    }
    archives.remove (buffer);

    if (! restored)
    {
        status = "The plug-in did not take the session data.";
        return false;
    }

    return true;
}

// Role 0 is the Guide, any other value the first Dub. Without sources just the role name is filled
// in, which selectForCapture also uses for its status text.
ARASession::RoleInfo ARASession::describeRole (std::int32_t role) const
{
    RoleInfo info;
    info.role = role == 0 ? "Guide" : "Dub";

    if (sources != nullptr)
    {
        const auto& take = role == 0 ? *sources->guide : *sources->dub;
        info.path = take.path;
        info.fileName = juce::File (take.path).getFileName();
        info.durationSeconds = durationOf (take.reader());
    }

    return info;
}

// A number beyond the last Dub still gets its name, such as "Dub 5", with the other fields left at
// their defaults.
ARASession::RoleInfo ARASession::describeDub (std::int32_t dub) const
{
    if (dub <= 1)
        return describeRole (1);

    RoleInfo info;
    info.role = "Dub " + juce::String (dub);

    if (const auto* take = dubTake (dub))
    {
        info.path = take->path;
        info.fileName = juce::File (take->path).getFileName();
        info.durationSeconds = durationOf (take->reader());
    }

    return info;
}

// Rows come in the order Guide, first Dub, added Dubs. The list is empty until a graph exists,
// because the modification ids are made with it.
std::vector<ARASession::TrackRow> ARASession::listTracks() const
{
    std::vector<TrackRow> rows;

    if (graph == nullptr || sources == nullptr || sources->guide == nullptr || sources->dub == nullptr)
        return rows;

    rows.push_back (
        { graph->guideModificationId, "Guide", guideStartSeconds, durationOf (sources->guide->reader()) });
    rows.push_back (
        { graph->dubModificationId, "Dub", dubStartSeconds, durationOf (sources->dub->reader()) });

    // Ids and names come from the graph and durations from the takes. The two lists pair up by
    // index, and the loop stops at the shorter one.
    for (size_t i = 0; i < graph->addedDubs.size() && i < sources->addedDubs.size(); ++i)
        rows.push_back ({ graph->addedDubs[i].modificationId,
                          graph->addedDubs[i].name,
                          0.0,
                          durationOf (sources->addedDubs[i]->reader()) });

    return rows;
}

juce::String ARASession::audioReadReport() const
{
    if (sources == nullptr)
        return "ARA sources unavailable";

    const auto line = [] (const Take& take)
    {
        // Held until the line is built, so the four counters come from one moment even if a read
        // is being counted on another thread.
        const std::scoped_lock guard (take.counters->statsLock);
        const auto& c = *take.counters;
        return take.record->fileName + ": frames=" + juce::String (take.length()) + " reads="
               + juce::String (c.reads) + " doubleReads=" + juce::String (c.doubleReads) + " failures="
               + juce::String (c.failures) + " furthestReadEnd=" + juce::String (c.furthestReadEnd);
    };

    auto report = line (*sources->guide) + "\n" + line (*sources->dub);

    for (const auto& take : sources->addedDubs)
        report += "\n" + line (*take);

    return report;
}
} // namespace orvantide::ara
