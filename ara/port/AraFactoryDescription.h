#pragma once

#include "ara/port/AraTypes.h"

#include <cstddef>
#include <cstdint>

/** The ARA-shaped layer of this program: our own interfaces, named after the ARA concepts, through
    which the hosts reach an ARA plug-in's factory, document controller and instances. This header
    is what a plug-in built for the layer needs of it: plain C++ with no framework. */
namespace orvantide::araport
{
class IDocumentController;
struct DocumentControllerHostInstance;

/** The category of the VST3 class through which a plug-in hands out its ARA factory. */
inline constexpr const char* mainFactoryClassCategory = "ARA Main Factory Class";

/** A plug-in's ARA factory as it lies in the plug-in's memory. Plain C layout, as it crosses
    the module boundary; structSize is the size the plug-in was built with, so that fields
    added later are read only from plug-ins that have them. The texts are zero-terminated
    UTF-8 and live as long as the factory. */
struct FactoryDescription
{
    std::uint32_t structSize;
    std::uint32_t lowestSupportedApiGeneration;
    std::uint32_t highestSupportedApiGeneration;
    const char* factoryId;
    const char* pluginName;
    const char* manufacturerName;
    const char* informationUrl;
    const char* version;

    // From here on only in a factory that can host a document (structSize tells).

    /** What its playback regions can do to their audio. */
    PlaybackTransformationFlags supportedPlaybackTransformationFlags = 0;
    /** The content types it can analyse an audio source for. */
    std::int32_t analyzeableContentTypesCount = 0;
    const ContentType* analyzeableContentTypes = nullptr;
    /** Makes a document controller that talks back through the host's controllers (which
        must outlive it); nullptr when it cannot. */
    IDocumentController* (*createDocumentControllerWithDocument) (const DocumentControllerHostInstance* host,
                                                                  const DocumentProperties* properties) =
        nullptr;
};

/** The size of the first version of FactoryDescription: the least a plug-in must provide. */
inline constexpr std::uint32_t minimumFactoryDescriptionSize =
    static_cast<std::uint32_t> (offsetof (FactoryDescription, supportedPlaybackTransformationFlags));

/** The size of a factory that can make document controllers. */
inline constexpr std::uint32_t documentFactoryDescriptionSize = sizeof (FactoryDescription);
} // namespace orvantide::araport
