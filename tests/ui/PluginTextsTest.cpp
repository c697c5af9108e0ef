/*
 * Checks the wording shown to the user for plug-in searches, failures, version labels, badges and
 * clip preparation. The tests pass in raw states or failure strings and compare the returned text,
 * mostly in full, so even a changed comma fails. Tables pair an input with its expected text, and
 * their row order has no effect because each call stands alone. Where no rule matches, the
 * functions differ: location and prepare failures come back unchanged, while a load failure turns
 * into a general reason. The tests share no fixture and can run in any order.
 */
#include "ui/PluginTexts.h"
#include "edit/editor/EditCandidateLabel.h"
#include "messages/FormatMessage.h"
#include "ui/UserMessageTranslation.h"

#include <gtest/gtest.h>

using namespace orvantide::edit;
using namespace orvantide::messages;
using namespace orvantide::plugins;

// The two flags are ranked: with both set the stopped text wins over the checking text, and the
// time appears only when both are clear.
TEST (PluginTextsTest, SearchStatusPrefersTheStoppedText)
{
    // This is a plain char pointer, but the other side is a juce::String, so the comparison is by
    // content and not by address.
    const auto stopped =
        "The plug-in search stopped before it finished. Press Search for Plug-Ins to try again.";
    EXPECT_EQ (orvantide::ui::pluginSearchStatusText (true, true, "14:05"), stopped);
    // The ellipsis is three UTF-8 bytes. A juce::String built from a plain char pointer expects
    // ASCII, so the text has to go through CharPointer_UTF8.
    EXPECT_EQ (orvantide::ui::pluginSearchStatusText (true, false, "14:05"),
               juce::String (juce::CharPointer_UTF8 ("Checking plug-ins\xe2\x80\xa6")));
    EXPECT_EQ (orvantide::ui::pluginSearchStatusText (false, false, "14:05"), "Last checked 14:05");
    // Without a time the whole line is dropped, so the user never sees "Last checked" with nothing
    // after it.
    EXPECT_EQ (orvantide::ui::pluginSearchStatusText (false, false, ""), "");
}

TEST (PluginTextsTest, NoSupportedPluginNamesTheProducts)
{
    EXPECT_EQ (orvantide::ui::noSupportedPluginText ({}), "");
    // The numbers select products: 0 gives TELVA and 1 gives KIVO. Both the "or" list and the
    // sentences on what works with each product follow from them.
    EXPECT_EQ (orvantide::ui::noSupportedPluginText ({ 0, 1 }),
               "No supported plug-in found for TELVA or KIVO. TELVA works with VocAlign 6 or 7, Standard or "
               "Pro. KIVO works "
               "with Melodyne. Install one, then press Search for Plug-Ins.");
    // With one product the "or" must go as well. Only the opening is compared, because the
    // two-product case already covers the sentence about KIVO.
    EXPECT_TRUE (
        orvantide::ui::noSupportedPluginText ({ 1 }).startsWith ("No supported plug-in found for KIVO. "));
}

TEST (PluginTextsTest, LocationFailuresInTheUsersWords)
{
    // Inputs are longer sentences because the match is on words inside the text. The last two rows
    // match nothing and must come back exactly as they went in.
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

    // Every row fails at the same source line, so the input is streamed out to show which one
    // broke. EXPECT_EQ carries on after a failure, and one run reports all bad rows.
    for (const auto& [failure, expected] : cases)
        EXPECT_EQ (orvantide::ui::pluginLocationFailureText (failure), expected) << failure;

    juce::String word;
    EXPECT_TRUE (orvantide::ui::containsTechnicalWord ("Bad RUNTIME state", &word));
    // The word comes back as "runtime" although the input has "RUNTIME": that match ignores case
    // and reports its own lower-case spelling.
    EXPECT_EQ (word, "runtime");
    // Not all words ignore case: "vst3" and "M4l" pass as ordinary text here. The call also shows
    // that the second argument may be left out.
    EXPECT_FALSE (orvantide::ui::containsTechnicalWord ("vst3 in lower case is fine, M4l too"));
}

