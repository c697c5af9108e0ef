/*
 * Holds the loaded plug-in and its main instance, and makes further instances bound to the same
 * document. Loading describes the file, gets an ARA factory, creates the main instance and gives
 * it a play head; path and rate are kept so that an instance can be made again after the main one
 * was dropped. For a session the main instance is bound to the document, which yields its
 * renderers, and prepared for the channel count. Blocks are then rendered either at a given
 * position or onward from the last one, through separate buffers. The play head is shared by the
 * instances made here and must outlive them.
 */
#include "ara/edithost/EditPlugin.h"

#include "ara/AraFactoryCandidates.h"
#include "ara/HostPlayHead.h"
#include "ara/InstanceBlockRender.h"
#include "ara/port/AraHostDocumentController.h"

#include <algorithm>

namespace orvantide::ara::edit_ara
{
namespace
{
    struct BindingOrder
    {
        const char* name;
        araport::PlugInInstanceRoleFlags roles;
        bool preparedBeforeBinding;
    };

    // The order number that callers pass is the index into this table. It is clamped to 0 to 2
    // where it is used, so those bounds must change along with the number of rows.
    constexpr BindingOrder bindingOrders[EditPlugin::bindingOrderCount] = {
        { "all roles", araport::instanceRole::all, false },
        { "all roles, prepared before binding", araport::instanceRole::all, true },
        { "playback role only", araport::instanceRole::playbackRenderer, false },
    };

