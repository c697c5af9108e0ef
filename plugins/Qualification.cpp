/*
 * Decides whether a found plug-in belongs to a catalog row and how far its installed version is
 * accepted, then turns that verdict into a record. qualifyDescription builds a PluginIdentity,
 * uses integrationQualification to find the row, settles the version against that row and asks
 * integrationQualification again with the settled version. makeFoundRecord copies the verdict into
 * an IntegrationRecord. validateAraFactory can then test the plug-in's real ARA factory, and
 * applyAraFactoryOutcome writes that result over the record, so it must run after makeFoundRecord.
 * Version lists are texts with "|" between the entries.
 */
#include "plugins/Qualification.h"

#include "ara/port/AraFactory.h"
#include "platform/VersionResource.h"
#include "plugins/Vst3Probe.h"

#include <mutex>
#include <vector>

namespace orvantide::plugins
{
using orvantide::discovery::CatalogEntry;
using orvantide::discovery::normalizeCatalogKey;

namespace
{
    std::string_view viewOf (const std::string& text) { return text; }

    std::string normalised (const juce::String& text) { return normalizeCatalogKey (text.toStdString()); }

    juce::String textOf (std::string_view view)
    {
        return juce::String::fromUTF8 (view.data(), static_cast<int> (view.size()));
    }

    // Splits a "|" list and skips empty entries: "5.4.2||5.4.3" gives "5.4.2" and "5.4.3". The
    // entries are views into the caller's text, which must outlive them.
    std::vector<std::string_view> versionEntries (std::string_view list)
    {
        std::vector<std::string_view> entries;

        while (! list.empty())
        {
            const auto bar = list.find ('|');
            const auto entry = list.substr (0, bar);

            if (! entry.empty())
                entries.push_back (entry);

            // The last entry has no bar after it. Without this exit, npos + 1 would wrap to 0,
            // nothing would be removed and the loop would never end.
            if (bar == std::string_view::npos)
                break;

            list.remove_prefix (bar + 1);
        }

        return entries;
    }

    // The digits before the first dot, or the whole text when it has no dot: "5.4.2" gives "5",
    // while "v5.1", ".5" and "" give nothing. The result is compared as text, so "05" and "5" are
    // different majors.
    std::optional<std::string_view> majorNumberOf (std::string_view version)
    {
        const auto major = version.substr (0, version.find ('.'));

        if (major.empty())
            return std::nullopt;

        for (const char c : major)
            if (c < '0' || c > '9')
                return std::nullopt;

        return major;
    }

    /** A token that names an identity, as opposed to a path or a short stand-in. */
    bool isIdentityShaped (const juce::String& token)
    {
        // The token that stands in for absent version information has dots and is no path, so it
        // passes this test and is compared like a real identity.
        return token.getNumBytesAsUTF8() >= 4 && (token.containsChar ('.') || token.containsChar ('|'))
               && ! token.startsWithChar ('/') && ! token.startsWithChar ('\\')
               && ! juce::File::isAbsolutePath (token); // a module path ("C:\\...") is no identity
    }

    std::optional<VersionResourceInfo>
    versionInfoOf (const juce::String& candidatePath,
                   const orvantide::platform::IVersionResourceReader& reader)
    {
        return readVersionResource (candidatePath, reader);
    }

    QualificationVerdict verdictWithoutRow (const PluginIdentity& identity)
    {
        QualificationVerdict verdict;

        if (identity.araDeclared)
        {
            verdict.state = IntegrationState::detectedUnqualified;
            verdict.compatibility = IntegrationCompatibility::rejected;
            verdict.message = "An ARA plugin was detected outside the explicit P05 catalog.";
        }

        return verdict;
    }

