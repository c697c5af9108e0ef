/*
 * Turns the records of plug-in discovery into one JSON text and back, and tells whether a bundle
 * met now is still the one that was recorded. formatDiscoveryCache writes its entries unchecked;
 * the checking lies in parseDiscoveryCache, which tests the header and then passes each element to
 * readDiscoveryCacheEntry, where it is held against the catalogue's row. Reading is all or
 * nothing: one refused entry yields no contents at all. For lookups, findCacheEntry picks an entry
 * by id, source and path, and candidateMatchesCache then demands the exact path and equal
 * metadata. The functions work on their arguments and constant key lists, with no state kept
 * between calls.
 */
#include "plugins/DiscoveryCache.h"

#include "plugins/DiscoveryJson.h"
#include "plugins/JsonEscape.h"
#include "plugins/Qualification.h"
#include "plugins/Vst3Probe.h"

#include <limits>
#include <set>

using namespace orvantide::records;

namespace orvantide::plugins
{
namespace
{
    using discovery::CatalogEntry;

    // The keys that formatDiscoveryCache writes at the top level. A key added to the writer must
    // be added here too, or parseDiscoveryCache refuses the file.
    const std::initializer_list<std::string_view> topLevelKeys{ "schemaVersion",
                                                                "catalogVersion",
                                                                "platform",
                                                                "architecture",
                                                                "entries" };

    // Must name each key that entryObject writes, for the same reason as the top-level list.
    const std::initializer_list<std::string_view> entryKeys{
        "integrationId",    "module",        "name",           "manufacturer",
        "format",           "path",          "source",         "platform",
        "architecture",     "version",       "deprecatedUid",  "uniqueId",
        "qualifiedVersion", "identityToken", "state",          "compatibility",
        "failure",          "araCapable",    "launchVisible",  "loadValidationPermitted",
        "exists",           "size",          "modifiedMillis", "metadataFingerprint"
    };

    // The subset of entryKeys that must be present as text. The numbers, the booleans and
    // metadataFingerprint are missing here because they are read through integerMember and
    // boolMember.
    const std::initializer_list<std::string_view> textKeys{
        "integrationId", "module",        "name",         "manufacturer", "format",           "path",
        "source",        "platform",      "architecture", "version",      "qualifiedVersion", "identityToken",
        "state",         "compatibility", "failure"
    };

    // Gives a complete JSON string with its quotes, ready to be passed to member as the value.
    std::string quoted (const juce::String& text)
    {
        return '"' + escapeJsonText (text, OtherControlBytes::asQuestionMark) + '"';
    }

    // Joins key and value without escaping either, so the value must already be valid JSON: member
    // ("size", "12") gives "size":12, while a text has to go through quoted first. The caller adds
    // the commas.
    std::string member (const char* key, const std::string& value)
    {
        std::string text;
        // The longest key, loadValidationPermitted, takes 23 characters plus two quotes and a
        // colon, 26 in total, so 32 spare bytes avoid a second allocation.
        text.reserve (value.size() + 32);
        text += '"';
        text += key;
        text += "\":";
        text += value;
        return text;
    }

    std::string boolText (bool value) { return value ? "true" : "false"; }

