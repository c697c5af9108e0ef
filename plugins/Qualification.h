#pragma once

#include "plugins/IntegrationCatalog.h"
#include "plugins/IntegrationRecord.h"

#include <optional>

namespace orvantide::platform
{
class IVersionResourceReader;
}

namespace orvantide::araport
{
class IAraFactorySource;
}

namespace orvantide::plugins
{
/** What qualification compares with the catalog. */
struct PluginIdentity
{
    juce::String name;
    juce::String vendor;
    juce::String identityToken; // normally company, "|" and module file name from the version information
    juce::String version;
    juce::String format;
    bool araDeclared = false; // declared ARA, or matches a Windows catalog identity
};

/** The catalog's verdict on one identity. */
struct QualificationVerdict
{
    const orvantide::discovery::CatalogEntry* row = nullptr;
    IntegrationState state = IntegrationState::none;
    IntegrationCompatibility compatibility = IntegrationCompatibility::unknown;
    bool araDeclared = false;
    juce::String qualifiedVersion;
    juce::String message;
};

/** The token a plug-in gets when its module has no version information. */
inline constexpr const char* missingBundleIdentifier = "missing.bundle.identifier";

/** Qualifies one description found at a candidate path: identity from the module's version
    information, the version settled against the matched row's qualified versions. [scan thread] */
QualificationVerdict qualifyDescription (const juce::PluginDescription& description,
                                         const juce::String& candidatePath);
QualificationVerdict qualifyDescription (const juce::PluginDescription& description,
                                         const juce::String& candidatePath,
                                         const orvantide::platform::IVersionResourceReader& reader);

/** The catalog verdict for an identity on a platform; discovery passes Windows and true. */
QualificationVerdict
integrationQualification (const PluginIdentity& identity, std::uint8_t platform, bool architectureQualified);

/** The record of a qualified description. */
IntegrationRecord makeFoundRecord (const juce::PluginDescription& description,
                                   const orvantide::discovery::CatalogEntry& row,
                                   const QualificationVerdict& verdict,
                                   std::uint8_t source,
                                   const juce::String& path);

/** Creates the plug-in's ARA factory through the source and checks its name, maker and version
    against the row; false with the reason in message (cleared first). Rows without a factory
    check pass without loading anything. Loads the plug-in into this process. [scan thread] */
bool validateAraFactory (orvantide::araport::IAraFactorySource& format,
                         const juce::PluginDescription& description,
                         const orvantide::discovery::CatalogEntry& row,
                         juce::String& message);

/** Applies the outcome of validateAraFactory to a found record of the row's integration. */
void applyAraFactoryOutcome (IntegrationRecord& record,
                             const orvantide::discovery::CatalogEntry& row,
                             bool validated,
                             const juce::String& message);

bool matchesCatalogIdentity (const orvantide::discovery::CatalogEntry& row, const PluginIdentity& identity);

bool matchesAnyWindowsCatalogEntry (const juce::PluginDescription& description,
                                    const juce::String& candidatePath);
bool matchesAnyWindowsCatalogEntry (const juce::PluginDescription& description,
                                    const juce::String& candidatePath,
                                    const orvantide::platform::IVersionResourceReader& reader);

/** Some entry of the "|" list equals the version byte for byte. */
bool isInVersionList (std::string_view list, const juce::String& version);

/** The version has a major number and some entry of the list has the same one. */
bool sharesMajorVersion (std::string_view list, const juce::String& version);

/** Every space removed, every "," turned into ".": "5, 4, 2, 6" gives "5.4.2.6". */
juce::String normaliseVersionText (const juce::String& text);

/** The entry, when the module's file version equals it exactly or after normalising. */
std::optional<juce::String>
versionResourceMatches (const juce::String& candidatePath,
                        std::string_view entry,
                        const orvantide::platform::IVersionResourceReader& reader);
} // namespace orvantide::plugins
