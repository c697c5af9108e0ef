#include "shared/LogLineText.h"

#include "shared/PrivacySanitizer.h"

#include <gtest/gtest.h>

TEST (LogLineText, LineBreaksBecomeBlanks)
{
    EXPECT_EQ (singleLineForLog ("a\r\nb\nc\rd"), "a b c d");
    EXPECT_EQ (singleLineForLog ("plain"), "plain");
}

// A clip name that holds a line break cannot make a "Root:" line of its own in the log, which the
// sanitizer would then take as the data root and leave the real root's paths readable.
TEST (LogLineText, ForgedLinesCannotSteerTheSanitizer)
{
    const juce::String clipName = "x\nRoot: C:\\Elsewhere";
    const auto log = "KIVO: opened " + singleLineForLog (clipName) + "\nRoot: C:\\Users\\me\\Data\nsaved C:\\Users\\me\\Data\\a.wav";

    EXPECT_EQ (sanitizeDiagnostics (log), "KIVO: opened x Root: [PATH_2]\nRoot: [PATH_1]\nsaved [PATH_1]\\a.wav");
}
