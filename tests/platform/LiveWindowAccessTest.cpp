/*
 * Checks which executable names pass as Live, and that systems other than Windows report no
 * window, no menu and no posted command.
 */
#include "platform/LiveWindowAccess.h"

#include <gtest/gtest.h>

using orvantide::platform::isLiveExecutableName;

TEST (LiveWindowAccess, OnlyExecutablesNamedLikeLiveCount)
{
    struct Case
    {
        const char* name;
        bool live;
    };
    // The match is case-sensitive and needs the full "Ableton Live" at the start; sharing "Ableton
    // " is too little.
    const Case cases[] = {
        { "Ableton Live 12 Suite.exe", true },
        { "Ableton Live 12 Stand-in.exe", true },
        { "Ableton Live", true }, // 12 characters
        { "Ableton Liv", false },
        { "ableton live 12.exe", false },
        { "Ableton Index.exe", false },
        { "", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isLiveExecutableName (c.name), c.live) << c.name;
}

#if ! defined(_WIN32)
TEST (LiveWindowAccess, LinuxHasNoLiveWindowToReadOrDrive)
{
    auto& access = orvantide::platform::systemLiveWindowAccess();
    EXPECT_TRUE (access.findLiveWindows().empty());
    // The made-up handle is not empty, so the refusal cannot come from a missing handle.
    EXPECT_FALSE (access.readEditMenu ({ 1, 2, 3 }).menuRead);
    EXPECT_FALSE (access.postMenuCommand ({ 1, 2, 3 }, 140));
}
#endif
