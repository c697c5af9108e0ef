/*
 * Checks the helpers that turn panel facts and actions into one-line JSON messages for Live, and
 * those that read script state words and theme colours. Each test calls them directly and compares
 * the returned text or value, with no host or window involved.
 */
#include "panel/PanelMessages.h"

#include <gtest/gtest.h>

using namespace orvantide::panel;
using namespace orvantide::panel::panelmessages;

TEST (PanelMessagesTest, OnlyListedWordsGoToLiveExactly)
{
    for (const auto* word :
         { "setGuide", "editNext", "alignKeepGoing", "editSelectEditor", "editCloseSession" })
        EXPECT_TRUE (isLiveAction (word)) << word;

    // The match is exact, so a change of case or an empty word is refused, as are panel actions
    // that aren't on Live's list.
    for (const auto* word :
         { "openHelp", "close", "SetGuide", "setguide", "", "alignShowEngine", "copySupportReport" })
        EXPECT_FALSE (isLiveAction (word)) << word;
}

TEST (PanelMessagesTest, PanelActionsCarryTheirMembersInOrderOnOneLine)
{
    const juce::String lifecycle ("helper-7");
    EXPECT_EQ (
        panelActionJson ("editCloseSession", {}, 1, &lifecycle),
        R"({"cmd": "panelAction", "action": "editCloseSession", "actionId": "pa-1", "helperLifecycleId": "helper-7", "v": 1, "ok": true, "push": true})");
    // A null lifecycle pointer leaves out helperLifecycleId, just as the empty argument in the
    // call above leaves out arg. The number becomes the pa- suffix.
    EXPECT_EQ (
        panelActionJson ("editSelectEditor", "2", 2, nullptr),
        R"({"cmd": "panelAction", "action": "editSelectEditor", "arg": "2", "actionId": "pa-2", "v": 1, "ok": true, "push": true})");

    const auto longArgument =
        juce::JSON::parse (panelActionJson ("addDub", juce::String::repeatedString ("a", 100), 3, nullptr));
    EXPECT_EQ (longArgument["arg"].toString().length(), 64);
}

TEST (PanelMessagesTest, PanelHostReportsOpenPanelsOptionsAndTheScriptFix)
{
    // Only three facts are set. enabled and prepWarp must still be true in the report, so both
    // come from defaults.
    HostFacts facts;
    facts.alignOpen = true;
    facts.prefs.alignStraightAway = true;
    facts.liveScript = "needs-restart";

    const auto text = panelHostJson (facts);
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.endsWith (R"("v": 1, "ok": true, "push": true})"));

    const auto json = juce::JSON::parse (text);
    EXPECT_EQ (json["cmd"].toString(), "panelHost");
    EXPECT_TRUE ((bool) json["enabled"]);
    EXPECT_FALSE ((bool) json["open"]["edit"]);
    EXPECT_TRUE ((bool) json["open"]["align"]);
    EXPECT_TRUE ((bool) json["options"]["quick"]);
    EXPECT_TRUE ((bool) json["options"]["prepWarp"]);
    EXPECT_EQ (json["liveScriptFix"].toString(), "Restart Live once to finish installing Orvantide.");
}

TEST (PanelMessagesTest, ScriptFixesByStateWord)
{
    EXPECT_TRUE (liveScriptFix ("turned-off").contains ("Options \xE2\x80\xBA Settings"));
    EXPECT_EQ (liveScriptFix ("turned-off"), liveScriptFix ("pick-by-hand"));
    EXPECT_TRUE (liveScriptFix ("slots-full").startsWith ("All six Control Surface slots"));
    EXPECT_EQ (liveScriptFix ("slots-full"), liveScriptFix ("slots-full-by-hand"));
    EXPECT_TRUE (
        liveScriptFix ("needs-reinstall").startsWith ("The last install didn't reach your User Library."));
    // These states give the user nothing to do, so the text is empty.
    EXPECT_TRUE (liveScriptFix ("connected").isEmpty());
    EXPECT_TRUE (liveScriptFix ("not-connected").isEmpty());
}

TEST (PanelMessagesTest, ThemeColoursParseOnlyAsSixHexDigits)
{
    struct Case
    {
        juce::var value;
        bool ok;
        juce::uint32 colour;
    };

    // Spaces at the ends and one leading hash are accepted. Five digits, a letter g, two hashes, a
    // number instead of text and a void value are refused.
    const Case cases[] = {
        { "#1c1d21 ", true, 0xff1c1d21 }, { "  A0B0C0", true, 0xffa0b0c0 }, { "1c1d2", false, 0 },
        { "#1c1d2g", false, 0 },          { "##1c1d21", false, 0 },         { 0x1c1d21, false, 0 },
        { juce::var(), false, 0 },
    };

    for (const auto& c : cases)
    {
        juce::uint32 colour = 0;
        EXPECT_EQ (parseThemeColour (c.value, colour), c.ok) << c.value.toString();
        // For a refused value only the result is checked, not what is left in colour.
        if (c.ok)
        {
            EXPECT_EQ (colour, c.colour) << c.value.toString();
        }
    }
}