    /** Why the factory could not be made, for "No ARA factory for <file>: <reason>". */
    juce::String factoryFailureReason (AraPluginModule::FactoryOutcome outcome,
                                       const std::vector<AraPluginModule::RefusedClass>& refused)
    {
        juce::String reason;

        if (outcome == AraPluginModule::FactoryOutcome::noCodeFile)
            reason = "the plug-in's code file could not be found";

        // The last refusal with a text wins, over earlier ones and over the missing code file. The
        // reason stays empty when nobody gave one.
        for (const auto& refusal : refused)
            if (refusal.error.isNotEmpty())
                reason = refusal.error;

        return reason;
    }
} // namespace

EditPlugin::EditPlugin (araport::IAraFactorySource& factorySource,
                        const LiveTransportFields& liveIn,
                        records::SharedTempoMap& tempoMapIn)
    : module (factorySource)
    , live (liveIn)
    , tempoMap (tempoMapIn)
{
}

EditPlugin::~EditPlugin() = default;

bool EditPlugin::load (const juce::File& pluginFile,
                       double sampleRate,
                       const juce::String& preferredName,
                       juce::String& status)
{
    if (! pluginFile.exists())
    {
        status = "Plug-in bundle not found: " + pluginFile.getFullPathName();
        return false;
    }

    juce::OwnedArray<juce::PluginDescription> found;

    if (! module.describe (pluginFile, found))
    {
        status = "No VST3 description in " + pluginFile.getFileName()
                 + ". The plug-in may be broken or not loadable by this host.";
        return false;
    }

    // A factory the module already has is kept, and then the preferred name plays no part.
    if (! module.hasFactory())
    {
        juce::StringArray describedNames;

        for (const auto* description : found)
            describedNames.add (description->name);

        std::vector<AraPluginModule::RefusedClass> refused;
        const auto outcome = module.createFactory (
            *found.getFirst(), araFactoryCandidateNames (preferredName, describedNames), refused);

        if (outcome != AraPluginModule::FactoryOutcome::created)
        {
            const auto reason = factoryFailureReason (outcome, refused);
            status =
                "No ARA factory for " + pluginFile.getFileName() + (reason.isNotEmpty() ? ": " + reason : "");
            return false;
        }
    }

    juce::String error;
    main.instance = module.createInstance (*found.getFirst(), sampleRate, block, error);

    if (main.instance == nullptr)
    {
        status = "Could not instantiate: " + error;
        // Without a factory canOpenSession says no, so a failed load does not look like a plug-in
        // that is ready for a session.
        module.dropFactory();
        return false;
    }

    // The instance gets a bare pointer to the head, which this object owns.
    head = std::make_unique<HostPlayHead> (sampleRate, &live, tempoMap);
    main.instance->setPlayHead (head.get());
    // Rate and path are stored only after the instance exists. reinstantiatePlugin and
    // createBoundInstance build from them later.
    rate = sampleRate;
    pluginPath = pluginFile.getFullPathName();
    pluginName = module.factory().pluginName();
    status = "Loaded " + pluginName + " (" + module.factory().version() + ").";
    return true;
}

// Leaves the main instance and its play head alone; dropMain is what releases those. With the path
// cleared, neither a dropped main instance nor a further one can be made until the next load.
void EditPlugin::unload()
{
    module.unload();
    pluginPath.clear();
    pluginName.clear();
}

// A missing instance is no obstacle as long as the path is known, since reinstantiatePlugin can
// make a new one from it.
bool EditPlugin::canOpenSession() const
{
    return module.hasFactory() && (main.instance != nullptr || pluginPath.isNotEmpty());
}

bool EditPlugin::reinstantiatePlugin (juce::String& status)
{
    // An instance that exists is kept with its play head, so calling this before each session
    // costs nothing.
    if (main.instance != nullptr)
        return true;

    if (pluginPath.isEmpty() || ! module.hasFactory())
    {
        status = "No plug-in available to reopen a session with.";
        return false;
    }

    juce::OwnedArray<juce::PluginDescription> found;

    if (! module.describe (juce::File (pluginPath), found))
    {
        status = "Could not re-scan the plug-in to reopen a session.";
        return false;
    }

    juce::String error;
    main.instance = module.createInstance (*found.getFirst(), rate, block, error);

    if (main.instance == nullptr)
    {
        status = "Could not re-instantiate the plug-in: " + error;
        return false;
    }

    // dropMain destroyed the old head along with the instance, so the new instance needs one of
    // its own.
    head = std::make_unique<HostPlayHead> (rate, &live, tempoMap);
    main.instance->setPlayHead (head.get());
    return true;
}

// Needs an existing main instance, which it does not check. The same roles are passed twice: as
// the roles the host knows and as those it assigns.
bool EditPlugin::bindMain (araport::HostDocumentController& document, juce::String& status)
{
    auto failure = AraPluginModule::BindFailure::none;
    const auto* extension = AraPluginModule::bindToDocument (
        *main.instance, document.get(), araport::instanceRole::all, araport::instanceRole::all, failure);

    if (failure != AraPluginModule::BindFailure::none)
    {
        status = AraPluginModule::bindFailureText (failure, "Plug-in") + ".";
        return false;
    }

    main.extension = extension;

    // The renderers are known only once the binding is whole: a session's regions go to them
    // and leave exactly them.
    if (extension->playbackRenderer == nullptr)
    {
        status = "Plug-in provided no playback renderer.";
        return false;
    }

    // The playback renderer is required; the editor renderer may be null, and code that uses it
    // has to allow for that.
    main.playbackRenderer = extension->playbackRenderer;
    main.editorRenderer = extension->editorRenderer;
    return true;
}

// The layout, the rate and the realtime mode are set before prepareToPlay, so that the plug-in
// prepares with them. Any channel count other than 1 is treated as stereo. The buffers are fitted
// last, when the instance has settled on its channels, which need not be those asked for.
void EditPlugin::prepareMain (int channels)
{
    auto& instance = *main.instance;
    auto layout = instance.getBusesLayout();
    const auto sourceSet = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = sourceSet;

    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = sourceSet;

    instance.setBusesLayout (layout);
    instance.setRateAndBufferSizeDetails (rate, block);
    instance.setNonRealtime (nonRealtime);
    instance.prepareToPlay (rate, block);
    fitMainBuffers();

    juce::Logger::outputDebugString (
        "KIVO ARA: buses in=" + juce::String (instance.getTotalNumInputChannels())
        + " out=" + juce::String (instance.getTotalNumOutputChannels())
        + " latency=" + juce::String (instance.getLatencySamples())
        + " editorRenderer=" + (main.editorRenderer != nullptr ? "1" : "0") + " playbackRenderer=1");
}

void EditPlugin::fitMainBuffers()
{
    if (main.instance == nullptr)
        return;

    // renderBuffer serves renderMainAt; blockBuffer serves renderMainNext and nudgeMain.
    InstanceBlockRender::fitScratch (*main.instance, renderBuffer, block, block);
    InstanceBlockRender::fitScratch (*main.instance, blockBuffer, block, block);
}

void EditPlugin::releaseMain()
{
    if (main.instance != nullptr)
        main.instance->releaseResources();
}

// The renderers and the extension came from the binding of this instance, so the pointers are
// cleared before it goes. The head goes last because the instance still points to it. Path, rate
// and factory stay, for reinstantiatePlugin.
void EditPlugin::dropMain()
{
    main.playbackRenderer = nullptr;
    main.editorRenderer = nullptr;
    main.extension = nullptr;
    main.instance.reset();
    head.reset();
}

const char* EditPlugin::bindingOrderName (int order) { return bindingOrders[std::clamp (order, 0, 2)].name; }

// Resources are released first, so this also serves an instance that is already prepared. The
// result tells only whether the plug-in accepted the layout: the instance is prepared even after a
// refusal, with the layout it kept.
bool EditPlugin::prepareFor (juce::AudioPluginInstance& instance,
                             int channels,
                             double sampleRate,
                             int blockSize,
                             bool nonRealtimeIn)
{
    instance.releaseResources();
    auto layout = instance.getBusesLayout();
    const auto set =
        std::clamp (channels, 1, 2) == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();

    if (! layout.inputBuses.isEmpty())
        layout.inputBuses.getReference (0) = set;

    if (! layout.outputBuses.isEmpty())
        layout.outputBuses.getReference (0) = set;

    const bool accepted = instance.setBusesLayout (layout);
    instance.setRateAndBufferSizeDetails (sampleRate, blockSize);
    instance.setNonRealtime (nonRealtimeIn);
    instance.prepareToPlay (sampleRate, blockSize);
    return accepted;
}

// The binding is filled only at the end. On failure the caller gets an empty one and the error,
// and the half-made instance is destroyed on return.
bool EditPlugin::createBoundInstance (int order,
                                      int channels,
                                      araport::HostDocumentController& document,
                                      InstanceBinding& out,
                                      juce::String& error)
{
    out = {};
    juce::OwnedArray<juce::PluginDescription> found;

    if (pluginPath.isEmpty() || ! module.describe (juce::File (pluginPath), found))
    {
        error = "could not re-scan the plug-in";
        return false;
    }

    juce::String frameworkError;
    auto instance = module.createInstance (*found.getFirst(), rate, block, frameworkError);

    if (instance == nullptr)
    {
        error = "could not create the instance: " + frameworkError;
        return false;
    }

    // This is the main instance's play head, so a position set there applies to both. It also
    // means that this instance must be gone before dropMain destroys the head.
    instance->setPlayHead (head.get());
    instance->setNonRealtime (nonRealtime);
    const auto& bindingOrder = bindingOrders[std::clamp (order, 0, 2)];

    if (bindingOrder.preparedBeforeBinding)
        prepareFor (*instance, channels, rate, block, nonRealtime);

    auto failure = AraPluginModule::BindFailure::none;
    const auto* extension = AraPluginModule::bindToDocument (
        *instance, document.get(), bindingOrder.roles, bindingOrder.roles, failure);

    if (failure != AraPluginModule::BindFailure::none)
    {
        error = AraPluginModule::bindFailureText (failure, "the plug-in");
        return false;
    }

    if (extension->playbackRenderer == nullptr)
    {
        error = "the plug-in provided no playback renderer";
        return false;
    }

    // The early preparation served the binding alone. Whichever order was chosen, the caller has
    // to prepare the instance before it processes audio, for which prepareFor is there.
    if (bindingOrder.preparedBeforeBinding)
        instance->releaseResources();

    out.instance = std::move (instance);
    out.extension = extension;
    out.playbackRenderer = extension->playbackRenderer;

    // In the order with the playback role only, the editor renderer stays null, even if the
    // extension names one.
    if (bindingOrder.roles == araport::instanceRole::all)
        out.editorRenderer = extension->editorRenderer;

    out.hasEditorRenderer = out.editorRenderer != nullptr;
    return true;
}

// The mode is remembered for later use by prepareMain and createBoundInstance, and a main instance
// that exists is told at once.
void EditPlugin::setNonRealtime (bool nonRealtimeIn)
{
    nonRealtime = nonRealtimeIn;

    if (main.instance != nullptr)
        main.instance->setNonRealtime (nonRealtime);
}

bool EditPlugin::renderMainAt (float* const* out, int outChannels, std::int64_t position, int frames)
{
    if (main.instance == nullptr || head == nullptr)
        return false;

    return InstanceBlockRender::renderAt (
        *main.instance, renderBuffer, block, *head, out, outChannels, position, frames);
}

// Refused while Live plays, unlike renderMainAt. No position is passed: the block is processed
// without moving the head from here.
bool EditPlugin::renderMainNext (float* const* out, int outChannels, int frames)
{
    if (main.instance == nullptr || head == nullptr || frames <= 0 || head->livePlaying.load())
        return false;

    InstanceBlockRender::processNext (*main.instance, blockBuffer, block, out, outChannels, frames);
    return true;
}

// Runs one block through the main instance after the head was moved. The exchange takes the mark
// and clears it in one step, so three moves between two calls lead to one block. The mark is left
// standing when there is no instance or head, but a move found while Live plays is used up without
// a block.
bool EditPlugin::nudgeMain()
{
    if (main.instance == nullptr || head == nullptr || ! head->moved.exchange (false))
        return false;

    InstanceBlockRender::fitScratch (*main.instance, blockBuffer, block, std::max (1, block));

    if (head->livePlaying.load())
        return false;

    // The instance gets silence as its input, and what it writes is not passed on.
    blockBuffer.clear();
    // processBlock reads and writes the same buffer, so it needs the larger of the two channel
    // counts: one input and two outputs take 2 channels. The buffer made from it refers to
    // blockBuffer's memory and copies nothing.
    const auto channels = std::max (
        { 1, main.instance->getTotalNumOutputChannels(), main.instance->getTotalNumInputChannels() });
    juce::AudioBuffer<float> playing (blockBuffer.getArrayOfWritePointers(), channels, block);
    juce::MidiBuffer noMidi;
    main.instance->processBlock (playing, noMidi);
    return true;
}
} // namespace orvantide::ara::edit_ara
