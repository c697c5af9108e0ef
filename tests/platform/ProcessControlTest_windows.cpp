#include "platform/ProcessControl.h"
#include "WindowsTestProcess.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <filesystem>

// What each system tests in its own way: on Windows terminateSelf in the test helper's process.

using namespace orvantide::platform;

TEST (TerminateSelfWindows, EndsTheProcessWithTheExitCodeAndWithoutCleanUp)
{
    orvtest::TemporaryFolder temp;
    const auto witness = temp.path() + "\\witness.txt";

    EXPECT_EQ (orvtest::runPlatformHelper ({ "terminate", "7", witness }), 7);
    EXPECT_FALSE (std::filesystem::exists (std::filesystem::u8path (witness))) << "static destructors ran";
}
