/*
 * Writes capture-timing.json into a temporary folder, loads it through loadCaptureTiming and
 * checks which values come from the text and which stay at their defaults.
 */
#include "align/CaptureTiming.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using namespace orvantide::align;

namespace
{
CaptureTiming loadFrom (const juce::String& fileText)
{
    orvtest::TemporaryFolder folder;
    const juce::File root (folder.path());
    root.getChildFile ("capture-timing.json").replaceWithText (fileText);
    return loadCaptureTiming (root);
}
} // namespace

TEST (CaptureTiming, MissingFileGivesTheDefaults)
{
    orvtest::TemporaryFolder folder;
    const auto timing = loadCaptureTiming (juce::File (folder.path()));

    EXPECT_EQ (timing.editorPaintMs, 400u);
    EXPECT_EQ (timing.selectionMs, 100u);
    EXPECT_EQ (timing.settleMs, 400u);
    EXPECT_EQ (timing.betweenLanesMs, 400u);
    EXPECT_FALSE (timing.fromFile);
}

TEST (CaptureTiming, NumbersAreClampedAndOtherValuesKeepTheirDefaults)
{
    // 20 is raised to the minimum of 50 and 9000.7 lowered to the maximum of 5000. 250.9 loses its
    // fraction instead of rounding up to 251, and the string leaves settleMs at 400.
    const auto timing = loadFrom (
        R"({"selectionMs": 20, "settleMs": "abc", "editorPaintMs": 9000.7, "betweenLanesMs": 250.9})");

    EXPECT_EQ (timing.selectionMs, 50u);
    EXPECT_EQ (timing.settleMs, 400u);
    EXPECT_EQ (timing.editorPaintMs, 5000u);
    EXPECT_EQ (timing.betweenLanesMs, 250u);
    EXPECT_TRUE (timing.fromFile);
}

TEST (CaptureTiming, FileThatIsNoObjectOrHasNoNumbersGivesTheDefaults)
{
    // A boolean does not count as a number, so the third text, though a valid object, leaves
    // fromFile false: its only number sits under an unknown key.
    for (const auto* text : { "[1, 2]", "not json", R"({"settleMs": true, "other": 7})" })
    {
        const auto timing = loadFrom (text);
        EXPECT_EQ (timing.settleMs, 400u) << text;
        EXPECT_FALSE (timing.fromFile) << text;
    }
}
