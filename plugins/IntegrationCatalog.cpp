/*
 * Holds the fixed table of supported plug-ins, with one row for each pair of integration and
 * platform, and answers lookups into it. A plug-in's reported name and vendor are reduced to plain
 * keys and compared with a row's aliases, while a known integration id is compared exactly.
 * Platform rules then decide which of an integration's rows may speak for it. The lookups return
 * pointers into the table itself, so they stay valid while the program runs, and row order matters
 * because the first match wins.
 */
#include "plugins/IntegrationCatalog.h"

#include "plugins/IntegrationRecord.h"

namespace orvantide::discovery
{
namespace
{
    using Names4 = std::array<std::string_view, 4>;
    using Names3 = std::array<std::string_view, 3>;

    // The constants below fill these members by position, so a new flag belongs at the end or
    // every list must be changed with it. For example, the sixth value is sameMajorMinor, which is
    // true only in melodyneFlags.
    struct Flags
    {
        bool explicitTarget, checkAraFactory, experimental, multiClip, warpRegions, sameMajorMinor,
            nonRealtimeMultiClip, groupApply;
    };

    constexpr Flags vocAlignFlags{ true, true, false, false, false, false, false, false };
    constexpr Flags melodyneFlags{ true, true, false, true, true, true, false, false };
    constexpr Flags editorFlags{ true, true, false, true, false, false, false, false };
    constexpr Flags voviousFlags{ true, true, false, true, true, false, true, true };

    // The table rows fill this by position. Many neighbours have the same type, so two swapped
    // strings, or product and platform swapped, still compile and give a wrong row.
    struct RowText
    {
        std::string_view integrationId;
        std::uint8_t product;
        std::uint8_t platform;
        std::string_view displayName;
        std::string_view vendor;
        std::string_view identity;
        std::string_view qualifiedVersions;
        std::string_view araFactoryVersions;
        Names4 nameAliases;
        Names3 vendorKeys;
        Names4 bundleNames;
        std::string_view araPluginClass;
        std::string_view araFactoryName;
    };

    // Maps the table's column order to the member order of CatalogEntry, which differs: platform
    // moves from third place to thirteenth, and araFactoryVersions comes before qualifiedVersions
    // instead of after it. The format text "VST3" is the same for every row, so it is not a
    // column.
    constexpr CatalogEntry makeRow (const RowText& t, Flags f)
    {
        return CatalogEntry{ t.integrationId,
                             t.product,
                             t.displayName,
                             t.vendor,
                             "VST3",
                             t.identity,
                             t.nameAliases,
                             t.vendorKeys,
                             t.bundleNames,
                             t.araPluginClass,
                             t.araFactoryName,
                             t.araFactoryVersions,
                             t.platform,
                             t.qualifiedVersions,
                             f.explicitTarget,
                             f.checkAraFactory,
                             f.experimental,
                             f.multiClip,
                             f.warpRegions,
                             f.sameMajorMinor,
                             f.nonRealtimeMultiClip,
                             f.groupApply };
    }

    constexpr std::uint8_t align = CatalogProduct::align;
    constexpr std::uint8_t edit = CatalogProduct::edit;
    constexpr std::uint8_t mac = CatalogPlatform::mac;
    constexpr std::uint8_t win = CatalogPlatform::windows;

    // The macOS and Windows rows of an integration share one id constant. The platform rules below
    // find sibling rows by comparing this text, so both rows must keep exactly the same id.
    constexpr std::string_view vocAlignProId = "integration.synchroarts.vocalign-pro.vst3";
    constexpr std::string_view vocAlignStandardId = "integration.synchroarts.vocalign-standard.vst3";
    constexpr std::string_view vocAlign7Id = "integration.synchroarts.vocalign-7.vst3";
    constexpr std::string_view melodyneId = "integration.celemony.melodyne.vst3";
    constexpr std::string_view rePitchId = "integration.synchroarts.repitch.vst3";
    constexpr std::string_view spectraLayersId = "integration.steinberg.spectralayers.vst3";
    constexpr std::string_view voviousId = "integration.vovious.vovious.vst3";
    constexpr std::string_view voiceAssistId = "integration.noiseworks.voiceassist.vst3";

    // Slots without a key stay empty string views, here the last two. matchesAnyCatalogKey skips
    // them.
    constexpr Names3 synchroArts{ "synchroarts" };
    constexpr Names3 steinberg{ "steinberg", "steinbergmediatechnologies", "steinbergmedia" };
    constexpr Names3 noiseWorks{ "noiseworks", "voiceassist" };