    // Takes the verdict by value, so the row, ARA flag and version text filled in so far survive
    // the rejection.
    QualificationVerdict rejected (QualificationVerdict verdict, IntegrationState state, const char* message)
    {
        verdict.state = state;
        verdict.compatibility = IntegrationCompatibility::rejected;
        verdict.message = message;
        return verdict;
    }
} // namespace

bool isInVersionList (std::string_view list, const juce::String& version)
{
    const auto wanted = version.toStdString();

    for (const auto entry : versionEntries (list))
        if (entry == viewOf (wanted))
            return true;

    return false;
}

bool sharesMajorVersion (std::string_view list, const juce::String& version)
{
    // This copy must stay alive for the whole function, because the major number is a view into
    // it.
    const auto text = version.toStdString();
    const auto major = majorNumberOf (text);

    if (! major)
        return false;

    for (const auto entry : versionEntries (list))
        if (majorNumberOf (entry) == major)
            return true;

    return false;
}

juce::String normaliseVersionText (const juce::String& text)
{
    return text.removeCharacters (" ").replaceCharacter (',', '.');
}

std::optional<juce::String> versionResourceMatches (const juce::String& candidatePath,
                                                    std::string_view entry,
                                                    const orvantide::platform::IVersionResourceReader& reader)
{
    // An absolute path is required before a juce::File is built from it, since juce::File expects
    // one. A folder passes exists() as well as a file does.
    if (entry.empty() || ! juce::File::isAbsolutePath (candidatePath)
        || ! juce::File (candidatePath).exists())
        return std::nullopt;

    const auto info = versionInfoOf (candidatePath, reader);

    if (! info)
        return std::nullopt;

    const auto wanted = textOf (entry);

    if (info->fileVersion == wanted || normaliseVersionText (info->fileVersion) == wanted)
        return wanted;

    return std::nullopt;
}

bool matchesCatalogIdentity (const CatalogEntry& row, const PluginIdentity& identity)
{
    if (normalizeCatalogKey (row.format) != normalised (identity.format))
        return false;

    if (! orvantide::discovery::matchesAnyCatalogKey (row.nameAliases, identity.name.toStdString())
        || ! orvantide::discovery::matchesAnyCatalogKey (row.vendorKeys, identity.vendor.toStdString()))
        return false;

    // A token shaped like an identity must equal the row's identity, even when name and vendor
    // already match. A path or short token says nothing about identity, so format, name and vendor
    // decide alone.
    if (isIdentityShaped (identity.identityToken))
        return normalised (identity.identityToken) == normalizeCatalogKey (row.identity);

    return true;
}

bool matchesAnyWindowsCatalogEntry (const juce::PluginDescription& description,
                                    const juce::String& candidatePath,
                                    const orvantide::platform::IVersionResourceReader& reader)
{
    PluginIdentity identity;
    identity.name = description.name;
    identity.vendor = description.manufacturerName;
    identity.version = description.version;
    identity.format = description.pluginFormatName;

    const auto info = versionInfoOf (candidatePath, reader);
    // Without version information the token falls back to the description's file. An absolute path
    // is not identity-shaped, so such a module can still match here by name and vendor, which
    // qualifyDescription's own token does not allow.
    identity.identityToken = info ? info->identity : description.fileOrIdentifier;

    for (const auto& row : orvantide::discovery::integrationCatalog)
        if (row.platform == orvantide::discovery::CatalogPlatform::windows
            && matchesCatalogIdentity (row, identity))
            return true;

    return false;
}

bool matchesAnyWindowsCatalogEntry (const juce::PluginDescription& description,
                                    const juce::String& candidatePath)
{
    return matchesAnyWindowsCatalogEntry (description, candidatePath, moduleVersionReader());
}

QualificationVerdict
integrationQualification (const PluginIdentity& identity, std::uint8_t platform, bool architectureQualified)
{
    const CatalogEntry* row = nullptr;

    // The first matching row wins, so catalog order matters when two rows could match. The loop
    // variable must stay a reference, because the verdict carries this pointer out of the
    // function.
    for (const auto& candidate : orvantide::discovery::integrationCatalog)
    {
        if (candidate.platform == platform && matchesCatalogIdentity (candidate, identity))
        {
            row = &candidate;
            break;
        }
    }

    if (row == nullptr)
        return verdictWithoutRow (identity);

    QualificationVerdict verdict;
    verdict.row = row;
    verdict.araDeclared = identity.araDeclared;
    // Until the version is accepted this holds the row's whole list, so a rejected verdict shows
    // what was qualified instead of what is installed.
    verdict.qualifiedVersion = textOf (row->qualifiedVersions);

    if (! architectureQualified)
        return rejected (verdict,
                         IntegrationState::unsupportedVersion,
                         "This integration is not qualified for the current architecture.");

    if (! identity.araDeclared)
        return rejected (verdict,
                         IntegrationState::detectedUnqualified,
                         "The exact plugin identity was found, but it did not declare ARA capability.");

    const bool exact = isInVersionList (row->qualifiedVersions, identity.version);

    // For this product alone the version can reject: with "5.4.2" listed, "5.6" passes through its
    // shared major and "6.0" fails. An empty version fails too, as it equals no entry and has no
    // major. Other products go on with whatever version they have.
    if (row->product == orvantide::discovery::CatalogProduct::align && ! exact
        && ! sharesMajorVersion (row->qualifiedVersions, identity.version))
        return rejected (verdict,
                         IntegrationState::unsupportedVersion,
                         "This installed version has not been qualified for Orvantide.");

    // From here on the field means the installed version, which applyAraFactoryOutcome later
    // compares with the row's list. An unknown version leaves the list text in place.
    if (identity.version.isNotEmpty())
        verdict.qualifiedVersion = identity.version;

    verdict.compatibility = IntegrationCompatibility::compatible;
    verdict.state = row->experimental ? IntegrationState::experimental : IntegrationState::supported;

    if (row->experimental)
        verdict.message = "Identified on the recorded setup; this editor is not a production choice.";
    else if (exact)
        verdict.message = "Exact identity and qualified version matched repository evidence.";
    else
        verdict.message = "Tested editor; this installed version differs from the tested "
                          + textOf (row->qualifiedVersions) + ".";

    return verdict;
}

QualificationVerdict qualifyDescription (const juce::PluginDescription& description,
                                         const juce::String& candidatePath,
                                         const orvantide::platform::IVersionResourceReader& reader)
{
    const auto info = versionInfoOf (candidatePath, reader);

    PluginIdentity identity;
    identity.name = description.name;
    identity.vendor = description.manufacturerName;
    identity.format = description.pluginFormatName;
    identity.version = description.version;
    identity.identityToken = info ? info->identity : juce::String (missingBundleIdentifier);
    // A catalog match counts as an ARA declaration, so a description whose flag is unset is not
    // turned away before its factory can be checked.
    identity.araDeclared =
        description.hasARAExtension || matchesAnyWindowsCatalogEntry (description, candidatePath, reader);

    // This first pass serves to find the row, whose version list is needed to settle the version.
    // It judges with the version the description reports, and that verdict stands when there is no
    // row or its list is empty.
    auto verdict = integrationQualification (identity, orvantide::discovery::CatalogPlatform::windows, true);

    if (verdict.row == nullptr || verdict.row->qualifiedVersions.empty())
        return verdict;

    std::optional<juce::String> settled;

    // Stops at the first entry equal to the module's file version; the assignment inside the
    // condition is intended.
    for (const auto entry : versionEntries (verdict.row->qualifiedVersions))
        if ((settled = versionResourceMatches (candidatePath, entry, reader)))
            break;

    // A listed entry comes first, then the module's own file version with spaces removed and
    // commas turned into dots. If the module gives neither, the description's version stays.
    if (settled)
        identity.version = *settled;
    else if (info && info->fileVersion.isNotEmpty())
        identity.version = normaliseVersionText (info->fileVersion);

    // The version takes no part in matching a row, so this pass finds the same row again and
    // changes only what depends on the version: state, compatibility, version text and message.
    return integrationQualification (identity, orvantide::discovery::CatalogPlatform::windows, true);
}

QualificationVerdict qualifyDescription (const juce::PluginDescription& description,
                                         const juce::String& candidatePath)
{
    return qualifyDescription (description, candidatePath, moduleVersionReader());
}

IntegrationRecord makeFoundRecord (const juce::PluginDescription& description,
                                   const CatalogEntry& row,
                                   const QualificationVerdict& verdict,
                                   std::uint8_t source,
                                   const juce::String& path)
{
    IntegrationRecord record;
    record.description = description;
    record.name = description.name;
    record.manufacturer = description.manufacturerName;
    record.path = path;
    record.araCapable = verdict.araDeclared;
    record.integrationId = textOf (row.integrationId);
    record.product = row.product;
    record.reserved = 0;
    record.state = verdict.state;
    record.compatibility = verdict.compatibility;
    record.qualifiedVersion = verdict.qualifiedVersion;
    // Holds the verdict's message for accepted plug-ins too, so a filled failure text does not by
    // itself mean rejection; state and compatibility tell that.
    record.failure = verdict.message;
    record.source = source;
    // This is a fingerprint of the description, not the identityToken of PluginIdentity that was
    // matched against the catalog.
    record.identityToken = descriptionFingerprint (description);
    record.bundleFingerprint = bundleMetadata (path).fingerprint;
    record.launchVisible = row.explicitTarget;
    record.loadValidationPermitted = row.checkAraFactory;
    return record;
}

namespace
{
    /** Holds the answer of an asynchronous factory creation; an answer after the wait has ended
        is dropped. */
    struct FactoryAnswer
    {
        std::mutex lock;
        bool closed = false;
        std::optional<orvantide::araport::AraFactoryResult> result;
    };

