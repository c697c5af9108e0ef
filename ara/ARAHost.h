#pragma once

#include "ara/AraPluginModule.h"
#include "ara/port/AraFactory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

namespace orvantide::ara
{
class ARASession;

/** The host of TELVA's ARA aligner: keeps the plug-in's module loaded, holds its ARA factory
    and the instances of a session (the editor instance, which renders the first Dub, and one
    added instance per further Dub), each with its own play head, and renders aligned Dubs to
    WAV files, one thread per Dub.

    The owner calls it from one thread at a time (the message thread). Render threads use an
    instance and its play head only while the render that owns them runs; every operation that
    prepares, releases or destroys instances first completes a pending render. Renders stream
    to disk block by block, so memory stays bounded whatever a Dub's length.
    Failures never throw: they return false and leave one sentence in statusText(). */
class ARAHost
{
public:
    /** The play head of one instance: a sample position and whether a render runs; nothing
        musical. [written by the render thread, read by the plug-in] */
    class SimplePlayHead final : public juce::AudioPlayHead
    {
    public:
        juce::Optional<PositionInfo> getPosition() const override;

        std::atomic<std::int64_t> position{ 0 };
        std::atomic<bool> playing{ false };
        std::atomic<double> sampleRate{ 0.0 };
    };

    /** What became of one requested Dub of a group. */
    struct DubRender
    {
        std::int32_t dub = 0;
        bool ok = false;
        juce::String message;
    };

    /** A Dub number (1 is the first Dub) and the file its render goes to. */
    using DubRequest = std::pair<std::int32_t, juce::File>;
    using Completion = std::function<void (std::vector<DubRender>)>;

    /** One render of one instance into one file, and one group of parallel Dub renders. */
    struct RenderJob;
    struct DubsRender;

    /** The source makes ARA factories from plug-in modules; passed in so that the host does
        not depend on how modules are found. */
    explicit ARAHost (araport::IAraFactorySource& factorySource);
    ~ARAHost();

    ARAHost (const ARAHost&) = delete;
    ARAHost& operator= (const ARAHost&) = delete;

    bool createFactory (const juce::PluginDescription& description);
    araport::AraFactoryWrapper factory() const { return plugin.factory(); }
    bool hasFactory() const { return plugin.hasFactory(); }
    bool createEditorInstance (const juce::PluginDescription& description, double sampleRate);
    bool createAddedDubInstances (const juce::PluginDescription& description,
                                  double sampleRate,
                                  std::int32_t count);
    juce::AudioPluginInstance* editorInstance() const { return editor.get(); }
    /** The instance of Dub index + 2, or nullptr. */
    juce::AudioPluginInstance* dubInstance (std::int32_t index) const;
    std::int32_t dubInstanceCount() const { return static_cast<std::int32_t> (dubInstances.size()); }
    bool prepareToPlay (double sampleRate, std::int32_t blockSize);
    void releaseResources();
    void releaseInstances();
    void releaseAddedDubInstances();
    void unloadPlugin();
    juce::String statusText() const { return status; }
    /** The folder the module was opened from, empty when none is open. */
    juce::String loadedModulePath() const { return plugin.loadedModulePath(); }

    bool
    renderDub (ARASession& session, std::int32_t dub, const juce::File& file, std::int32_t bits, bool paced);
    bool renderWithEditorInstance (ARASession& session,
                                   const juce::File& file,
                                   std::int32_t bits,
                                   bool paced,
                                   double paceFactor,
                                   std::int32_t blockSize);
    std::vector<DubRender>
    renderDubs (ARASession& session, const std::vector<DubRequest>& requests, std::int32_t bits, bool paced);
    /** Starts the renders and returns; the completion arrives on the message thread once all
        of them are written. False (and the completion dropped) when none could start. */
    bool startDubsTogether (ARASession& session,
                            const std::vector<DubRequest>& requests,
                            std::int32_t bits,
                            bool paced,
                            Completion completion);
    void finishPendingRender();

    /** The block sizes and waits of a render: for tests. */
    static std::int32_t renderBlockSize (bool paced, std::int32_t requested);
    static double paceWaitSeconds (std::int32_t frames, double sampleRate, double paceFactor);

private:
    struct DubInstance
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        std::unique_ptr<SimplePlayHead> playHead;
    };

    std::unique_ptr<juce::AudioPluginInstance>
    createInstance (const juce::PluginDescription&, double rate, juce::String& error);
    bool renderWithInstance (juce::AudioPluginInstance& instance,
                             SimplePlayHead& playHead,
                             ARASession& session,
                             std::int32_t dub,
                             const juce::File& file,
                             std::int32_t bits,
                             bool paced,
                             double paceFactor,
                             std::int32_t blockSize);
    std::shared_ptr<DubsRender> makeDubsRender (ARASession& session,
                                                const std::vector<DubRequest>& requests,
                                                std::int32_t bits,
                                                bool paced);
    static void completeDubsRender (DubsRender& render);

    // Declared first so that it goes last: nothing of the plug-in may outlive its module.
    AraPluginModule plugin;
    std::unique_ptr<juce::AudioPluginInstance> editor;
    std::unique_ptr<SimplePlayHead> editorPlayHead;
    std::vector<DubInstance> dubInstances;
    juce::String status;
    std::shared_ptr<DubsRender> pendingRender;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>> (true);
};
} // namespace orvantide::ara
