#include "ara/EditAraHost.h"

#include "ara/AraFactoryCandidates.h"
#include "ara/ArchivingController.h"
#include "ara/AudioAccessController.h"
#include "ara/ClipNoteComparison.h"
#include "ara/ContentAccessController.h"
#include "ara/EditorWindow.h"
#include "ara/HostPlayHead.h"
#include "ara/InstanceBlockRender.h"
#include "ara/ModelUpdateController.h"
#include "ara/OfflineRender.h"
#include "ara/RenderWavWriter.h"
#include "ara/SessionRecords.h"
#include "ara/port/AraFactory.h"
#include "ara/port/AraHostDocumentController.h"
#include "ara/port/AraPlugInEntryPoint.h"
#include "platform/DynamicLibrary.h"
#include "platform/Vst3ModuleConventions.h"
#include "records/AudioFileHelpers.h"

#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>

using namespace orvantide::records;
using namespace orvantide::shared;

namespace orvantide::ara
{
namespace
{
    constexpr std::uint32_t stopFilterWindowMs = 400;
    constexpr double tempoChangeThreshold = 0.01;

    /** The module file inside a VST3 bundle folder (<Name>.vst3/Contents/<architecture>/<module>);
        any other path as it is. */
    juce::String codeFileOfBundle (const juce::String& path)
    {
        if (! juce::File::isAbsolutePath (path))
            return path;

        const juce::File bundle (path);

        if (! bundle.isDirectory() || ! bundle.hasFileExtension (".vst3"))
            return path;

        const auto module =
            bundle.getChildFile ("Contents")
                .getChildFile (platform::vst3ArchitectureFolderName())
                .getChildFile (platform::vst3ModuleFileName (bundle.getFileName().toStdString()));
        return module.existsAsFile() ? module.getFullPathName() : path;
    }

    /** The path under which the framework's VST3 format finds a plug-in: the module file on
        Windows, the bundle folder elsewhere. */
    juce::String frameworkPathFor (const juce::File& file)
    {
#if defined(_WIN32)
        return codeFileOfBundle (file.getFullPathName());
#else
        // A module file inside a bundle: <Name>.vst3/Contents/<architecture>/<Name>.so.
        const auto bundle = file.getParentDirectory().getParentDirectory().getParentDirectory();

        if (file.existsAsFile() && bundle.hasFileExtension (".vst3") && bundle.isDirectory())
            return bundle.getFullPathName();

        return file.getFullPathName();
#endif
    }

    Steinberg::Vst::IComponent* vst3ComponentOf (juce::AudioPluginInstance& instance)
    {
        struct Finder final : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override
            {
                component = client.getIComponentPtr();
            }
            Steinberg::Vst::IComponent* component = nullptr;
        };

        Finder finder;
        instance.getExtensions (finder);
        return finder.component;
    }

    juce::String seconds3 (double seconds) { return juce::String (seconds, 3) + "s"; }
} // namespace

/** The host controllers of one document; they outlive the document controller made with them. */
struct HostControllers
{
    std::unique_ptr<edit_ara::ModelUpdateController> modelUpdate;
    std::unique_ptr<edit_ara::PlaybackController> playback;
    std::unique_ptr<edit_ara::ContentAccessController> contentAccess;
    std::unique_ptr<edit_ara::ArchivingController> archiving;
    std::unique_ptr<edit_ara::AudioAccessController> audioAccess;

    araport::DocumentControllerHostInstance hostInstance() const
    {
        return { audioAccess.get(), archiving.get(), contentAccess.get(), modelUpdate.get(), playback.get() };
    }
};

/** One plug-in instance made and bound to the document for a track. */
struct EditAraHost::InstanceBinding
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    const araport::PlugInExtensionInstance* extension = nullptr;
    araport::IPlaybackRenderer* playbackRenderer = nullptr;
    araport::IEditorRenderer* editorRenderer = nullptr;
    bool hasEditorRenderer = false;
};

/** The second instance of a track that plays only its clips' border regions (the host's
    fades around warp-segment edges), with what the blend needs. */
struct EditAraHost::FadeInstance
{
    InstanceBinding binding;
    int preparedChannels = 0;
    juce::AudioBuffer<float> renderBuffer;
    juce::AudioBuffer<float> mixBuffer;
    std::vector<float> weights;
};

/** One Live clip of a multi-clip session: its source, modification and regions. */
struct EditAraHost::Clip
{
    int id = 0;
    ClipSpec spec;
    juce::String sourceId;
    juce::String modificationId;
    juce::String name;
    int channels = 1;
    std::unique_ptr<SourceRecord> source;
    std::unique_ptr<ModificationRecord> modification;
    std::unique_ptr<RegionRecord> firstRegion;
    std::vector<std::unique_ptr<RegionRecord>> moreRegions;
    bool inPlaybackRenderer = false;
    bool inEditorRenderer = false;
    std::vector<BorderSpec> borders;
    std::vector<std::unique_ptr<RegionRecord>> borderRegions;
    bool hasBorders = false;
    bool bordersInFadeRenderer = false;

    template <typename Visit>
    void forEachRegion (Visit&& visit) const
    {
        if (firstRegion != nullptr && firstRegion->region->isValid())
            visit (firstRegion->region->ref());

        for (const auto& region : moreRegions)
            if (region->region->isValid())
                visit (region->region->ref());
    }

    /** Regions before their modification, the modification before its source. */
    void destroyModel (araport::HostDocumentController& document)
    {
        const araport::EditGuard edit (document);
        borderRegions.clear();
        moreRegions.clear();
        firstRegion.reset();
        modification.reset();
        source.reset();
    }
};

/** One Live track of a multi-clip session: its region sequence and, but for the primary
    track, the instance that renders it. */
struct EditAraHost::Track
{
    int id = 0;
    juce::String name;
    std::unique_ptr<SequenceRecord> sequence;
    InstanceBinding binding;
    int channels = 1;
    int preparedChannels = 0;
    juce::AudioBuffer<float> renderBuffer;
    std::vector<std::unique_ptr<Clip>> clips;
    /** The border regions of the track's clips, played by the fade instance. */
    std::unique_ptr<SequenceRecord> borderSequence;
    std::unique_ptr<FadeInstance> fadeInstance;
};

/** The one clip render for Apply that may exist at a time. */
struct EditAraHost::ClipRenderState
{
    int clipId = -1;
    int trackId = -1;
    int channels = 1;
    int bitsPerSample = 24;
    std::int64_t length = 0;
    /** Where the render's first frame lies on the plug-in's timeline. */
    std::int64_t timelinePosition = 0;
    double sampleRate = 0.0;
    juce::File file;
    juce::AudioBuffer<float> output;
    std::unique_ptr<juce::AudioFormatReader> comparisonReader;
    RenderProgress progress;
    std::unique_ptr<RegionRecord> partRegion;
    std::vector<std::unique_ptr<RegionRecord>> applyRegions;
    bool partRender = false;
    /** Source frames a part render leaves out and copies from the source instead. */
    int lead = 0;

    bool holdsRegions() const { return partRegion != nullptr || ! applyRegions.empty(); }
};

struct EditAraHost::Impl
{
    Impl (SharedTempoMap& map, juce::AudioFormatManager& formatManager, araport::IAraFactorySource& source)
        : tempoMap (map)
        , formats (formatManager)
        , factorySource (source)
    {
    }

    SharedTempoMap& tempoMap;
    juce::AudioFormatManager& formats;

    // Declared first so that it goes last: nothing of the plug-in may outlive its module.
    std::unique_ptr<platform::DynamicLibrary> moduleLibrary;
    juce::String modulePath;
    juce::VST3PluginFormat format;
    araport::IAraFactorySource& factorySource;
    araport::AraFactoryWrapper araFactory;

    SessionReferences references;
    edit_ara::LiveTransportFields live;
    std::unique_ptr<edit_ara::HostPlayHead> playHead;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<HostControllers> controllers;
    std::unique_ptr<araport::HostDocumentController> documentController;
    const araport::PlugInExtensionInstance* extensionInstance = nullptr;
    const araport::PlugInExtensionInstance* boundExtension = nullptr;
    araport::IPlaybackRenderer* playbackRenderer = nullptr;
    araport::IEditorRenderer* editorRenderer = nullptr;

    std::unique_ptr<SourceRecord> audioSource;
    std::unique_ptr<ContextRecord> musicalContext;
    std::unique_ptr<SequenceRecord> regionSequence;
    std::unique_ptr<ModificationRecord> audioModification;
    std::unique_ptr<RegionRecord> playbackRegion;

    double offlineRenderPace = 0.0;
    std::atomic<bool> melodyneEditor{ false };
    juce::AudioBuffer<float> renderBuffer;
    juce::AudioBuffer<float> blockBuffer;
    std::atomic<std::uint32_t> lastAudibleMs{ 0 };
    std::atomic<std::uint32_t> lastEditorInputMs{ 0 };
    TransportRequestHandler transportRequestHandler;
    std::function<void (TransportRequest, double)> transportPositionHandler;
    std::function<void (std::int64_t)> sampleCountHandler;
    std::function<void (const juce::String&)> transportLog;
    std::function<MouseClick()> mouseClickSource;
    juce::CriticalSection editorRequestLock;

    ClipSessionRequest sessionSource;
    juce::String pluginPath;
    juce::String status{ "Idle." };
    juce::String pluginName;
    double sampleRate = 0.0;
    int blockSize = 512;
    std::atomic<bool> livePlaying{ false };
    bool loopEnabled = false;
    bool loopSetByEditor = false;
    std::function<void()> barRefreshHandler;
    // Declared after the instance so that it goes first: the editor must not outlive it.
    std::unique_ptr<EditorWindow> editorWindow;
    juce::File editorWindowFile;
    std::function<void (bool)> editorShownHandler;
    std::function<EditorBarState()> transportBarStateProvider;
    std::function<void (EditorBarAction)> editorBarActionHandler;
    std::function<std::unique_ptr<EditorBar>()> editorBarFactory;
    std::function<void (void*)> foregroundHandler;
    bool nonRealtime = false;
    bool pluginUnsuitable = false;
    juce::String shortSourcePath;
    int doubledSamples = 0;
    juce::StringArray logLines;

    // The multi-clip session. Ids come from one counter for the host's life.
    int nextObjectId = 1;
    bool multiClipOpen = false;
    bool bindingFailed = false;
    std::vector<std::unique_ptr<Track>> tracks;

    // The clip render for Apply, and the track whose instance plays its own regions.
    std::unique_ptr<ClipRenderState> offlineRender;
    std::atomic<bool> rendering{ false };
    std::unique_ptr<Track> applyTrack;

    double araTempo = -1.0;
    std::int32_t araTempoMapVersion = 0;
    std::int32_t araNumerator = -1;
    std::int32_t araDenominator = -1;

    bool hasTempoSegments() const { return ! tempoMap.get()->segments.empty(); }
};

EditAraHost::EditAraHost (SharedTempoMap& tempoMap,
                          juce::AudioFormatManager& formats,
                          araport::IAraFactorySource& factorySource)
    : impl (std::make_unique<Impl> (tempoMap, formats, factorySource))
{
}

EditAraHost::~EditAraHost()
{
    closeSession();
    impl->araFactory = {};
}

bool EditAraHost::loadPlugin (const juce::File& pluginFile, double rate, const juce::String& preferredName)
{
    auto& s = *impl;
    closeSession();
    s.status = "Loading plug-in...";

    if (! pluginFile.exists())
    {
        s.status = "Plug-in bundle not found: " + pluginFile.getFullPathName();
        return false;
    }

    const auto frameworkPath = frameworkPathFor (pluginFile);
    juce::KnownPluginList list;
    juce::OwnedArray<juce::PluginDescription> found;
    list.scanAndAddFile (frameworkPath, false, found, s.format);

    if (found.isEmpty())
        s.format.findAllTypesForFile (found, frameworkPath);

    if (found.isEmpty())
    {
        s.status = "No VST3 description in " + pluginFile.getFileName()
                   + ". The plug-in may be broken or not loadable by this host.";
        return false;
    }

    juce::String reason;

    juce::StringArray describedNames;

    for (const auto* description : found)
        describedNames.add (description->name);

    for (const auto& candidate : araFactoryCandidateNames (preferredName, describedNames))
    {
        if (candidate.isEmpty())
            continue;

        if (s.araFactory.get() != nullptr)
            break;

        auto description = *found.getFirst();
        description.name = candidate;
        description.hasARAExtension = true;
        const auto codeFile = codeFileOfBundle (description.fileOrIdentifier);

        if (! juce::File (codeFile).existsAsFile())
        {
            reason = "the plug-in's code file could not be found";
            break;
        }

        if (s.moduleLibrary == nullptr || s.modulePath != codeFile)
        {
            s.moduleLibrary.reset();
            s.modulePath.clear();
            std::string error;
            s.moduleLibrary = platform::DynamicLibrary::open (codeFile.toStdString(), error);

            if (s.moduleLibrary != nullptr)
                s.modulePath = codeFile;
        }

        description.fileOrIdentifier = codeFile;
        s.factorySource.createAraFactoryAsync (description,
                                               [&s, &reason] (araport::AraFactoryResult result)
                                               {
                                                   if (result.araFactory.get() != nullptr)
                                                       s.araFactory = std::move (result.araFactory);
                                                   else if (result.errorMessage.isNotEmpty())
                                                       reason = result.errorMessage;
                                               });
    }

    if (s.araFactory.get() == nullptr)
    {
        s.status =
            "No ARA factory for " + pluginFile.getFileName() + (reason.isNotEmpty() ? ": " + reason : "");
        return false;
    }

    juce::String error;
    s.instance = s.format.createInstanceFromDescription (*found.getFirst(), rate, s.blockSize, error);

    if (s.instance == nullptr)
    {
        s.status = "Could not instantiate: " + error;
        s.araFactory = {};
        return false;
    }

    s.playHead = std::make_unique<edit_ara::HostPlayHead> (rate, &s.live, s.tempoMap);
    s.instance->setPlayHead (s.playHead.get());
    s.sampleRate = rate;
    s.pluginPath = pluginFile.getFullPathName();
    s.pluginName = s.araFactory.pluginName();
    s.status = "Loaded " + s.pluginName + " (" + s.araFactory.version() + ").";
    return true;
}

