/*
 * Checks that a named memory region is shared by name, starts zero-filled and disappears with its
 * last user. Small helpers write and compare texts at offsets agreed in NamedFileMappingHelper.h,
 * and a second program plays the other side. In the two-process tests the parent opens the region
 * and writes its message before starting the child, which checks for it first. The lifetime test
 * then uses a release byte to decide when the child may end.
 */
#include "platform/NamedFileMapping.h"
#include "NamedFileMappingHelper.h"
#include "platform/ChildProcess.h"
#include "support/BuildPaths.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string_view>
#include <thread>

using orvantide::platform::NamedFileMapping;
using namespace orvtest::mapping;

namespace
{
/** The size of a KIVO lane region. */
constexpr std::size_t regionBytes = 802184;

/** A region name of this test alone: the same test may run at once in other builds. */
std::string uniqueName (const std::string& stem)
{
    // The random part also keeps a region left by an earlier run from being picked up, which would
    // break the checks for zeros.
    return "Local\\OrvTest." + stem + "." + juce::Uuid().toString().toStdString();
}

std::string helperPath() { return orvtest::buildTreePath (ORV_MAPPING_TEST_HELPER); }

std::vector<std::string> helperCommand (const std::string& mode, const std::string& name)
{
    // The child gets the size as decimal text and must use the same one, since both sides compute
    // the offsets from it: the 17-byte answer starts at 802184 - 17 = 802167.
    return { helperPath(), mode, name, std::to_string (regionBytes) };
}

bool allZero (const NamedFileMapping& region)
{
    const auto* bytes = static_cast<const unsigned char*> (region.data());
    // A closed region has size 0 and would count as all zeros, so callers first assert that the
    // open succeeded.
    return std::all_of (bytes, bytes + region.size(), [] (unsigned char b) { return b == 0; });
}

bool holds (const NamedFileMapping& region, std::size_t offset, std::string_view text)
{
    // There is no bounds check: the region must be open, and offset plus text length must stay
    // within its size.
    return std::memcmp (static_cast<const char*> (region.data()) + offset, text.data(), text.size()) == 0;
}

void write (NamedFileMapping& region, std::size_t offset, std::string_view text)
{
    std::memcpy (static_cast<char*> (region.data()) + offset, text.data(), text.size());
}

/** Waits (bounded) until the child's answer is in the region. */
bool waitForAnswer (const NamedFileMapping& region, orvantide::platform::ChildProcess& child)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (! holds (region, answerOffset (regionBytes), childAnswer))
    {
        // A child that has already ended can no longer answer, so the wait stops early instead of
        // using up its 20 seconds.
        if (std::chrono::steady_clock::now() >= deadline || ! child.isRunning())
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}
} // namespace

TEST (NamedFileMapping, AFreshRegionIsMappedWholeAndReadsAsZeros)
{
    NamedFileMapping region;

    ASSERT_TRUE (region.open (uniqueName ("Fresh"), regionBytes)) << region.lastError();
    EXPECT_TRUE (region.isOpen());
    EXPECT_EQ (region.size(), regionBytes);
    EXPECT_TRUE (region.lastError().empty());
    EXPECT_TRUE (allZero (region));

    region.close();
    EXPECT_FALSE (region.isOpen());
    EXPECT_EQ (region.data(), nullptr);
    EXPECT_EQ (region.size(), 0u);
}

TEST (NamedFileMapping, AnEmptyNameIsRefusedAndLeavesNothingOpen)
{
    NamedFileMapping region;
    // A good region is open first, to show that a refused open also drops the earlier mapping
    // instead of leaving it in place.
    ASSERT_TRUE (region.open (uniqueName ("Refused"), regionBytes));

    EXPECT_FALSE (region.open ("", regionBytes));
    EXPECT_EQ (region.lastError(), "invalid shared region name");
    EXPECT_FALSE (region.isOpen());
    EXPECT_EQ (region.data(), nullptr);
    EXPECT_EQ (region.size(), 0u);

    // A later good open clears the error.
    EXPECT_TRUE (region.open (uniqueName ("Refused"), regionBytes));
    EXPECT_TRUE (region.lastError().empty());
}

