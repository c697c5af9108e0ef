#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace Steinberg
{
class IPluginFactory;
}

namespace orvantide::platform
{
class DynamicLibrary;
}

namespace orvantide::plugins
{
/** A VST3 module loaded into this process: the library, entered through its start-up export,
    and the plug-in factory it handed out. Destroying the object releases the factory, runs the
    module's exit export and unloads the library, in that order.

    The module's code runs in this process. Shared ownership lets objects made by the factory
    keep the module loaded for as long as they live. */
class Vst3Module
{
public:
    /** Loads the module file; nullptr when it cannot be loaded or refuses to start. A module
        without "GetPluginFactory", or whose factory call gives nothing, loads with no factory. */
    static std::shared_ptr<Vst3Module> load (const juce::String& moduleFile);

    ~Vst3Module();

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;

    /** The module's factory, or nullptr; owned by this object. */
    Steinberg::IPluginFactory* factory() const noexcept { return pluginFactory; }

private:
    Vst3Module (std::unique_ptr<platform::DynamicLibrary>, Steinberg::IPluginFactory*);

    std::unique_ptr<platform::DynamicLibrary> library;
    Steinberg::IPluginFactory* pluginFactory = nullptr;
};

/** A text from one of the fixed 8-bit fields of the VST3 factory structures: read as UTF-8 up
    to the first zero byte, never past the field's end. Bytes that are not valid UTF-8 are read
    as Latin-1, so that no malformed text travels further. */
juce::String textFromVst3Field (const char* field, std::size_t fieldSize);

/** Compares a fixed field with a literal, exactly, up to the field's first zero byte. */
bool vst3FieldEquals (const char* field, std::size_t fieldSize, const char* text);
} // namespace orvantide::plugins
