/*
 * Checks the line that a RoleChangeTimer passes to its callback at the end of its scope. Each
 * inner block holds one timer, so the closing brace triggers the report and the checks on the text
 * follow after it. Both timers write to the same list and look at the same session.
 */
#include "align/RoleChangeTimer.h"

#include <gtest/gtest.h>

using orvantide::align::RoleChangeTimer;

TEST (RoleChangeTimer, TheLineTellsTheTimeTakenAndTheDubsTheChangeLeft)
{
    juce::StringArray lines;
    orvantide::bridge::LiveSession session;

    {
        // Started 40 ms ago; the list gains its Dubs while the change runs.
        RoleChangeTimer timer ([&lines] (const juce::String& line) { lines.add (line); },
                               "addDubs",
                               RoleChangeTimer::dubCountOf (session),
                               juce::Time::getMillisecondCounterHiRes() - 40.0);
        // One Dub plus two further ones make the 3 expected below, though the session had none
        // when the count function was made: the count is taken late.
        session.hasDub = true;
        session.extraDubs.resize (2);
        EXPECT_TRUE (lines.isEmpty());
    }

    ASSERT_EQ (lines.size(), 1);
    const auto& line = lines[0];
    EXPECT_TRUE (line.startsWith ("role change addDubs took ")) << line;
    EXPECT_TRUE (line.endsWith (" ms, leaving 3 Dub(s)")) << line;
    const auto elapsed =
        line.fromFirstOccurrenceOf ("took ", false, false).upToFirstOccurrenceOf (" ms", false, false);
    // The start lies 40 ms back, so a smaller figure would mean that the given start time was
    // ignored.
    EXPECT_GE (elapsed.getDoubleValue(), 40.0) << line;
    EXPECT_LT (elapsed.getDoubleValue(), 60000.0) << line;

    {
        // Without a Dub the count is 0, whatever the further Dubs say.
        session.hasDub = false;
        RoleChangeTimer timer ([&lines] (const juce::String& line) { lines.add (line); },
                               "clearDub",
                               RoleChangeTimer::dubCountOf (session));
    }

    EXPECT_TRUE (lines[1].startsWith ("role change clearDub took ")) << lines[1];
    EXPECT_TRUE (lines[1].endsWith (" ms, leaving 0 Dub(s)")) << lines[1];
}