    // Aliases are written as normalizeCatalogKey would return them, in lower case letters and
    // digits only. Matching is on the whole key, so each accepted spelling needs its own alias.
    constexpr Names4 vocAlignProNames{ "vocalignpro", "vocalignprovst", "vocalign6provst", "vocalignproara" };
    constexpr Names4 vocAlignStandardNames{ "vocalignstandard",
                                            "vocalignstandardvst",
                                            "vocalign6standardvst",
                                            "vocalignstandardara" };
    constexpr Names4 melodyneNames{ "melodyne", "melodynevst" };
    constexpr Names4 rePitchNames{ "repitch", "repitchvst", "repitchara", "repitchvst3" };
    constexpr Names4 voviousNames{ "vovious", "voviousvst" };
    constexpr Names4 voiceAssistNames{ "voiceassist",
                                       "voiceassistvst",
                                       "voiceassistara",
                                       "noiseworksvoiceassist" };

    // Unlike the aliases, these are file names and keep their letter case and extension.
    constexpr Names4 vocAlignProBundles{ "VocAlign6Pro.vst3", "VocALignPro.vst3" };
    constexpr Names4 vocAlignStandardBundles{ "VocAlign6Standard.vst3", "VocALignStandard.vst3" };
} // namespace

// clang-format off
    const std::array<CatalogEntry, 16> integrationCatalog { {
        makeRow ({ vocAlignProId, align, mac, "VocAlign Pro", "Synchro Arts", "com.synchroarts.VocAlignVst3",
                   "6.1.30|6.1.32", "2.0.0", vocAlignProNames, synchroArts, vocAlignProBundles,
                   "VocAlign 6 Pro VSTAra", "VocALignPro" },
                 vocAlignFlags),
        makeRow ({ vocAlignStandardId, align, mac, "VocAlign Standard", "Synchro Arts",
                   "com.synchroarts.VocAlignVst3", "6.1.20", "2.0.0", vocAlignStandardNames, synchroArts,
                   vocAlignStandardBundles, "VocAlign 6 Standard VSTAra", "VocALignStandard" },
                 vocAlignFlags),
        makeRow ({ vocAlignProId, align, win, "VocAlign Pro", "Synchro Arts",
                   "Synchro Arts Ltd|VocAlignUltraVst3.vst3", "6.1.29|6.1.32", "2.0.0", vocAlignProNames,
                   synchroArts, vocAlignProBundles, "VocAlign 6 Pro VSTAra", "VocALignPro" },
                 vocAlignFlags),
        makeRow ({ vocAlignStandardId, align, win, "VocAlign Standard", "Synchro Arts",
                   "Synchro Arts Ltd|VocAlign6Standard.vst3", "6.1.32", "2.0.0", vocAlignStandardNames,
                   synchroArts, vocAlignStandardBundles, "VocAlign 6 Standard VSTAra", "VocALignStandard" },
                 vocAlignFlags),
        makeRow ({ vocAlign7Id, align, win, "VocAlign 7", "Synchro Arts", "Synchro Arts|VocAlign.vst3",
                   "7.0.4|7.0.11", "7.0.4|7.0.11", { "vocalign" }, synchroArts, { "VocAlign.vst3" },
                   "VocAlign", "VocAlign" },
                 vocAlignFlags),
        makeRow ({ vocAlign7Id, align, mac, "VocAlign 7", "Synchro Arts", "com.synchroarts.VocAlign",
                   "7.0.4|7.0.11", "7.0.4|7.0.11", { "vocalign" }, synchroArts, { "VocAlign.vst3" },
                   "VocAlign", "VocAlign" },
                 vocAlignFlags),
        makeRow ({ melodyneId, edit, mac, "Melodyne", "Celemony", "com.celemony.melodyne.vst3", "5.4.2.006",
                   "", melodyneNames, { "celemony" }, { "Melodyne.vst3" }, "", "" },
                 melodyneFlags),
        makeRow ({ melodyneId, edit, win, "Melodyne", "Celemony", "Celemony Software GmbH|Melodyne.vst3",
                   "5.4.2.6", "", melodyneNames, { "celemony" },
                   { "Celemony/Melodyne/Melodyne.vst3", "Melodyne.vst3" }, "", "" },
                 melodyneFlags),
        makeRow ({ rePitchId, edit, mac, "RePitch", "Synchro Arts", "com.synchroarts.RePitch", "2.0.102", "2.0.0",
                   rePitchNames, synchroArts, { "RePitch.vst3" }, "RePitch", "RePitch" },
                 editorFlags),
        makeRow ({ rePitchId, edit, win, "RePitch", "Synchro Arts", "Synchro Arts|RePitch.vst3",
                   "2.0.102|2.0.109", "2.0.0", rePitchNames, synchroArts, { "RePitch.vst3" }, "RePitch",
                   "RePitch" },
                 editorFlags),
        makeRow ({ spectraLayersId, edit, mac, "SpectraLayers", "Steinberg", "com.Steinberg.SpectraLayers.vst3",
                   "10.0.50.343", "10.0",
                   { "spectralayers", "spectralayersvst", "spectralayersara", "spectralayers10" }, steinberg,
                   { "SpectraLayers.vst3" }, "SpectraLayers", "SpectraLayers" },
                 editorFlags),
        makeRow ({ spectraLayersId, edit, win, "SpectraLayers", "Steinberg", "Steinberg|SpectraLayers",
                   "13.0.20.454", "13.0",
                   { "spectralayers", "spectralayersvst", "spectralayersara", "spectralayers13" }, steinberg,
                   { "SpectraLayers.vst3" }, "SpectraLayersARAFactory", "SpectraLayers" },
                 editorFlags),
        makeRow ({ voviousId, edit, mac, "Vovious", "Vovious", "com.vovious.vovious", "1.0.16", "1.0.16",
                   voviousNames, { "vovious" }, { "Vovious.vst3" }, "Vovious", "Vovious" },
                 voviousFlags),
        makeRow ({ voviousId, edit, win, "Vovious", "Vovious", "Vovious|Vovious.vst3", "1.0.16", "1.0.16",
                   voviousNames, { "vovious" }, { "Vovious.vst3" }, "Vovious", "Vovious" },
                 voviousFlags),
        makeRow ({ voiceAssistId, edit, mac, "VoiceAssist", "NoiseWorks", "com.VoiceAssist.NoiseWorks", "1.3.24",
                   "1.3.24", voiceAssistNames, noiseWorks, { "VoiceAssist.vst3" }, "VoiceAssist",
                   "VoiceAssist" },
                 editorFlags),
        makeRow ({ voiceAssistId, edit, win, "VoiceAssist", "NoiseWorks", "NoiseWorks|VoiceAssist.vst3", "1.0.10",
                   "1.0.10", voiceAssistNames, noiseWorks, { "NoiseWorks/VoiceAssist.vst3", "VoiceAssist.vst3" },
                   "VoiceAssist", "VoiceAssist" },
                 editorFlags),
    } };
// clang-format on

std::string normalizeCatalogKey (std::string_view text)
{
    // Keeps ASCII letters, lowered, and digits, and drops everything else, including spaces,
    // punctuation and each byte of a non-ASCII letter. "VocAlign 6 Pro VST" becomes
    // "vocalign6provst". The ranges are compared directly, so the result does not depend on the
    // locale.
    std::string key;
    key.reserve (text.size());

    for (const char c : text)
    {
        if (c >= 'A' && c <= 'Z')
            key.push_back (static_cast<char> (c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            key.push_back (c);
    }

    return key;
}

bool matchesAnyCatalogKey (std::span<const std::string_view> keys, std::string_view text)
{
    // Text made only of dropped characters, such as "--", gives an empty key here.
    const auto normalisedText = normalizeCatalogKey (text);

    // Without the test for empty keys, such text would match any row that has an unused slot.
    // Equality is on the full key: "Steinberg Media Technologies" matches a vendor key of
    // SpectraLayers, but the same name with "GmbH" after it does not.
    for (const auto key : keys)
        if (! key.empty() && normalizeCatalogKey (key) == normalisedText)
            return true;

    return false;
}

const CatalogEntry* findCatalogEntry (std::string_view integrationId, std::uint8_t platform)
{
    // The id is compared as it stands, with letter case and dots, unlike names and vendors.
    for (const auto& row : integrationCatalog)
        if (row.integrationId == integrationId && row.platform == platform)
            return &row;

    return nullptr;
}

const CatalogEntry* findWindowsCatalogEntry (std::string_view integrationId)
{
    return findCatalogEntry (integrationId, CatalogPlatform::windows);
}

namespace
{
    bool integrationHasRowFor (std::string_view integrationId, std::uint8_t platform)
    {
        return findCatalogEntry (integrationId, platform) != nullptr;
    }

    // Compares addresses, not contents, so the row must be an element of integrationCatalog; a
    // copy would give false. For VocAlign Pro the macOS row comes first, for VocAlign 7 the
    // Windows row.
    bool isFirstRowOfIntegration (const CatalogEntry& row)
    {
        for (const auto& other : integrationCatalog)
            if (other.integrationId == row.integrationId)
                return &other == &row;

        return false;
    }

    // Lets at most one row of an integration through for a platform. The platform's own row always
    // passes; a foreign row passes only when ownPlatformOnly is false, the integration has no row
    // for the platform, and the row is its first.
    bool passesPlatformRule (const CatalogEntry& row, std::uint8_t platform, bool ownPlatformOnly)
    {
        if (row.platform == platform)
            return true;

        // Every integration in the table has a macOS and a Windows row, so the fallback below is
        // reached only for another platform value. There VocAlign Pro is represented by its macOS
        // row and VocAlign 7 by its Windows row.
        if (ownPlatformOnly || integrationHasRowFor (row.integrationId, platform))
            return false;

        return isFirstRowOfIntegration (row);
    }

    /** The catalog text before its second "."; whole with exactly one ".", empty with none. */
    std::string_view cutBeforeSecondDot (std::string_view text)
    {
        const auto first = text.find ('.');

        if (first == std::string_view::npos)
            return {};

        const auto second = text.find ('.', first + 1);
        return second == std::string_view::npos ? text : text.substr (0, second);
    }
} // namespace

const CatalogEntry* findCatalogEntryByNames (std::string_view pluginName,
                                             std::string_view vendorName,
                                             std::uint8_t platform,
                                             bool ownPlatformOnly)
{
    // The platform is tested before the names because sibling rows mostly share their aliases;
    // otherwise a Windows lookup of Melodyne would stop at the macOS row above it. Where the
    // aliases differ, the platform decides the result: "SpectraLayers 13" is found for Windows but
    // not for macOS.
    for (const auto& row : integrationCatalog)
    {
        if (! passesPlatformRule (row, platform, ownPlatformOnly))
            continue;

        // Both name and vendor must match, so a plug-in called "VocAlign" is taken for VocAlign 7
        // only when its vendor reduces to "synchroarts".
        if (matchesAnyCatalogKey (row.nameAliases, pluginName)
            && matchesAnyCatalogKey (row.vendorKeys, vendorName))
            return &row;
    }

    return nullptr;
}

// Gives the same answer as passesPlatformRule with ownPlatformOnly false. Going through the
// catalog with this test therefore visits each integration once, whatever the platform; keep the
// two in step.
bool isOnlyCatalogEntryForPlatform (const CatalogEntry& row, std::uint8_t platform)
{
    if (row.platform == platform)
        return true;

    if (integrationHasRowFor (row.integrationId, platform))
        return false;

    return isFirstRowOfIntegration (row);
}

bool acceptsSameMajorMinor (std::string_view integrationId,
                            std::string_view installedVersion,
                            bool untested,
                            std::uint8_t platform)
{
    // An untested version is refused before the catalog is consulted, even when its first two
    // parts would match.
    if (untested)
        return false;

    // The search also asks for the edit product, so an align integration ends with no row and is
    // refused.
    const CatalogEntry* editorRow = nullptr;

    for (const auto& row : integrationCatalog)
    {
        if (row.integrationId == integrationId && row.product == CatalogProduct::edit
            && row.platform == platform)
        {
            editorRow = &row;
            break;
        }
    }

    if (editorRow == nullptr || ! editorRow->sameMajorMinor)
        return false;

    // A version without a dot is cut to an empty text, which would equal the cut of a row whose
    // qualifiedVersions has no dot either.
    if (installedVersion.find ('.') == std::string_view::npos)
        return false;

    return cutBeforeSecondDot (installedVersion) == cutBeforeSecondDot (editorRow->qualifiedVersions);
}

bool isEditQualificationCandidate (const plugins::IntegrationRecord& record)
{
    // A record without a path has no plug-in on disk to qualify, so it is turned away along with
    // align products and records without an id.
    if (record.product != CatalogProduct::edit || record.integrationId.isEmpty() || record.path.isEmpty())
        return false;

    // The Windows row is asked for on every platform. The temporary string lives only through this
    // call, which is enough because the returned pointer leads into the catalog.
    const auto* row = findWindowsCatalogEntry (record.integrationId.toStdString());

    if (row == nullptr || ! row->explicitTarget)
        return false;

    // Only these three states make a candidate; a record in any other state is refused, even with
    // a path and a matching row.
    return record.state == plugins::IntegrationState::detectedUnqualified
           || record.state == plugins::IntegrationState::experimental
           || record.state == plugins::IntegrationState::loadFailed;
}
} // namespace orvantide::discovery