void EditAraHost::unloadPlugin()
{
    auto& s = *impl;
    closeSession();
    s.araFactory = {};
    s.moduleLibrary.reset();
    s.modulePath.clear();
    s.pluginPath.clear();
    s.pluginName.clear();
    s.status = "Plug-in unloaded.";
}

bool EditAraHost::createDocumentController (double tempo, std::int32_t numerator, std::int32_t denominator)
{
    auto& s = *impl;

    if (tempo > 0.0)
        s.live.tempo = tempo;

    if (numerator > 0)
        s.live.numerator = numerator;

    if (denominator > 0)
        s.live.denominator = denominator;

    // A document controller uses its host controllers until it is gone.
    s.documentController.reset();

    auto controllers = std::make_unique<HostControllers>();
    controllers->modelUpdate = std::make_unique<edit_ara::ModelUpdateController> (s.references);
    controllers->playback = std::make_unique<edit_ara::PlaybackController> (
        playbackRequests,
        s.transportRequestHandler,
        [this] (TransportRequest r, double a, double b) { applyEditorRequest (r, a, b); },
        [this] (TransportRequest r) { return shouldDropEditorStop (r); });
    controllers->contentAccess =
        std::make_unique<edit_ara::ContentAccessController> (s.references, s.tempoMap, s.live);
    controllers->archiving = std::make_unique<edit_ara::ArchivingController>();
    controllers->audioAccess = std::make_unique<edit_ara::AudioAccessController> (s.references, s.formats);
    s.controllers = std::move (controllers);

    s.documentController =
        araport::HostDocumentController::create (s.araFactory, s.controllers->hostInstance(), "Orvantide");

    if (s.documentController != nullptr)
        return true;

    s.controllers.reset();
    s.status = "Plug-in did not create an ARA document controller.";
    return false;
}

bool EditAraHost::reinstantiatePlugin()
{
    auto& s = *impl;

    if (s.instance != nullptr)
        return true;

    if (s.pluginPath.isEmpty() || s.araFactory.get() == nullptr)
    {
        s.status = "No plug-in available to reopen a session with.";
        return false;
    }

    const auto frameworkPath = frameworkPathFor (juce::File (s.pluginPath));
    juce::KnownPluginList list;
    juce::OwnedArray<juce::PluginDescription> found;
    list.scanAndAddFile (frameworkPath, true, found, s.format);

    if (found.isEmpty())
        s.format.findAllTypesForFile (found, frameworkPath);

    if (found.isEmpty())
    {
        s.status = "Could not re-scan the plug-in to reopen a session.";
        return false;
    }

    juce::String error;
    s.instance = s.format.createInstanceFromDescription (*found.getFirst(), s.sampleRate, s.blockSize, error);

    if (s.instance == nullptr)
    {
        s.status = "Could not re-instantiate the plug-in: " + error;
        return false;
    }

    s.playHead = std::make_unique<edit_ara::HostPlayHead> (s.sampleRate, &s.live, s.tempoMap);
    s.instance->setPlayHead (s.playHead.get());
    return true;
}

