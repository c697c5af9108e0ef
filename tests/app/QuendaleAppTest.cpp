/*
 * Drives the small pieces the application is built from, without starting it as a real process:
 * the application object with its menu and About window, the command-line checks, the reports of a
 * launch by a person, the settings folders and the status text. The tests call plain functions or
 * a locally built object and look at the returned values. Two depend on an order of calls: the
 * launch watch has to be registered before a later signal is reported, and the folder race has to
 * release and join its thread before it reads the result. Folder tests work below a temporary
 * folder.
 */
#include "app/live/LiveInstaller.h"
#include "app/OpenedByPerson.h"
#include "app/QuendaleApp.h"
#include "app/SettingsFolder.h"
#include "app/status/StatusItemController.h"
#include "AppTestSupport.h"
#include "shared/ProductVersion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace orvantide::app;

TEST (QuendaleApp, NameVersionAndTheHelpMenu)
{
    QuendaleApp app;
    EXPECT_EQ (app.getApplicationName(), "Orvantide");
    EXPECT_EQ (app.getApplicationVersion(), orvantide::shared::productVersion);
    // The wildcard demands at least two dots, so 1.2.3 passes and 1.2 does not. It does not check
    // that the parts are numbers.
    EXPECT_TRUE (app.getApplicationVersion().matchesWildcard ("*.*.*", false)) << "major.minor.patch";
    EXPECT_EQ (app.getMenuBarNames(), juce::StringArray{ "Help" });

    auto help = app.getMenuForIndex (0, "Help");
    EXPECT_EQ (help.getNumItems(), 1);
    // The iterator stands before the first item, so next() has to succeed before getItem() may be
    // read.
    juce::PopupMenu::MenuItemIterator items (help);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().itemID, 1);
    EXPECT_EQ (items.getItem().text, "About Orvantide");
    EXPECT_TRUE (items.getItem().isEnabled);
    EXPECT_FALSE (items.getItem().isTicked);

    EXPECT_EQ (app.getMenuForIndex (1, "Other").getNumItems(), 0);
}

TEST (QuendaleApp, TheAboutItemOpensOneAboutWindow)
{
    QuendaleApp app;
    // The arguments are item ID, then menu index. ID 1 means About only in menu 0, so the same ID
    // from menu 1 must open nothing.
    app.menuItemSelected (1, 1);
    EXPECT_EQ (app.getAboutWindow(), nullptr);

    app.menuItemSelected (1, 0);
    auto* first = app.getAboutWindow();
    ASSERT_NE (first, nullptr);
    EXPECT_TRUE (first->isVisible());

    // Closing hides the window and keeps the object. That is why the pointer is still good below
    // and why showing it again must give the same address.
    first->closeButtonPressed();
    EXPECT_FALSE (first->isVisible());

    app.showAboutWindow();
    EXPECT_EQ (app.getAboutWindow(), first);
    EXPECT_TRUE (first->isVisible());
}

TEST (QuendaleApp, AWindowedLaunchAllowsNoSecondInstance)
{
    QuendaleApp app;
    EXPECT_FALSE (app.moreThanOneInstanceAllowed());
}

TEST (InstallerMode, IsAPlainCaseSensitiveSubstringTest)
{
    struct Case
    {
        const char* parameters;
        bool installer;
    };
    // The switch is found inside a longer word too, as in "x--install-devicex", while the shorter
    // "--install" does not count because the whole switch has to appear.
    for (const auto& c : { Case{ "--install-device", true },
                           Case{ "--quiet --install-device --force", true },
                           Case{ "x--install-devicex", true },
                           Case{ "--INSTALL-DEVICE", false },
                           Case{ "--install", false },
                           Case{ "", false } })
        EXPECT_EQ (isInstallerCommandLine (c.parameters), c.installer) << c.parameters;
}

TEST (LaunchOrigin, TheInstallerSwitchMeansAPerson)
{
    juce::String origin;
    EXPECT_TRUE (describeLaunchOrigin ("--silent --opened-by-person", origin));
    EXPECT_EQ (origin, "started from the installer");

    // The differently cased switch is not recognised, so the origin falls back to a text that
    // names the starter. Only its prefix and that something follows it are checked.
    EXPECT_FALSE (describeLaunchOrigin ("--OPENED-BY-PERSON", origin));
    EXPECT_TRUE (origin.startsWith ("started by ")) << origin;
    EXPECT_GT (origin.length(), juce::String ("started by ").length());
}

