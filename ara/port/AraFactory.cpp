#include "ara/port/AraFactory.h"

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
        const auto length = ::strnlen (text, longestText);

        if (!juce::CharPointer_UTF8::isValidString (text, static_cast<int> (length)))
            return {};

        return juce::String::fromUTF8 (text, static_cast<int> (length));
    }
}
