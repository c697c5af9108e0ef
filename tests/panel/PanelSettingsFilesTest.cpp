/*
 * Checks the small JSON files that hold the panel settings: the on/off switch, the preferences and
 * the placements. Each test works in a new folder of its own, writes raw text or saves through the
 * functions, and then reads the result back. Input that is missing, damaged or of the wrong type
 * must end in a default and not in an error. Text written by the save functions is also checked
 * for its order and, for preferences, its line ends.
 */
#include "panel/PanelSettingsFiles.h"

#include <gtest/gtest.h>

using namespace orvantide::panel;
using namespace orvantide::panel::settingsfiles;

namespace
{
class PanelSettingsFilesTest : public ::testing::Test
{
protected:
    // Supplies just an unused name; SetUp makes a folder of that name. It must stay above folder,
    // which is initialised from it.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    // A fatal failure here keeps the test body from running without its folder.
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    // The assertion is fatal for this helper alone: the calling test is marked as failed but goes
    // on.
    void write (const char* name, const juce::String& text)
    {
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (text));
    }
};
} // namespace

TEST_F (PanelSettingsFilesTest, OnlyABooleanFalseSwitchesThePanelsOff)
{
    struct Case
    {
        const char* text;
        bool enabled;
    };

    // The text "false", the number 0, broken JSON and an array all leave the panels on, so a
    // damaged file can't switch them off.
    const Case cases[] = {
        { R"({"enabled": false})", false },
        { R"({"enabled": true})", true },
        { R"({"enabled": "false"})", true },
        { R"({"enabled": 0})", true },
        { R"({"other": false})", true },
        { R"({"enabled": fal)", true },
        { "[false]", true },
    };

    // Asked before anything is written: a missing file means on.
    EXPECT_TRUE (readPanelsEnabled (folder));

    for (const auto& c : cases)
    {
        write (enabledFileName, c.text);
        EXPECT_EQ (readPanelsEnabled (folder), c.enabled) << c.text;
    }

    // Sound JSON that does say false, so nothing but its length can make the answer true.
    write (enabledFileName,
           R"({"enabled": false, "pad": ")" + juce::String::repeatedString ("x", 4100) + "\"}");
    EXPECT_TRUE (readPanelsEnabled (folder)) << "too long to be read";
}

TEST_F (PanelSettingsFilesTest, PreferenceWordsReadWithTheirDefaults)
{
    struct Case
    {
        const char* json;
        int show, look;
        bool shortExplanations, prepareStretched;
    };

    // Words are matched with their exact case, so "Problem" and "Dark" fall back to 0. Numbers are
    // not taken either, even where they would be valid values of the field.
    const Case cases[] = {
        { R"({"show": "problem", "look": "dark", "explanations": "short", "prepareStretched": false})",
          1,
          2,
          true,
          false },
        { R"({"show": "never", "look": "light"})", 2, 1, false, true },
        { R"({"show": "Problem", "look": "Dark", "explanations": "Short"})", 0, 0, false, true },
        { R"({"show": 1, "look": 2})", 0, 0, false, true },
        { "{}", 0, 0, false, true },
        { "[1, 2]", 0, 0, false, true },
    };

    for (const auto& c : cases)
    {
        const auto prefs = preferencesFromJson (juce::JSON::parse (c.json));
        EXPECT_EQ (prefs.show, c.show) << c.json;
        EXPECT_EQ (prefs.look, c.look) << c.json;
        EXPECT_EQ (prefs.shortExplanations, c.shortExplanations) << c.json;
        EXPECT_EQ (prefs.prepareStretched, c.prepareStretched) << c.json;
        // No case sets this preference, so it must keep its default of true throughout.
        EXPECT_TRUE (prefs.askBeforeStop) << c.json;
    }

    // An overlong name is cut to its first 200 characters, not thrown away.
    const auto longId = preferencesFromJson (
        juce::JSON::parse (R"({"lastEditEditor": ")" + juce::String::repeatedString ("e", 300) + "\"}"));
    EXPECT_EQ (longId.lastEditEditor.length(), 200);
}