bool EditAraHost::openClipSession (const ClipSessionRequest& request)
{
    auto& s = *impl;

    // Closing a session ends its instance; a loaded plug-in makes the next one.
    if (s.araFactory.get() == nullptr || (s.instance == nullptr && s.pluginPath.isEmpty()))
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

bool EditAraHost::buildClipSession (const ClipSessionRequest& request)
{
    auto& s = *impl;

    if (! reinstantiatePlugin()
        || ! createDocumentController (request.tempo, request.numerator, request.denominator))
        return false;

    auto reader = openPreparedSource (request);

    if (reader == nullptr)
        return false;

    const auto readerRate = reader->sampleRate;
    const auto readerLength = reader->lengthInSamples;
    const auto channels = static_cast<int> (reader->numChannels);

    if (! buildClipDocument (request, std::move (reader)) || ! bindInstanceToDocument())
        return false;

    s.araTempo = s.live.tempoOrDefault();
    s.araTempoMapVersion = s.hasTempoSegments() ? s.tempoMap.getVersion() : 0;
    s.araNumerator = s.live.numeratorOrDefault();
    s.araDenominator = s.live.denominatorOrDefault();
    s.musicalContext->context->notifyContentChanged (nullptr, araport::contentUpdate::onlyTimingChanged);

    prepareInstance (channels);
    s.sessionSource = request;
    s.sessionSource.sampleRate = readerRate;
    s.sessionSource.channels = channels;

    const auto types = s.araFactory.analyzeableContentTypes();

    if (! types.empty())
        s.documentController->get().requestAudioSourceContentAnalysis (
            s.audioSource->audioSource->ref(), static_cast<std::int32_t> (types.size()), types.data());

    notifyEditorSelection();

    s.status = "ARA session open: " + s.pluginName + "  |  clip " + juce::String (readerLength)
               + " samples @ " + juce::String (readerRate) + " Hz" + "  |  project start "
               + juce::String (request.projectStart);
    return true;
}

std::unique_ptr<juce::AudioFormatReader> EditAraHost::openPreparedSource (const ClipSessionRequest& request)
{
    auto& s = *impl;
    auto reader = records::openCheckedReader (s.formats, request.preparedSource);

    if (reader == nullptr)
    {
        s.status = "Could not read " + request.preparedSource.getFullPathName()
                   + " (supported: WAV, AIFF, CAF, FLAC, and other formats CoreAudio can read).";
        return {};
    }

    if (request.sampleRate > 0.0 && std::abs (reader->sampleRate - request.sampleRate) > 0.5)
    {
        s.status = "Prepared source is " + juce::String (reader->sampleRate) + " Hz but the session is "
                   + juce::String (request.sampleRate) + " Hz.";
        return {};
    }

    if (reader->numChannels > 2)
    {
        s.status = "Prepared source has " + juce::String (reader->numChannels)
                   + " channels; KIVO supports mono and stereo only.";
        return {};
    }

    return reader;
}

bool EditAraHost::buildClipDocument (const ClipSessionRequest& request,
                                     std::unique_ptr<juce::AudioFormatReader> reader)
{
    auto& s = *impl;
    auto& document = *s.documentController;
    const auto rate = reader->sampleRate;
    const auto length = reader->lengthInSamples;
    s.audioSource = std::make_unique<SourceRecord> (
        document, s.references, request.preparedSource, "edit-poc-clip", std::move (reader));

    // The whole prepared file, unstretched, at the clip's place in the arrangement.
    RegionPlacement placement;
    placement.startInPlaybackTime = static_cast<double> (request.projectStart) / rate;
    placement.durationInModificationTime = static_cast<double> (length) / rate;
    placement.startInModificationTime = 0.0;
    placement.durationInPlaybackTime = placement.durationInModificationTime;

    {
        const araport::EditGuard edit (document);
        s.musicalContext = std::make_unique<ContextRecord> (document, s.references, "Orvantide", 0);
        s.regionSequence =
            std::make_unique<SequenceRecord> (document, s.references, *s.musicalContext, "KIVO", 0);
        s.audioModification =
            std::make_unique<ModificationRecord> (document, s.references, *s.audioSource, "edit-poc-mod");
        s.playbackRegion = std::make_unique<RegionRecord> (
            document, s.references, *s.audioModification, *s.regionSequence, "KIVO clip", placement);
    }

    if (! s.playbackRegion->region->isValid())
    {
        s.status = "Plug-in did not accept the clip's playback region.";
        return false;
    }

    return true;
}

bool EditAraHost::bindMainInstance()
{
    auto& s = *impl;
    auto* component = vst3ComponentOf (*s.instance);

    if (component == nullptr)
    {
        s.status = "Plug-in is not a VST3 instance.";
        return false;
    }

    void* entryObject = nullptr;

    if (component->queryInterface (araport::plugInEntryPointIid, &entryObject) != Steinberg::kResultOk
        || entryObject == nullptr)
    {
        s.status = "Plug-in does not expose ARA IPlugInEntryPoint2.";
        return false;
    }

    auto* entryPoint = static_cast<araport::IPlugInEntryPoint*> (entryObject);
    const auto* extension = entryPoint->bindToDocumentControllerWithRoles (
        &s.documentController->get(), araport::instanceRole::all, araport::instanceRole::all);
    entryPoint->release();

    if (extension == nullptr)
    {
        s.status = "Plug-in did not bind to the ARA document.";
        return false;
    }

    s.extensionInstance = extension;
    s.boundExtension = extension;

    if (extension->playbackRenderer == nullptr)
    {
        s.status = "Plug-in provided no playback renderer.";
        return false;
    }

    s.playbackRenderer = extension->playbackRenderer;
    s.editorRenderer = extension->editorRenderer;
    return true;
}

bool EditAraHost::bindInstanceToDocument()
{
    auto& s = *impl;

    if (! bindMainInstance())
        return false;

    // Closing takes the region out of exactly the renderers it went to.
    const auto regionRef = s.playbackRegion->region->ref();
    s.playbackRenderer->addPlaybackRegion (regionRef);

    if (s.editorRenderer != nullptr)
        s.editorRenderer->addPlaybackRegion (regionRef);

    return true;
}

void EditAraHost::prepareInstance (int channels)
{
    auto& s = *impl;
    auto layout = s.instance->getBusesLayout();
    const auto sourceSet = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = sourceSet;

    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = sourceSet;

    s.instance->setBusesLayout (layout);
    s.instance->setRateAndBufferSizeDetails (s.sampleRate, s.blockSize);
    s.instance->setNonRealtime (s.nonRealtime);
    s.instance->prepareToPlay (s.sampleRate, s.blockSize);
    fitRenderBuffers();

    juce::Logger::outputDebugString (
        "KIVO ARA: buses in=" + juce::String (s.instance->getTotalNumInputChannels())
        + " out=" + juce::String (s.instance->getTotalNumOutputChannels())
        + " latency=" + juce::String (s.instance->getLatencySamples())
        + " editorRenderer=" + (s.editorRenderer != nullptr ? "1" : "0") + " playbackRenderer=1");
}

void EditAraHost::fitRenderBuffers()
{
    auto& s = *impl;

    if (s.instance == nullptr)
        return;

    InstanceBlockRender::fitScratch (*s.instance, s.renderBuffer, s.blockSize, s.blockSize);
    InstanceBlockRender::fitScratch (*s.instance, s.blockBuffer, s.blockSize, s.blockSize);
}

bool EditAraHost::renderBlockAt (float* const* out, int outChannels, std::int64_t position, int frames)
{
    auto& s = *impl;

    if (s.instance == nullptr || s.playHead == nullptr || s.playbackRegion == nullptr || frames <= 0)
        return false;

    return InstanceBlockRender::renderAt (
        *s.instance, s.renderBuffer, s.blockSize, *s.playHead, out, outChannels, position, frames);
}

bool EditAraHost::renderNextBlock (float* const* out, int outChannels, int frames)
{
    auto& s = *impl;

    if (s.instance == nullptr || s.playHead == nullptr || frames <= 0 || s.playHead->livePlaying.load())
        return false;

    InstanceBlockRender::processNext (*s.instance, s.blockBuffer, s.blockSize, out, outChannels, frames);

    if (InstanceBlockRender::isAudible (out, outChannels, frames))
        s.lastAudibleMs.exchange (juce::Time::getMillisecondCounter());

    return true;
}

bool EditAraHost::nudgeEditorPosition()
{
    auto& s = *impl;

    if (s.instance == nullptr || s.playHead == nullptr || ! s.playHead->moved.exchange (false))
        return false;

    InstanceBlockRender::fitScratch (*s.instance, s.blockBuffer, s.blockSize, std::max (1, s.blockSize));

    if (s.playHead->livePlaying.load())
        return false;

    s.blockBuffer.clear();
    const auto channels =
        std::max ({ 1, s.instance->getTotalNumOutputChannels(), s.instance->getTotalNumInputChannels() });
    juce::AudioBuffer<float> block (s.blockBuffer.getArrayOfWritePointers(), channels, s.blockSize);
    juce::MidiBuffer noMidi;
    s.instance->processBlock (block, noMidi);
    return true;
}

bool EditAraHost::isRenderAllowed() const
{
    const auto& s = *impl;

    if (! s.melodyneEditor.load())
        return true;

    constexpr std::uint32_t interactionWindowMs = 1500;
    const auto now = juce::Time::getMillisecondCounter();
    const auto recent = [now] (std::uint32_t then)
    { return then != 0 && static_cast<std::uint32_t> (now - then) < interactionWindowMs; };

    return juce::ModifierKeys::getCurrentModifiersRealtime().isLeftButtonDown()
           || recent (s.lastEditorInputMs.load()) || recent (s.lastAudibleMs.load());
}

void EditAraHost::noteEditorInput (std::uint32_t timeMs) { impl->lastEditorInputMs = timeMs; }

bool EditAraHost::renderToFile (const juce::File& file, std::int32_t bitDepth)
{
    auto& s = *impl;

    if (s.instance == nullptr || s.playbackRegion == nullptr || s.audioSource == nullptr)
    {
        s.status = "No session to render.";
        return false;
    }

    OfflineRender::Shape shape;
    shape.blockSize = s.blockSize;
    int bits = 32;
    {
        const std::scoped_lock guard (s.audioSource->readerLock);

        if (const auto* reader = s.audioSource->reader.get())
        {
            shape.channels = std::max (1, static_cast<int> (reader->numChannels));
            shape.sampleRate = reader->sampleRate;
            bits = reader->bitsPerSample < 32 ? bitDepth : 32;
            shape.length = reader->lengthInSamples;
        }
    }

    if (s.sessionSource.length > 0)
        shape.length = s.sessionSource.length;

    if (shape.length <= 0 || shape.sampleRate <= 0.0)
    {
        s.status = "Session has no renderable material.";
        return false;
    }

    if (shape.channels > 2)
    {
        s.status = "Session has " + juce::String (shape.channels)
                   + " channels; KIVO can render mono and stereo only.";
        return false;
    }

    std::unique_ptr<juce::AudioFormatReader> comparison;

    if (s.audioSource->file.existsAsFile())
        comparison = records::openCheckedReader (s.formats, s.audioSource->file);

    const auto lengthSeconds = static_cast<double> (shape.length) / shape.sampleRate;
    const auto pace = s.offlineRenderPace > 0.0 ? std::max (lengthSeconds * 0.125, s.offlineRenderPace) : 0.0;
    const auto projectStart = s.sessionSource.projectStart;
    const RenderBlockSource source =
        [this, projectStart] (float* const* out, int channels, std::int64_t offset, int frames)
    { return renderBlockAt (out, channels, projectStart + offset, frames); };
    const RenderPositionMapping identity = [] (std::int64_t frame) { return frame; };

    juce::AudioBuffer<float> output;
    RenderProgress progress;

    if (! OfflineRender::renderPass (output, shape, pace, progress, -1.0, source))
    {
        s.status = "Offline render failed mid-way.";
        return false;
    }

    if (! OfflineRender::repairSilentBlocks (output, shape, comparison.get(), identity, s.status, source))
        return false;

    comparison.reset();
    return RenderWavWriter::write (file, output, shape.sampleRate, bits, s.status);
}

bool EditAraHost::ClipSpec::isWarped() const
{
    return std::any_of (warpSegments.begin(),
                        warpSegments.end(),
                        [] (const WarpSegment& segment) { return segment.isStretched(); });
}

std::vector<EditAraHost::BorderSpec> EditAraHost::borderSpecsFor (const std::vector<WarpSegment>& segments,
                                                                  double sourceSeconds,
                                                                  double halfWidthLimit,
                                                                  double fadeLimit)
{
    std::vector<BorderSpec> borders;

    for (std::size_t j = 1; j < segments.size(); ++j)
    {
        const auto& before = segments[j - 1];
        const auto& after = segments[j];
        auto h = std::min (0.45 * std::min (before.playbackDuration, after.playbackDuration), halfWidthLimit);

        // The border never reads before the start or past the end of the source.
        if (after.playbackDuration > 0.0 && after.sourceDuration > 0.0)
        {
            const auto ratio = after.sourceDuration / after.playbackDuration;
            h = std::min ({ h, after.sourceStart / ratio, (sourceSeconds - after.sourceStart) / ratio });
        }

        const auto fade = std::min (0.25 * h, fadeLimit);

        if (! (h > 4.0 * fade && fade > 0.0))
            h = 0.0;

        borders.push_back ({ after.playbackStart, h, fade });
    }

    return borders;
}

float EditAraHost::borderWeight (const std::vector<BorderSpec>& borders, double t)
{
    const auto next =
        std::lower_bound (borders.begin(),
                          borders.end(),
                          t,
                          [] (const BorderSpec& border, double time) { return border.at < time; });
    const BorderSpec* candidates[2] = { next != borders.end() ? &*next : nullptr,
                                        next != borders.begin() ? &*(next - 1) : nullptr };

    for (const auto* border : candidates)
    {
        if (border == nullptr || border->halfWidth <= 0.0)
            continue;

        const auto h = border->halfWidth;
        const auto g = border->fade;
        const auto d = std::abs (t - border->at);

        if (d <= g)
            return 1.0f;

        if (d < h - g)
            return static_cast<float> ((h - g - d) / (h - 2.0 * g));
    }

    return 0.0f;
}

namespace
{
    struct BindingOrder
    {
        const char* name;
        araport::PlugInInstanceRoleFlags roles;
        bool preparedBeforeBinding;
    };

    constexpr BindingOrder bindingOrders[] = {
        { "all roles", araport::instanceRole::all, false },
        { "all roles, prepared before binding", araport::instanceRole::all, true },
        { "playback role only", araport::instanceRole::playbackRenderer, false },
    };

    /** Releases an instance and prepares it again for mono or stereo at the rate and block size;
        false when it did not take that bus layout. */
    bool prepareFor (juce::AudioPluginInstance& instance,
                     int channels,
                     double rate,
                     int blockSize,
                     bool nonRealtime)
    {
        instance.releaseResources();
        auto layout = instance.getBusesLayout();
        const auto set = std::clamp (channels, 1, 2) == 1 ? juce::AudioChannelSet::mono()
                                                          : juce::AudioChannelSet::stereo();

        if (! layout.inputBuses.isEmpty())
            layout.inputBuses.getReference (0) = set;

        if (! layout.outputBuses.isEmpty())
            layout.outputBuses.getReference (0) = set;

        const bool accepted = instance.setBusesLayout (layout);
        instance.setRateAndBufferSizeDetails (rate, blockSize);
        instance.setNonRealtime (nonRealtime);
        instance.prepareToPlay (rate, blockSize);
        return accepted;
    }

    int clipCountOf (const EditAraHost::MultiClipRequest& request)
    {
        std::size_t count = 0;

        for (const auto& track : request.tracks)
            count += track.clips.size();

        return static_cast<int> (count);
    }
} // namespace

bool EditAraHost::findPluginDescriptions (juce::OwnedArray<juce::PluginDescription>& found)
{
    auto& s = *impl;
    const auto frameworkPath = frameworkPathFor (juce::File (s.pluginPath));
    juce::KnownPluginList list;
    list.scanAndAddFile (frameworkPath, true, found, s.format);

    if (found.isEmpty())
        s.format.findAllTypesForFile (found, frameworkPath);

    return ! found.isEmpty();
}

bool EditAraHost::openMultiClipSession (const MultiClipRequest& request,
                                        std::vector<int>& trackIds,
                                        std::vector<std::vector<int>>& clipIds)
{
    auto& s = *impl;
    s.logLines.clear();
    s.bindingFailed = false;
    s.pluginUnsuitable = false;
    s.shortSourcePath.clear();

    if (buildMultiClipSession (request, false, trackIds, clipIds))
        return true;

    if (! s.bindingFailed || request.tracks.size() < 2)
        return false;

    // Some plug-ins bind further instances only before the document holds any model.
    const auto firstFailure = s.status;
    s.logLines.clear();
    s.bindingFailed = false;

    if (buildMultiClipSession (request, true, trackIds, clipIds))
    {
        s.logLines.add (
            "every instance was bound before the ARA model was built (binding them after it failed: "
            + firstFailure + ")");
        return true;
    }

    s.status = firstFailure + " Then every instance bound before the ARA model was built: " + s.status;
    return false;
}

bool EditAraHost::checkMultiClipRequest (
    const MultiClipRequest& request,
    std::vector<std::vector<std::unique_ptr<juce::AudioFormatReader>>>& readers)
{
    auto& s = *impl;

    if (s.araFactory.get() == nullptr)
    {
        s.status = "Load a plug-in before opening a session.";
        return false;
    }

    const auto clipCount = clipCountOf (request);

    if (clipCount == 0 || request.sampleRate <= 0.0)
    {
        s.status = "A multi-clip session needs at least one clip and a sample rate.";
        return false;
    }

    if (static_cast<int> (request.tracks.size()) > maxTracks || clipCount > maxClips)
    {
        s.status = "KIVO opens up to " + juce::String (maxTracks) + " tracks and " + juce::String (maxClips)
                   + " clips at once.";
        return false;
    }

    for (const auto& track : request.tracks)
        if (track.clips.empty())
        {
            s.status = "Track " + track.name + " has no clips.";
            return false;
        }

    const bool canStretch =
        (s.araFactory.supportedPlaybackTransformations() & araport::playbackTransformation::timestretch) != 0;

    for (const auto& track : request.tracks)
        for (const auto& clip : track.clips)
            if (! canStretch && clip.isWarped())
            {
                s.pluginUnsuitable = true;
                s.status = s.pluginName + " declares no ARA time stretch, so it cannot take " + clip.name
                           + " as it is warped.";
                return false;
            }

    for (const auto& track : request.tracks)
    {
        auto& trackReaders = readers.emplace_back();

        for (const auto& clip : track.clips)
        {
            juce::String error;
            bool rangeProblem = false;
            auto reader = openClipReader (clip, request.sampleRate, error, &rangeProblem);

            if (reader == nullptr)
            {
                s.status = error;

                if (rangeProblem)
                    s.shortSourcePath = clip.source.getFullPathName();

                return false;
            }

            trackReaders.push_back (std::move (reader));
        }
    }

    return true;
}

bool EditAraHost::buildMultiClipSession (const MultiClipRequest& request,
                                         bool bindFirst,
                                         std::vector<int>& trackIds,
                                         std::vector<std::vector<int>>& clipIds)
{
    auto& s = *impl;
    trackIds.clear();
    clipIds.clear();

    std::vector<std::vector<std::unique_ptr<juce::AudioFormatReader>>> readers;

    if (! checkMultiClipRequest (request, readers))
        return false;

    closeSession();

    // From here a failure closes everything again and says at which step it failed.
    juce::String step;
    const auto fail = [&]
    {
        if (s.status.isEmpty() || s.status.startsWith ("ARA session open"))
            s.status = "KIVO could not open the session.";

        s.status << " (while " << step << ", " << juce::String (request.tracks.size()) << " track(s), "
                 << juce::String (clipCountOf (request)) << " clip(s))";
        closeSession();
        return false;
    };

    step = "starting the plug-in";

    if (! reinstantiatePlugin())
        return fail();

    step = "creating the ARA document";

    if (! createDocumentController (request.tempo, request.numerator, request.denominator))
        return fail();

    std::vector<InstanceBinding> earlyBindings (request.tracks.size());

    if (bindFirst)
    {
        s.multiClipOpen = true;

        for (std::size_t p = 1; p < request.tracks.size(); ++p)
        {
            step = "binding track " + juce::String (p + 1) + "'s plug-in instance before the ARA model";
            juce::String error;

            if (! createBoundInstance (0, 1, earlyBindings[p], error))
            {
                s.bindingFailed = true;
                s.status = "Plug-in did not bind to the ARA document for track " + request.tracks[p].name
                           + ": " + error + ".";
                return fail();
            }
        }
    }

    step = "building the clips' ARA model";
    s.multiClipOpen = true;
    s.sampleRate = request.sampleRate;
    {
        auto& document = *s.documentController;
        const araport::EditGuard edit (document);
        s.musicalContext = std::make_unique<ContextRecord> (document, s.references, "Orvantide", 0);

        for (std::size_t p = 0; p < request.tracks.size(); ++p)
        {
            auto track = std::make_unique<Track>();
            track->id = s.nextObjectId++;
            track->name = request.tracks[p].name;
            track->sequence = std::make_unique<SequenceRecord> (
                document, s.references, *s.musicalContext, track->name, static_cast<int> (p));

            for (std::size_t c = 0; c < request.tracks[p].clips.size(); ++c)
                track->clips.push_back (
                    makeClip (*track, request.tracks[p].clips[c], std::move (readers[p][c])));

            if (bindFirst && p > 0)
                track->binding = std::move (earlyBindings[p]);

            s.tracks.push_back (std::move (track));
        }
    }

    step = "binding track 1 (" + request.tracks.front().name + ")";

    if (! bindMainInstance())
        return fail();

    for (std::size_t p = 0; p < s.tracks.size(); ++p)
    {
        auto& track = *s.tracks[p];
        step = "creating and binding the plug-in instance for track " + juce::String (p + 1) + " ("
               + track.name + ")";
        int channels = 1;

        for (const auto& clip : track.clips)
            channels = std::max (channels, clip->channels);

        if (! bindTrackInstance (track, channels))
        {
            if (s.status.isEmpty())
                s.status = "The plug-in could not serve another track.";

            return fail();
        }

        const bool needsFades = std::any_of (
            track.clips.begin(), track.clips.end(), [] (const auto& clip) { return clip->hasBorders; });

        if (! bindFadeInstance (track, channels, needsFades))
            return fail();

        for (auto& clip : track.clips)
            addClipToRenderers (track, *clip);
    }

    for (std::size_t p = 0; p < s.tracks.size(); ++p)
    {
        auto& track = *s.tracks[p];
        step = "preparing the plug-in for track " + juce::String (p + 1) + " (" + track.name + ")";

        if (! prepareTrack (track))
        {
            if (s.status.isEmpty())
                s.status = "The plug-in could not be prepared for a track.";

            return fail();
        }
    }

    step = "starting analysis";
    s.araTempo = s.live.tempoOrDefault();
    s.araTempoMapVersion = s.hasTempoSegments() ? s.tempoMap.getVersion() : 0;
    s.araNumerator = s.live.numeratorOrDefault();
    s.araDenominator = s.live.denominatorOrDefault();
    s.musicalContext->context->notifyContentChanged (nullptr, araport::contentUpdate::onlyTimingChanged);

    const auto types = s.araFactory.analyzeableContentTypes();

    for (const auto& track : s.tracks)
        for (const auto& clip : track->clips)
            if (! types.empty())
                s.documentController->get().requestAudioSourceContentAnalysis (
                    clip->source->audioSource->ref(), static_cast<std::int32_t> (types.size()), types.data());

    notifyMultiClipSelection();

    const auto& first = *s.tracks.front()->clips.front();
    s.sessionSource.preparedSource = first.spec.source;
    s.sessionSource.projectStart = first.spec.projectStart;
    s.sessionSource.length = first.spec.length;
    s.sessionSource.sampleRate = first.source->reader != nullptr ? first.source->reader->sampleRate : 0.0;
    s.sessionSource.channels = first.channels;
    s.sessionSource.tempo = request.tempo;

    for (const auto& track : s.tracks)
    {
        trackIds.push_back (track->id);
        auto& ids = clipIds.emplace_back();

        for (const auto& clip : track->clips)
            ids.push_back (clip->id);
    }

    s.status = "ARA session open: " + s.pluginName + "  |  " + juce::String (clipCountOf (request))
               + " clip(s) on " + juce::String (request.tracks.size()) + " track(s) @ "
               + juce::String (request.sampleRate) + " Hz";
    return true;
}

std::unique_ptr<juce::AudioFormatReader> EditAraHost::openClipReader (const ClipSpec& spec,
                                                                      double sessionRate,
                                                                      juce::String& error,
                                                                      bool* rangeProblem)
{
    auto& s = *impl;
    const auto path = spec.source.getFullPathName();

    if (! spec.source.existsAsFile())
    {
        error = "Prepared source not found: " + path;
        return {};
    }

    auto reader = records::openCheckedReader (s.formats, spec.source);

    if (reader == nullptr)
    {
        error = "Could not read " + path;
        return {};
    }

    if (sessionRate > 0.0 && std::abs (reader->sampleRate - sessionRate) > 0.5)
    {
        error = path + " is " + juce::String (reader->sampleRate) + " Hz but the session is "
                + juce::String (sessionRate) + " Hz.";
        return {};
    }

    if (reader->numChannels > 2)
    {
        error = path + " has " + juce::String (reader->numChannels)
                + " channels; KIVO supports mono and stereo only.";
        return {};
    }

    const auto readerLength = reader->lengthInSamples;

    if (spec.warpSegments.empty())
    {
        const auto tolerance =
            std::max<std::int64_t> (64, static_cast<std::int64_t> (reader->sampleRate * 0.05));

        if (spec.length <= 0 || spec.sourceOffset < 0 || readerLength - spec.sourceOffset <= 0
            || spec.sourceOffset + spec.length > readerLength + tolerance)
        {
            error = "prepared source " + path + " does not hold the clip's range";

            if (rangeProblem != nullptr)
                *rangeProblem = true;

            return {};
        }
    }
    else
    {
        const auto sourceSeconds = static_cast<double> (readerLength) / reader->sampleRate;

        for (const auto& segment : spec.warpSegments)
            if (segment.sourceStart < -0.001
                || segment.sourceStart + segment.sourceDuration > sourceSeconds + 0.001
                || segment.sourceDuration <= 0.0 || segment.playbackDuration <= 0.0)
            {
                error = path + " does not hold the clip's warp segments.";
                return {};
            }
    }

    return reader;
}

std::unique_ptr<EditAraHost::Clip>
EditAraHost::makeClip (Track& track, const ClipSpec& spec, std::unique_ptr<juce::AudioFormatReader> reader)
{
    auto& s = *impl;
    auto& document = *s.documentController;
    const araport::EditGuard edit (document);

    auto clip = std::make_unique<Clip>();
    clip->id = s.nextObjectId++;
    clip->spec = spec;
    clip->sourceId = "edit-clip-" + juce::String (clip->id);
    clip->modificationId = "edit-mod-" + juce::String (clip->id);
    clip->name = spec.name;
    clip->channels = std::max (1, static_cast<int> (reader->numChannels));
    const auto rate = reader->sampleRate;
    const auto readerLength = reader->lengthInSamples;
    clip->source = std::make_unique<SourceRecord> (
        document, s.references, spec.source, clip->sourceId, std::move (reader));
    clip->modification =
        std::make_unique<ModificationRecord> (document, s.references, *clip->source, clip->modificationId);

    if (spec.warpSegments.empty())
    {
        RegionPlacement placement;
        placement.startInModificationTime = static_cast<double> (spec.sourceOffset) / rate;
        placement.durationInModificationTime =
            static_cast<double> (std::min<std::int64_t> (spec.length, readerLength - spec.sourceOffset))
            / rate;
        placement.startInPlaybackTime = static_cast<double> (spec.projectStart) / rate;
        placement.durationInPlaybackTime = placement.durationInModificationTime;
        clip->firstRegion = std::make_unique<RegionRecord> (
            document, s.references, *clip->modification, *track.sequence, clip->name, placement);
        return clip;
    }

    const auto supported = s.araFactory.supportedPlaybackTransformations();
    const auto count = spec.warpSegments.size();

    // Without border regions (a realtime session, or a single segment) the last segment plays
    // one sample longer where the source allows, so that no gap opens at the clip's end.
    const bool hasBorderRegions = s.nonRealtime && count >= 2;
    const auto sourceSeconds = rate > 0.0 ? static_cast<double> (readerLength) / rate : 0.0;

    for (std::size_t i = 0; i < count; ++i)
    {
        auto segment = spec.warpSegments[i];

        if (! hasBorderRegions && i + 1 == count && rate > 0.0 && segment.playbackDuration > 0.0)
        {
            const auto extra = segment.sourceDuration * (1.0 / rate) / segment.playbackDuration;

            if (segment.sourceStart + segment.sourceDuration + extra <= sourceSeconds)
            {
                segment.playbackDuration += 1.0 / rate;
                segment.sourceDuration += extra;
            }
        }
        RegionPlacement placement;
        placement.startInPlaybackTime = segment.playbackStart;
        placement.durationInModificationTime = segment.sourceDuration;
        placement.startInModificationTime = segment.sourceStart;
        placement.durationInPlaybackTime = segment.playbackDuration;
        placement.transformationFlags =
            segment.isStretched() ? araport::playbackTransformation::timestretch : 0u;

        // Inner edges may fade by content where the plug-in can.
        if (i > 0 && (supported & araport::playbackTransformation::contentBasedFadeAtHead) != 0)
            placement.transformationFlags |= araport::playbackTransformation::contentBasedFadeAtHead;

        if (i + 1 < count && (supported & araport::playbackTransformation::contentBasedFadeAtTail) != 0)
            placement.transformationFlags |= araport::playbackTransformation::contentBasedFadeAtTail;

        const auto name = i == 0 ? clip->name : clip->name + " " + juce::String (static_cast<int> (i) + 1);
        auto region = std::make_unique<RegionRecord> (
            document, s.references, *clip->modification, *track.sequence, name, placement);

        if (i == 0)
            clip->firstRegion = std::move (region);
        else
            clip->moreRegions.push_back (std::move (region));
    }

    auto* borderSequence = borderSequenceFor (track, spec);
    clip->hasBorders = borderSequence != nullptr && count >= 2;

    if (! clip->hasBorders)
        return clip;

    clip->borders = borderSpecsFor (spec.warpSegments, sourceSeconds, borderHalfWidthLimit, borderFadeLimit);

    // Each border region plays the later segment's audio, at its speed, h either side of the edge.
    for (std::size_t j = 1; j < count; ++j)
    {
        const auto& border = clip->borders[j - 1];

        if (border.halfWidth <= 0.0)
            continue;

        const auto& after = spec.warpSegments[j];
        const auto ratio = after.playbackDuration > 0.0 ? after.sourceDuration / after.playbackDuration : 1.0;
        RegionPlacement placement;
        placement.startInPlaybackTime = border.at - border.halfWidth;
        placement.durationInPlaybackTime = 2.0 * border.halfWidth;
        placement.startInModificationTime = after.sourceStart - border.halfWidth * ratio;
        placement.durationInModificationTime = 2.0 * border.halfWidth * ratio;
        placement.transformationFlags =
            after.isStretched() ? araport::playbackTransformation::timestretch : 0u;
        clip->borderRegions.push_back (
            std::make_unique<RegionRecord> (document,
                                            s.references,
                                            *clip->modification,
                                            *borderSequence,
                                            clip->name + " border " + juce::String (static_cast<int> (j)),
                                            placement));
    }

    clip->hasBorders = ! clip->borderRegions.empty();
    return clip;
}

SequenceRecord* EditAraHost::borderSequenceFor (Track& track, const ClipSpec& spec)
{
    auto& s = *impl;

    if (! s.nonRealtime || spec.warpSegments.size() < 2 || s.musicalContext == nullptr)
        return nullptr;

    if (track.borderSequence == nullptr)
    {
        const araport::EditGuard edit (*s.documentController);
        track.borderSequence = std::make_unique<SequenceRecord> (
            *s.documentController,
            s.references,
            *s.musicalContext,
            juce::String::fromUTF8 ("Orvantide, leave as is \xc2\xb7 ") + track.name,
            track.id + 1000);
    }

    return track.borderSequence.get();
}

bool EditAraHost::bindFadeInstance (Track& track, int channels, bool needed)
{
    auto& s = *impl;

    if (! needed || track.fadeInstance != nullptr)
        return true;

    juce::StringArray failures;

    for (const int order : { 2, 0, 1 })
    {
        auto fade = std::make_unique<FadeInstance>();
        juce::String error;

        if (createBoundInstance (order, channels, fade->binding, error))
        {
            // The fade instance only plays; it never takes part in editing.
            fade->binding.editorRenderer = nullptr;
            fade->binding.hasEditorRenderer = false;
            track.fadeInstance = std::move (fade);
            return true;
        }

        failures.add (juce::String (bindingOrders[order].name) + ": " + error);
    }

    s.pluginUnsuitable = true;
    s.status = "The runtime could not bind a second " + s.pluginName + " instance for track " + track.name
               + "'s host fades (" + failures.joinIntoString ("; ") + "); its clips take Consolidate.";
    return false;
}

bool EditAraHost::createBoundInstance (int order, int channels, InstanceBinding& out, juce::String& error)
{
    auto& s = *impl;
    out = {};
    juce::OwnedArray<juce::PluginDescription> found;

    if (s.pluginPath.isEmpty() || ! findPluginDescriptions (found))
    {
        error = "could not re-scan the plug-in";
        return false;
    }

    juce::String frameworkError;
    auto instance =
        s.format.createInstanceFromDescription (*found.getFirst(), s.sampleRate, s.blockSize, frameworkError);

    if (instance == nullptr)
    {
        error = "could not create the instance: " + frameworkError;
        return false;
    }

    instance->setPlayHead (s.playHead.get());
    instance->setNonRealtime (s.nonRealtime);
    const auto& bindingOrder = bindingOrders[std::clamp (order, 0, 2)];

    if (bindingOrder.preparedBeforeBinding)
        prepareFor (*instance, channels, s.sampleRate, s.blockSize, s.nonRealtime);

    auto* component = vst3ComponentOf (*instance);
    void* entryObject = nullptr;

    if (component == nullptr)
    {
        error = "the plug-in is not a VST3 instance";
        return false;
    }

    if (component->queryInterface (araport::plugInEntryPointIid, &entryObject) != Steinberg::kResultOk
        || entryObject == nullptr)
    {
        error = "the plug-in does not expose ARA IPlugInEntryPoint2";
        return false;
    }

    auto* entryPoint = static_cast<araport::IPlugInEntryPoint*> (entryObject);
    const auto* extension = entryPoint->bindToDocumentControllerWithRoles (
        &s.documentController->get(), bindingOrder.roles, bindingOrder.roles);
    entryPoint->release();

    if (extension == nullptr)
    {
        error = "the plug-in did not bind to the ARA document";
        return false;
    }

    if (extension->playbackRenderer == nullptr)
    {
        error = "the plug-in provided no playback renderer";
        return false;
    }

    if (bindingOrder.preparedBeforeBinding)
        instance->releaseResources();

    out.instance = std::move (instance);
    out.extension = extension;
    out.playbackRenderer = extension->playbackRenderer;

    if (bindingOrder.roles == araport::instanceRole::all)
        out.editorRenderer = extension->editorRenderer;

    out.hasEditorRenderer = out.editorRenderer != nullptr;
    return true;
}

bool EditAraHost::bindTrackInstance (Track& track, int channels)
{
    auto& s = *impl;

    if (s.documentController == nullptr)
        return false;

    const auto c = std::clamp (channels, 1, 2);
    const bool primary = ! s.tracks.empty() && s.tracks.front().get() == &track;

    if (! primary && track.binding.instance == nullptr)
    {
        juce::StringArray failures;

        for (int order = 0; order < 3 && track.binding.instance == nullptr; ++order)
        {
            juce::String error;

            if (createBoundInstance (order, c, track.binding, error))
            {
                if (order > 0)
                {
                    const auto position = static_cast<int> (std::find_if (s.tracks.begin(),
                                                                          s.tracks.end(),
                                                                          [&track] (const auto& t)
                                                                          { return t.get() == &track; })
                                                            - s.tracks.begin());
                    s.logLines.add ("track " + juce::String (position + 1) + " (" + track.name
                                    + ") bound with: " + bindingOrders[order].name
                                    + " (the default failed: " + failures.joinIntoString ("; ") + ")"
                                    + (track.binding.hasEditorRenderer
                                           ? ""
                                           : "; its note preview plays on the first track"));
                }
            }
            else
            {
                failures.add (juce::String (bindingOrders[order].name) + ": " + error);
            }
        }

        if (track.binding.instance == nullptr)
        {
            s.bindingFailed = true;
            s.status = "Plug-in did not bind to the ARA document for track " + track.name
                       + ". Tried: " + failures.joinIntoString ("; ") + ".";
            return false;
        }
    }

    track.channels = std::max (track.channels, c);
    return instanceOf (track) != nullptr;
}

juce::AudioPluginInstance* EditAraHost::instanceOf (const Track& track) const
{
    const auto& s = *impl;
    const bool primary = ! s.tracks.empty() && s.tracks.front().get() == &track;
    return primary ? s.instance.get() : track.binding.instance.get();
}

bool EditAraHost::prepareTrack (Track& track)
{
    auto& s = *impl;
    auto* instance = instanceOf (track);

    if (instance == nullptr)
        return false;

    prepareFor (*instance, track.channels, s.sampleRate, s.blockSize, s.nonRealtime);
    track.preparedChannels = track.channels;
    InstanceBlockRender::fitScratch (*instance, track.renderBuffer, s.blockSize, s.blockSize);

    if (auto* fade = track.fadeInstance.get(); fade != nullptr)
    {
        prepareFor (*fade->binding.instance, track.channels, s.sampleRate, s.blockSize, s.nonRealtime);
        fade->preparedChannels = track.channels;
        InstanceBlockRender::fitScratch (
            *fade->binding.instance, fade->renderBuffer, s.blockSize, s.blockSize);
        fade->mixBuffer.setSize (2, s.blockSize, false, true, false);
        fade->weights.assign (static_cast<std::size_t> (s.blockSize), 0.0f);
    }

    if (instance == s.instance.get())
        fitRenderBuffers();

    return true;
}

void EditAraHost::releaseTrack (Track& track)
{
    if (auto* instance = instanceOf (track); instance != nullptr && track.preparedChannels > 0)
        instance->releaseResources();

    track.preparedChannels = 0;

    if (auto* fade = track.fadeInstance.get(); fade != nullptr && fade->preparedChannels > 0)
    {
        fade->binding.instance->releaseResources();
        fade->preparedChannels = 0;
    }
}

void EditAraHost::addClipToRenderers (Track& track, Clip& clip)
{
    auto& s = *impl;
    const bool primary = s.tracks.front().get() == &track;
    auto* playback = primary ? s.playbackRenderer : track.binding.playbackRenderer;
    auto* editor =
        primary || ! track.binding.hasEditorRenderer ? s.editorRenderer : track.binding.editorRenderer;

    if (playback != nullptr)
    {
        clip.forEachRegion ([playback] (araport::PlaybackRegionRef region)
                            { playback->addPlaybackRegion (region); });
        clip.inPlaybackRenderer = true;
    }

    if (editor != nullptr)
    {
        clip.forEachRegion ([editor] (araport::PlaybackRegionRef region)
                            { editor->addPlaybackRegion (region); });
        clip.inEditorRenderer = true;
    }

    if (clip.hasBorders && track.fadeInstance != nullptr
        && track.fadeInstance->binding.playbackRenderer != nullptr)
    {
        for (const auto& border : clip.borderRegions)
            if (border->region->isValid())
                track.fadeInstance->binding.playbackRenderer->addPlaybackRegion (border->region->ref());

        clip.bordersInFadeRenderer = true;
    }
}

void EditAraHost::removeClipFromRenderers (Track& track, Clip& clip)
{
    auto& s = *impl;
    const bool primary = s.tracks.front().get() == &track;
    auto* playback = primary ? s.playbackRenderer : track.binding.playbackRenderer;
    auto* editor =
        primary || ! track.binding.hasEditorRenderer ? s.editorRenderer : track.binding.editorRenderer;

    if (clip.inPlaybackRenderer && playback != nullptr)
        clip.forEachRegion ([playback] (araport::PlaybackRegionRef region)
                            { playback->removePlaybackRegion (region); });

    if (clip.inEditorRenderer && editor != nullptr)
        clip.forEachRegion ([editor] (araport::PlaybackRegionRef region)
                            { editor->removePlaybackRegion (region); });

    if (clip.bordersInFadeRenderer && track.fadeInstance != nullptr
        && track.fadeInstance->binding.playbackRenderer != nullptr)
        for (const auto& border : clip.borderRegions)
            if (border->region->isValid())
                track.fadeInstance->binding.playbackRenderer->removePlaybackRegion (border->region->ref());

    clip.inPlaybackRenderer = false;
    clip.inEditorRenderer = false;
    clip.bordersInFadeRenderer = false;
}

EditAraHost::Track* EditAraHost::findTrack (int trackId) const
{
    for (const auto& track : impl->tracks)
        if (track->id == trackId)
            return track.get();

    return nullptr;
}

int EditAraHost::addTrack (const juce::String& name)
{
    auto& s = *impl;

    if (! s.multiClipOpen || s.documentController == nullptr
        || static_cast<int> (s.tracks.size()) >= maxTracks)
        return -1;

    auto track = std::make_unique<Track>();
    track->id = s.nextObjectId++;
    track->name = name;
    {
        const araport::EditGuard edit (*s.documentController);
        track->sequence = std::make_unique<SequenceRecord> (
            *s.documentController, s.references, *s.musicalContext, name, static_cast<int> (s.tracks.size()));
    }
    s.tracks.push_back (std::move (track));
    return s.tracks.back()->id;
}

int EditAraHost::addClip (int trackId, const ClipSpec& spec)
{
    auto& s = *impl;
    s.pluginUnsuitable = false;
    s.shortSourcePath.clear();
    auto* track = findTrack (trackId);

    if (! s.multiClipOpen || track == nullptr || s.documentController == nullptr)
        return -1;

    int clips = 0;

    for (const auto& t : s.tracks)
        clips += static_cast<int> (t->clips.size());

    if (clips >= maxClips)
        return -1;

    if (spec.isWarped()
        && (s.araFactory.supportedPlaybackTransformations() & araport::playbackTransformation::timestretch)
               == 0)
    {
        s.pluginUnsuitable = true;
        s.status = s.pluginName + " declares no ARA time stretch, so it cannot take " + spec.name
                   + " as it is warped.";
        return -1;
    }

    juce::String error;
    bool rangeProblem = false;
    auto reader = openClipReader (spec, s.sampleRate, error, &rangeProblem);

    if (reader == nullptr)
    {
        s.status = error;

        if (rangeProblem)
            s.shortSourcePath = spec.source.getFullPathName();

        return -1;
    }

    auto clip = makeClip (*track, spec, std::move (reader));
    auto& primary = *s.tracks.front();
    releaseTrack (primary);
    releaseTrack (*track);

    if (bindTrackInstance (*track, clip->channels)
        && bindFadeInstance (*track, clip->channels, clip->hasBorders))
    {
        addClipToRenderers (*track, *clip);
        prepareTrack (primary);

        if (track != &primary)
            prepareTrack (*track);

        const auto types = s.araFactory.analyzeableContentTypes();

        if (! types.empty())
            s.documentController->get().requestAudioSourceContentAnalysis (
                clip->source->audioSource->ref(), static_cast<std::int32_t> (types.size()), types.data());

        track->clips.push_back (std::move (clip));
        notifyMultiClipSelection();
        return track->clips.back()->id;
    }

    prepareTrack (primary);

    if (track != &primary)
        prepareTrack (*track);

    clip->destroyModel (*s.documentController);
    return -1;
}

bool EditAraHost::removeClip (int clipId)
{
    auto& s = *impl;

    if (! s.multiClipOpen || s.documentController == nullptr)
        return false;

    for (std::size_t t = 0; t < s.tracks.size(); ++t)
    {
        auto& track = *s.tracks[t];
        const auto found = std::find_if (track.clips.begin(),
                                         track.clips.end(),
                                         [clipId] (const auto& clip) { return clip->id == clipId; });

        if (found == track.clips.end())
            continue;

        // A render for Apply of this clip holds regions on its modification: they go first.
        if (s.offlineRender != nullptr && s.offlineRender->clipId == clipId)
            cancelRender();

        auto& primary = *s.tracks.front();
        releaseTrack (primary);
        releaseTrack (track);
        removeClipFromRenderers (track, **found);
        (*found)->destroyModel (*s.documentController);
        track.clips.erase (found);
        const auto trackId = track.id;

        if (track.clips.empty() && t > 0)
        {
            // The instance goes before its sequence: nothing may render a region it lost.
            track.binding.instance.reset();
            track.fadeInstance.reset();
            {
                const araport::EditGuard edit (*s.documentController);
                track.sequence.reset();
                track.borderSequence.reset();
            }
            s.tracks.erase (s.tracks.begin() + static_cast<std::ptrdiff_t> (t));
        }

        prepareTrack (primary);

        if (auto* kept = findTrack (trackId); kept != nullptr && kept != &primary)
            prepareTrack (*kept);

        notifyMultiClipSelection();
        return true;
    }

    return false;
}

std::vector<araport::AudioSourceRef> EditAraHost::sessionAudioSources() const
{
    const auto& s = *impl;
    std::vector<araport::AudioSourceRef> sources;

    if (s.multiClipOpen)
    {
        for (const auto& track : s.tracks)
            for (const auto& clip : track->clips)
                if (clip->source != nullptr && clip->source->audioSource->isValid())
                    sources.push_back (clip->source->audioSource->ref());
    }
    else if (s.audioSource != nullptr && s.audioSource->audioSource->isValid())
    {
        sources.push_back (s.audioSource->audioSource->ref());
    }

    return sources;
}

bool EditAraHost::notifyMultiClipSelection()
{
    auto& s = *impl;

    if (! s.multiClipOpen || s.extensionInstance == nullptr || s.extensionInstance->editorView == nullptr)
    {
        s.status = "No editor view to notify.";
        return false;
    }

    std::vector<araport::PlaybackRegionRef> regions;
    std::vector<araport::RegionSequenceRef> sequences;

    for (const auto& track : s.tracks)
    {
        for (const auto& clip : track->clips)
            clip->forEachRegion ([&regions] (araport::PlaybackRegionRef region)
                                 { regions.push_back (region); });

        if (track->sequence != nullptr && track->sequence->sequence->isValid())
            sequences.push_back (track->sequence->sequence->ref());
    }

    araport::ViewSelection selection;
    selection.playbackRegionCount = static_cast<std::int32_t> (regions.size());
    selection.playbackRegions = regions.data();
    selection.regionSequenceCount = static_cast<std::int32_t> (sequences.size());
    selection.regionSequences = sequences.data();
    s.extensionInstance->editorView->notifySelection (&selection);
    return true;
}

void EditAraHost::closeMultiClipSession()
{
    auto& s = *impl;
    tearDownApplyTrack();

    for (const auto& track : s.tracks)
    {
        releaseTrack (*track);

        for (auto& clip : track->clips)
            removeClipFromRenderers (*track, *clip);
    }

    if (s.documentController != nullptr)
    {
        const araport::EditGuard edit (*s.documentController);

        for (const auto& track : s.tracks)
        {
            for (auto& clip : track->clips)
                clip->destroyModel (*s.documentController);

            track->clips.clear();
        }
    }

    // Instances bound to the document go before its sequences and its controller.
    for (const auto& track : s.tracks)
    {
        track->binding.instance.reset();
        track->fadeInstance.reset();
    }

    if (s.documentController != nullptr)
    {
        const araport::EditGuard edit (*s.documentController);

        for (const auto& track : s.tracks)
        {
            track->borderSequence.reset();
            track->sequence.reset();
        }
    }

    s.tracks.clear();
    s.multiClipOpen = false;
}

bool EditAraHost::renderTrackBlockAt (int trackId,
                                      float* const* out,
                                      int outChannels,
                                      std::int64_t position,
                                      int frames)
{
    auto& s = *impl;
    auto* track = s.multiClipOpen ? findTrack (trackId) : nullptr;

    if (track == nullptr || s.playHead == nullptr || frames <= 0)
        return false;

    auto* instance = instanceOf (*track);

    if (instance == nullptr)
        return false;

    if (! InstanceBlockRender::renderAt (
            *instance, track->renderBuffer, s.blockSize, *s.playHead, out, outChannels, position, frames))
        return false;

    if (track->fadeInstance != nullptr && track->fadeInstance->preparedChannels > 0)
        blendBorders (*track, out, outChannels, position, frames);

    return true;
}

void EditAraHost::blendBorders (Track& track,
                                float* const* out,
                                int outChannels,
                                std::int64_t position,
                                int frames)
{
    auto& s = *impl;
    auto& fade = *track.fadeInstance;

    // Sized when the track was prepared; only a block longer than that grows them here.
    if (fade.mixBuffer.getNumSamples() < frames)
        fade.mixBuffer.setSize (2, frames, false, true, false);

    if (static_cast<int> (fade.weights.size()) < frames)
        fade.weights.resize (static_cast<std::size_t> (frames));

    const auto mixChannels = std::min (outChannels, 2);
    InstanceBlockRender::renderAt (*fade.binding.instance,
                                   fade.renderBuffer,
                                   s.blockSize,
                                   *s.playHead,
                                   fade.mixBuffer.getArrayOfWritePointers(),
                                   mixChannels,
                                   position,
                                   frames);
    std::fill (fade.weights.begin(), fade.weights.begin() + frames, 0.0f);
    bool clipMet = false;

    for (const auto& clip : track.clips)
    {
        if (! clip->hasBorders)
            continue;

        const auto from = std::max (position, clip->spec.projectStart);
        const auto to = std::min (position + frames, clip->spec.projectStart + clip->spec.length);

        for (auto i = from; i < to; ++i)
            fade.weights[static_cast<std::size_t> (i - position)] =
                borderWeight (clip->borders, static_cast<double> (i) / s.sampleRate);

        clipMet = clipMet || from < to;
    }

    if (! clipMet)
        return;

    for (int c = 0; c < mixChannels; ++c)
    {
        const auto* mix = fade.mixBuffer.getReadPointer (c);

        for (int j = 0; j < frames; ++j)
        {
            const auto w = fade.weights[static_cast<std::size_t> (j)];
            out[c][j] = (1.0f - w) * out[c][j] + w * mix[j];
        }
    }
}

bool EditAraHost::renderTrackNextBlock (int trackId, float* const* out, int outChannels, int frames)
{
    auto& s = *impl;
    auto* track = s.multiClipOpen ? findTrack (trackId) : nullptr;

    if (track == nullptr || s.playHead == nullptr || frames <= 0 || s.playHead->livePlaying.load()
        || track->preparedChannels == 0)
        return false;

    const bool primary = s.tracks.front().get() == track;
    const bool editorReady = primary ? s.boundExtension != nullptr && s.editorRenderer != nullptr
                                     : track->binding.hasEditorRenderer;
    auto* instance = instanceOf (*track);

    if (instance == nullptr || ! editorReady)
        return false;

    InstanceBlockRender::processNext (
        *instance, primary ? s.blockBuffer : track->renderBuffer, s.blockSize, out, outChannels, frames);

    if (InstanceBlockRender::isAudible (out, outChannels, frames))
        s.lastAudibleMs.exchange (juce::Time::getMillisecondCounter());

    return true;
}

void EditAraHost::closeSession()
{
    auto& s = *impl;
    cancelRender();
    closeEditorWindow();
    s.livePlaying = false;

    if (s.multiClipOpen || ! s.tracks.empty())
        closeMultiClipSession();

    if (s.instance != nullptr)
        s.instance->releaseResources();

    if (s.playbackRegion != nullptr && s.playbackRegion->region->isValid())
    {
        const auto regionRef = s.playbackRegion->region->ref();

        if (s.playbackRenderer != nullptr)
            s.playbackRenderer->removePlaybackRegion (regionRef);

        if (s.editorRenderer != nullptr)
            s.editorRenderer->removePlaybackRegion (regionRef);
    }

    s.playbackRegion.reset();
    s.audioModification.reset();
    s.regionSequence.reset();
    s.musicalContext.reset();
    s.audioSource.reset();

    s.playbackRenderer = nullptr;
    s.editorRenderer = nullptr;
    s.extensionInstance = nullptr;
    s.boundExtension = nullptr;

    // A bound instance goes before the document controller it is bound to; its play head
    // goes after it.
    s.instance.reset();
    s.playHead.reset();
    s.documentController.reset();
    s.controllers.reset();

    s.araTempo = -1.0;
    s.araTempoMapVersion = 0;
    s.araNumerator = -1;
    s.araDenominator = -1;
}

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
    const bool wasPlaying = s.livePlaying.load();
    const bool loopWas = s.loopEnabled;
    s.livePlaying = playing;

    if (looping == s.loopEnabled)
        s.loopSetByEditor = false;

    if (playing || ! s.loopSetByEditor)
    {
        s.loopEnabled = looping;

        if (playing)
            s.loopSetByEditor = false;
    }

    if (s.barRefreshHandler && (wasPlaying != playing || loopWas != s.loopEnabled))
        s.barRefreshHandler();

    if (tempo > 0.0)
        s.live.tempo = tempo;

    if (numerator > 0)
        s.live.numerator = numerator;

    if (denominator > 0)
        s.live.denominator = denominator;

    followMusicalContext();
    followOnPlayHead (position, playing, looping, loopStart, loopEnd);
}

