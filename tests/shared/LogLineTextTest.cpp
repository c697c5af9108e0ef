#include "shared/LogLineText.h"

#include "shared/PrivacySanitizer.h"

#include <gtest/gtest.h>

using namespace orvantide::shared;

TEST (LogLineText, LineBreaksBecomeBlanks)
{
    EXPECT_EQ (singleLineForLog ("a\r\nb\nc\rd"), "a b c d");
    EXPECT_EQ (singleLineForLog ("plain"), "plain");
}

TEST (LogLineText, ControlCharactersAndSeparatorsBecomeBlanks)
{
    const struct
    {
        juce::String in, out;
    } cases[] = {
        { juce::String ("a") + juce::String::charToString (0x1b) + "[2Jb", "a [2Jb" },
        { "tab\there", "tab here" },
        { juce::String ("x") + juce::String::charToString (0x2028) + "Session: y", "x Session: y" },
        { juce::String ("x") + juce::String::charToString (0x85) + "y", "x y" },
        { juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f"
                                  "e"),
          juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f"
                                  "e") },
    };

    for (const auto& c : cases)
        EXPECT_EQ (singleLineForLog (c.in), c.out) << c.in;
}

// A clip name that holds a line break cannot make a "Root:" line of its own in the log, which the
// sanitizer would then take as the data root and leave the real root's paths readable.
TEST (LogLineText, ForgedLinesCannotSteerTheSanitizer)
{
    const juce::String clipName = "x\nRoot: C:\\Elsewhere";
    const auto log = "KIVO: opened " + singleLineForLog (clipName)
                     + "\nRoot: C:\\Users\\me\\Data\nsaved C:\\Users\\me\\Data\\a.wav";

    EXPECT_EQ (sanitizeDiagnostics (log),
               "KIVO: opened x Root: [PATH_2]\nRoot: [PATH_1]\nsaved [PATH_1]\\a.wav");
}
