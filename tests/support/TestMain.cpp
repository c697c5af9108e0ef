#include "platform/CommandLine.h"
#include "platform/ProcessControl.h"
#include "support/ChildCase.h"
#include "support/LinkPortSlot.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstdlib>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace
{
/** A main window made by a test, and a program a test starts, listen for Live's side on
    ports of this test run (ORVANTIDE_TEST_PORT_BASE, six ports from the base) instead of the
    product's own. The block is claimed for this process alone, so tests running side by side
    never meet on a port; without a claim, a random block is the fallback. */
void chooseLinkPortsForThisRun()
{
    if (std::getenv ("ORVANTIDE_TEST_PORT_BASE") != nullptr)
        return;

    auto claimed = orvtest::claimLinkPortSlot();

    if (claimed == 0)
        claimed = 20000 + juce::Random::getSystemRandom().nextInt (2000) * 6;

    const auto base = juce::String (claimed);
#ifdef _WIN32
    _putenv_s ("ORVANTIDE_TEST_PORT_BASE", base.toRawUTF8());
#else
    setenv ("ORVANTIDE_TEST_PORT_BASE", base.toRawUTF8(), 0);
#endif
}

/** The program's settings folder (and what a main window's plug-in scan writes there) lies
    in a folder of this test process, never in the user's own. Linux only: the Windows tests
    run in the build folder's own wine prefix. */
juce::File useOwnSettingsFolder()
{
#ifdef _WIN32
    return {};
#else
    // Made with mkdir, which fails on a folder that exists: two test processes starting at the
    // same moment would otherwise both take the first free name, and the first to end would
    // delete the other's settings under it.
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    juce::File folder;
    do
        folder =
            temp.getChildFile ("orv-test-config-" + juce::String::toHexString (juce::Random().nextInt64()));
    while (::mkdir (folder.getFullPathName().toRawUTF8(), 0700) != 0 && errno == EEXIST);
    setenv ("XDG_CONFIG_HOME", folder.getFullPathName().toRawUTF8(), 1);
    return folder;
#endif
}
} // namespace

// Every test executable initialises JUCE once, on the thread that runs the tests, which thereby
// becomes the message thread.
// A child case (support/ChildCase.h) started by a test of this program runs instead of the
// tests, with the parent's ports and settings folder, which it inherits through its environment.
int main (int argc, char** argv)
{
    const auto arguments = orvantide::platform::utf8Arguments (argc, argv);
    const bool childCase = orvtest::isChildCaseCommandLine (arguments);
    testing::InitGoogleTest (&argc, argv);
    chooseLinkPortsForThisRun();
    const auto settingsFolder = childCase ? juce::File() : useOwnSettingsFolder();

    // Windows on a bare X server (Xvfb, no window manager) draw harmless X errors, which Xlib's
    // default handler turns into an exit. JUCE installs its own quiet handlers for a standalone
    // program only, so the tests run as one (no application object is ever made from this).
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    juce::ScopedJuceInitialiser_GUI juce;
    const int result = childCase ? orvtest::runChildCaseCommandLine (arguments) : RUN_ALL_TESTS();

    if (settingsFolder != juce::File())
        settingsFolder.deleteRecursively();

#ifdef _WIN32
    // Under wine a test process now and then never finishes its exit (its libraries' detach),
    // long after every test has reported: end at once once the results are out.
    orvantide::platform::terminateSelf (result);
#endif
    return result;
}
