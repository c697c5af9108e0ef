#include "ara/EditAraHost.h"

#include "ara/AraFactoryCandidates.h"
#include "ara/ArchivingController.h"
#include "ara/AudioAccessController.h"
#include "ara/ContentAccessController.h"
#include "ara/HostPlayHead.h"
#include "ara/ModelUpdateController.h"
#include "ara/SessionRecords.h"
#include "ara/port/AraFactory.h"
#include "ara/port/AraHostDocumentController.h"
#include "ara/port/AraPlugInEntryPoint.h"
#include "platform/DynamicLibrary.h"
#include "platform/Vst3ModuleConventions.h"

#include <pluginterfaces/vst/ivstcomponent.h>

#include <cmath>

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

            const auto module = bundle.getChildFile ("Contents")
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
            return {
                audioAccess.get(), archiving.get(), contentAccess.get(), modelUpdate.get(), playback.get()
            };
        }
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
        bool melodyneEditor = false;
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
        bool nonRealtime = false;
        bool pluginUnsuitable = false;
        juce::String shortSourcePath;
        int doubledSamples = 0;
        juce::StringArray logLines;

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

    bool
    EditAraHost::loadPlugin (const juce::File& pluginFile, double rate, const juce::String& preferredName)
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

    bool
    EditAraHost::createDocumentController (double tempo, std::int32_t numerator, std::int32_t denominator)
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
        controllers->audioAccess =
            std::make_unique<edit_ara::AudioAccessController> (s.references, s.formats);
        s.controllers = std::move (controllers);

        s.documentController = araport::HostDocumentController::create (
            s.araFactory, s.controllers->hostInstance(), "Orvantide");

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
        s.instance =
            s.format.createInstanceFromDescription (*found.getFirst(), s.sampleRate, s.blockSize, error);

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

    std::unique_ptr<juce::AudioFormatReader>
    EditAraHost::openPreparedSource (const ClipSessionRequest& request)
    {
        auto& s = *impl;
        std::unique_ptr<juce::AudioFormatReader> reader (s.formats.createReaderFor (request.preparedSource));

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

    bool EditAraHost::bindInstanceToDocument()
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

        // Held only once the region is in them, so that closing takes it out of exactly these.
        s.playbackRenderer = extension->playbackRenderer;
        s.editorRenderer = extension->editorRenderer;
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
        const auto sourceSet =
            channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

        if (! layout.inputBuses.isEmpty())
            layout.inputBuses.getReference (0) = sourceSet;

        if (! layout.outputBuses.isEmpty())
            layout.outputBuses.getReference (0) = sourceSet;

        s.instance->setBusesLayout (layout);
        s.instance->setRateAndBufferSizeDetails (s.sampleRate, s.blockSize);
        s.instance->setNonRealtime (s.nonRealtime);
        s.instance->prepareToPlay (s.sampleRate, s.blockSize);

        juce::Logger::outputDebugString (
            "KIVO ARA: buses in=" + juce::String (s.instance->getTotalNumInputChannels())
            + " out=" + juce::String (s.instance->getTotalNumOutputChannels())
            + " latency=" + juce::String (s.instance->getLatencySamples())
            + " editorRenderer=" + (s.editorRenderer != nullptr ? "1" : "0") + " playbackRenderer=1");
    }

    void EditAraHost::closeSession()
    {
        auto& s = *impl;
        s.livePlaying = false;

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
                 && std::llabs (position - head->livePosition.load())
                        > static_cast<std::int64_t> (rate * 0.05))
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
            s.musicalContext->context->notifyContentChanged (nullptr,
                                                             araport::contentUpdate::onlyTimingChanged);
            return;
        }

        if (! hasSegments
            && (std::abs (tempo - s.araTempo) > tempoChangeThreshold || numerator != s.araNumerator
                || denominator != s.araDenominator))
        {
            s.araTempo = tempo;
            s.araNumerator = numerator;
            s.araDenominator = denominator;
            s.musicalContext->context->notifyContentChanged (nullptr,
                                                             araport::contentUpdate::onlyTimingChanged);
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

    void EditAraHost::notifyEditorSelection()
    {
        auto& s = *impl;

        if (s.extensionInstance == nullptr || s.extensionInstance->editorView == nullptr
            || s.playbackRegion == nullptr || ! s.playbackRegion->region->isValid())
            return;

        const auto region = s.playbackRegion->region->ref();
        araport::ViewSelection selection;
        selection.playbackRegionCount = 1;
        selection.playbackRegions = &region;
        s.extensionInstance->editorView->notifySelection (&selection);
    }

    void EditAraHost::log (const juce::String& line) const
    {
        if (impl->transportLog)
            impl->transportLog (line);
    }

    juce::String EditAraHost::statusText() const { return impl->status; }
    juce::String EditAraHost::pluginName() const { return impl->pluginName; }
    EditAraHost::ClipSessionRequest EditAraHost::sessionInfo() const { return impl->sessionSource; }
    bool EditAraHost::hasSession() const { return impl->playbackRegion != nullptr; }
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
    std::vector<int> EditAraHost::trackIds() const { return {}; }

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
} // namespace orvantide::ara
