/*
 * Pins the two results of inspectJson: the string under the top-level "cmd" key, and whether
 * nesting goes beyond the given limit.
 */
#include "shared/JsonShape.h"

#include <gtest/gtest.h>

using orvantide::shared::inspectJson;

TEST (JsonShape, FindsTheTopLevelCommandAndRefusesDeepNesting)
{
    struct Case
    {
        const char* json;
        const char* command;
    };

    // A "cmd" inside a nested object or array never counts. Of two top-level ones the last
    // decides, even when it is no string: "ping" followed by 7 gives an empty command. Escapes in
    // keys are decoded, and text after the first value is ignored.
    const Case cases[] = {
        { R"({"cmd":"ping"})", "ping" },
        { R"(  { "id" : "1" , "cmd" : "panelEvent" })", "panelEvent" },
        { R"({"cmd":"commit","panel":{"cmd":"ping"}})", "commit" },
        { R"({"panel":{"cmd":"ping"},"cmd":"commit"})", "commit" },
        { R"({"clips":[{"cmd":"ping"}]})", "" },
        { R"({"note":"\"cmd\":\"ping\"","cmd":"align"})", "align" },
        { R"({"\u0063md":"reportStatus"})", "reportStatus" },
        { R"({"cmd":"ping","cmd":"align"})", "align" },
        { R"({"cmd":"ping","cmd":7})", "" },
        { R"({"cmd":["ping"]})", "" },
        { R"(["cmd","ping"])", "" },
        { R"({"cmd":"ping"} {"cmd":"align"})", "ping" },
        { R"({"a":"}","cmd":"alignCancel"})", "alignCancel" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        const auto shape = inspectJson (c.json, 64);
        EXPECT_EQ (shape.topLevelCommand, juce::String (c.command)) << c.json;
        EXPECT_FALSE (shape.tooDeep) << c.json;
    }

    // Builds balanced brackets, so depth 64 is the last one allowed and 65 the first refused.
    const auto nested = [] (int depth)
    { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };

    EXPECT_FALSE (inspectJson (nested (64), 64).tooDeep);
    EXPECT_TRUE (inspectJson (nested (65), 64).tooDeep);
    // These 200 objects are never closed; the depth must be reported without a complete document.
    EXPECT_TRUE (
        inspectJson ("{\"cmd\":\"ping\",\"x\":" + juce::String::repeatedString ("{\"a\":", 200), 64).tooDeep);

    // Brackets inside strings do not count.
    EXPECT_FALSE (inspectJson ("{\"x\":\"" + juce::String::repeatedString ("[", 200) + "\"}", 64).tooDeep);
}