TEST (OpenedByPerson, TheWatchReportsThisLaunchAndLaterSignalsOnce)
{
    std::vector<std::pair<bool, juce::String>> calls;
    // Registering already calls back once for the present launch, which is why one entry is
    // expected before anything is reported.
    watchOpenedByPerson ([&] (bool byPerson, const juce::String& origin)
                         { calls.emplace_back (byPerson, origin); });
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_FALSE (calls[0].first);

    reportOpenedAgainByPerson();
    EXPECT_EQ (calls.size(), 1u) << "a hand-over without the signal changes nothing";

    // The signal has to be noted before the report. The report uses it up, so the next report
    // without a new signal stays silent.
    noteOpenedByPersonSignal();
    reportOpenedAgainByPerson();
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_TRUE (calls[1].first);
    EXPECT_EQ (calls[1].second, "started again by a person");

    reportOpenedAgainByPerson();
    EXPECT_EQ (calls.size(), 2u) << "the signal resets once reported";
}

TEST (SettingsFolder, TwoThreadsMakingTheSameFoldersBothGetThem)
{
    // The first-run marker lost this race against the plug-in scan's cache in a fresh home: the
    // framework's attempt fails as a whole once a folder above it appeared under it.
    orvtest::TemporaryFolder temp;

    // Each round uses a new home-N folder, so all three levels are missing again and both threads
    // have to create them.
    for (int round = 0; round < 200; ++round)
    {
        const auto folder = juce::File (temp.path())
                                .getChildFile ("home-" + juce::String (round))
                                .getChildFile (".config")
                                .getChildFile ("Orvantide");
        // The thread spins on this flag so that both calls start close together, whatever time the
        // thread took to start.
        std::atomic<bool> go{ false };
        bool other = false;

        // A path of its own, as the scan thread has: the framework's text of one path is not
        // for two threads at once (on Windows it keeps a converted copy inside the text).
        std::thread scan (
            [&, path = folder.getFullPathName().toStdString()]
            {
                const juce::File itsFolder (juce::String::fromUTF8 (path.c_str()));
                while (! go)
                    std::this_thread::yield();
                other = createFolderBesideOtherThreads (itsFolder);
            });
        go = true;
        const bool mine = createFolderBesideOtherThreads (folder);
        // The join comes before the assertions for two reasons: it makes the plain bool written by
        // the thread readable here, and a failed ASSERT returns at once, which would destroy a
        // thread still joinable and end the program.
        scan.join();

        ASSERT_TRUE (mine) << round;
        ASSERT_TRUE (other) << round;
        ASSERT_TRUE (folder.isDirectory()) << round;
    }
}

TEST (SettingsFolder, TheLegacyFolderOnlyWhileItHoldsTheDiscoveryFilesAndTheNewOneDoesNot)
{
    orvtest::TemporaryFolder temp;
    const juce::File data (temp.path());
    const auto current = data.getChildFile ("Orvantide");
    const auto legacy = data.getChildFile ("Quendale");

    EXPECT_EQ (integrationSettingsFolderIn (data), current);

    legacy.createDirectory();
    EXPECT_EQ (integrationSettingsFolderIn (data), current) << "an empty legacy folder does not count";

    legacy.getChildFile ("discovery-cache.json").replaceWithText ("{}");
    EXPECT_EQ (integrationSettingsFolderIn (data), legacy);

    current.createDirectory();
    // The legacy folder still holds its discovery file here, so this shows that a settings file in
    // the new folder outranks it.
    current.getChildFile ("integration-settings.json").replaceWithText ("{}");
    EXPECT_EQ (integrationSettingsFolderIn (data), current);

    EXPECT_FALSE (data.getChildFile ("Nothing").exists());
}

TEST (StatusItemController, TheStatusLineIsTrimmedAndCut)
{
    StatusItemController tray;
    EXPECT_EQ (tray.getStatusText(), "Starting");

    // The limit is 78 characters after trimming. Here 82 characters come in and 78 stay uncut;
    // with one more, 79 become 77 plus the ellipsis character, which is 78 again.
    const juce::String exactly78 = juce::String::repeatedString ("x", 78);
    tray.setStatusText ("  " + exactly78 + "  ");
    EXPECT_EQ (tray.getStatusText(), exactly78);

    tray.setStatusText (exactly78 + "y");
    EXPECT_EQ (tray.getStatusText(),
               juce::String::repeatedString ("x", 77) + juce::String::charToString (0x2026));

    // Blank text trims to nothing, and the line then falls back to the product name instead of
    // showing empty.
    tray.setStatusText ("   ");
    EXPECT_EQ (tray.getStatusText(), "Orvantide");
}
