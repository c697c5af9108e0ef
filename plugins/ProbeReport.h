#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>
#include <string>
#include <vector>

namespace orvantide::plugins
{
/** What the probe program learned of a module's ARA factory, copied out of the plug-in's
    memory. */
struct AraFactoryFacts
{
    juce::String factoryId;
    juce::String pluginName;
    juce::String manufacturerName;
    juce::String informationUrl;
    juce::String version;
    std::uint32_t lowestApiGeneration = 0;
    std::uint32_t highestApiGeneration = 0;
};

/** The probe program's two further result lines, owned here for both sides.

    "--types <path>" lists the module's plug-in types as one line: a line end, the marker
    "ORVANTIDE-PROBE-TYPES " and a JSON array of objects ("name", "vendor", "version",
    "category", "file", "deprecatedUid", "uniqueId", "ara").

    "--ara-factory <module> <class>" creates the ARA factory of that class and prints a line
    end, "ORVANTIDE-PROBE-ARA-FACTORY " and a JSON object of its facts, or of one "error"
    text when no factory was made.

    A chatty plug-in may print anything before; the caller reads the last line that begins
    with the marker. */
namespace ProbeReport
{
    inline constexpr const char* typesMarker = "ORVANTIDE-PROBE-TYPES ";
    inline constexpr const char* factoryMarker = "ORVANTIDE-PROBE-ARA-FACTORY ";

    std::string formatTypesLine (const std::vector<juce::PluginDescription>& types);
    std::optional<std::vector<juce::PluginDescription>> parseTypesLine (const std::string& output);

    /** A factory's facts, or (without facts) the reason none was made. */
    struct FactoryAnswer
    {
        std::optional<AraFactoryFacts> facts;
        juce::String error;
    };

    std::string formatFactoryLine (const FactoryAnswer& answer);
    std::optional<FactoryAnswer> parseFactoryLine (const std::string& output);
} // namespace ProbeReport
} // namespace orvantide::plugins