void EditAraHost::followOnPlayHead (std::int64_t position,
                                    bool playing,
                                    bool looping,
                                    std::int64_t loopStart,
                                    std::int64_t loopEnd)
{
    auto& s = *impl;
    auto* head = s.playHead.get();

    if (head == nullptr)
        return;

    const auto now = juce::Time::getMillisecondCounter();
    const auto rate = s.sampleRate > 0.0 ? s.sampleRate : 48000.0;
    auto& hold = head->seekHold;

    if (playing && ! head->livePlaying.load() && hold.active && s.sampleCountHandler)
        s.sampleCountHandler (hold.requestedPosition);

    if (playing != head->livePlaying.load())
        log (juce::String ("live ") + (playing ? "plays" : "stops") + " at "
             + seconds3 (static_cast<double> (position) / rate));
    else if (! playing
             && std::llabs (position - head->livePosition.load()) > static_cast<std::int64_t> (rate * 0.05))
        log ("live stopped at " + seconds3 (static_cast<double> (position) / rate) + ", editor shows "
             + seconds3 (static_cast<double> (head->livePosition.load()) / rate)
             + (hold.active ? " (held)" : ""));

    if (const auto steps = head->stepBackCount.exchange (0); steps > 0)
        log ("render stepped back " + juce::String (steps) + "x, up to "
             + juce::String (head->maxStepBack.exchange (0)) + " samples");

    if (const auto from = head->jumpFrom.exchange (-1); from >= 0)
        log ("render jumped back " + seconds3 (static_cast<double> (from) / rate) + " -> "
             + seconds3 (static_cast<double> (head->jumpTo.load()) / rate));

    bool changed = playing != head->livePlaying.load();
    const bool held = hold.shouldHold (position, playing, now, s.sampleRate);

    if (! held)
    {
        changed = changed || position != head->livePosition.load();
        head->livePosition = position;
    }

    head->livePlaying = playing;

    if (head->looping.load() == looping)
        head->loopFlagPending = false;

    if (head->loopStart.load() == loopStart && head->loopEnd.load() == loopEnd)
        head->loopRangePending = false;

    if (playing || ! head->loopFlagPending.load())
    {
        changed = changed || head->looping.load() != looping;
        head->looping = looping;
    }

    if (playing || ! head->loopRangePending.load())
    {
        changed = changed || head->loopStart.load() != loopStart || head->loopEnd.load() != loopEnd;
        head->loopStart = loopStart;
        head->loopEnd = loopEnd;

        if (playing)
        {
            head->loopFlagPending = false;
            head->loopRangePending = false;
        }
    }

    if (changed)
        head->moved = true;
}