TEST (PluginTextsTest, EditCandidateLabels)
{
    // One record is filled in step by step, so the order of the blocks matters: values set earlier
    // still count until the record is reset.
    IntegrationRecord record;
    EXPECT_EQ (editCandidateLabel (record), "KIVO candidate");

    record.name = "RePitch";
    record.description.version = "2.0.100";
    EXPECT_EQ (editCandidateLabel (record),
               juce::String (juce::CharPointer_UTF8 ("RePitch \xc2\xb7 2.0.100")));

    // The qualified version takes precedence over description.version, which still holds 2.0.100,
    // so the label shows 2.0.109.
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
    // With no version set, the label must leave out the middle dot too. The suffix follows
    // directly after the name and two spaces.
    record.state = IntegrationState::detectedUnqualified;
    EXPECT_EQ (editCandidateLabel (record), "Melodyne  (manual test)");
}

// The reasons start in lower case and have no full stop, so they can stand inside a longer
// sentence. An ending or capital added here would show up in the middle of it.
TEST (PluginTextsTest, LoadFailuresBecomeShortReasons)
{
    // An empty failure stays empty, while unmatched text such as "Timed out" gets the general
    // reason. "VERSION" in capitals shows that case is ignored.
    const std::pair<const char*, const char*> cases[] = {
        { "", "" },
        { "Unsupported VERSION 5.1", "this version isn't supported" },
        { "The module could not be loaded", "it could not be loaded" },
        { "Plug-in not found", "it isn't installed" },
        { "Integration not qualified", "it isn't supported" },
        { "Scanner unavailable", "it isn't available right now" },
        // The first word of the list wins: "version" stands before "not found".
        { "version not found", "this version isn't supported" },
        { "Timed out", "it isn't ready" },
    };

    for (const auto& [failure, expected] : cases)
        EXPECT_EQ (orvantide::ui::pluginLoadFailureText (failure), expected) << failure;
}

TEST (PluginTextsTest, FoundEditorRowsAndStateBadges)
{
    EXPECT_EQ (orvantide::ui::pluginVersionLine ("5.3.1", true),
               juce::String::fromUTF8 ("Version 5.3.1 \xc2\xb7 Added by you"));
    EXPECT_EQ (orvantide::ui::pluginVersionLine ("", false),
               juce::String::fromUTF8 ("Version unknown \xc2\xb7 Found by search"));
    EXPECT_EQ (orvantide::ui::editorNote (true), "Not tested by Orvantide. It may not work as expected.");
    EXPECT_EQ (orvantide::ui::editorNote (false), "A tested editor, found outside its usual location.");
    EXPECT_EQ (orvantide::ui::editorBadge (true), "Untested");
    EXPECT_EQ (orvantide::ui::editorBadge (false), "Supported");

    // State names are matched with their exact case. "Supported" with a capital is therefore an
    // unknown state and gets the same badge as "notDetected".
    const std::pair<const char*, const char*> badges[] = {
        { "supported", "Supported" },
        { "ready", "Supported" },
        { "experimental", "Not fully tested" },
        { "unsupportedVersion", "Not yet tested" },
        { "detectedUnqualified", "Not supported" },
        { "loadFailed", "Won't open" },
        { "notDetected", "Not installed" },
        { "Supported", "Not installed" },
    };

    for (const auto& [state, badge] : badges)
        EXPECT_EQ (orvantide::ui::integrationStateBadge (state), badge) << state;
}

