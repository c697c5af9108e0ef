#pragma once

#include "ara/port/AraFactoryDescription.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace orvantide::araport
{
/** A plug-in's ARA factory, held with shared ownership: the plug-in object that handed it out
    and the module it lives in stay loaded while any copy exists. Empty when no factory was
    made. */
class AraFactoryWrapper
{
public:
    AraFactoryWrapper() = default;
    explicit AraFactoryWrapper (std::shared_ptr<const FactoryDescription> factoryIn)
        : factory (std::move (factoryIn))
    {
    }

    const FactoryDescription* get() const noexcept { return factory.get(); }

    juce::String pluginName() const { return textOf (&FactoryDescription::pluginName); }
    juce::String manufacturerName() const { return textOf (&FactoryDescription::manufacturerName); }
    juce::String version() const { return textOf (&FactoryDescription::version); }
    juce::String factoryId() const { return textOf (&FactoryDescription::factoryId); }

    /** Whether the factory can make document controllers (a factory of the first version
        cannot). */
    bool hostsDocuments() const noexcept;

    /** What the factory's playback regions can do to their audio; none for a factory that
        hosts no documents. */
    PlaybackTransformationFlags supportedPlaybackTransformations() const noexcept;

    /** The content types the plug-in can analyse, as listed (at most 64 are read). */
    std::vector<ContentType> analyzeableContentTypes() const;

private:
    juce::String textOf (const char* const FactoryDescription::*field) const;

    std::shared_ptr<const FactoryDescription> factory;
};

/** What an attempt to create an ARA factory gave: a factory, or none and perhaps a reason. */
struct AraFactoryResult
{
    AraFactoryWrapper araFactory;
    juce::String errorMessage;
};

/** Creates the ARA factory of a plug-in description: the class named by the description's
    name, of category "ARA Main Factory Class", in the module of its fileOrIdentifier. The
    result goes to the callback, normally before the call returns. */
class IAraFactorySource
{
public:
    virtual ~IAraFactorySource() = default;

    virtual void createAraFactoryAsync (const juce::PluginDescription& description,
                                        std::function<void (AraFactoryResult)> callback) = 0;
};
} // namespace orvantide::araport
