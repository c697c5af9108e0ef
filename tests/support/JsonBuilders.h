#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>
#include <utility>

namespace orvtest
{
/** A JSON object with these properties in this order, for the requests and replies the tests
    build: object ({ { "cmd", "ping" }, { "id", "q1" } }). */
inline juce::var object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* result = new juce::DynamicObject();
    juce::var holder (result);

    for (const auto& [name, value] : properties)
        result->setProperty (name, value);

    return holder;
}
} // namespace orvtest
