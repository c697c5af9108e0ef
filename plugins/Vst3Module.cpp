/*
 * Keeps a VST3 module's library loaded together with its plug-in factory, and reads the fixed-size
 * text fields such factories fill in. Users share the module through a shared_ptr, and the last
 * one to let go shuts it down.
 */
#include "plugins/Vst3Module.h"

#include "platform/DynamicLibrary.h"
#include "platform/Vst3ModuleConventions.h"
#include "shared/Utf8Text.h"

#include <pluginterfaces/base/ipluginbase.h>

#include <cstring>

namespace orvantide::plugins
{
std::shared_ptr<Vst3Module> Vst3Module::load (const juce::String& moduleFile)
{
    std::string error;
    auto library = platform::DynamicLibrary::open (moduleFile.toStdString(), error);

    if (library == nullptr || ! platform::enterVst3Module (*library))
        return nullptr;

    using GetFactoryFunction = Steinberg::IPluginFactory* (*) ();
    Steinberg::IPluginFactory* factory = nullptr;

    // A module without this export still loads, with a null factory, so callers must check
    // factory() as well as the pointer from load.
    if (auto* getFactory = reinterpret_cast<GetFactoryFunction> (library->findSymbol ("GetPluginFactory")))
        factory = getFactory();

    return std::shared_ptr<Vst3Module> (new Vst3Module (std::move (library), factory));
}

Vst3Module::Vst3Module (std::unique_ptr<platform::DynamicLibrary> libraryIn,
                        Steinberg::IPluginFactory* factoryIn)
    : library (std::move (libraryIn))
    , pluginFactory (factoryIn)
{
}

Vst3Module::~Vst3Module()
{
    // The order matters: the factory's code lies in the library, and the module's exit call must
    // come before unloading.
    if (pluginFactory != nullptr)
        pluginFactory->release();

    platform::exitVst3Module (*library);
    library.reset();
}

juce::String textFromVst3Field (const char* field, std::size_t fieldSize)
{
    // A full field may have no terminating zero, so the field size bounds the search.
    const auto length = ::strnlen (field, fieldSize);

    // Only well-formed UTF-8 becomes text as it is: the framework's own check lets ill-formed
    // sequences through, which its strings then read past their end.
    if (shared::isWellFormedUtf8 (field, length))
        return juce::String::fromUTF8 (field, static_cast<int> (length));

    juce::String latin1;

    for (std::size_t i = 0; i < length; ++i)
        latin1 += juce::String::charToString (
            static_cast<juce::juce_wchar> (static_cast<unsigned char> (field[i])));

    return latin1;
}

bool vst3FieldEquals (const char* field, std::size_t fieldSize, const char* text)
{
    const auto length = ::strnlen (field, fieldSize);
    return length == std::strlen (text) && std::memcmp (field, text, length) == 0;
}
} // namespace orvantide::plugins