TEST (PluginTextsTest, StateDetailsExplainTheBadge)
{
    // The arguments are the state, the plug-in name, a ready-made detail and the tested versions.
    // An unknown state falls back to the ready-made detail.
    EXPECT_EQ (orvantide::ui::integrationStateDetail ("none", "VocAlign", "Not found on this computer.", ""),
               "Not found on this computer.");
    EXPECT_EQ (orvantide::ui::integrationStateDetail ("detectedUnqualified", "VocAlign", "Fallback", "7.0"),
               "Fallback");
    EXPECT_EQ (orvantide::ui::integrationStateDetail ("experimental", "", "", ""),
               "Works, but not tested enough for everyday use.");
    EXPECT_EQ (
        orvantide::ui::integrationStateDetail ("unsupportedVersion", "RePitch", "", "2.0.100, 2.0.109"),
        "Orvantide hasn't tested this version yet. It should work like the tested ones (2.0.100, "
        "2.0.109). If "
        "anything doesn't, write to support@orvantide.com.");
    // With no tested versions the brackets disappear too, leaving "the tested ones." and not "the
    // tested ones ()."
    EXPECT_TRUE (
        orvantide::ui::integrationStateDetail ("unsupportedVersion", "RePitch", "", "")
            .startsWith ("Orvantide hasn't tested this version yet. It should work like the tested ones. "));
    EXPECT_EQ (
        orvantide::ui::integrationStateDetail ("loadFailed", "", "", ""),
        juce::String::fromUTF8 (
            "Reinstall the plug-in, or use Choose location\xe2\x80\xa6 if it is installed somewhere else."));
    EXPECT_TRUE (orvantide::ui::integrationStateDetail ("loadFailed", "Melodyne", "", "")
                     .startsWith ("Reinstall Melodyne, "));
    // A supported plug-in needs no explanation, so even a supplied detail is ignored.
    EXPECT_EQ (orvantide::ui::integrationStateDetail ("supported", "Melodyne", "Fallback", "5"), "");
}

TEST (PluginTextsTest, PrepareFailuresAreMatchedInOrder)
{
    // The expected text comes from the same message table as the result. These rows check which
    // message is chosen and what fills it, and stay valid when its wording changes.
    const auto permission = [] (const char* list) {
        return formatMessage ("permission", { { "permission_list", list } });
    };

    // In the first row the permission list is the text after "via"; the second has no "via" and
    // falls back to "Accessibility". The values are juce::String because built messages and
    // literals share the table.
    const std::pair<const char*, juce::String> cases[] = {
        { "Orvantide is not allowed to control Live via Device Control and Data Access",
          permission ("Device Control and Data Access") },
        { "NOT ALLOWED TO CONTROL the app", permission ("Accessibility") },
        { "Selection does not corroborate the clip", formatMessage ("other-clip-selected") },
        { "Live is not frontmost",
          "Live needs to be in front, on the Arrangement, to prepare this clip. Click the Arrangement, then "
          "add the "
          "clip again on the TELVA panel." },
        { "Expected exactly one clip", formatMessage ("range-selected") },
        { "crosses a Time Signature change", formatMessage ("time-signature") },
        { "Timeline unreadable",
          "Orvantide couldn't read the clip's position from Live. Click the clip once in the Arrangement, "
          "then add "
          "the clip again on the TELVA panel." },
        // "undo-state observation" stands before "undo".
        { "undo-state observation failed after undo", formatMessage ("edit-menu-unreadable") },
        { "Undo was not the last step", formatMessage ("consolidate-undo-not-last") },
        { "Disk full", "Disk full" },
        { "",
          "Orvantide couldn't prepare this stretched clip. Consolidate it in Live (Ctrl+J), then add the "
          "clip again "
          "on the TELVA panel." },
    };

    for (const auto& [failure, expected] : cases)
        EXPECT_EQ (orvantide::ui::prepareFailureText (failure, true), expected) << failure;

    // The flag changes how the user is told to retry: true points to the TELVA panel, false to
    // pressing Edit again.
    EXPECT_EQ (orvantide::ui::prepareFailureText ("", false),
               "Orvantide couldn't prepare this stretched clip. Consolidate it in Live (Ctrl+J), then press "
               "Edit again.");
    // If the lookup returned nothing, rows built from it could match empty against empty. This
    // shows that a message really has text.
    EXPECT_TRUE (formatMessage ("range-selected").isNotEmpty());
}
