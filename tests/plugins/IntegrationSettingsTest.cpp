/*
 * Checks the JSON text in which integration settings are kept. Reading gives settings together
 * with a flag that asks for a rewrite, or no value at all when a rule is broken; writing puts out
 * a fixed set of keys in a fixed order. The last test feeds written text back into the reader. The
 * functions work on strings, so no file is touched.
 */
#include "plugins/IntegrationSettings.h"

#include <gtest/gtest.h>

using orvantide::plugins::formatIntegrationSettings;
using orvantide::plugins::IntegrationSettings;
using orvantide::plugins::parseIntegrationSettings;

namespace
{
/** A schema-4 file with the required members, the given ones added or replacing. */
std::string settingsText (const std::string& extra, const std::string& schema = "4")
{
    // The extra text goes in just before the closing brace, so it must begin with its own comma. A
    // member that is already in the list then stands twice, which is how the repeated key below is
    // made. The schema goes in without quotes, as a number.
    return "{\"schemaVersion\":" + schema
           + ",\"alignDefault\":\"\",\"editDefault\":\"\",\"proCustom\":\"\",\"standardCustom\":\"\","
             "\"melodyneCustom\":\"\",\"voviousCustom\":\"\""
           + extra + "}";
}
} // namespace

TEST (IntegrationSettings, FilesThatBreakARuleAreRefusedWhole)
{
    // One broken rule refuses the whole text, so no half-read settings can come out. Some keys may
    // be absent, such as repitchCustom, while voviousCustom may not. An unknown key is refused,
    // but the two keys of integrations outside the catalog are let through. A key that may be
    // absent must still hold a proper value when it is there.
    const struct
    {
        const char* what;
        std::string text;
        bool readable;
    } cases[] = {
        { "schema 4", settingsText (""), true },
        { "schema 2", settingsText ("", "2"), true },
        { "schema 1", settingsText ("", "1"), false },
        { "schema 5", settingsText ("", "5"), false },
        { "an extra key", settingsText (",\"colour\":\"\""), false },
        { "a repeated key", settingsText (",\"proCustom\":\"\""), false },
        { "no voviousCustom",
          "{\"schemaVersion\":4,\"alignDefault\":\"\",\"editDefault\":\"\",\"proCustom\":\"\","
          "\"standardCustom\":\"\",\"melodyneCustom\":\"\"}",
          false },
        { "no repitchCustom, no selection", settingsText (""), true },
        { "a 2049-byte location",
          settingsText (",\"repitchCustom\":\"" + std::string (2049, 'a') + "\""),
          false },
        { "an unreadable optional key", settingsText (",\"repitchCustom\":true"), false },
        { "a TELVA selection",
          settingsText (",\"editQualificationSelection\":\"integration.synchroarts.vocalign-7.vst3\""),
          false },
        { "the keys of integrations outside the catalog",
          settingsText (",\"autotuneCustom\":\"x\",\"rxSpectralEditorCustom\":\"y\""),
          true },
        { "not JSON", "{\"schemaVersion\":4", false },
    };

    // Just the fact that a value came back is compared here; the next test looks at the values.
    for (const auto& c : cases)
        EXPECT_EQ (parseIntegrationSettings (c.text).has_value(), c.readable) << c.what;
}

TEST (IntegrationSettings, ValuesReadBackAsTheyWereMeant)
{
    // A number reads as its decimal text; a qualification selection of a production editor
    // becomes the KIVO default and asks for the file to be written again.
    const auto read =
        parseIntegrationSettings ("{\"schemaVersion\":\"4\",\"alignDefault\":123,\"editDefault\":\"x\","
                                  "\"proCustom\":\"C:\\\\VST3\\\\Pro.vst3\","
                                  "\"standardCustom\":\"\",\"melodyneCustom\":\"\",\"voviousCustom\":\"\","
                                  "\"editQualificationSelection\":\"integration.celemony.melodyne.vst3\"}");

    // The schema number was given as the text "4" and is accepted. ASSERT is needed because the
    // lines below dereference the result.
    ASSERT_TRUE (read.has_value());
    EXPECT_TRUE (read->rewrite);
    EXPECT_EQ (read->settings.productDefaults.at ("align"), "123");
    // The text itself gave "x" as this default; the selection that was carried over wins.
    EXPECT_EQ (read->settings.productDefaults.at ("edit"), "integration.celemony.melodyne.vst3");
    EXPECT_TRUE (read->settings.editQualificationSelection.isEmpty());
    // The file uses short keys, the settings are keyed by integration id. Four backslashes in the
    // test source are two in the JSON and one in the path.
    EXPECT_EQ (read->settings.customLocations.at ("integration.synchroarts.vocalign-pro.vst3"),
               "C:\\VST3\\Pro.vst3");
}

TEST (IntegrationSettings, WritingEscapesAndRoundTrips)
{
    IntegrationSettings settings;
    settings.productDefaults["align"] = "orvantide.engine.align";
    // The path holds a backslash, quotes and a tab, each of which has to be escaped, and a slash,
    // which is written as it is.
    settings.customLocations["integration.celemony.melodyne.vst3"] = "D:\\Plug \"ins\"\t/Melodyne.vst3";
    settings.customLocations["integration.antares.autotune-pro.vst3"] = "never written";

    const auto text = formatIntegrationSettings (settings);

    // The whole text is compared, so the order of the keys counts as well. Values that were not
    // set are written as empty texts, and the reader accepts them.
    EXPECT_EQ (text,
               "{\"schemaVersion\":4,\"alignDefault\":\"orvantide.engine.align\",\"editDefault\":\"\","
               "\"editQualificationSelection\":\"\",\"proCustom\":\"\",\"standardCustom\":\"\","
               "\"vocalign7Custom\":\"\","
               "\"melodyneCustom\":\"D:\\\\Plug \\\"ins\\\"\\t/Melodyne.vst3\",\"repitchCustom\":\"\","
               "\"spectralayersCustom\":\"\",\"voviousCustom\":\"\",\"voiceassistCustom\":\"\"}");

    const auto read = parseIntegrationSettings (text);
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->settings.customLocations.at ("integration.celemony.melodyne.vst3"),
               "D:\\Plug \"ins\"\t/Melodyne.vst3");
    // An id without a key of its own in the file is dropped when writing, with no error.
    EXPECT_EQ (read->settings.customLocations.count ("integration.antares.autotune-pro.vst3"), 0u);
}