void EditAraHost::followMusicalContext()
{
    auto& s = *impl;
    s.tempoMap.reloadIfChanged();
    const auto [map, version] = s.tempoMap.getWithVersion();

    if (s.documentController == nullptr || s.musicalContext == nullptr)
        return;

    const bool hasSegments = ! map->segments.empty();
    const auto tempo = s.live.tempoOrDefault();
    const auto numerator = s.live.numeratorOrDefault();
    const auto denominator = s.live.denominatorOrDefault();

    if ((hasSegments && version != s.araTempoMapVersion)
        || (! hasSegments && s.araTempoMapVersion != 0 && version != s.araTempoMapVersion))
    {
        s.araTempoMapVersion = hasSegments ? version : 0;
        s.araTempo = hasSegments ? -1.0 : tempo;
        s.araNumerator = numerator;
        s.araDenominator = denominator;
        log ("tempo map " + juce::String (version) + " to the editor: " + describeTempoMap (*map));
        s.musicalContext->context->notifyContentChanged (nullptr, araport::contentUpdate::onlyTimingChanged);
        return;
    }

    if (! hasSegments
        && (std::abs (tempo - s.araTempo) > tempoChangeThreshold || numerator != s.araNumerator
            || denominator != s.araDenominator))
    {
        s.araTempo = tempo;
        s.araNumerator = numerator;
        s.araDenominator = denominator;
        s.musicalContext->context->notifyContentChanged (nullptr, araport::contentUpdate::onlyTimingChanged);
    }
}

