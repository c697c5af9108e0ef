#pragma once

#include "ara/port/AraDocumentController.h"
#include "ara/port/AraFactory.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

namespace orvantide::platform
{
class DynamicLibrary;
}

namespace orvantide::ara
{
/** One ARA plug-in as both ARA hosts hold it: its VST3 module, loaded once per code file and
    kept loaded while anything of the plug-in lives; the ARA factory made from it; and the
    instances the VST3 format makes of it, bound to a document through the plug-in's ARA entry
    point. The factory goes before the module; the owner drops every instance before either.
    [message thread] */
class AraPluginModule
{
public:
    /** How a factory request ended. */
    enum class FactoryOutcome
    {
        created,
        noCodeFile,
        refused
    };

    /** A class name that gave no factory, with the factory source's reason (may be empty). */
    struct RefusedClass
    {
        juce::String className;
        juce::String error;
    };

    /** Why an instance did not bind to a document. */
    enum class BindFailure
    {
        none,
        notVst3,
        noEntryPoint,
        refused
    };

    /** The source makes ARA factories from plug-in modules; passed in so that the hosts do
        not depend on how modules are found. */
    explicit AraPluginModule (araport::IAraFactorySource& factorySource);
    ~AraPluginModule();

    AraPluginModule (const AraPluginModule&) = delete;
    AraPluginModule& operator= (const AraPluginModule&) = delete;

    /** Opens the description's code file (unless it is the one open) and asks for its ARA
        factory under each non-empty class name in turn until one gives it. The names that
        gave none come back in order. */
    FactoryOutcome createFactory (const juce::PluginDescription& description,
                                  const juce::StringArray& classNames,
                                  std::vector<RefusedClass>& refusedClasses);

    /** The VST3 descriptions of a plug-in bundle or module file; false when there are none. */
    bool describe (const juce::File& pluginFile, juce::OwnedArray<juce::PluginDescription>& found);

    std::unique_ptr<juce::AudioPluginInstance> createInstance (const juce::PluginDescription& description,
                                                               double rate,
                                                               int blockSize,
                                                               juce::String& error);

    /** Binds the instance's ARA entry point to the document controller with the assigned
        roles out of the known ones; nullptr, with the reason in failure, when it did not. */
    static const araport::PlugInExtensionInstance*
    bindToDocument (juce::AudioPluginInstance& instance,
                    araport::IDocumentController& controller,
                    araport::PlugInInstanceRoleFlags knownRoles,
                    araport::PlugInInstanceRoleFlags assignedRoles,
                    BindFailure& failure);

    /** Why the instance did not bind, said of the subject ("Plug-in", "The instance for Dub 2"):
        "<subject> is not a VST3 instance", "... does not expose ARA IPlugInEntryPoint2" or
        "... did not bind to the ARA document"; empty for none. */
    static juce::String bindFailureText (BindFailure failure, const juce::String& subject);

    const araport::AraFactoryWrapper& factory() const noexcept { return araFactory; }
    bool hasFactory() const noexcept { return araFactory.get() != nullptr; }
    void dropFactory() { araFactory = {}; }

    /** Drops the factory, then closes the module. */
    void unload();

    /** The code file the module was opened from, empty when none is open. */
    juce::String loadedModulePath() const { return modulePath; }

    /** The module file inside a VST3 bundle folder (<Name>.vst3/Contents/<architecture>/<module>)
        when it exists; any other absolute path as it is; nothing for a relative path. */
    static juce::String codeFileOf (const juce::String& path);

private:
    araport::IAraFactorySource& factorySource;
    // Declared before the factory so that it goes last: nothing of the plug-in may outlive it.
    std::unique_ptr<platform::DynamicLibrary> module;
    juce::String modulePath;
    juce::VST3PluginFormat format;
    araport::AraFactoryWrapper araFactory;
};
} // namespace orvantide::ara
