/*
 * Turns catalog rows, plug-in descriptions and files on disk into the texts and numbers that
 * discovery stores and compares. For a candidate path, bundleMetadata has bundleSignature describe
 * it as text and reduces that text with discoveryHash; descriptionFingerprint uses the same hash
 * on description fields. buildIntegrationStatuses walks the catalog, takes over the matching
 * published records and fills each gap with makePlaceholderRecord. No state is kept between calls,
 * so the bundle functions report the file system as it is at that moment.
 */
#include "plugins/IntegrationRecord.h"

#include "platform/Vst3ModuleConventions.h"
#include "plugins/BundleFile.h"
#include "plugins/IntegrationCatalog.h"
#include "plugins/Vst3Probe.h"

#include <algorithm>
#include <array>

namespace orvantide::plugins
{
namespace
{
    // Indexed by the numeric value of IntegrationState, so the order must follow the enum: value 3
    // gives "supported". Both directions of the conversion use this table, so after a changed
    // spelling an already stored text reads back as none.
    constexpr std::array<const char*, 8> stateNames{ "none",       "notDetected",  "detectedUnqualified",
                                                     "supported",  "experimental", "unsupportedVersion",
                                                     "loadFailed", "ready" };

    // Indexed by IntegrationCompatibility in the same way: value 2 gives "degraded". A new enum
    // value needs an entry here at the same position.
    constexpr std::array<const char*, 4> compatibilityNames{ "unknown",
                                                             "compatible",
                                                             "degraded",
                                                             "rejected" };

    /** Files of a bundle's module folder that take part in its signature. */
    constexpr int signatureFileLimit = 16;

    juce::String textOf (std::string_view view)
    {
        // A view need not end in a zero byte, so its length is passed along.
        return juce::String::fromUTF8 (view.data(), static_cast<int> (view.size()));
    }

    // Describes a file without reading its content: "a.vst3" with 10 bytes, modified at
    // millisecond 5, gives "executable:a.vst3:10:5".
    juce::String executableLine (const juce::File& file)
    {
        return "executable:" + file.getFileName() + ":" + juce::String (file.getSize()) + ":"
               + juce::String (file.getLastModificationTime().toMilliseconds());
    }

    juce::String folderSignature (const juce::File& folder)
    {
        const auto contents = folder.getChildFile ("Contents");
        // A plain Info.plist of at most 64 KiB takes part; a FIFO, device or huge file there is
        // never read (nor waited on), and the signature is then the one of a bundle without it.
        const auto infoPlist = readBundleFile (
            contents.getChildFile ("Info.plist"),
            "the bundle is inspected as usual, its fingerprint taken from its folder path instead");
        // The folder path as fallback keeps two bundles without a readable Info.plist from sharing
        // a signature.
        auto signature =
            infoPlist.status == BundleFileText::Status::read ? infoPlist.text : folder.getFullPathName();

        const auto moduleFolder = contents.getChildFile (orvantide::platform::vst3ArchitectureFolderName());
        auto files =
            moduleFolder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::no);

        // The file system may list files in any order. Sorting by full path before the cut below
        // picks the same files in the same order each time; otherwise an unchanged bundle could
        // get a new fingerprint.
        std::sort (files.begin(),
                   files.end(),
                   [] (const juce::File& a, const juce::File& b)
                   { return a.getFullPathName().toStdString() < b.getFullPathName().toStdString(); });

        // With 20 files, the first 16 in sorted order take part and the other 4 leave the
        // signature unchanged. A missing or empty module folder adds no lines.
        for (int i = 0; i < std::min (files.size(), signatureFileLimit); ++i)
            signature += "\n" + executableLine (files.getReference (i));

        return signature;
    }
} // namespace

juce::String integrationStatusName (IntegrationState state)
{
    // A number cast to the enum can lie beyond the table, so the index is checked before the
    // lookup.
    const auto index = static_cast<std::size_t> (state);
    return index < stateNames.size() ? stateNames[index] : "none";
}

IntegrationState integrationStateFromName (const juce::String& text)
{
    for (std::size_t i = 0; i < stateNames.size(); ++i)
        if (text == stateNames[i])
            return static_cast<IntegrationState> (i);

    // An unknown text and the text "none" give the same result, so a caller cannot tell them
    // apart.
    return IntegrationState::none;
}

juce::String compatibilityName (IntegrationCompatibility value)
{
    const auto index = static_cast<std::size_t> (value);
    return index < compatibilityNames.size() ? compatibilityNames[index] : "unknown";
}

std::optional<IntegrationCompatibility> compatibilityFromName (const juce::String& text)
{
    for (std::size_t i = 0; i < compatibilityNames.size(); ++i)
        if (text == compatibilityNames[i])
            return static_cast<IntegrationCompatibility> (i);

    // Unlike the state lookup, this keeps an unrecognised text apart from the valid text
    // "unknown", which returns a value.
    return std::nullopt;
}

