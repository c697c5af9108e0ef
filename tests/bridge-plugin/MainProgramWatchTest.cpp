// The watch for the main program: a fresh session answers at once, else the process list is
// walked on every fourth tick.
#include "bridge-plugin/MainProgramWatch.h"

#include <gtest/gtest.h>

using orvantide::bridge::MainProgramWatch;

TEST (MainProgramWatch, AFreshSessionNeverWalksTheListAndWithoutOneEveryFourthTickDoes)
{
    int walks = 0;
    bool found = false;
    MainProgramWatch watch (
        [&]
        {
            ++walks;
            return found;
        });

    for (int tick = 0; tick < 20; ++tick)
        EXPECT_TRUE (watch.tick (true));
    EXPECT_EQ (walks, 0);

    // Stale from now on: the first tick walks, then every fourth.
    for (int tick = 0; tick < 9; ++tick)
        EXPECT_FALSE (watch.tick (false)) << tick;
    EXPECT_EQ (walks, 3);

    found = true;
    for (int tick = 0; tick < 4; ++tick)
        watch.tick (false);
    EXPECT_EQ (walks, 4);
    EXPECT_TRUE (watch.mainRunning());
}

TEST (MainProgramWatch, TheMainProgramIsKnownByItsImageNameInAnyCase)
{
#ifdef _WIN32
    for (const auto* name : { "Orvantide.exe", "ORVANTIDE.EXE", "orvantide.exe" })
        EXPECT_TRUE (MainProgramWatch::isMainProgramName (name)) << name;
    for (const auto* name : { "Orvantide", "Orvantide Plug-in Probe.exe", "Orvantide.exe.bak", "" })
        EXPECT_FALSE (MainProgramWatch::isMainProgramName (name)) << name;
#else
    for (const auto* name : { "Orvantide", "ORVANTIDE", "orvantide" })
        EXPECT_TRUE (MainProgramWatch::isMainProgramName (name)) << name;
    for (const auto* name : { "Orvantide.exe", "Orvantide Plug-in Probe", "orvantide-restart-waiter", "" })
        EXPECT_FALSE (MainProgramWatch::isMainProgramName (name)) << name;
#endif
}