    // Writes one record as a flat object. fromCache, bundleFingerprint and the description's
    // fileOrIdentifier are left out; readDiscoveryCacheEntry sets those itself.
    std::string entryObject (const DiscoveryCacheEntry& entry,
                             const juce::String& platform,
                             const juce::String& architecture)
    {
        const auto& record = entry.record;
        const auto& description = record.description;
        std::string text = "{";
        text += member ("integrationId", quoted (record.integrationId));
        text += ',';
        // Any product other than 0 is written as "edit" and comes back as 1.
        text += member ("module", quoted (record.product == 0 ? "align" : "edit"));
        text += ',';
        text += member ("name", quoted (record.name));
        text += ',';
        text += member ("manufacturer", quoted (record.manufacturer));
        text += ',';
        text += member ("format", quoted (description.pluginFormatName));
        text += ',';
        text += member ("path", quoted (record.path));
        text += ',';
        text +=
            member ("source", quoted (record.source == IntegrationSource::custom ? "custom" : "automatic"));
        text += ',';
        // Platform and architecture are repeated from the file's header in each entry, because the
        // reader refuses an entry that differs from its header.
        text += member ("platform", quoted (platform));
        text += ',';
        text += member ("architecture", quoted (architecture));
        text += ',';
        text += member ("version", quoted (description.version));
        text += ',';
        text += member ("deprecatedUid", std::to_string (description.deprecatedUid));
        text += ',';
        text += member ("uniqueId", std::to_string (description.uniqueId));
        text += ',';
        text += member ("qualifiedVersion", quoted (record.qualifiedVersion));
        text += ',';
        text += member ("identityToken", quoted (record.identityToken));
        text += ',';
        text += member ("state", quoted (integrationStatusName (record.state)));
        text += ',';
        text += member ("compatibility", quoted (compatibilityName (record.compatibility)));
        text += ',';
        text += member ("failure", quoted (record.failure));
        text += ',';
        text += member ("araCapable", boolText (record.araCapable));
        text += ',';
        text += member ("launchVisible", boolText (record.launchVisible));
        text += ',';
        text += member ("loadValidationPermitted", boolText (record.loadValidationPermitted));
        text += ',';
        text += member ("exists", boolText (entry.metadata.exists));
        text += ',';
        text += member ("size", std::to_string (entry.metadata.size));
        text += ',';
        text += member ("modifiedMillis", std::to_string (entry.metadata.modifiedMillis));
        text += ',';
        text += member ("metadataFingerprint", quoted (juce::String (entry.metadata.fingerprint)));
        text += '}';
        return text;
    }

    // Empty when the key is missing or holds another kind of value; a number such as 1 is not
    // taken for true.
    std::optional<bool> boolMember (const JsonValue& object, std::string_view key)
    {
        const auto* value = object.member (key);

        if (value == nullptr || value->kind != JsonValue::Kind::boolean)
            return std::nullopt;

        return value->boolean;
    }

    // Both bounds are inclusive. A missing member and a value out of range give the same empty
    // result, so the caller needs only one test.
    std::optional<std::int64_t>
    integerMember (const JsonValue& object, std::string_view key, std::int64_t lowest, std::int64_t highest)
    {
        const auto value = JsonValue::asInt64 (object.member (key));

        if (! value || *value < lowest || *value > highest)
            return std::nullopt;

        return value;
    }

    // The name may match the row's display name or one of its aliases, but the manufacturer must
    // match one of the vendor keys as well: a right name from another vendor is refused.
    bool matchesNames (const CatalogEntry& row, const juce::String& name, const juce::String& manufacturer)
    {
        const auto nameKey = discovery::normalizeCatalogKey (name.toStdString());
        return (nameKey == discovery::normalizeCatalogKey (row.displayName)
                || discovery::matchesAnyCatalogKey (row.nameAliases, name.toStdString()))
               && discovery::matchesAnyCatalogKey (row.vendorKeys, manufacturer.toStdString());
    }

    // Any one of three matches is enough: the row's whole version text, isInVersionList or
    // sharesMajorVersion. The reader asks this for align rows only.
    bool versionAcceptedForTelva (const CatalogEntry& row, const juce::String& qualifiedVersion)
    {
        return qualifiedVersion
                   == juce::String::fromUTF8 (row.qualifiedVersions.data(),
                                              static_cast<int> (row.qualifiedVersions.size()))
               || isInVersionList (row.qualifiedVersions, qualifiedVersion)
               || sharesMajorVersion (row.qualifiedVersions, qualifiedVersion);
    }