std::uint64_t discoveryHash (const juce::String& text)
{
    std::uint64_t hash = 1469598103934665603ull;

    for (const char c : text.toStdString())
    {
        // Without the cast, a byte such as 0xC3 would be sign-extended where char is signed and
        // would flip the upper bits too, giving another hash for non-ASCII text.
        hash ^= static_cast<unsigned char> (c);
        hash *= 1099511628211ull;
    }

    // The result lies between 0 and 2^63 - 1, so it also fits a signed 64-bit integer.
    return hash & 0x7fffffffffffffffull;
}

juce::String descriptionFingerprint (const juce::PluginDescription& description)
{
    // The line feeds mark the field borders: name "ab" with maker "c" and name "a" with maker "bc"
    // would otherwise hash the same text.
    const auto hash = discoveryHash (description.name + "\n" + description.manufacturerName + "\n"
                                     + description.version + "\n" + description.fileOrIdentifier);
    return juce::String (static_cast<juce::uint64> (hash));
}

// Leaves state and compatibility at their defaults, none and unknown; the caller sets what it
// knows.
IntegrationRecord makePlaceholderRecord (const orvantide::discovery::CatalogEntry& row,
                                         const juce::String& path,
                                         std::uint8_t source)
{
    IntegrationRecord record;
    record.integrationId = textOf (row.integrationId);
    record.product = row.product;
    record.reserved = 0;
    record.name = textOf (row.displayName);
    record.manufacturer = textOf (row.vendor);
    record.path = path;
    record.source = source;
    record.launchVisible = row.explicitTarget;
    record.loadValidationPermitted = row.checkAraFactory;
    record.description.name = record.name;
    record.description.manufacturerName = record.manufacturer;
    record.description.pluginFormatName = textOf (row.format);
    record.description.fileOrIdentifier = moduleFileForBundle (path);
    // No module has been read at this point. With false here, the factory source of
    // ProbeProgramInspector answers with an error instead of starting a probe.
    record.description.hasARAExtension = false;
    return record;
}

juce::String bundleSignature (const juce::String& path)
{
    // juce::File expects an absolute path, so any other text stands for itself and the disk is not
    // touched.
    if (! juce::File::isAbsolutePath (path))
        return path;

    const juce::File file (path);

    if (file.isDirectory())
        return folderSignature (file);

    if (file.existsAsFile())
        return file.getFullPathName() + "\n" + executableLine (file);

    // An absolute path with neither a folder nor a file behind it also stands for itself.
    return path;
}

BundleMetadata bundleMetadata (const juce::String& path)
{
    // The default value has exists false and zeros elsewhere, so the metadata of any two missing
    // paths compare equal.
    if (! juce::File::isAbsolutePath (path) || ! juce::File (path).exists())
        return {};

    const juce::File file (path);
    BundleMetadata metadata;
    metadata.exists = true;
    // A folder reports size 0; changes inside it show through the fingerprint instead.
    metadata.size = file.isDirectory() ? 0 : std::max<std::int64_t> (0, file.getSize());
    metadata.modifiedMillis = file.getLastModificationTime().toMilliseconds();
    metadata.fingerprint = discoveryHash (bundleSignature (path));
    return metadata;
}

std::vector<IntegrationRecord> buildIntegrationStatuses (
    const std::vector<IntegrationRecord>& published,
    const std::function<std::optional<juce::String> (const juce::String&)>& customLocationFor)
{
    using namespace orvantide::discovery;
    std::vector<IntegrationRecord> statuses;

    for (const auto& row : integrationCatalog)
    {
        // Lets one row through for each integration, so its macOS and Windows rows do not produce
        // two status entries.
        if (! isOnlyCatalogEntryForPlatform (row, CatalogPlatform::windows))
            continue;

        const auto id = textOf (row.integrationId);
        bool found = false;

        for (const auto& record : published)
        {
            // Several published records may share an id; all are kept, in their published order.
            // Records with an empty id, or an id that no catalog row carries, do not reach the
            // result.
            if (record.integrationId.isNotEmpty() && record.integrationId == id)
            {
                statuses.push_back (record);
                found = true;
            }
        }

        if (found)
            continue;

        // Calling an empty std::function throws, so it is tested first. The location is looked up
        // only for integrations without a published record.
        const auto customLocation = customLocationFor ? customLocationFor (id) : std::nullopt;
        auto placeholder = makePlaceholderRecord (
            row, {}, customLocation ? IntegrationSource::custom : IntegrationSource::automatic);
        placeholder.state = IntegrationState::notDetected;
        placeholder.failure = "No qualified installation was found in the bounded locations.";

        // Set after the record was built from an empty path, so description.fileOrIdentifier does
        // not follow this location.
        if (customLocation)
            placeholder.path = *customLocation;

        statuses.push_back (placeholder);
    }

    return statuses;
}
} // namespace orvantide::plugins