void EditAraHost::seekEditor (std::int64_t position)
{
    auto& s = *impl;
    auto* head = s.playHead.get();

    if (head == nullptr)
        return;

    if (position != head->livePosition.load())
        head->moved = true;

    head->livePosition = position;
    auto& hold = head->seekHold;
    hold.requestMs = juce::Time::getMillisecondCounter();

    if (! hold.active)
    {
        hold.requestCount = 0;
        hold.staleSeen = false;
    }

    hold.recentRequests[static_cast<std::size_t> (hold.requestCount % 8)] = position;
    ++hold.requestCount;
    hold.requestedPosition = position;
    hold.candidateSeen = false;
    hold.active = true;

    if (! s.livePlaying.load() && s.sampleCountHandler)
        s.sampleCountHandler (position);
}

void EditAraHost::applyEditorRequest (TransportRequest request, double a, double b)
{
    auto& s = *impl;

    if (request == TransportRequest::enableCycle)
    {
        s.loopEnabled = a >= 0.5;
        s.loopSetByEditor = true;
    }

    if (auto* head = s.playHead.get(); head != nullptr && s.sampleRate > 0.0)
    {
        if (request == TransportRequest::setPosition)
        {
            seekEditor (std::llrint (s.sampleRate * a));
        }
        else if (request == TransportRequest::setCycleRange)
        {
            const auto start = std::llrint (s.sampleRate * a);
            const auto end = std::llrint (s.sampleRate * (a + b));

            const auto oldStart = head->loopStart.exchange (start);
            const auto oldEnd = head->loopEnd.exchange (end);

            if (oldStart != start || oldEnd != end)
                head->moved = true;

            head->loopRangePending = true;
        }
        else if (request == TransportRequest::enableCycle)
        {
            if (head->looping.exchange (a >= 0.5) != (a >= 0.5))
                head->moved = true;

            head->loopFlagPending = true;
        }
    }

    static const char* const words[] = { "START", "STOP", "POS", "CYCLE", "LOOP" };
    const auto index = static_cast<int> (request);
    auto line = juce::String ("editor ") + (index >= 0 && index < 5 ? words[index] : "?");

    if (request == TransportRequest::setPosition || request == TransportRequest::setCycleRange)
        line << " " << seconds3 (a);
    else if (request == TransportRequest::enableCycle)
        line << (a >= 0.5 ? " on" : " off");

    const juce::ScopedLock guard (s.editorRequestLock);
    log (line);
}

bool EditAraHost::shouldDropEditorStop (TransportRequest request)
{
    auto& s = *impl;

    if (request != TransportRequest::stopPlayback || ! s.livePlaying.load() || ! s.mouseClickSource)
        return false;

    const auto click = s.mouseClickSource();
    const auto since = static_cast<std::uint32_t> (juce::Time::getMillisecondCounter() - click.timeMs);

    if (click.clickCount != 1 || click.timeMs == 0 || since >= stopFilterWindowMs)
        return false;

    const juce::ScopedLock guard (s.editorRequestLock);
    log ("editor STOP dropped: a single click");
    return true;
}

void EditAraHost::pumpModelUpdates()
{
    if (impl->documentController != nullptr)
        impl->documentController->get().notifyModelUpdates();
}

bool EditAraHost::notifyEditorSelection()
{
    auto& s = *impl;

    if (s.multiClipOpen)
        return notifyMultiClipSelection();

    if (s.extensionInstance == nullptr || s.extensionInstance->editorView == nullptr
        || s.playbackRegion == nullptr || ! s.playbackRegion->region->isValid()
        || s.regionSequence == nullptr)
    {
        s.status = "No editor view to notify.";
        return false;
    }

    const auto region = s.playbackRegion->region->ref();
    const auto sequence = s.regionSequence->sequence->ref();
    araport::ViewSelection selection;
    selection.playbackRegionCount = 1;
    selection.playbackRegions = &region;
    selection.regionSequenceCount = 1;
    selection.regionSequences = &sequence;
    s.extensionInstance->editorView->notifySelection (&selection);
    return true;
}

void EditAraHost::log (const juce::String& line) const
{
    if (impl->transportLog)
        impl->transportLog (line);
}

juce::String EditAraHost::statusText() const { return impl->status; }
juce::String EditAraHost::pluginName() const { return impl->pluginName; }
EditAraHost::ClipSessionRequest EditAraHost::sessionInfo() const { return impl->sessionSource; }
bool EditAraHost::hasSession() const { return impl->playbackRegion != nullptr || impl->multiClipOpen; }
bool EditAraHost::isNonRealtime() const { return impl->nonRealtime; }
bool EditAraHost::isPluginIncompatible() const { return impl->pluginUnsuitable; }

void EditAraHost::clearPluginIncompatible()
{
    impl->pluginUnsuitable = false;
    impl->shortSourcePath.clear();
}

juce::String EditAraHost::shortSourcePath() const { return impl->shortSourcePath; }
int EditAraHost::doubledSampleCount() const { return impl->doubledSamples; }
juce::StringArray EditAraHost::logLines() const { return impl->logLines; }
std::vector<int> EditAraHost::trackIds() const
{
    std::vector<int> ids;

    for (const auto& track : impl->tracks)
        ids.push_back (track->id);

    return ids;
}

void EditAraHost::setTransportRequestHandler (TransportRequestHandler handler)
{
    impl->transportRequestHandler = std::move (handler);
}

void EditAraHost::setTransportPositionHandler (std::function<void (TransportRequest, double)> handler)
{
    impl->transportPositionHandler = std::move (handler);
}

void EditAraHost::setSampleCountHandler (std::function<void (std::int64_t)> handler)
{
    impl->sampleCountHandler = std::move (handler);
}

void EditAraHost::setOfflineRenderPace (double pace) { impl->offlineRenderPace = std::max (pace, 0.0); }
void EditAraHost::setEditorSeconds (double seconds) { setOfflineRenderPace (seconds); }
double EditAraHost::editorSeconds() const { return impl->offlineRenderPace; }
void EditAraHost::setMelodyneEditor (bool isMelodyne) { impl->melodyneEditor = isMelodyne; }

void EditAraHost::setPlayStateOverride (bool override)
{
    if (impl->playHead != nullptr)
        impl->playHead->playStateOverride = override;
}

void EditAraHost::setNonRealtime (bool nonRealtime)
{
    impl->nonRealtime = nonRealtime;

    if (impl->instance != nullptr)
        impl->instance->setNonRealtime (nonRealtime);
}

void EditAraHost::setTransportLog (std::function<void (const juce::String&)> transportLog)
{
    impl->transportLog = std::move (transportLog);
}

void EditAraHost::setMouseClickSource (std::function<MouseClick()> source)
{
    impl->mouseClickSource = std::move (source);
}

juce::AudioPluginInstance* EditAraHost::pluginInstance() const { return impl->instance.get(); }
edit_ara::HostPlayHead* EditAraHost::playHead() const { return impl->playHead.get(); }

const edit_ara::ModelUpdateController* EditAraHost::modelUpdates() const
{
    return impl->controllers != nullptr ? impl->controllers->modelUpdate.get() : nullptr;
}

araport::PlaybackRegionRef EditAraHost::sessionRegion() const
{
    return impl->playbackRegion != nullptr ? impl->playbackRegion->region->ref() : nullptr;
}

namespace
{
    const juce::String applyName{ "KIVO Apply" };
    const juce::String noClipToRender{ "No clip to render." };
    const juce::String noRenderableMaterial{ "Clip has no renderable material." };
    constexpr int applySequenceOrder = 8;
    constexpr double applyGapSeconds = 60.0;
    constexpr double preRollSeconds = 0.5;
    constexpr std::int64_t partLeadMinimumSource = 64;
    constexpr int partLead = 7;
    constexpr float doubledSourceFloor = 0.0001f;
    constexpr float doubledTolerance = 0.000001f;

    /** What a clip render takes from the clip's source reader. */
    struct SourceShape
    {
        int channels = 1;
        double rate = 0.0;
        int bits = 32;
        std::int64_t length = 0;
        bool hasReader = false;
    };

    SourceShape shapeOfSource (SourceRecord& source, std::int32_t bitDepth)
    {
        SourceShape shape;
        const std::scoped_lock guard (source.readerLock);

        if (const auto* reader = source.reader.get())
        {
            shape.channels = std::max (1, static_cast<int> (reader->numChannels));
            shape.rate = reader->sampleRate;
            shape.bits = reader->bitsPerSample < 32 ? bitDepth : 32;
            shape.length = reader->lengthInSamples;
            shape.hasReader = true;
        }

        return shape;
    }
} // namespace

EditAraHost::Clip* EditAraHost::findClip (int clipId, Track** trackOut) const
{
    for (const auto& track : impl->tracks)
        for (const auto& clip : track->clips)
            if (clip->id == clipId)
            {
                if (trackOut != nullptr)
                    *trackOut = track.get();

                return clip.get();
            }

    return nullptr;
}

std::int64_t EditAraHost::latestClipEnd() const
{
    std::int64_t latest = 0;

    for (const auto& track : impl->tracks)
        for (const auto& clip : track->clips)
            latest = std::max (latest, clip->spec.projectStart + clip->spec.length);

    return latest;
}

bool EditAraHost::startClipRender (int clipId, bool partRender, Clip*& clip, Track*& track)
{
    auto& s = *impl;
    dropClipRender();
    clip = nullptr;
    track = nullptr;

    if (s.multiClipOpen)
        clip = findClip (clipId, &track);

    // Apply-track regions need the document, its musical context and the play head.
    const bool documentReady =
        s.documentController != nullptr && s.playHead != nullptr && s.musicalContext != nullptr;

    if (clip == nullptr || clip->source == nullptr || (partRender && ! documentReady))
    {
        s.status = noClipToRender;
        return false;
    }

    return true;
}

