// The About page's notices, opened from a program that lies under a folder whose name holds
// shell code: the notices' path reaches the desktop's opener whole and nothing runs it.

#include "ui/AboutPage.h"

#include "support/ChildCase.h"
#include "support/FakeDesktopOpener.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

#include <unistd.h>

using orvantide::ui::AboutPage;

// A person clicks "View notices" in the program this case runs in.
ORVTEST_CHILD_CASE (opensTheNotices)
{
    AboutPage page (orvantide::ui::LinkAddresses{ {}, {}, {}, {}, "help@site.example" });
    if (! page.getNoticesLink().onClick)
        return 3;
    page.getNoticesLink().onClick();
    return 0;
}

TEST (AboutPageNotices, TheNoticesPathReachesTheOpenerWholeFromAProgramUnderAShellLikeFolder)
{
    orvtest::FakeDesktopOpener desktop;

    // The program, linked (or copied) into the folder beside its build, with its notices.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto holder =
        self.getSiblingFile ("notices-" + juce::String::toHexString (juce::Random().nextInt64()));
    const auto folder = holder.getChildFile ("a$(touch pwned)b `touch ticked` \"q\"");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto program = folder.getChildFile (self.getFileName());
    if (::link (self.getFullPathName().toRawUTF8(), program.getFullPathName().toRawUTF8()) != 0)
    {
        ASSERT_TRUE (self.copyFileTo (program) && program.setExecutePermission (true));
    }
    const auto notices = folder.getChildFile ("THIRD-PARTY-NOTICES.txt");
    ASSERT_TRUE (notices.replaceWithText ("licences"));

    auto commandLine = orvtest::childCaseCommandLine ("opensTheNotices", {});
    commandLine.front() = program.getFullPathName().toStdString();
    const auto run = orvtest::runProgram (commandLine, std::chrono::seconds (60));
    const auto start = desktop.nextStart();
    holder.deleteRecursively();

    ASSERT_TRUE (orvtest::endedWith (run, 0)) << orvtest::describeRun (run);
    ASSERT_TRUE (start.has_value()) << "the opener never started";
    ASSERT_EQ (start->size(), 2u) << "one argument after the opener's own name";
    EXPECT_EQ (start->at (1), notices.getFullPathName().toStdString());
    EXPECT_EQ (desktop.waitingStarts(), 0) << "the opener started more than once";
    EXPECT_TRUE (desktop.leftInWorkFolder().isEmpty())
        << "shell code ran: " << desktop.leftInWorkFolder().joinIntoString (", ");
}
