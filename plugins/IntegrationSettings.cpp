/*
 * Converts the settings between their file text and IntegrationSettings. parseIntegrationSettings
 * checks the document step by step and returns nothing at the first broken rule, so a caller does
 * not receive half-read settings. formatIntegrationSettings writes schema 4 whatever version was
 * read, with an empty text for each choice that is not set. Both walk the catalog and translate
 * ids to file keys through customLocationKey, so a custom location survives only for an
 * integration that has a catalog row.
 */
#include "plugins/IntegrationSettings.h"

#include "plugins/DiscoveryJson.h"
#include "plugins/IntegrationCatalog.h"
#include "plugins/JsonEscape.h"

#include <algorithm>
#include <array>
#include <utility>

using namespace orvantide::records;

namespace orvantide::plugins
{
namespace
{
    using discovery::CatalogPlatform::windows;

    constexpr std::size_t textLimit = 2048;

    // A key added here must also be added to the list of permitted members in
    // parseIntegrationSettings; otherwise a file written with it is refused at the next start of
    // reading.
    constexpr std::array<std::pair<std::string_view, std::string_view>, 10> locationKeys{ {
        { "integration.synchroarts.vocalign-pro.vst3", "proCustom" },
        { "integration.synchroarts.vocalign-standard.vst3", "standardCustom" },
        { "integration.synchroarts.vocalign-7.vst3", "vocalign7Custom" },
        { "integration.celemony.melodyne.vst3", "melodyneCustom" },
        { "integration.synchroarts.repitch.vst3", "repitchCustom" },
        { "integration.antares.autotune-pro.vst3", "autotuneCustom" },
        { "integration.steinberg.spectralayers.vst3", "spectralayersCustom" },
        { "integration.izotope.rx11-spectral-editor.vst3", "rxSpectralEditorCustom" },
        { "integration.vovious.vovious.vst3", "voviousCustom" },
        { "integration.noiseworks.voiceassist.vst3", "voiceassistCustom" },
    } };

    /** The keys read (and required) before the others. */
    constexpr std::array<std::string_view, 4> requiredLocationKeys{ "proCustom",
                                                                    "standardCustom",
                                                                    "melodyneCustom",
                                                                    "voviousCustom" };

    juce::String textOf (std::string_view view)
    {
        return juce::String::fromUTF8 (view.data(), static_cast<int> (view.size()));
    }

