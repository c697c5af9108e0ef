/*
 * Checks the fixed table of integrations and the functions that look things up in it: by id and
 * platform, by normalised names, by which row stands for an integration on a platform, by version,
 * and by fitness for qualification. The lookups hand back pointers into integrationCatalog, so the
 * tests turn them into 1-based row numbers. Expected numbers therefore depend on the order of the
 * table, and moving or inserting a row changes them. The records used here exist in memory alone;
 * their paths need not lead to a bundle.
 */
#include "plugins/IntegrationCatalog.h"
#include "plugins/IntegrationRecord.h"

#include <gtest/gtest.h>

#include <set>

using namespace orvantide::plugins;

using namespace orvantide::discovery;

namespace
{
constexpr std::uint8_t mac = CatalogPlatform::mac;
constexpr std::uint8_t windows = CatalogPlatform::windows;

// Turns a lookup result into something a failed test can print. The distance from the start of the
// table plus one is the row, so a pointer to integrationCatalog[4] gives 5, and 0 is left free to
// mean that nothing was found. The pointer must lead into the table itself: subtracting the
// address of a copied row would be undefined.
int rowNumber (const CatalogEntry* row)
{
    return row == nullptr ? 0 : static_cast<int> (row - integrationCatalog.data()) + 1;
}

const char* const melodyne = "integration.celemony.melodyne.vst3";
} // namespace

TEST (IntegrationCatalog, EveryIntegrationHasOneWindowsAndOneMacRowOfFormatVst3)
{
    // The set folds the rows that share an id, so its size counts integrations and not rows. The
    // views refer to text held by the table and stay valid while the table does.
    std::set<std::string_view> ids;

    for (const auto& row : integrationCatalog)
    {
        EXPECT_EQ (row.format, "VST3");
        ids.insert (row.integrationId);
    }

    EXPECT_EQ (ids.size(), 8u);

    for (const auto id : ids)
    {
        // The id is streamed into the message because a null pointer alone would not tell which
        // integration lacks a row for the platform.
        EXPECT_NE (findCatalogEntry (id, windows), nullptr) << id;
        EXPECT_NE (findCatalogEntry (id, mac), nullptr) << id;
    }
}

TEST (IntegrationCatalog, NormalisedKeysKeepOnlyLowerCaseLettersAndDigits)
{
    EXPECT_EQ (normalizeCatalogKey ("Celemony Software GmbH"), "celemonysoftwaregmbh");
    EXPECT_EQ (normalizeCatalogKey ("VocAlign 6 Pro VSTAra"), "vocalign6provstara");
    EXPECT_EQ (normalizeCatalogKey ("Synchro Arts Ltd|VocAlign6Standard.vst3"),
               "synchroartsltdvocalign6standardvst3");
    // The literal is split because a hex escape takes in as many hex digits as follow, and the b
    // and e of the next part are hex digits too. The two bytes of the non-ASCII letter are
    // dropped, not replaced by a similar letter, so "ber-Z_9" is what remains to become "berz9".
    EXPECT_EQ (normalizeCatalogKey ("\xc3\x9c"
                                    "ber-Z_9"),
               "berz9");
    EXPECT_EQ (normalizeCatalogKey (""), "");
}

TEST (IntegrationCatalog, FindsRowsByIdAndPlatform)
{
    EXPECT_EQ (rowNumber (findCatalogEntry (melodyne, windows)), 8);
    EXPECT_EQ (rowNumber (findCatalogEntry (melodyne, mac)), 7);
    EXPECT_EQ (rowNumber (findWindowsCatalogEntry ("integration.synchroarts.vocalign-7.vst3")), 5);
    // An id without a row gives null, and so does a known id in other letter case: the next line
    // differs from the constant in its last four letters alone.
    EXPECT_EQ (findCatalogEntry ("integration.antares.autotune-pro.vst3", windows), nullptr);
    EXPECT_EQ (findCatalogEntry ("integration.celemony.melodyne.VST3", windows), nullptr);
}

TEST (IntegrationCatalog, FindsRowsByNormalisedNames)
{
    struct Case
    {
        const char* name;
        const char* vendor;
        std::uint8_t platform;
        bool ownPlatformOnly;
        int expectedRow;
    };

    // Name and vendor must both lead to the same row. A row can be reached by more than one
    // spelling of its product name: the plain name and the one with "VST" added both give row 8.
    // The last flag is tried both ways for one Windows name, with row 5 either way.
    const Case cases[] = {
        { "Melodyne", "Celemony Software GmbH", windows, false, 0 }, // the full company name is no vendor key
        { "Melodyne", "Celemony", windows, false, 8 },
        { "Melodyne VST", "Celemony", windows, false, 8 },
        { "Melodyne", "Celemony", mac, true, 7 },
        { "VocAlign 7", "Synchro Arts", windows, false, 0 }, // its normalised name is no alias
        { "VocAlign", "Synchro Arts", windows, false, 5 },
        { "VocAlign", "Synchro Arts", windows, true, 5 },
        { "VocAlign", "Synchro Arts", mac, true, 6 },
        { "RePitch", "Celemony", windows, false, 0 }, // name matches, vendor does not: passed over
        { "Spectra Layers ARA", "Steinberg Media", windows, false, 12 },
    };

    // The platform is cast to int for the message, because a std::uint8_t would be streamed as a
    // character.
    for (const auto& c : cases)
        EXPECT_EQ (rowNumber (findCatalogEntryByNames (c.name, c.vendor, c.platform, c.ownPlatformOnly)),
                   c.expectedRow)
            << c.name << " / " << c.vendor << " platform " << int (c.platform);
}