    // Name and maker must match the row for every product. The version is ignored for the edit
    // product; for others it must be listed or share a major, so with "2.1" listed, "2.3" passes
    // and "3.0" does not.
    bool factoryMatchesRow (const orvantide::araport::AraFactoryWrapper& factory, const CatalogEntry& row)
    {
        const auto version = factory.version();

        return normalised (factory.pluginName()) == normalizeCatalogKey (row.araFactoryName)
               && orvantide::discovery::matchesAnyCatalogKey (row.vendorKeys,
                                                              factory.manufacturerName().toStdString())
               && (row.product == orvantide::discovery::CatalogProduct::edit
                   || isInVersionList (row.araFactoryVersions, version)
                   || sharesMajorVersion (row.araFactoryVersions, version));
    }
} // namespace

bool validateAraFactory (orvantide::araport::IAraFactorySource& format,
                         const juce::PluginDescription& description,
                         const CatalogEntry& row,
                         juce::String& message)
{
    message.clear();

    if (! row.checkAraFactory || row.araPluginClass.empty())
        return true;

    // Works on a copy, because the VST3 source refuses a description without the ARA flag and
    // looks the factory class up by the description's name, which here must be the row's class
    // name.
    auto factoryDescription = description;
    factoryDescription.hasARAExtension = true;
    factoryDescription.name = textOf (row.araPluginClass);

    if (! juce::File::isAbsolutePath (factoryDescription.fileOrIdentifier)
        || ! juce::File (factoryDescription.fileOrIdentifier).existsAsFile())
    {
        message = "The plug-in's code file could not be found, so its ARA factory was not created.";
        return false;
    }

    // Shared with the callback, so an answer that comes after this function has returned still
    // finds a live lock and flag.
    auto answer = std::make_shared<FactoryAnswer>();

    format.createAraFactoryAsync (factoryDescription,
                                  [answer] (orvantide::araport::AraFactoryResult result)
                                  {
                                      const std::scoped_lock lock (answer->lock);

                                      if (! answer->closed)
                                          answer->result = std::move (result);
                                  });

    std::optional<orvantide::araport::AraFactoryResult> result;
    {
        // There is no waiting: the source must answer before createAraFactoryAsync returns, as
        // Vst3AraFactorySource does. Closing and taking the result under one lock leaves no gap in
        // which a late answer could slip in.
        const std::scoped_lock lock (answer->lock);
        answer->closed = true;
        result = std::move (answer->result);
    }

    if (result && result->araFactory.get() != nullptr)
    {
        if (factoryMatchesRow (result->araFactory, row))
            return true;

        message = "The ARA factory identity/version did not match the qualified integration. Observed "
                  + result->araFactory.pluginName() + " " + result->araFactory.version() + ".";
        return false;
    }

    if (result && result->errorMessage.isNotEmpty())
        message = result->errorMessage;

    // A source may answer with neither factory nor error text, as the VST3 one does when no
    // matching class yields a usable factory; the caller still gets a reason.
    if (message.isEmpty())
        message = "The expected ARA factory could not be created.";

    return false;
}

void applyAraFactoryOutcome (IntegrationRecord& record,
                             const CatalogEntry& row,
                             bool validated,
                             const juce::String& message)
{
    // Success raises the ARA flags and leaves the verdict's state, compatibility and message as
    // they were.
    if (validated)
    {
        record.araCapable = true;
        record.description.hasARAExtension = true;
        return;
    }

    // An unlisted version is blamed before the factory is. With "5.4.2" listed, an installed "5.6"
    // that was accepted by its major ends as unsupportedVersion, while "5.4.2" itself ends as
    // loadFailed below.
    if (row.product == orvantide::discovery::CatalogProduct::align
        && ! isInVersionList (row.qualifiedVersions, record.qualifiedVersion))
    {
        record.state = IntegrationState::unsupportedVersion;
        record.compatibility = IntegrationCompatibility::rejected;
        record.failure = "This installed version has not been qualified for Orvantide.";
        return;
    }

    record.state = IntegrationState::loadFailed;
    record.compatibility = IntegrationCompatibility::rejected;
    record.araCapable = false;
    record.description.hasARAExtension = false;
    record.failure =
        "The exact product/version was found, but its expected ARA factory could not be validated. "
        + message;
}
} // namespace orvantide::plugins
