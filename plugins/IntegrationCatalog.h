#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orvantide::plugins
{
struct IntegrationRecord;
} // namespace orvantide::plugins

namespace orvantide::discovery
{
/** Which product an integration serves. */
namespace CatalogProduct
{
    constexpr std::uint8_t align = 0; // TELVA aligner
    constexpr std::uint8_t edit = 1;  // KIVO editor
} // namespace CatalogProduct

/** Which operating system a catalog row describes. */
namespace CatalogPlatform
{
    constexpr std::uint8_t mac = 1;
    constexpr std::uint8_t windows = 2;
} // namespace CatalogPlatform

/** One row of the fixed catalog of supported plug-ins of other makers.

    Texts are views of static characters; list fields keep their entries in one text separated
    by "|". Every integration has a macOS and a Windows row carrying the same id.
*/
struct CatalogEntry
{
    std::string_view integrationId;
    std::uint8_t product = 0;
    std::string_view displayName;
    std::string_view vendor;
    std::string_view format;
    std::string_view identity;
    std::array<std::string_view, 4> nameAliases;
    std::array<std::string_view, 3> vendorKeys;
    std::array<std::string_view, 4> bundleNames;
    std::string_view araPluginClass;
    std::string_view araFactoryName;
    std::string_view araFactoryVersions;
    std::uint8_t platform = 0;
    std::string_view qualifiedVersions;
    bool explicitTarget = false;
    bool checkAraFactory = false;
    bool experimental = false;
    bool multiClip = false;
    bool warpRegions = false;
    bool sameMajorMinor = false;
    bool nonRealtimeMultiClip = false;
    bool groupApply = false;
};

/** The catalog's rows, in table order. */
extern const std::array<CatalogEntry, 16> integrationCatalog;

/** ASCII letters lower-cased, digits kept, every other byte dropped. */
std::string normalizeCatalogKey (std::string_view text);

/** True when some non-empty key of the list, normalised, equals the normalised text. */
bool matchesAnyCatalogKey (std::span<const std::string_view> keys, std::string_view text);

/** The first row with exactly this id and platform, or nullptr. */
const CatalogEntry* findCatalogEntry (std::string_view integrationId, std::uint8_t platform);

/** findCatalogEntry for the Windows platform, the one the program asks for everywhere. */
const CatalogEntry* findWindowsCatalogEntry (std::string_view integrationId);

/** The first row whose aliases and vendor keys match the normalised names, under the platform
    rule: with ownPlatformOnly only rows of the platform; otherwise a row of another platform
    stands in only for an integration that has no row of the platform. */
const CatalogEntry* findCatalogEntryByNames (std::string_view pluginName,
                                             std::string_view vendorName,
                                             std::uint8_t platform,
                                             bool ownPlatformOnly);

/** True when this row is the one row that stands for its integration on the platform. */
bool isOnlyCatalogEntryForPlatform (const CatalogEntry& row, std::uint8_t platform);

/** The same-major.minor rule of a KIVO editor: the installed version counts as qualified when
    its major.minor equals that of the row's first qualified version. */
bool acceptsSameMajorMinor (std::string_view integrationId,
                            std::string_view installedVersion,
                            bool untested,
                            std::uint8_t platform);

/** True for a KIVO record the user may choose explicitly for qualification. */
bool isEditQualificationCandidate (const plugins::IntegrationRecord& record);
} // namespace orvantide::discovery
