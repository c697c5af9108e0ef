/*
 * Keeps one plug-in's code module open, asks an outside source for an ARA factory under a list of
 * class names, and links VST3 instances to an ARA document. createFactory turns the description's
 * path into a code file with codeFileOf, opens that file and then tries the names in turn.
 * describe and createInstance go through the VST3 format object instead and need no factory.
 * bindToDocument is static and works only on the instance and controller it is given.
 */
#include "ara/AraPluginModule.h"

#include "ara/port/AraPlugInEntryPoint.h"
#include "platform/DynamicLibrary.h"
#include "platform/Vst3ModuleConventions.h"

#include <pluginterfaces/vst/ivstcomponent.h>

namespace orvantide::ara
{
namespace
{
    /** The path under which the framework's VST3 format finds a plug-in: the module file on
        Windows, the bundle folder elsewhere. */
    juce::String frameworkPathFor (const juce::File& file)
    {
#if defined(_WIN32)
        const auto code = AraPluginModule::codeFileOf (file.getFullPathName());
        return code.isNotEmpty() ? code : file.getFullPathName();
#else
        // A module file inside a bundle: <Name>.vst3/Contents/<architecture>/<Name>.so.
        const auto bundle = file.getParentDirectory().getParentDirectory().getParentDirectory();

        // Three parents up from /p/Foo.vst3/Contents/arch/Foo.so is /p/Foo.vst3, which is
        // returned. A bundle folder passed in directly fails existsAsFile and comes back
        // unchanged, as does a module file with no .vst3 folder three levels up.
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
        // JUCE calls the visit method that fits the instance's format before getExtensions
        // returns; for another format component keeps its null, which bindToDocument reports as
        // notVst3.
        instance.getExtensions (finder);
        return finder.component;
    }
} // namespace

AraPluginModule::AraPluginModule (araport::IAraFactorySource& source)
    : factorySource (source)
{
}

AraPluginModule::~AraPluginModule() { unload(); }

juce::String AraPluginModule::codeFileOf (const juce::String& path)
{
    // The test comes before the juce::File is built, because that constructor expects an absolute
    // path and an identifier need not be one.
    if (! juce::File::isAbsolutePath (path))
        return {};

    const juce::File bundle (path);

    if (! bundle.isDirectory() || ! bundle.hasFileExtension (".vst3"))
        return path;

    const auto module = bundle.getChildFile ("Contents")
                            .getChildFile (platform::vst3ArchitectureFolderName())
                            .getChildFile (platform::vst3ModuleFileName (bundle.getFileName().toStdString()));
    // When the bundle has no module for this architecture, the folder path itself comes back;
    // createFactory then sees that it is not a file and answers noCodeFile.
    return module.existsAsFile() ? module.getFullPathName() : path;
}

AraPluginModule::FactoryOutcome AraPluginModule::createFactory (const juce::PluginDescription& description,
                                                                const juce::StringArray& classNames,
                                                                std::vector<RefusedClass>& refusedClasses)
{
    const auto codeFile = codeFileOf (description.fileOrIdentifier);

    if (codeFile.isEmpty() || ! juce::File (codeFile).existsAsFile())
        return FactoryOutcome::noCodeFile;

    if (module == nullptr || modulePath != codeFile)
    {
        module.reset();
        // With the path cleared first, a failed open leaves no module and no path, so
        // loadedModulePath reports nothing and a later call for the same file tries again.
        modulePath.clear();
        std::string error;
        module = platform::DynamicLibrary::open (codeFile.toStdString(), error);

        // A module that does not open is not reported here: the factory request decides.
        if (module != nullptr)
            modulePath = codeFile;
    }

    for (const auto& className : classNames)
    {
        if (className.isEmpty())
            continue;

        auto copy = description;
        copy.name = className;
        copy.hasARAExtension = true;
        copy.fileOrIdentifier = codeFile;
        juce::String error;
        factorySource.createAraFactoryAsync (copy,
                                             [this, &error] (araport::AraFactoryResult result)
                                             {
                                                 if (result.araFactory.get() != nullptr)
                                                     araFactory = std::move (result.araFactory);
                                                 else
                                                     error = result.errorMessage;
                                             });

        if (hasFactory())
            return FactoryOutcome::created;

        // Entries are appended to what the caller passed in. For the names A, an empty one and B,
        // where only B gives a factory, the list gains A alone.
        refusedClasses.push_back ({ className, error });
    }

    return FactoryOutcome::refused;
}

bool AraPluginModule::describe (const juce::File& pluginFile,
                                juce::OwnedArray<juce::PluginDescription>& found)
{
    const auto frameworkPath = frameworkPathFor (pluginFile);
    juce::KnownPluginList list;
    list.scanAndAddFile (frameworkPath, true, found, format);

    // Both this second, direct query and the return value look at the whole array, so found should
    // come in empty: earlier entries would suppress the query and make the answer true.
    if (found.isEmpty())
        format.findAllTypesForFile (found, frameworkPath);

    return ! found.isEmpty();
}

std::unique_ptr<juce::AudioPluginInstance>
AraPluginModule::createInstance (const juce::PluginDescription& description,
                                 double rate,
                                 int blockSize,
                                 juce::String& error)
{
    return format.createInstanceFromDescription (description, rate, blockSize, error);
}

const araport::PlugInExtensionInstance*
AraPluginModule::bindToDocument (juce::AudioPluginInstance& instance,
                                 araport::IDocumentController& controller,
                                 araport::PlugInInstanceRoleFlags knownRoles,
                                 araport::PlugInInstanceRoleFlags assignedRoles,
                                 BindFailure& failure)
{
    auto* component = vst3ComponentOf (instance);

    if (component == nullptr)
    {
        failure = BindFailure::notVst3;
        return nullptr;
    }

    void* entryObject = nullptr;

    if (component->queryInterface (araport::plugInEntryPointIid, &entryObject) != Steinberg::kResultOk
        || entryObject == nullptr)
    {
        failure = BindFailure::noEntryPoint;
        return nullptr;
    }

    auto* entryPoint = static_cast<araport::IPlugInEntryPoint*> (entryObject);
    const auto* extension =
        entryPoint->bindToDocumentControllerWithRoles (&controller, knownRoles, assignedRoles);
    // A successful queryInterface hands over a counted reference, so it is given back here once
    // the bind call is done.
    entryPoint->release();
    failure = extension != nullptr ? BindFailure::none : BindFailure::refused;
    return extension;
}

juce::String AraPluginModule::bindFailureText (BindFailure failure, const juce::String& subject)
{
    switch (failure)
    {
        case BindFailure::notVst3:
            return subject + " is not a VST3 instance";
        case BindFailure::noEntryPoint:
            return subject + " does not expose ARA IPlugInEntryPoint2";
        case BindFailure::refused:
            return subject + " did not bind to the ARA document";
        case BindFailure::none:
            break;
    }

    return {};
}

void AraPluginModule::unload()
{
    // Letting go of the factory may run code inside the module, so that code must still be loaded
    // at this point.
    araFactory = {};
    module.reset();
    modulePath.clear();
}
} // namespace orvantide::ara
