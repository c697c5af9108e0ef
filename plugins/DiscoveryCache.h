#pragma once

#include "plugins/IntegrationCatalog.h"
#include "plugins/IntegrationRecord.h"
#include "records/JsonValue.h"

#include <optional>
#include <string>
#include <vector>

namespace orvantide::plugins
{
/** One entry of "discovery-cache.json": the record a scan made at a candidate, and what lay
    at the candidate's path on disk then. */
struct DiscoveryCacheEntry
{
    IntegrationRecord record;
    BundleMetadata metadata;
};

/** The whole file as read. */
struct DiscoveryCacheContents
{
    std::vector<DiscoveryCacheEntry> entries;
    juce::String platform;
    juce::String architecture;
};

/** Limits of the file. */
inline constexpr std::size_t maximumCacheEntries = 64;
inline constexpr std::size_t maximumCacheText = 512;
inline constexpr juce::int64 maximumCacheFileBytes = 65536;

/** The platform and architecture this build writes into the cache and accepts from it:
    "windows" and "x86_64" in the Windows build, the real ones ("linux", ...) elsewhere. */
juce::String cachePlatformName();
juce::String cacheArchitectureName();

/** The file's one line of JSON. */
std::string formatDiscoveryCache (const std::vector<DiscoveryCacheEntry>& entries,
                                  const juce::String& platform,
                                  const juce::String& architecture);

/** Reads and checks the whole text; nothing when any rule is broken by any entry. */
std::optional<DiscoveryCacheContents> parseDiscoveryCache (std::string_view text);

/** One entry object, checked against the catalog and the file's platform and architecture. */
std::optional<DiscoveryCacheEntry> readDiscoveryCacheEntry (const records::JsonValue& element,
                                                            const juce::String& filePlatform,
                                                            const juce::String& fileArchitecture);

/** The candidate's entry: the first one of the same integration, file (letter case aside) and
    source; null when there is none. */
const DiscoveryCacheEntry* findCacheEntry (const std::vector<DiscoveryCacheEntry>& entries,
                                           const discovery::CatalogEntry& row,
                                           const juce::String& candidatePath,
                                           std::uint8_t source);

/** True when the candidate finds its entry (same integration, same file, same source) and
    its path text and current metadata equal the stored ones. */
bool candidateMatchesCache (const std::vector<DiscoveryCacheEntry>& entries,
                            const discovery::CatalogEntry& row,
                            const juce::String& candidatePath,
                            std::uint8_t source,
                            const BundleMetadata& current);
} // namespace orvantide::plugins