bool EditAraHost::beginClipRender (int clipId, const juce::File& file, std::int32_t bitDepth)
{
    auto& s = *impl;
    Clip* clip = nullptr;
    Track* track = nullptr;

    if (! startClipRender (clipId, false, clip, track))
        return false;

    const auto shape = shapeOfSource (*clip->source, bitDepth);

    if (clip->spec.length <= 0 || shape.rate <= 0.0 || shape.channels > 2)
    {
        s.status = noRenderableMaterial;
        return false;
    }

    auto state = std::make_unique<ClipRenderState>();
    state->clipId = clip->id;
    state->trackId = track->id;
    state->channels = shape.channels;
    state->bitsPerSample = shape.bits;
    state->length = clip->spec.length;
    state->timelinePosition = clip->spec.projectStart;
    state->sampleRate = shape.rate;
    state->file = file;

    if (clip->source->file.existsAsFile())
        state->comparisonReader = records::openCheckedReader (s.formats, clip->source->file);

    if (clip->spec.applySegments.empty())
    {
        // The clip's own track renders it where it lies.
        s.offlineRender = std::move (state);
        s.rendering = true;
        s.status = "Rendering " + clip->name + " for Apply.";
        return true;
    }

    if (s.documentController == nullptr || s.musicalContext == nullptr || s.playHead == nullptr)
    {
        s.status = noClipToRender;
        return false;
    }

    if (! ensureApplyTrack (shape.channels))
        return false;

    state->timelinePosition = latestClipEnd() + std::llrint (shape.rate * applyGapSeconds);
    auto& apply = *s.applyTrack;
    auto& document = *s.documentController;
    {
        const araport::EditGuard edit (document);

        if (apply.sequence == nullptr)
            apply.sequence = std::make_unique<SequenceRecord> (
                document, s.references, *s.musicalContext, applyName, applySequenceOrder);

        const auto supported = s.araFactory.supportedPlaybackTransformations();
        const auto& segments = clip->spec.applySegments;
        const auto sourceSeconds = static_cast<double> (shape.length) / shape.rate;
        const auto shift =
            static_cast<double> (state->timelinePosition - clip->spec.projectStart) / shape.rate;

        for (std::size_t i = 0; i < segments.size(); ++i)
        {
            auto segment = segments[i];

            // The last segment plays one sample longer where the source allows, so that no
            // gap opens at the clip's end.
            if (i + 1 == segments.size() && segment.playbackDuration > 0.0)
            {
                const auto extra = segment.sourceDuration * (1.0 / shape.rate) / segment.playbackDuration;

                if (segment.sourceStart + segment.sourceDuration + extra <= sourceSeconds)
                {
                    segment.playbackDuration += 1.0 / shape.rate;
                    segment.sourceDuration += extra;
                }
            }

            RegionPlacement placement;
            placement.startInPlaybackTime = segment.playbackStart + shift;
            placement.durationInPlaybackTime = segment.playbackDuration;
            placement.startInModificationTime = segment.sourceStart;
            placement.durationInModificationTime = segment.sourceDuration;
            placement.transformationFlags =
                segment.isStretched() ? araport::playbackTransformation::timestretch : 0u;

            if (i > 0 && (supported & araport::playbackTransformation::contentBasedFadeAtHead) != 0)
                placement.transformationFlags |= araport::playbackTransformation::contentBasedFadeAtHead;

            if (i + 1 < segments.size()
                && (supported & araport::playbackTransformation::contentBasedFadeAtTail) != 0)
                placement.transformationFlags |= araport::playbackTransformation::contentBasedFadeAtTail;

            state->applyRegions.push_back (std::make_unique<RegionRecord> (
                document, s.references, *clip->modification, *apply.sequence, applyName, placement));
        }
    }

    apply.binding.instance->releaseResources();
    apply.preparedChannels = 0;

    for (const auto& region : state->applyRegions)
        apply.binding.playbackRenderer->addPlaybackRegion (region->region->ref());

    s.offlineRender = std::move (state);
    s.rendering = true;
    s.status = "Rendering " + clip->name + " for Apply.";
    return prepareApplyInstance (shape.channels);
}

bool EditAraHost::beginClipPartRender (int clipId, const juce::File& file, std::int32_t bitDepth)
{
    auto& s = *impl;
    Clip* clip = nullptr;
    Track* track = nullptr;

    if (! startClipRender (clipId, true, clip, track))
        return false;

    const auto shape = shapeOfSource (*clip->source, bitDepth);

    // A failure always says why: the Apply track's own error, or the material.
    if (! shape.hasReader || shape.length <= 0 || shape.rate <= 0.0 || shape.channels > 2)
    {
        s.status = noRenderableMaterial;
        return false;
    }

    if (! ensureApplyTrack (shape.channels))
        return false;

    auto state = std::make_unique<ClipRenderState>();
    state->clipId = clip->id;
    state->trackId = track->id;
    state->channels = shape.channels;
    state->bitsPerSample = shape.bits;
    state->lead = shape.length > partLeadMinimumSource ? partLead : 0;
    state->length = shape.length - state->lead;
    state->timelinePosition = latestClipEnd() + std::llrint (shape.rate * applyGapSeconds);
    state->sampleRate = shape.rate;
    state->file = file;
    state->partRender = true;

    if (clip->source->file.existsAsFile())
        state->comparisonReader = records::openCheckedReader (s.formats, clip->source->file);

    auto& apply = *s.applyTrack;
    auto& document = *s.documentController;
    {
        const araport::EditGuard edit (document);

        if (apply.sequence == nullptr)
            apply.sequence = std::make_unique<SequenceRecord> (
                document, s.references, *s.musicalContext, applyName, applySequenceOrder);

        RegionPlacement placement;
        placement.startInPlaybackTime = static_cast<double> (state->timelinePosition) / shape.rate;
        placement.durationInModificationTime = static_cast<double> (state->length) / shape.rate;
        placement.startInModificationTime = static_cast<double> (state->lead) / shape.rate;
        placement.durationInPlaybackTime = placement.durationInModificationTime;
        state->partRegion = std::make_unique<RegionRecord> (
            document, s.references, *clip->modification, *apply.sequence, applyName, placement);
    }

    apply.binding.instance->releaseResources();
    apply.preparedChannels = 0;
    apply.binding.playbackRenderer->addPlaybackRegion (state->partRegion->region->ref());
    s.offlineRender = std::move (state);
    s.rendering = true;
    s.status = "Rendering the source of " + clip->name + " for Apply.";
    return prepareApplyInstance (shape.channels);
}

bool EditAraHost::ensureApplyTrack (int channels)
{
    auto& s = *impl;

    if (s.applyTrack != nullptr)
        return true;

    auto track = std::make_unique<Track>();
    track->id = s.nextObjectId++;
    track->name = applyName;
    juce::String error;

    for (int order = 0; order < 3; ++order)
    {
        if (createBoundInstance (order, channels, track->binding, error))
        {
            // The Apply instance only plays the render's regions; it never edits.
            track->binding.editorRenderer = nullptr;
            track->binding.hasEditorRenderer = false;
            track->channels = std::clamp (channels, 1, 2);
            s.applyTrack = std::move (track);
            return true;
        }
    }

    s.status = "The plug-in could not serve Apply: " + error + ".";
    return false;
}

bool EditAraHost::prepareApplyInstance (int channels)
{
    auto& s = *impl;
    auto& apply = *s.applyTrack;
    auto& instance = *apply.binding.instance;

    if (! prepareFor (instance, channels, s.sampleRate, s.blockSize, s.nonRealtime))
    {
        s.status = "The plug-in wouldn't take this clip's channels for Apply.";
        dropClipRender();
        return false;
    }

    apply.preparedChannels = channels;
    InstanceBlockRender::fitScratch (instance, apply.renderBuffer, s.blockSize, s.blockSize);

    // Half a second before the render's start lets the plug-in settle; its audio is dropped.
    const auto& state = *s.offlineRender;
    juce::AudioBuffer<float> scratch (channels, s.blockSize);

    for (auto k = -std::llrint (state.sampleRate * preRollSeconds); k < 0; k += s.blockSize)
    {
        const auto frames = static_cast<int> (std::min<std::int64_t> (-k, s.blockSize));
        InstanceBlockRender::renderAt (instance,
                                       apply.renderBuffer,
                                       s.blockSize,
                                       *s.playHead,
                                       scratch.getArrayOfWritePointers(),
                                       channels,
                                       state.timelinePosition + k,
                                       frames);
    }

    return true;
}

bool EditAraHost::renderClipBlock (float* const* out, int channels, std::int64_t offset, int frames)
{
    auto& s = *impl;
    const auto& state = *s.offlineRender;

    if (! state.holdsRegions())
        return renderTrackBlockAt (state.trackId, out, channels, state.timelinePosition + offset, frames);

    auto& apply = *s.applyTrack;
    return InstanceBlockRender::renderAt (*apply.binding.instance,
                                          apply.renderBuffer,
                                          s.blockSize,
                                          *s.playHead,
                                          out,
                                          channels,
                                          state.timelinePosition + offset,
                                          frames);
}

std::int64_t EditAraHost::clipRenderSourceFrame (std::int64_t outputFrame) const
{
    const auto& state = *impl->offlineRender;

    if (state.partRender)
        return outputFrame + state.lead;

    const auto* clip = findClip (state.clipId);

    if (clip == nullptr)
        return -1;

    const auto& segments = state.applyRegions.empty() ? clip->spec.warpSegments : clip->spec.applySegments;

    if (segments.empty())
        return outputFrame + clip->spec.sourceOffset;

    const auto t = static_cast<double> (outputFrame + clip->spec.projectStart) / state.sampleRate;

    for (const auto& segment : segments)
    {
        if (t < segment.playbackStart || t >= segment.playbackStart + segment.playbackDuration)
            continue;

        const auto frame =
            std::llrint (state.sampleRate
                         * ((t - segment.playbackStart) * segment.sourceDuration / segment.playbackDuration
                            + segment.sourceStart));
        return frame < 0 ? -1 : frame;
    }

    return -1;
}

bool EditAraHost::continueMultiClipRender (double budgetMs, bool& done)
{
    auto& s = *impl;
    done = false;

    if (s.offlineRender == nullptr)
    {
        s.status = "No clip is being rendered.";
        return false;
    }

    auto& state = *s.offlineRender;
    Track* track = nullptr;
    const auto* clip = s.multiClipOpen ? findClip (state.clipId, &track) : nullptr;

    if (clip == nullptr || track->id != state.trackId)
    {
        s.status = noClipToRender;
        dropClipRender();
        return false;
    }

    if (state.length > 0 && state.progress.framesDone < state.length)
    {
        const auto seconds = static_cast<double> (state.length) / state.sampleRate;
        const auto pace = s.offlineRenderPace > 0.0 ? std::max (seconds * 0.125, s.offlineRenderPace) : 0.0;
        const OfflineRender::Shape shape{ state.channels, state.length, s.blockSize, state.sampleRate };
        const RenderBlockSource source =
            [this] (float* const* out, int channels, std::int64_t offset, int frames)
        { return renderClipBlock (out, channels, offset, frames); };

        if (! OfflineRender::renderPass (state.output, shape, pace, state.progress, budgetMs, source))
        {
            s.status = "Offline render failed mid-way.";
            cancelRender();
            return false;
        }

        // A sliced render finishes in the next call, so that no call holds the lock for long.
        if (budgetMs >= 0.0)
            return true;
    }

    return finishClipRender (done);
}

bool EditAraHost::finishClipRender (bool& done)
{
    auto& s = *impl;
    auto& state = *s.offlineRender;
    const auto& clip = *findClip (state.clipId);
    const OfflineRender::Shape shape{ state.channels, state.length, s.blockSize, state.sampleRate };
    const RenderBlockSource source = [this] (float* const* out, int channels, std::int64_t offset, int frames)
    { return renderClipBlock (out, channels, offset, frames); };
    const RenderPositionMapping mapping = [this] (std::int64_t frame)
    { return clipRenderSourceFrame (frame); };

    if (! OfflineRender::repairSilentBlocks (
            state.output, shape, state.comparisonReader.get(), mapping, s.status, source))
    {
        cancelRender();
        return false;
    }

    const auto& segments = state.applyRegions.empty() ? clip.spec.warpSegments : clip.spec.applySegments;
    const bool sourceAligned = state.partRender || segments.empty();
    releaseClipRegions();
    s.doubledSamples = 0;

    if (sourceAligned)
        repairDoubledSamples (state, clip);

    const auto written =
        RenderWavWriter::write (state.file, state.output, state.sampleRate, state.bitsPerSample, s.status);
    dropClipRender();
    done = written;
    return written;
}

void EditAraHost::repairDoubledSamples (ClipRenderState& state, const Clip& clip)
{
    auto& s = *impl;
    auto* reader = state.comparisonReader.get();

    if (reader == nullptr || static_cast<int> (reader->numChannels) != state.channels)
        return;

    const auto total = state.length + state.lead;
    juce::AudioBuffer<float> source (state.channels, static_cast<int> (total));
    source.clear();
    reader->read (
        &source, 0, static_cast<int> (total), state.partRender ? 0 : clip.spec.sourceOffset, true, true);

    // The lead of a part render is the source itself.
    if (state.partRender && state.lead > 0)
    {
        juce::AudioBuffer<float> joined (state.channels, static_cast<int> (total));

        for (int c = 0; c < state.channels; ++c)
        {
            joined.copyFrom (c, 0, source, c, 0, state.lead);
            joined.copyFrom (c, state.lead, state.output, c, 0, static_cast<int> (state.length));
        }

        state.output = std::move (joined);
        state.length = total;
        state.lead = 0;
    }

    const auto frames = std::min<std::int64_t> (total, state.output.getNumSamples());

    for (int c = 0; c < state.channels; ++c)
    {
        auto* out = state.output.getWritePointer (c);
        const auto* in = source.getReadPointer (c);

        for (std::int64_t j = 1; j + 1 < frames; ++j)
        {
            const auto near = [] (float a, float b) { return std::abs (a - b) <= doubledTolerance; };

            if (std::abs (in[j]) > doubledSourceFloor && near (out[j], 2.0f * in[j])
                && near (out[j - 1], in[j - 1]) && near (out[j + 1], in[j + 1]))
            {
                out[j] = in[j];
                ++s.doubledSamples;
            }
        }
    }
}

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