    // Ignores case, so "C:/A.vst3" and "c:/a.vst3" count as one file in a lookup.
    // candidateMatchesCache compares the spelling again, strictly.
    bool namesSameFile (const juce::String& a, const juce::String& b) { return a.equalsIgnoreCase (b); }
} // namespace

// parseDiscoveryCache accepts only a file that carries this name, so changing one of these words
// makes existing files unreadable. Whatever is neither Windows nor macOS counts as "linux".
juce::String cachePlatformName()
{
#if JUCE_WINDOWS
    return "windows";
#elif JUCE_MAC
    return "macos";
#else
    return "linux";
#endif
}

// Set at compile time, so it tells what this build targets, not which processor it runs on. The
// first macro of each pair comes from GCC and Clang, the second from MSVC.
juce::String cacheArchitectureName()
{
#if defined(__x86_64__) || defined(_M_X64)
    return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
    return "arm64";
#else
    return "unknown";
#endif
}

// Platform and architecture should be the results of cachePlatformName and cacheArchitectureName,
// or the text cannot be read back. Limits on the number of entries and duplicates are not tested
// here, though the reader refuses both. An empty list gives "entries":[], which is valid.
std::string formatDiscoveryCache (const std::vector<DiscoveryCacheEntry>& entries,
                                  const juce::String& platform,
                                  const juce::String& architecture)
{
    // The two numbers are compared again in parseDiscoveryCache and must be changed there at the
    // same time.
    std::string text = "{\"schemaVersion\":5,\"catalogVersion\":16,";
    text += member ("platform", quoted (platform));
    text += ',';
    text += member ("architecture", quoted (architecture));
    text += ",\"entries\":[";

    for (std::size_t index = 0; index < entries.size(); ++index)
    {
        if (index > 0)
            text += ',';

        text += entryObject (entries[index], platform, architecture);
    }

    text += "]}";
    return text;
}

// Checks one element in full before building anything from it: first the shape and types, then the
// words with a fixed set of values, then agreement with the catalogue, last the rules between
// state and the other fields. The first failure ends with an empty result, so a returned entry has
// passed them all.
std::optional<DiscoveryCacheEntry> readDiscoveryCacheEntry (const JsonValue& element,
                                                            const juce::String& filePlatform,
                                                            const juce::String& fileArchitecture)
{
    if (! hasOnlyKeys (element, entryKeys))
        return std::nullopt;

    // After the loop the map holds each of textKeys, so the later lookups with [] find a real
    // value instead of quietly inserting an empty one.
    std::map<std::string_view, juce::String> texts;

    for (const auto key : textKeys)
    {
        auto value = readTextMember (element, key, maximumCacheText);

        if (! value)
            return std::nullopt;

        texts[key] = *value;
    }

    constexpr auto int32Low = std::numeric_limits<std::int32_t>::min();
    constexpr auto int32High = std::numeric_limits<std::int32_t>::max();
    constexpr auto int64High = std::numeric_limits<std::int64_t>::max();

    // The two ids may be negative but must fit 32 bits, since they are cast to int below. Size,
    // time and fingerprint must not be negative.
    const auto deprecatedUid = integerMember (element, "deprecatedUid", int32Low, int32High);
    const auto uniqueId = integerMember (element, "uniqueId", int32Low, int32High);
    const auto size = integerMember (element, "size", 0, int64High);
    const auto modifiedMillis = integerMember (element, "modifiedMillis", 0, int64High);
    const auto fingerprint = integerMember (element, "metadataFingerprint", 0, int64High);
    const auto araCapable = boolMember (element, "araCapable");
    const auto launchVisible = boolMember (element, "launchVisible");
    const auto loadValidationPermitted = boolMember (element, "loadValidationPermitted");
    const auto exists = boolMember (element, "exists");

    if (! deprecatedUid || ! uniqueId || ! size || ! modifiedMillis || ! fingerprint || ! araCapable
        || ! launchVisible || ! loadValidationPermitted || ! exists)
        return std::nullopt;

    if (texts["platform"] != filePlatform || texts["architecture"] != fileArchitecture)
        return std::nullopt;

    // These references stay valid during the later [] lookups, as a std::map does not move its
    // elements.
    const auto& source = texts["source"];
    const auto& module = texts["module"];

    if ((source != "automatic" && source != "custom") || (module != "align" && module != "edit"))
        return std::nullopt;

    const auto state = integrationStateFromName (texts["state"]);
    const auto compatibility = compatibilityFromName (texts["compatibility"]);

    // integrationStateFromName can answer none for the word "none" itself, so none from any other
    // word is treated as an unknown state and refused.
    if ((state == IntegrationState::none && texts["state"] != "none") || ! compatibility)
        return std::nullopt;

    // The catalogue has the last word over the file. Visibility and permission to load must equal
    // the row's explicitTarget and checkAraFactory, so editing the file cannot grant either, and a
    // catalogue change in these fields makes older entries unreadable.
    const auto* row = discovery::findWindowsCatalogEntry (texts["integrationId"].toStdString());

    if (row == nullptr || module != (row->product == 0 ? "align" : "edit")
        || ! matchesNames (*row, texts["name"], texts["manufacturer"])
        || discovery::normalizeCatalogKey (texts["format"].toStdString())
               != discovery::normalizeCatalogKey (row->format)
        || *launchVisible != row->explicitTarget || *loadValidationPermitted != row->checkAraFactory)
        return std::nullopt;

    const bool usable = state == IntegrationState::supported || state == IntegrationState::ready;

    if ((usable || state == IntegrationState::experimental || state == IntegrationState::unsupportedVersion)
        && row->product == discovery::CatalogProduct::align
        && ! versionAcceptedForTelva (*row, texts["qualifiedVersion"]))
        return std::nullopt;

    // A supported or ready entry needs a row that is not experimental and has its ARA factory
    // checked, an ARA-capable record and at least one id. With deprecatedUid 0 and uniqueId 77 it
    // passes; with both 0 it is refused.
    if (usable
        && (row->experimental || ! row->checkAraFactory || ! *araCapable
            || (*deprecatedUid == 0 && *uniqueId == 0)))
        return std::nullopt;

    // Works in one direction only: the experimental state needs an experimental row, but such a
    // row may also carry other states, such as none.
    if (state == IntegrationState::experimental && ! row->experimental)
        return std::nullopt;

    DiscoveryCacheEntry entry;
    auto& record = entry.record;
    record.integrationId = texts["integrationId"];
    record.product = module == "align" ? 0 : 1;
    record.reserved = 0;
    record.name = texts["name"];
    record.manufacturer = texts["manufacturer"];
    record.path = texts["path"];
    record.source = source == "custom" ? IntegrationSource::custom : IntegrationSource::automatic;
    record.qualifiedVersion = texts["qualifiedVersion"];
    record.state = state;
    record.compatibility = *compatibility;
    record.failure = texts["failure"];
    record.identityToken = texts["identityToken"];
    record.launchVisible = *launchVisible;
    record.loadValidationPermitted = *loadValidationPermitted;
    // Marks the record as read from the file, not freshly examined; the bundle fingerprint starts
    // at 0 because the file does not hold it.
    record.fromCache = true;
    record.bundleFingerprint = 0;
    record.description.name = record.name;
    record.description.manufacturerName = record.manufacturer;
    record.description.pluginFormatName = texts["format"];
    record.description.version = texts["version"];
    record.description.deprecatedUid = static_cast<int> (*deprecatedUid);
    record.description.uniqueId = static_cast<int> (*uniqueId);
    // Derived again from the bundle's path, so the module file has no key of its own that could
    // disagree with the path.
    record.description.fileOrIdentifier = moduleFileForBundle (record.path);
    // An entry with an unsupported version counts as ARA-capable even when the file says false.
    record.araCapable = state == IntegrationState::unsupportedVersion || *araCapable;
    record.description.hasARAExtension = record.araCapable;

    entry.metadata.exists = *exists;
    entry.metadata.size = *size;
    entry.metadata.modifiedMillis = *modifiedMillis;
    // The range check above excluded negative values, so the cast to unsigned keeps the number as
    // it is.
    entry.metadata.fingerprint = static_cast<std::uint64_t> (*fingerprint);
    return entry;
}

// Returns nothing for text that does not parse, for another schema or catalogue version, for
// another platform or architecture and for any refused entry. A caller must therefore tell an
// empty result from contents with no entries, which is a valid file.
std::optional<DiscoveryCacheContents> parseDiscoveryCache (std::string_view text)
{
    const auto document = JsonValue::parseDocument (text);

    if (! document || ! hasOnlyKeys (*document, topLevelKeys))
        return std::nullopt;

    const auto schema = JsonValue::asInt64 (document->member ("schemaVersion"));
    const auto catalogVersion = JsonValue::asInt64 (document->member ("catalogVersion"));
    const auto platform = readTextMember (*document, "platform", maximumCacheText);
    const auto architecture = readTextMember (*document, "architecture", maximumCacheText);
    const auto* entries = document->member ("entries");

    // schema and catalogVersion are optionals, and an empty one differs from any number, so a
    // missing version is refused here too. The null test must come before entries is followed.
    if (schema != 5 || catalogVersion != 16 || ! platform || ! architecture || entries == nullptr
        || entries->kind != JsonValue::Kind::array || entries->elements.size() > maximumCacheEntries)
        return std::nullopt;

    if (*platform != cachePlatformName() || *architecture != cacheArchitectureName())
        return std::nullopt;

    DiscoveryCacheContents contents;
    contents.platform = *platform;
    contents.architecture = *architecture;
    std::set<juce::String> seen;

    for (const auto& element : entries->elements)
    {
        auto entry = readDiscoveryCacheEntry (element, *platform, *architecture);

        if (! entry)
            return std::nullopt;

        // One bundle may appear once as custom and once as automatic, but not twice with the same
        // id, path and source. The line breaks keep the parts apart: "ab" with "c" does not give
        // the same key as "a" with "bc".
        const auto key = entry->record.integrationId + "\n" + entry->record.path + "\n"
                         + (entry->record.source == IntegrationSource::custom ? "custom" : "automatic");

        if (! seen.insert (key).second)
            return std::nullopt;

        contents.entries.push_back (std::move (*entry));
    }

    return contents;
}

// Searches in order and returns the first match, or null. The pointer leads into the caller's
// vector, so it is valid only until that vector is changed or destroyed.
const DiscoveryCacheEntry* findCacheEntry (const std::vector<DiscoveryCacheEntry>& entries,
                                           const CatalogEntry& row,
                                           const juce::String& candidatePath,
                                           std::uint8_t source)
{
    const auto id =
        juce::String::fromUTF8 (row.integrationId.data(), static_cast<int> (row.integrationId.size()));

    for (const auto& entry : entries)
        if (entry.record.integrationId == id && entry.record.source == source
            && namesSameFile (entry.record.path, candidatePath))
            return &entry;

    return nullptr;
}

// True only when the stored result still describes the bundle: an entry exists, its path is
// spelled exactly like the candidate's, and its metadata equals the current metadata. A path that
// differs only in case is found but still gives false.
bool candidateMatchesCache (const std::vector<DiscoveryCacheEntry>& entries,
                            const CatalogEntry& row,
                            const juce::String& candidatePath,
                            std::uint8_t source,
                            const BundleMetadata& current)
{
    const auto* entry = findCacheEntry (entries, row, candidatePath, source);
    return entry != nullptr && entry->record.path == candidatePath && entry->metadata == current;
}
} // namespace orvantide::plugins