TEST (IntegrationCatalog, OneRowStandsForEachIntegrationOnAPlatform)
{
    // The index is the row number less one. A macOS row does not stand for its integration on
    // Windows, where the integration has a row of its own.
    EXPECT_FALSE (isOnlyCatalogEntryForPlatform (integrationCatalog[5], windows)); // row 6, macOS VocAlign 7
    EXPECT_TRUE (isOnlyCatalogEntryForPlatform (integrationCatalog[4], windows));  // row 5
    EXPECT_TRUE (isOnlyCatalogEntryForPlatform (integrationCatalog[5], mac));

    int windowsRepresentatives = 0;

    // Each row adds one at most, so the sum equals the number of integrations just when no
    // integration is counted twice and none is left out for Windows.
    for (const auto& row : integrationCatalog)
        windowsRepresentatives += isOnlyCatalogEntryForPlatform (row, windows) ? 1 : 0;

    EXPECT_EQ (windowsRepresentatives, 8);

    // A platform of which the table has no rows falls back to the first row of each integration.
    EXPECT_TRUE (isOnlyCatalogEntryForPlatform (integrationCatalog[0], 7));
    // Index 2 is not the first row of its integration: an earlier row has the same id and stands
    // for it.
    EXPECT_FALSE (isOnlyCatalogEntryForPlatform (integrationCatalog[2], 7));
}

TEST (IntegrationCatalog, SameMajorMinorRuleOfEditors)
{
    struct Case
    {
        const char* id;
        const char* version;
        bool untested;
        bool accepted;
    };

    const Case cases[] = {
        { melodyne, "5.4.3.12", false, true },
        { melodyne, "5.4", false, true },
        { melodyne, "5.4.2.6", false, true },
        { melodyne, "5.5.0", false, false },
        { melodyne, "5.40.1", false, false },
        { melodyne, "5", false, false },
        { melodyne, "", false, false },
        { melodyne, "5.4.3", true, false },
        { "integration.synchroarts.repitch.vst3", "2.0.102", false, false },
        { "integration.synchroarts.vocalign-pro.vst3", "6.1.32", false, false }, // no KIVO row
    };

    for (const auto& c : cases)
        EXPECT_EQ (acceptsSameMajorMinor (c.id, c.version, c.untested, windows), c.accepted)
            << c.id << " " << c.version << (c.untested ? " untested" : "");
}

TEST (IntegrationCatalog, QualificationCandidatesAreUnqualifiedEditorRecordsWithAPath)
{
    // Builds a record that meets the conditions for a candidate when given an editor's id, the
    // edit product and a fitting state. Each check below then changes something from there, so a
    // refusal can be put down to that change.
    auto recordFor = [] (const char* id, std::uint8_t product, IntegrationState state)
    {
        IntegrationRecord record;
        record.integrationId = id;
        record.product = product;
        record.state = state;
        record.path = "/plugins/Editor.vst3";
        return record;
    };

    // An experimental record counts as unqualified too, and a failed load does not rule a record
    // out.
    for (const auto state : { IntegrationState::detectedUnqualified,
                              IntegrationState::experimental,
                              IntegrationState::loadFailed })
        EXPECT_TRUE (isEditQualificationCandidate (recordFor (melodyne, CatalogProduct::edit, state)));

    // These records carry a path like the others, so the state alone refuses them.
    for (const auto state :
         { IntegrationState::supported, IntegrationState::ready, IntegrationState::notDetected })
        EXPECT_FALSE (isEditQualificationCandidate (recordFor (melodyne, CatalogProduct::edit, state)));

    // The state would pass, as the first loop shows; this record belongs to the align product.
    EXPECT_FALSE (isEditQualificationCandidate (recordFor (
        "integration.synchroarts.vocalign-7.vst3", CatalogProduct::align, IntegrationState::loadFailed)));
    // The same product and state pass with a catalog id above, so here the id decides.
    EXPECT_FALSE (isEditQualificationCandidate (
        recordFor ("ara.someone.editor", CatalogProduct::edit, IntegrationState::detectedUnqualified)));

    // This record would pass with its path; an empty path leaves nothing to qualify.
    auto withoutPath = recordFor (melodyne, CatalogProduct::edit, IntegrationState::loadFailed);
    withoutPath.path = {};
    EXPECT_FALSE (isEditQualificationCandidate (withoutPath));
}
