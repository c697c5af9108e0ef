#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orvantide::plugins
{
/** The user's lasting plug-in choices, as "integration-settings.json" holds them. */
struct IntegrationSettings
{
    std::map<juce::String, juce::String> customLocations; // catalog integration id -> path
    std::map<juce::String, juce::String> productDefaults; // "align" / "edit" -> integration id
    juce::String editQualificationSelection;

    bool operator== (const IntegrationSettings&) const = default;
};

/** The settings key of an integration's custom location ("proCustom", ...); nothing for an id
    without one. Two keys belong to integrations outside the catalog: read, never written. */
std::optional<std::string_view> customLocationKey (std::string_view integrationId);

/** What reading the file gave: the settings, and whether the file must be written again
    (a qualification selection that became the KIVO default). */
struct SettingsRead
{
    IntegrationSettings settings;
    bool rewrite = false;
};

/** Reads the file's text by the file's rules; nothing when any rule refuses it. */
std::optional<SettingsRead> parseIntegrationSettings (std::string_view text);

/** The file's one line of JSON, members in their fixed order. */
std::string formatIntegrationSettings (const IntegrationSettings& settings);

/** The product key of the settings: "align" for TELVA (0), "edit" for KIVO (1). */
juce::String productKey (std::uint8_t product);
} // namespace orvantide::plugins