TEST_F (PanelSettingsFilesTest, PreferencesRoundTripInTheFileOrderWithCrLfLineEnds)
{
    PanelPrefs prefs;
    prefs.show = PanelPrefs::showNever;
    prefs.compact = true;
    prefs.look = 1;
    ASSERT_TRUE (savePreferences (folder, prefs));

    const auto text = folder.getChildFile (preferencesFileName).loadFileAsString();
    // The editor was never set, and an empty one is left out of the file.
    EXPECT_FALSE (text.contains ("lastEditEditor"));
    // Once the CR LF pairs are removed, any line feed still found would be one without its
    // carriage return.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1) << "every line ends in CR LF";
    EXPECT_LT (text.indexOf ("\"show\""), text.indexOf ("\"explanations\""));
    EXPECT_LT (text.indexOf ("\"look\""), text.indexOf ("\"splitNotesExplained\""));

    const auto back = loadPreferences (folder);
    EXPECT_EQ (back.show, PanelPrefs::showNever);
    EXPECT_TRUE (back.compact);
    EXPECT_EQ (back.look, 1);

    // With a value the key is written, and it survives the round trip.
    prefs.lastEditEditor = "ara.editor";
    ASSERT_TRUE (savePreferences (folder, prefs));
    EXPECT_EQ (loadPreferences (folder).lastEditEditor, "ara.editor");
}

TEST_F (PanelSettingsFilesTest, ADamagedFileReadsAsDefaultsAndIsKeptAside)
{
    // Cut off in the middle of a value. The word "never" is readable, but a file that fails to
    // parse counts for nothing, so show takes its default.
    write (preferencesFileName, R"({"show": "never", "compact": tr)");
    // Loading is what moves the damaged file aside, so the checks on the folder have to come after
    // it.
    const auto prefs = loadPreferences (folder);
    EXPECT_EQ (prefs.show, PanelPrefs::showAtStart);

    EXPECT_FALSE (folder.getChildFile (preferencesFileName).exists());
    const auto aside = folder.getChildFile (juce::String (preferencesFileName) + ".damaged");
    ASSERT_TRUE (aside.existsAsFile());
    EXPECT_EQ (aside.loadFileAsString(), R"({"show": "never", "compact": tr)");

    // Saving creates a new preferences file under the usual name, which the move has left free.
    ASSERT_TRUE (savePreferences (folder, prefs));
    EXPECT_TRUE (aside.existsAsFile()) << "a later save leaves the damaged copy alone";
}

TEST_F (PanelSettingsFilesTest, PlacementScalesAreClampedAndPositionsRoundTrip)
{
    // Covers a scale above the limit, a position without y and a scale that is not a number. They
    // become 1.3, 0 and 1.0.
    write (
        placementFileName,
        R"({"edit": {"lastDisplay": "D1", "scale": 2.5, "displays": {"D1": {"x": 10, "y": 20}, "D2": {"x": 5}}},
                                  "align": {"scale": "big"}})");
    auto placements = loadPlacement (folder);

    // Index 0 holds "edit" and index 1 holds "align".
    EXPECT_EQ (placements[0].lastDisplay, "D1");
    EXPECT_DOUBLE_EQ (placements[0].scale, 1.3);
    // D2 counts as a saved position although its y is missing.
    ASSERT_EQ (placements[0].savedPositions.size(), 2u);
    EXPECT_DOUBLE_EQ (placements[0].savedPositions["D1"].y, 20.0);
    EXPECT_DOUBLE_EQ (placements[0].savedPositions["D2"].y, 0.0);
    EXPECT_DOUBLE_EQ (placements[1].scale, 1.0);
    EXPECT_TRUE (placements[1].lastDisplay.empty());

    placements[1].scale = 0.85;
    // The name contains backslashes, which JSON has to escape, and the position is negative and
    // fractional, as on a display left of the main one.
    placements[1].savedPositions["\\\\.\\DISPLAY2"] = { -1280.5, 40 };
    ASSERT_TRUE (savePlacement (folder, placements));

    const auto text = folder.getChildFile (placementFileName).loadFileAsString();
    EXPECT_LT (text.indexOf ("\"edit\""), text.indexOf ("\"align\""));

    const auto back = loadPlacement (folder);
    EXPECT_DOUBLE_EQ (back[1].scale, 0.85);
    EXPECT_DOUBLE_EQ (back[1].savedPositions.at ("\\\\.\\DISPLAY2").x, -1280.5);
    // Changing and saving the second placement must not lose what was loaded for the first.
    EXPECT_DOUBLE_EQ (back[0].savedPositions.at ("D1").x, 10.0);
}