void EditAraHost::releaseClipRegions()
{
    auto& s = *impl;
    auto* state = s.offlineRender.get();

    if (state == nullptr || ! state->holdsRegions())
        return;

    // The regions leave the renderer before they are destroyed.
    if (auto* apply = s.applyTrack.get(); apply != nullptr)
    {
        if (apply->binding.instance != nullptr)
            apply->binding.instance->releaseResources();

        apply->preparedChannels = 0;

        if (auto* renderer = apply->binding.playbackRenderer; renderer != nullptr)
        {
            if (state->partRegion != nullptr)
                renderer->removePlaybackRegion (state->partRegion->region->ref());

            for (const auto& region : state->applyRegions)
                renderer->removePlaybackRegion (region->region->ref());
        }
    }

    if (s.documentController != nullptr)
    {
        const araport::EditGuard edit (*s.documentController);
        state->partRegion.reset();
        state->applyRegions.clear();
    }
}

void EditAraHost::dropClipRender()
{
    releaseClipRegions();
    impl->offlineRender.reset();
    impl->rendering = false;
}

bool EditAraHost::cancelRender()
{
    const bool wasRendering = impl->rendering.load();
    dropClipRender();
    return wasRendering;
}

void EditAraHost::endClipRender()
{
    auto& s = *impl;
    auto* apply = s.applyTrack.get();
    const bool regionsHeld = s.offlineRender != nullptr && s.offlineRender->holdsRegions();

    if (apply == nullptr || apply->sequence == nullptr || regionsHeld || s.documentController == nullptr)
        return;

    const araport::EditGuard edit (*s.documentController);
    apply->sequence.reset();
}

bool EditAraHost::isRendering() const { return impl->rendering.load(); }

void EditAraHost::tearDownApplyTrack()
{
    auto& s = *impl;

    if (s.applyTrack == nullptr)
        return;

    auto& apply = *s.applyTrack;

    if (apply.binding.instance != nullptr)
        apply.binding.instance->releaseResources();

    apply.binding.playbackRenderer = nullptr;
    apply.binding.extension = nullptr;

    // A bound instance goes before the document controller it is bound to, so it goes here,
    // before its sequence, as every track's does.
    apply.binding.instance.reset();

    if (apply.sequence != nullptr && s.documentController != nullptr)
    {
        const araport::EditGuard edit (*s.documentController);
        apply.sequence.reset();
    }

    s.applyTrack.reset();
}

bool EditAraHost::pollAnalysis (AnalysisWait& wait)
{
    auto& s = *impl;

    if (s.documentController == nullptr || (s.audioSource == nullptr && ! s.multiClipOpen))
        return true;

    if (wait.startMs == 0)
        wait.startMs = juce::Time::getMillisecondCounter();

    if (wait.stablePolls < 0)
    {
        ++wait.polls;

        if (! isAnalysisComplete())
            wait.everIncomplete = true;

        pumpModelUpdates();

        if (isAnalysisComplete())
            wait.stablePolls = 0;

        return false;
    }

    // Once seen complete, only the number of polls since counts: a plug-in may still report
    // late model updates, which these polls deliver.
    pumpModelUpdates();
    return ++wait.stablePolls >= stableAnalysisPolls;
}

bool EditAraHost::isAnalysisComplete() const
{
    const auto& s = *impl;

    if (s.documentController == nullptr || (s.audioSource == nullptr && ! s.multiClipOpen))
        return false;

    if (s.araFactory.get() == nullptr)
        return true;

    const auto types = s.araFactory.analyzeableContentTypes();
    auto& controller = s.documentController->get();

    for (const auto source : sessionAudioSources())
        for (const auto type : types)
            if (controller.isAudioSourceContentAnalysisIncomplete (source, type))
                return false;

    return true;
}

std::uint64_t EditAraHost::analysisStartCount() const
{
    const auto* updates = modelUpdates();
    return updates != nullptr ? updates->analysisStarted.load() : 0;
}

void EditAraHost::reportAnalysisWait (const AnalysisWait& wait, std::uint32_t limitMs)
{
    auto& s = *impl;

    if (wait.stablePolls < stableAnalysisPolls)
    {
        s.status = "Analysis did not complete within " + juce::String (limitMs) + " ms.";
        return;
    }

    const auto* updates = modelUpdates();
    const auto count = [updates] (const std::atomic<std::uint64_t> edit_ara::ModelUpdateController::*counter)
    { return juce::String (updates != nullptr ? (updates->*counter).load() : 0); };
    const auto elapsed = juce::Time::getMillisecondCounter() - wait.startMs;
    s.status =
        "Analysis complete for " + s.pluginName + " after " + juce::String (elapsed) + " ms, "
        + juce::String (wait.polls)
        + " poll(s); analysis was ever reported incomplete: " + (wait.everIncomplete ? "yes" : "NO")
        + "; model updates: analysisStarted=" + count (&edit_ara::ModelUpdateController::analysisStarted)
        + " analysisCompleted=" + count (&edit_ara::ModelUpdateController::analysisCompleted)
        + " sourceContentChanged=" + count (&edit_ara::ModelUpdateController::sourceContentChanged)
        + " modificationChanged=" + count (&edit_ara::ModelUpdateController::modificationContentChanged);
}

std::uint64_t EditAraHost::clipChangeCount (int clipId) const
{
    const auto* clip = impl->multiClipOpen ? findClip (clipId) : nullptr;
    return clip != nullptr && clip->modification != nullptr ? clip->modification->changeCount.load() : 0;
}

bool EditAraHost::clipPreservesSource (int clipId, bool& preserves) const
{
    const auto& s = *impl;
    const auto* clip = s.multiClipOpen ? findClip (clipId) : nullptr;

    if (clip == nullptr || clip->modification == nullptr || s.documentController == nullptr)
        return false;

    preserves = s.documentController->get().isAudioModificationPreservingAudioSourceSignal (
        clip->modification->modification->ref());
    return true;
}

EditAraHost::ClipEditState EditAraHost::compareClipNotes (int clipId) const
{
    const auto& s = *impl;
    ClipEditState state;
    bool preserves = false;

    if (! clipPreservesSource (clipId, preserves))
        return state;

    state.preservationAsked = true;
    state.preservesSource = preserves;

    const auto* clip = findClip (clipId);
    auto& controller = s.documentController->get();
    auto* reading = controller.contentReading();
    const auto source = clip->source->audioSource->ref();
    const auto modification = clip->modification->modification->ref();

    if (reading == nullptr || ! controller.isAudioSourceContentAvailable (source, araport::contentType::notes)
        || ! reading->isAudioModificationContentAvailable (modification, araport::contentType::notes))
        return state;

    // Each reader is made, read whole and destroyed within this call.
    const auto readNotes = [reading] (araport::ContentReaderRef reader)
    {
        std::vector<ClipNote> notes;
        const auto count = reading->getContentReaderEventCount (reader);

        for (std::int32_t i = 0; i < count; ++i)
            if (const auto* data = static_cast<const araport::ContentNote*> (
                    reading->getContentReaderDataForEvent (reader, i)))
                notes.push_back ({ data->startPosition,
                                   data->attackDuration,
                                   data->noteDuration,
                                   data->signalDuration,
                                   data->frequency });

        reading->destroyContentReader (reader);
        return notes;
    };

    auto* sourceReader =
        reading->createAudioSourceContentReader (source, araport::contentType::notes, nullptr);
    auto* modificationReader =
        reading->createAudioModificationContentReader (modification, araport::contentType::notes, nullptr);
    state.notesCompared = sourceReader != nullptr && modificationReader != nullptr;
    const auto sourceNotes = sourceReader != nullptr ? readNotes (sourceReader) : std::vector<ClipNote>{};
    const auto modificationNotes =
        modificationReader != nullptr ? readNotes (modificationReader) : std::vector<ClipNote>{};

    if (! state.notesCompared)
        return state;

    const auto difference = ClipNoteComparison::compare (sourceNotes, modificationNotes);
    state.sourceNoteCount = difference.sourceNoteCount;
    state.modificationNoteCount = difference.modificationNoteCount;
    state.largestMoveSeconds = difference.largestMoveSeconds;
    state.largestPitchCents = difference.largestPitchCents;
    return state;
}

int EditAraHost::classifyClipEdit (const ClipEditState& state)
{
    constexpr double keptMoveSeconds = 0.002;

    if (! state.preservationAsked)
        return 0;

    if (state.preservesSource)
        return 1;

    if (state.notesCompared && state.sourceNoteCount == state.modificationNoteCount
        && state.largestMoveSeconds < keptMoveSeconds)
        return 2;

    return 3;
}

bool EditAraHost::openEditor()
{
    auto& s = *impl;

    if (s.instance == nullptr)
        return false;

    if (s.editorWindow != nullptr)
        return showEditorWindow();

    std::unique_ptr<juce::AudioProcessorEditor> editor (s.instance->createEditorIfNeeded());

    if (editor == nullptr)
    {
        s.status = "Plug-in provided no editor.";
        return false;
    }

    const auto title = s.pluginName + juce::String::fromUTF8 (" \xe2\x80\x94 Orvantide KIVO");
    s.editorWindow = std::make_unique<EditorWindow> (
        title, static_cast<EditorWindowOwner&> (*this), std::move (editor), s.editorWindowFile, s.pluginName);

    if (s.editorShownHandler)
        s.editorShownHandler (true);

    showEditorWindow();
    notifyEditorSelection();
    return true;
}

bool EditAraHost::showEditorWindow()
{
    auto& s = *impl;
    auto* window = s.editorWindow.get();

    if (window == nullptr)
        return false;

    if (s.foregroundHandler && window->getPeer() != nullptr)
        s.foregroundHandler (window->getPeer()->getNativeHandle());

    window->setMinimised (false);
    window->setVisible (true);
    window->toFront (true);
    window->grabKeyboardFocus();
    return true;
}

void EditAraHost::closeEditorWindow()
{
    auto& s = *impl;
    auto window = std::move (s.editorWindow);

    if (window == nullptr)
        return;

    // The window (and the editor in it) goes before the handler hears of it.
    window.reset();

    if (s.editorShownHandler)
        s.editorShownHandler (false);
}

bool EditAraHost::isEditorWindowOpen() const { return impl->editorWindow != nullptr; }
EditorWindow* EditAraHost::editorWindow() const { return impl->editorWindow.get(); }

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

void EditAraHost::setEditorWindowFile (const juce::File& file) { impl->editorWindowFile = file; }

void EditAraHost::setEditorShownHandler (std::function<void (bool)> handler)
{
    impl->editorShownHandler = std::move (handler);
}

void EditAraHost::setEditorBarHandlers (std::function<EditorBarState()> stateProvider,
                                        std::function<void (EditorBarAction)> actionHandler)
{
    impl->transportBarStateProvider = std::move (stateProvider);
    impl->editorBarActionHandler = std::move (actionHandler);
}

void EditAraHost::refreshEditorBar()
{
    if (impl->barRefreshHandler && impl->editorWindow.get() != nullptr)
        impl->barRefreshHandler();
}

void EditAraHost::setEditorBarFactory (std::function<std::unique_ptr<EditorBar>()> factory)
{
    impl->editorBarFactory = std::move (factory);
}

void EditAraHost::editorAppearanceChanged()
{
    if (auto* window = impl->editorWindow.get(); window != nullptr)
    {
        window->holder().bar().repaint();
        window->holder().repaint();
    }
}

void EditAraHost::setForegroundHandler (std::function<void (void*)> handler)
{
    impl->foregroundHandler = std::move (handler);
}

std::unique_ptr<EditorBar> EditAraHost::makeEditorBar()
{
    if (impl->editorBarFactory)
        if (auto bar = impl->editorBarFactory(); bar != nullptr)
            return bar;

    return std::make_unique<PlainEditorBar>();
}

EditorBarState EditAraHost::editorBarState()
{
    auto& s = *impl;
    auto state = s.transportBarStateProvider ? s.transportBarStateProvider() : EditorBarState{};
    state.playing = s.livePlaying.load();
    state.looping = s.loopEnabled;
    return state;
}

void EditAraHost::setEditorBarRefresh (std::function<void()> refresh)
{
    impl->barRefreshHandler = std::move (refresh);
}

void EditAraHost::editorBarPlay()
{
    auto& s = *impl;

    if (s.transportPositionHandler)
        s.transportPositionHandler (
            s.livePlaying.load() ? TransportRequest::stopPlayback : TransportRequest::startPlayback, 0.0);
}

void EditAraHost::editorBarBackToStart()
{
    auto& s = *impl;
    auto position = s.sessionSource.projectStart;

    if (s.multiClipOpen)
    {
        bool found = false;

        for (const auto& track : s.tracks)
            for (const auto& clip : track->clips)
            {
                position = found ? std::min (position, clip->spec.projectStart) : clip->spec.projectStart;
                found = true;
            }
    }

    seekEditor (position);

    if (s.transportPositionHandler)
        s.transportPositionHandler (TransportRequest::setPosition, 0.0);
}

void EditAraHost::editorBarLoop()
{
    auto& s = *impl;
    s.loopEnabled = ! s.loopEnabled;
    s.loopSetByEditor = true;

    if (s.playHead != nullptr)
    {
        s.playHead->looping = s.loopEnabled;
        s.playHead->moved = true;
    }

    if (s.transportPositionHandler)
        s.transportPositionHandler (TransportRequest::enableCycle, s.loopEnabled ? 1.0 : 0.0);
}

void EditAraHost::editorBarOriginalSwitch (bool original)
{
    if (impl->editorBarActionHandler)
        impl->editorBarActionHandler (original ? EditorBarAction::original : EditorBarAction::edited);
}

bool EditAraHost::editorBarApply()
{
    if (! impl->editorBarActionHandler)
        return false;

    impl->editorBarActionHandler (EditorBarAction::apply);
    return true;
}

void EditAraHost::editorSettled() { notifyEditorSelection(); }

void EditAraHost::editorWindowCloseButton()
{
    auto& s = *impl;
    const auto handler = s.editorShownHandler;
    s.editorWindow.reset();

    if (handler)
        handler (false);
}
} // namespace orvantide::ara
