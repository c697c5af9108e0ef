/*
 * Checks how texts written for VocAlign are reworded for the aligner in use. Each row of a table
 * holds a text, the active aligner and the expected result, and one loop runs them all.
 */
#include "app/telva/AlignerWording.h"

#include <gtest/gtest.h>

using namespace orvantide::app;

TEST (AlignerWording, TelvaTextsNameTheActiveAligner)
{
    struct Case
    {
        const char* text;
        ActiveAligner aligner;
        const char* worded;
    };

    // For Sync Vx both Match phrases become the same Check phrase. For the built-in engine the
    // word press goes too when Apply follows, giving "Press Align, then Apply again.", but "then
    // try Export again" stays whole. The editor text changes for Sync Vx only. The last two rows
    // show that VocAlign's own texts pass through unchanged and that the phrases are matched with
    // their case.
    const Case cases[] = {
        { "Match the clips in VocAlign, then press Apply again.",
          ActiveAligner::syncVx,
          "Check the Dub in Sync Vx, then press Apply again." },
        { "Match in VocAlign, then press Apply again.",
          ActiveAligner::syncVx,
          "Check the Dub in Sync Vx, then press Apply again." },
        { "Match the clips in VocAlign, then press Apply.",
          ActiveAligner::syncVx,
          "Check the Dub in Sync Vx, then press Apply." },
        { "Apply failed. Match in VocAlign, then try Export again.",
          ActiveAligner::syncVx,
          "Apply failed. Check the Dub in Sync Vx, then try Export again." },
        { "Close the VocAlign editor first.", ActiveAligner::syncVx, "Close the Sync Vx editor first." },
        { "Match the clips in VocAlign, then press Apply again.",
          ActiveAligner::builtIn,
          "Press Align, then Apply again." },
        { "Match the clips in VocAlign, then press Apply.",
          ActiveAligner::builtIn,
          "Press Align, then Apply." },
        { "Match in VocAlign, then try Export again.",
          ActiveAligner::builtIn,
          "Press Align, then try Export again." },
        { "Close the VocAlign editor first.", ActiveAligner::builtIn, "Close the VocAlign editor first." },
        { "Match in VocAlign, then press Apply again.",
          ActiveAligner::vocAlign,
          "Match in VocAlign, then press Apply again." },
        { "match in vocalign, then press Apply again.",
          ActiveAligner::syncVx,
          "match in vocalign, then press Apply again." },
    };

    // The source text is printed on a failure, since it identifies the row.
    for (const auto& c : cases)
        EXPECT_EQ (wordForAligner (c.text, c.aligner), juce::String (c.worded)) << c.text;
}