TEST (NamedFileMapping, AFailingSystemCallIsNamedWithItsCode)
{
    // A region of no bytes is refused by the system.
    NamedFileMapping region;
    EXPECT_FALSE (region.open (uniqueName ("NoBytes"), 0));
    EXPECT_FALSE (region.isOpen());
#if defined(_WIN32)
    // The error text names the system call and its code, and the call that rejects the empty size
    // differs between the systems.
    EXPECT_EQ (region.lastError(), "CreateFileMappingW failed (87)");
#else
    EXPECT_EQ (region.lastError(), "mmap failed (22)");
#endif
}

TEST (NamedFileMapping, TwoViewsInOneProcessShareTheirBytes)
{
    const auto name = uniqueName ("TwoViews");
    NamedFileMapping first, second;
    ASSERT_TRUE (first.open (name, regionBytes)) << first.lastError();
    write (first, 0, parentMessage);
    // The second open comes after the write, so it must join the existing region and not clear it.
    ASSERT_TRUE (second.open (name, regionBytes)) << second.lastError();

    EXPECT_TRUE (holds (second, 0, parentMessage));
    write (second, answerOffset (regionBytes), childAnswer);
    EXPECT_TRUE (holds (first, answerOffset (regionBytes), childAnswer));
}

TEST (NamedFileMapping, AChildProcessOpensItByNameReadsAndAnswers)
{
    const auto name = uniqueName ("Child");
    NamedFileMapping region;
    ASSERT_TRUE (region.open (name, regionBytes)) << region.lastError();
    write (region, 0, parentMessage);

    const auto run = orvtest::runProgram (helperCommand ("answer", name));

    ASSERT_TRUE (run.started) << helperPath();
    ASSERT_TRUE (run.finishedInTime);
    EXPECT_TRUE (run.exit.exitedNormally);
    EXPECT_EQ (run.exit.code, helperDone) << run.output;
    // The child has ended by now, but its answer remains because the parent still maps the region.
    EXPECT_TRUE (holds (region, answerOffset (regionBytes), childAnswer));
}

TEST (NamedFileMapping, TheRegionLivesWhileEitherSideMapsIt)
{
    const auto name = uniqueName ("Lifetime");
    NamedFileMapping region;
    ASSERT_TRUE (region.open (name, regionBytes)) << region.lastError();
    write (region, 0, parentMessage);

    orvantide::platform::ChildProcess child;
    ASSERT_TRUE (child.start (helperCommand ("hold", name)));
    // The answer proves that the child has mapped the region. Closing before that could remove the
    // last user, and the bytes would be lost.
    ASSERT_TRUE (waitForAnswer (region, child));

    // Closed and opened again while the child holds it: still the same bytes.
    region.close();
    ASSERT_TRUE (region.open (name, regionBytes)) << region.lastError();
    EXPECT_TRUE (holds (region, 0, parentMessage));
    EXPECT_TRUE (holds (region, answerOffset (regionBytes), childAnswer));

    // The child polls this byte with an atomic load, so it is stored atomically. At 802184 / 2 =
    // 401092 it lies clear of the message at the start and the answer at the end.
    std::atomic_ref<unsigned char> (static_cast<unsigned char*> (region.data())[releaseOffset (regionBytes)])
        .store (1);
    // The child's mapping must be gone before the next close, or the name would still lead to the
    // old bytes.
    ASSERT_TRUE (child.waitForExit (20000));
    ASSERT_TRUE (child.exitStatus().has_value());
    EXPECT_EQ (child.exitStatus()->code, helperDone);

    // Once nobody maps it, the name starts a new, zero-filled region.
    region.close();
    ASSERT_TRUE (region.open (name, regionBytes)) << region.lastError();
    EXPECT_TRUE (allZero (region));
}

TEST (NamedFileMapping, ARegionLeftByAProcessThatEndedWithoutClosingComesUpZeroFilled)
{
    const auto name = uniqueName ("Abandoned");
    // The child fills the region with 0xAB and exits without running destructors, so any leftover
    // byte would show up as non-zero below.
    const auto run = orvtest::runProgram (helperCommand ("abandon", name));

    ASSERT_TRUE (run.finishedInTime);
    ASSERT_EQ (run.exit.code, helperDone) << run.output;

    // The parent opens the name for the first time after the child has ended; an earlier mapping
    // here would keep the old bytes alive.
    NamedFileMapping region;
    ASSERT_TRUE (region.open (name, regionBytes)) << region.lastError();
    EXPECT_TRUE (allZero (region));
}
