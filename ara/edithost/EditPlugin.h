#pragma once

#include "ara/AraPluginModule.h"
#include "ara/LiveTransportFields.h"
#include "records/SharedTempoMap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace orvantide::araport
{
class HostDocumentController;
}

namespace orvantide::ara::edit_ara
{
class HostPlayHead;

/** One plug-in instance bound to the document, with the renderers of its roles. */
struct InstanceBinding
{
    std::unique_ptr<juce::AudioPluginInstance> instance;
    const araport::PlugInExtensionInstance* extension = nullptr;
    araport::IPlaybackRenderer* playbackRenderer = nullptr;
    araport::IEditorRenderer* editorRenderer = nullptr;
    bool hasEditorRenderer = false;
};

/** The ARA editor KIVO has loaded: its module and factory, the main instance with the play
    head every instance of a session shares, the main instance's binding to the open document,
    and the making of further instances bound to it. The main instance is made on load and made
    again for each session after a closed one; it renders the single-clip session and the first
    track of a multi-clip one. [message thread; the render methods on a render thread under the
    edit engine's lock] */
class EditPlugin
{
public:
    EditPlugin (araport::IAraFactorySource& factorySource,
                const LiveTransportFields& live,
                records::SharedTempoMap& tempoMap);
    ~EditPlugin();

    EditPlugin (const EditPlugin&) = delete;
    EditPlugin& operator= (const EditPlugin&) = delete;

    /** Loads the editor from its VST3 bundle or module for the rate and makes its main
        instance; a factory already made stays. */
    bool
    load (const juce::File& pluginFile, double rate, const juce::String& preferredName, juce::String& status);

    /** Drops the factory, closes the module and forgets the plug-in. */
    void unload();
    void dropFactory() { module.dropFactory(); }

    /** Whether a session can be opened: a factory, and the main instance or the plug-in's file
        to make it again from. */
    bool canOpenSession() const;

    /** Makes the main instance and its play head again after a closed session; true when they
        are there. */
    bool reinstantiatePlugin (juce::String& status);

    /** Binds the main instance to the document with every role. */
    bool bindMain (araport::HostDocumentController& document, juce::String& status);

    /** Prepares the main instance for the single-clip session's channels. */
    void prepareMain (int channels);
    /** Sizes the main instance's render buffers for its channels. */
    void fitMainBuffers();
    /** The main instance stops processing. */
    void releaseMain();
    /** Forgets the main instance's binding, then drops the instance and, after it, its play head. */
    void dropMain();

    /** Makes a further instance and binds it to the document in one of the binding orders
        (0 <= order < bindingOrderCount): every role, every role prepared before binding, the
        playback role only. */
    bool createBoundInstance (int order,
                              int channels,
                              araport::HostDocumentController& document,
                              InstanceBinding& out,
                              juce::String& error);
    static constexpr int bindingOrderCount = 3;
    static const char* bindingOrderName (int order);

    /** Releases an instance and prepares it again for mono or stereo at the rate and block
        size; false when it did not take that bus layout. */
    static bool prepareFor (juce::AudioPluginInstance& instance,
                            int channels,
                            double rate,
                            int blockSize,
                            bool nonRealtime);

    /** A block of the main instance at a timeline position. [render thread] */
    bool renderMainAt (float* const* out, int outChannels, std::int64_t position, int frames);
    /** A block of the main instance wherever its own playback is; false while Live plays.
        [render thread] */
    bool renderMainNext (float* const* out, int outChannels, int frames);
    /** One silent block of the main instance when the play head moved while Live is stopped,
        so that a stopped editor shows the new position. */
    bool nudgeMain();

    juce::AudioPluginInstance* mainInstance() const { return main.instance.get(); }
    const InstanceBinding& mainBinding() const { return main; }
    /** The main instance's buffer for free-running blocks. */
    juce::AudioBuffer<float>& mainPreviewBuffer() { return blockBuffer; }
    HostPlayHead* playHead() const { return head.get(); }
    const araport::AraFactoryWrapper& factory() const { return module.factory(); }
    bool hasFactory() const { return module.hasFactory(); }
    const juce::String& name() const { return pluginName; }
    double sampleRate() const { return rate; }
    void setSampleRate (double sampleRate) { rate = sampleRate; }
    int blockSize() const { return block; }
    bool isNonRealtime() const { return nonRealtime; }
    void setNonRealtime (bool nonRealtimeIn);

private:
    // Declared first so that it goes last: nothing of the plug-in may outlive its module.
    AraPluginModule module;
    const LiveTransportFields& live;
    records::SharedTempoMap& tempoMap;
    juce::String pluginPath;
    juce::String pluginName;
    double rate = 0.0;
    static constexpr int block = 512;
    bool nonRealtime = false;
    // Declared before the instance so that it goes after it.
    std::unique_ptr<HostPlayHead> head;
    InstanceBinding main;
    juce::AudioBuffer<float> renderBuffer;
    juce::AudioBuffer<float> blockBuffer;
};
} // namespace orvantide::ara::edit_ara
