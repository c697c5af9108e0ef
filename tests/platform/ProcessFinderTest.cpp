/*
 * Checks the process finder against real Linux processes: the test program itself, compared with
 * getpid and getppid, and a short-lived sleep child. The child is found by polling snapshots, held
 * by its id, then watched until it ends. Desktop shell names are checked as plain strings.
 */
#include "platform/ProcessFinder.h"
#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using namespace orvantide::platform;

TEST (ProcessFinder, ListsThisProcessWithItsParent)
{
    auto& finder = systemProcessFinder();
    const auto list = finder.snapshot();
    ASSERT_TRUE (list.has_value());
    EXPECT_EQ (finder.currentProcessId(), (int) ::getpid());

    const auto own =
        std::find_if (list->begin(), list->end(), [] (const auto& e) { return e.id == (int) ::getpid(); });
    ASSERT_NE (own, list->end());
    EXPECT_EQ (own->parentId, (int) ::getppid());
    // This name has 18 characters, more than the 15 that Linux keeps in /proc/<pid>/stat, so a
    // name cut to that length fails here.
    EXPECT_EQ (own->executableName, "orv_platform_tests");
    EXPECT_EQ (executableSuffix(), "");
}

TEST (ProcessFinder, AHeldProcessReportsItsEnd)
{
    ChildProcess child;
    ASSERT_TRUE (child.start ({ "/bin/sleep", "0.3" }, {}));

    std::optional<ProcessEntry> found;
    // A new child carries this program's name until it has executed sleep, so snapshots are
    // repeated, up to 100 times 10 ms apart. The child lives only 0.3 s, and stillRuns below must
    // be asked within that time.
    for (int i = 0; i < 100 && ! found; ++i)
    {
        // A failed snapshot counts as an empty list and leads to another try.
        for (const auto& entry : systemProcessFinder().snapshot().value_or (std::vector<ProcessEntry>{}))
            if (entry.parentId == (int) ::getpid() && entry.executableName == "sleep")
                found = entry;
        if (! found)
            std::this_thread::sleep_for (10ms);
    }
    ASSERT_TRUE (found.has_value());

    auto held = systemProcessFinder().hold (found->id);
    ASSERT_NE (held, nullptr);
    EXPECT_TRUE (held->stillRuns());

    for (int i = 0; i < 300 && child.isRunning(); ++i)
        std::this_thread::sleep_for (10ms);
    child.exitStatus();
    EXPECT_FALSE (held->stillRuns());

    EXPECT_EQ (systemProcessFinder().hold (-5), nullptr);
}

TEST (ProcessFinder, DesktopShellsMeanAPerson)
{
    EXPECT_TRUE (isDesktopShellName ("nautilus"));
    EXPECT_TRUE (isDesktopShellName ("Dolphin"));
    EXPECT_FALSE (isDesktopShellName ("bash"));
    EXPECT_FALSE (isDesktopShellName ("explorer.exe")) << "a Windows name on Linux";
}
