#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace orvantide::discovery
{
struct CatalogEntry;
}

namespace orvantide::plugins
{
/** The qualification grade of an integration; the numbers and texts are stored in the discovery
    cache. */
enum class IntegrationState : std::uint8_t
{
    none = 0,
    notDetected = 1,
    detectedUnqualified = 2,
    supported = 3,
    experimental = 4,
    unsupportedVersion = 5,
    loadFailed = 6,
    ready = 7
};

/** The compatibility verdict of an integration. */
enum class IntegrationCompatibility : std::uint8_t
{
    unknown = 0,
    compatible = 1,
    degraded = 2,
    rejected = 3
};

/** Where a candidate came from. */
namespace IntegrationSource
{
    constexpr std::uint8_t automatic = 0; // a candidate in a standard VST3 folder
    constexpr std::uint8_t custom = 1;    // a location the user chose
} // namespace IntegrationSource

/** One integration as discovery saw it: found, looked for and missing, or failed. A value type,
    copied freely between threads. */
struct IntegrationRecord
{
    juce::PluginDescription description;
    juce::String name;
    juce::String manufacturer;
    juce::String path;
    bool araCapable = false;
    juce::String integrationId;
    std::uint8_t product = 0;
    std::uint8_t reserved = 0;
    IntegrationState state = IntegrationState::none;
    IntegrationCompatibility compatibility = IntegrationCompatibility::unknown;
    std::uint8_t source = IntegrationSource::automatic;
    juce::String failure;
    juce::String qualifiedVersion;
    juce::String identityToken;
    std::uint64_t bundleFingerprint = 0;
    bool launchVisible = false;
    bool loadValidationPermitted = false;
    bool fromCache = false;
    bool untested = false;
};

/** File-system facts about one candidate path, with which the discovery cache tells whether a
    plug-in changed. */
struct BundleMetadata
{
    bool exists = false;
    std::int64_t size = 0;
    std::int64_t modifiedMillis = 0;
    std::uint64_t fingerprint = 0;

    bool operator== (const BundleMetadata&) const = default;
};

/** Text form of a state; values above 7 give "none". */
juce::String integrationStatusName (IntegrationState state);

/** The state whose text equals the given text byte for byte; none when no text does. */
IntegrationState integrationStateFromName (const juce::String& text);

/** Text form of a compatibility value; values other than 1 to 3 give "unknown". */
juce::String compatibilityName (IntegrationCompatibility value);

/** The compatibility whose text equals the given text exactly, or nothing. */
std::optional<IntegrationCompatibility> compatibilityFromName (const juce::String& text);

/** The one hash of discovery's fingerprints: a 64-bit FNV-1a style hash over UTF-8 bytes with the
    start value 1469598103934665603 (kept so that cache files already written stay valid), top bit
    cleared. */
std::uint64_t discoveryHash (const juce::String& text);

/** The decimal discovery hash of name, maker, version and file of a description. */
juce::String descriptionFingerprint (const juce::PluginDescription& description);

/** The record of a catalog integration before anything is known of it. */
IntegrationRecord makePlaceholderRecord (const orvantide::discovery::CatalogEntry& row,
                                         const juce::String& path,
                                         std::uint8_t source);

/** The text whose hash tells whether a candidate changed: the file's name, size and time, or for a
    bundle folder its Info.plist (when that is a plain file of at most 64 KiB; anything else
    there is never opened or waited on) and the first 16 files of its module folder. */
juce::String bundleSignature (const juce::String& path);

/** Existence, size, modification time and signature fingerprint of a candidate path. */
BundleMetadata bundleMetadata (const juce::String& path);

/** The status list of every catalog integration, in the order of its Windows row: the published
    records of that integration, or a notDetected placeholder (carrying the custom location that
    customLocationFor gives, when it gives one).

    The discovery service calls this under its lock with its last published list. */
std::vector<IntegrationRecord> buildIntegrationStatuses (
    const std::vector<IntegrationRecord>& published,
    const std::function<std::optional<juce::String> (const juce::String& integrationId)>& customLocationFor);
} // namespace orvantide::plugins