    bool isRequiredLocationKey (std::string_view key)
    {
        return std::find (requiredLocationKeys.begin(), requiredLocationKeys.end(), key)
               != requiredLocationKeys.end();
    }
} // namespace

std::optional<std::string_view> customLocationKey (std::string_view integrationId)
{
    // Ids are compared exactly. The returned view points to static characters and stays valid
    // after the call.
    for (const auto& [id, key] : locationKeys)
        if (id == integrationId)
            return key;

    return std::nullopt;
}

// Every value other than 0 gives "edit", not just 1.
juce::String productKey (std::uint8_t product) { return product == 0 ? "align" : "edit"; }

std::optional<SettingsRead> parseIntegrationSettings (std::string_view text)
{
    const auto document = JsonValue::parseDocument (text);

    // The list is closed: one member outside it refuses the whole file. A new setting therefore
    // has to be entered here before the writer may emit it.
    if (! document
        || ! hasOnlyKeys (*document,
                          { "schemaVersion",
                            "alignDefault",
                            "editDefault",
                            "editQualificationSelection",
                            "proCustom",
                            "standardCustom",
                            "vocalign7Custom",
                            "melodyneCustom",
                            "repitchCustom",
                            "autotuneCustom",
                            "spectralayersCustom",
                            "rxSpectralEditorCustom",
                            "voviousCustom",
                            "voiceassistCustom" }))
        return std::nullopt;

    const auto schema = JsonValue::asInt64 (document->member ("schemaVersion"));

    // Versions 2, 3 and 4 pass through the same checks below. Whether an optional member is read
    // depends on its presence, not on the version.
    if (! schema || *schema < 2 || *schema > 4)
        return std::nullopt;

    const auto alignDefault = readTextMember (*document, "alignDefault", textLimit);
    const auto editDefault = readTextMember (*document, "editDefault", textLimit);

    // Both members must be readable as texts, but may be empty, which means that no default was
    // chosen.
    if (! alignDefault || ! editDefault)
        return std::nullopt;

    // Checked before any result is built and without regard to the catalog, because the loop
    // further down looks only at keys whose integration has a row.
    for (const auto key : requiredLocationKeys)
        if (! readTextMember (*document, key, textLimit))
            return std::nullopt;

    SettingsRead read;
    auto& settings = read.settings;

    // An empty text makes no map entry. The writer turns a missing entry back into an empty text,
    // so settings compare equal after being written and read again.
    if (alignDefault->isNotEmpty())
        settings.productDefaults["align"] = *alignDefault;

    if (editDefault->isNotEmpty())
        settings.productDefaults["edit"] = *editDefault;

    // Absence is accepted, but a member that is present must be a readable text.
    if (document->member ("editQualificationSelection") != nullptr)
    {
        const auto selection = readTextMember (*document, "editQualificationSelection", textLimit);

        if (! selection)
            return std::nullopt;

        if (selection->isNotEmpty())
        {
            const auto* row = discovery::findWindowsCatalogEntry (selection->toStdString());

            // An id without a Windows row, or one that serves the other product, refuses the whole
            // file rather than being dropped.
            if (row == nullptr || row->product != discovery::CatalogProduct::edit)
                return std::nullopt;

            // An integration that is not experimental needs no qualification, so the selection
            // becomes the default. With editDefault "a" and selection "b", the "edit" entry ends
            // as "b" and the selection stays empty. This must run after editDefault was stored, or
            // "a" would win.
            if (! row->experimental)
            {
                settings.productDefaults["edit"] = *selection;
                read.rewrite = true;
            }
            else
            {
                settings.editQualificationSelection = *selection;
            }
        }
    }

    for (const auto& row : discovery::integrationCatalog)
    {
        const auto key = customLocationKey (row.integrationId);

        // Without the platform test, an integration with two rows would be handled twice.
        if (! key || ! discovery::isOnlyCatalogEntryForPlatform (row, windows))
            continue;

        juce::String location;

        // An optional key that is absent leaves the location empty; one that is present but
        // unreadable refuses the file, just as a required key does.
        if (isRequiredLocationKey (*key) || document->member (*key) != nullptr)
        {
            const auto value = readTextMember (*document, *key, textLimit);

            if (! value)
                return std::nullopt;

            location = *value;
        }

        if (location.isNotEmpty())
            settings.customLocations[textOf (row.integrationId)] = location;
    }

    return read;
}

std::string formatIntegrationSettings (const IntegrationSettings& settings)
{
    const auto valueOf = [] (const std::map<juce::String, juce::String>& map, const juce::String& key)
    {
        // The map is const and must not gain entries, so find is used; a missing key gives an
        // empty text.
        const auto found = map.find (key);
        return found != map.end() ? found->second : juce::String();
    };

    std::string text = "{\"schemaVersion\":4";
    const auto addMember = [&text] (std::string_view key, const juce::String& value)
    {
        // The leading comma is right for each member because schemaVersion has already been
        // written.
        text += ",\"";
        text += key;
        text += "\":\"";
        // Control bytes without a short escape become "?", so a value holding byte 0x01 does not
        // read back unchanged.
        text += escapeJsonText (value, OtherControlBytes::asQuestionMark);
        text += '"';
    };

    addMember ("alignDefault", valueOf (settings.productDefaults, "align"));
    addMember ("editDefault", valueOf (settings.productDefaults, "edit"));
    addMember ("editQualificationSelection", settings.editQualificationSelection);

    for (const auto& row : discovery::integrationCatalog)
    {
        const auto key = customLocationKey (row.integrationId);

        // The macOS row carries the same id and would write the same key a second time.
        if (row.platform != windows || ! key)
            continue;

        addMember (*key, valueOf (settings.customLocations, textOf (row.integrationId)));
    }

    text += '}';
    return text;
}
} // namespace orvantide::plugins
