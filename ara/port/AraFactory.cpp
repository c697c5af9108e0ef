/*
 * Reads a plug-in's factory structure defensively, since it lies in the plug-in's memory and may
 * be missing, shorter than expected or badly filled. Fields past the first version's size are read
 * only after hostsDocuments() has approved the structure.
 */
#include "ara/port/AraFactory.h"

#include <algorithm>
#include <cstring>

namespace orvantide::araport
{
juce::String AraFactoryWrapper::textOf (const char* const FactoryDescription::*field) const
{
    // Texts longer than this are not names but faults.
    constexpr std::size_t longestText = 1024;

    if (factory == nullptr || factory.get()->*field == nullptr)
        return {};

    const char* text = factory.get()->*field;
    // Bounds the search for the terminator, so a text that lacks one is read for at most 1024
    // bytes.
    const auto length = ::strnlen (text, longestText);

    if (! juce::CharPointer_UTF8::isValidString (text, static_cast<int> (length)))
        return {};

    return juce::String::fromUTF8 (text, static_cast<int> (length));
}

bool AraFactoryWrapper::hostsDocuments() const noexcept
{
    // The order matters: structSize must pass before the function pointer is read, as a smaller
    // structure ends before that field.
    return factory != nullptr && factory->structSize >= documentFactoryDescriptionSize
           && factory->createDocumentControllerWithDocument != nullptr;
}

PlaybackTransformationFlags AraFactoryWrapper::supportedPlaybackTransformations() const noexcept
{
    return hostsDocuments() ? factory->supportedPlaybackTransformationFlags
                            : playbackTransformation::noChanges;
}

std::vector<ContentType> AraFactoryWrapper::analyzeableContentTypes() const
{
    // A longer list than there are content types is a fault, not a list.
    constexpr std::int32_t longestList = 64;

    if (! hostsDocuments() || factory->analyzeableContentTypes == nullptr)
        return {};

    // A count of -3 becomes 0 and gives an empty list; 100 becomes 64.
    const auto count = std::clamp (factory->analyzeableContentTypesCount, 0, longestList);
    return { factory->analyzeableContentTypes, factory->analyzeableContentTypes + count };
}
} // namespace orvantide::araport
