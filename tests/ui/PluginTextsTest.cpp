#include "ui/PluginTexts.h"
#include "edit/EditCandidateLabel.h"
#include "ui/UserMessageTranslation.h"

#include <gtest/gtest.h>

TEST (PluginTextsTest, SearchStatusPrefersTheStoppedText)
{
    const auto stopped =
        "The plug-in search stopped before it finished. Press Search for Plug-Ins to try again.";
    EXPECT_EQ (ui::pluginSearchStatusText (true, true, "14:05"), stopped);
    EXPECT_EQ (ui::pluginSearchStatusText (true, false, "14:05"),
               juce::String (juce::CharPointer_UTF8 ("Checking plug-ins\xe2\x80\xa6")));
    EXPECT_EQ (ui::pluginSearchStatusText (false, false, "14:05"), "Last checked 14:05");
    EXPECT_EQ (ui::pluginSearchStatusText (false, false, ""), "");
}

TEST (PluginTextsTest, NoSupportedPluginNamesTheProducts)
{
    EXPECT_EQ (ui::noSupportedPluginText ({}), "");
    EXPECT_EQ (ui::noSupportedPluginText ({ 0, 1 }),
               "No supported plug-in found for TELVA or KIVO. TELVA works with VocAlign 6 or 7, Standard or "
               "Pro. KIVO works "
               "with Melodyne. Install one, then press Search for Plug-Ins.");
    EXPECT_TRUE (ui::noSupportedPluginText ({ 1 }).startsWith ("No supported plug-in found for KIVO. "));
}

TEST (PluginTextsTest, LocationFailuresInTheUsersWords)
{
    const std::pair<const char*, const char*> cases[] = {
        { "", "" },
        { "Scan Interrupted by shutdown",
          "The search stopped before it checked this plug-in. Press Search for Plug-Ins to try again." },
        { "No matching plugin bundle at path", "No plug-in was found at this location." },
        { "The bundle does not contain RePitch", "This location holds a different plug-in." },
        { "Factory could not be validated",
          "This version was found but could not be checked. Reinstall it, then press Search for Plug-Ins." },
        { "Module is not readable",
          "This plug-in could not be read. Reinstall it, then press Search for Plug-Ins." },
        { "No qualified installation", "No supported version is installed." },
        { "Missing ARA factory", "This plug-in is not supported." },
        { "missing ara factory", "missing ara factory" }, // "ARA" counts only in capitals
        { "The folder is empty.", "The folder is empty." },
    };

    for (const auto& [failure, expected] : cases)
        EXPECT_EQ (ui::pluginLocationFailureText (failure), expected) << failure;

    juce::String word;
    EXPECT_TRUE (ui::containsTechnicalWord ("Bad RUNTIME state", &word));
    EXPECT_EQ (word, "runtime");
    EXPECT_FALSE (ui::containsTechnicalWord ("vst3 in lower case is fine, M4l too"));
}

TEST (PluginTextsTest, EditCandidateLabels)
{
    IntegrationRecord record;
    EXPECT_EQ (editCandidateLabel (record), "KIVO candidate");

    record.name = "RePitch";
    record.description.version = "2.0.100";
    EXPECT_EQ (editCandidateLabel (record),
               juce::String (juce::CharPointer_UTF8 ("RePitch \xc2\xb7 2.0.100")));

    record.qualifiedVersion = "2.0.109";
    record.untested = true;
    EXPECT_EQ (editCandidateLabel (record),
               juce::String (juce::CharPointer_UTF8 ("RePitch \xc2\xb7 2.0.109  (untested)")));

    // A KIVO candidate the user may choose by hand for qualification.
    record = {};
    record.name = "Melodyne";
    record.integrationId = "integration.celemony.melodyne.vst3";
    record.product = 1;
    record.path = "/plugins/Melodyne.vst3";
    record.state = IntegrationState::detectedUnqualified;
    EXPECT_EQ (editCandidateLabel (record), "Melodyne  (manual test)");
}
