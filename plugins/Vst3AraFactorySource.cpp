/*
 * Loads a VST3 module, creates the ARA main factory object of the class named by the description
 * and hands its factory description to the callback. Each path calls the callback once, before
 * returning. On success the wrapper's shared pointer keeps both the object and the module alive;
 * otherwise both are let go here.
 */
#include "plugins/Vst3AraFactorySource.h"

#include "ara/port/AraMainFactory.h"
#include "plugins/Vst3Module.h"

#include <pluginterfaces/base/ipluginbase.h>

namespace orvantide::plugins
{
namespace
{
    using araport::IMainFactory;

    IMainFactory* createMainFactory (Steinberg::IPluginFactory& factory, const juce::String& className)
    {
        for (Steinberg::int32 index = 0; index < factory.countClasses(); ++index)
        {
            Steinberg::PClassInfo info{};

            // The category is compared as well as the name, because a module can give its audio
            // class the same name as its ARA class. A class that fails to create an object does
            // not end the search.
            if (factory.getClassInfo (index, &info) != Steinberg::kResultOk
                || ! vst3FieldEquals (
                    info.category, sizeof (info.category), araport::mainFactoryClassCategory)
                || textFromVst3Field (info.name, sizeof (info.name)) != className)
                continue;

            void* object = nullptr;

            if (factory.createInstance (info.cid, araport::mainFactoryIid, &object) == Steinberg::kResultOk
                && object != nullptr)
                return static_cast<IMainFactory*> (object);
        }

        return nullptr;
    }
} // namespace

void Vst3AraFactorySource::createAraFactoryAsync (const juce::PluginDescription& description,
                                                  std::function<void (araport::AraFactoryResult)> callback)
{
    if (! description.hasARAExtension)
    {
        callback ({ {}, "The plug-in does not declare ARA." });
        return;
    }

    auto module = Vst3Module::load (description.fileOrIdentifier);

    if (module == nullptr)
    {
        callback ({ {}, "The plug-in's code file could not be loaded." });
        return;
    }

    if (module->factory() == nullptr)
    {
        callback ({ {}, "The plug-in's code file has no plug-in factory." });
        return;
    }

    auto* mainFactory = createMainFactory (*module->factory(), description.name);
    const auto* factory = mainFactory != nullptr ? mainFactory->getFactory() : nullptr;

    // The plug-in states the size of its own structure; one below the minimum would lack fields
    // that readers expect.
    if (factory == nullptr || factory->structSize < araport::minimumFactoryDescriptionSize)
    {
        // Released while the local module pointer still holds the library, since the object's code
        // lives there.
        if (mainFactory != nullptr)
            mainFactory->release();

        callback ({});
        return;
    }

    // The deleter releases the plug-in's object first; the module it captured goes after.
    std::shared_ptr<const araport::FactoryDescription> held (
        factory, [mainFactory, module] (const araport::FactoryDescription*) { mainFactory->release(); });
    callback ({ araport::AraFactoryWrapper (std::move (held)), {} });
}
} // namespace orvantide::plugins
