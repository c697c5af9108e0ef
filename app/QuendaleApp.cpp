/*
 * Takes the program from launch to process end. initialiseApp() settles whether this launch may go
 * on, and initialise() then either does the installer's work and quits or builds the tray, the
 * main window and the callbacks between them. Those callbacks test their target for null, because
 * tray and main window are made and destroyed one after the other. Quit requests go through the
 * main window when there is one, and shutdown() undoes the set-up and carries out a pending
 * restart.
 */
#include "app/QuendaleApp.h"

#include "app/ApplicationFocus.h"
#include "app/live/LiveInstaller.h"
#include "app/OpenedByPerson.h"
#include "app/SingleInstance.h"
#include "app/TestHooks.h"
#include "live/DevicePanelMessage.h"
#include "platform/ProcessControl.h"
#include "platform/QuitSignals.h"
#include "shared/ProductVersion.h"

using namespace orvantide::live;

namespace orvantide::app
{
QuendaleApp::QuendaleApp() = default;

QuendaleApp::~QuendaleApp()
{
    aboutWindow.reset();
    statusItem.reset();
    mainWindow.reset();
}

const juce::String QuendaleApp::getApplicationName() { return "Orvantide"; }

const juce::String QuendaleApp::getApplicationVersion() { return orvantide::shared::productVersion; }

bool QuendaleApp::moreThanOneInstanceAllowed()
{
    // An ordinary launch gets false here the first time. Once initialiseApp() has set the flag,
    // the framework's own question gets true, so it does not apply its rule on top.
    if (instanceRuleDecided || isInstallerCommandLine (getCommandLineParameters()))
        return true;

    signalOpenedByPerson();
    return false;
}

bool QuendaleApp::initialiseApp()
{
    if (! moreThanOneInstanceAllowed())
    {
        // Returning false ends this launch before initialise() runs, so no tray or window is made.
        if (decideSingleInstance (getCommandLineParameters()) == InstanceDecision::handedOver)
            return false;
    }

    // Must be set before the base class runs below, since that calls moreThanOneInstanceAllowed()
    // again.
    instanceRuleDecided = true;

    // The application is looked up when the request arrives, not captured, so a request with no
    // instance left does nothing. One that comes before the main window exists quits directly.
    orvantide::platform::installQuitRequestHandler (
        []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });

    return juce::JUCEApplicationBase::initialiseApp();
}

void QuendaleApp::initialise (const juce::String& commandLine)
{
    if (isInstallerCommandLine (commandLine))
    {
        // The exit code is the installer's result: 0 for success, 1 for failure. Nothing else has
        // been built yet, so shutdown() finds no main window.
        setApplicationReturnValue (installLiveDeviceAndScript() ? 0 : 1);
        quit();
        return;
    }

    orvantide::platform::configureProcessTiming();

    // Set before the tray and the windows are made, so that they are built with this look.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    // The tray comes before the main window, so its actions must cope with a null window; Quit
    // then ends the program without the main window's rules.
    statusItem = std::make_unique<StatusItemController>();
    statusItem->install (
        [this]
        {
            if (mainWindow != nullptr)
                openAlignPanel (testhooks::linkPorts().deviceMessages);
        },
        [this]
        {
            if (mainWindow != nullptr)
                openEditPanel (testhooks::linkPorts().deviceMessages);
        },
        [this]
        {
            if (mainWindow != nullptr)
                mainWindow->showMainWindow();
        },
        [this] { showAboutWindow(); },
        [this]
        {
            if (mainWindow != nullptr)
                mainWindow->requestQuit();
            else
                quit();
        });

    mainWindow = std::make_unique<MainWindow> ("Orvantide", theme);

    mainWindow->showSetupWindowOnce();

    watchOpenedByPerson (
        [this] (bool openedByPerson, const juce::String& origin)
        {
            if (mainWindow == nullptr)
                return;

            // The origin is logged for every report, but only a start by a person brings the
            // window up.
            mainWindow->getDiagnostics().appendRuntimeLog ("\nApp " + origin);
            if (openedByPerson)
                mainWindow->showMainWindow();
        });

    mainWindow->getStatusBoard().onMenuStatusChanged (
        [this] (const juce::String& line)
        {
            if (statusItem != nullptr)
                statusItem->setStatusText (line);
        });

    mainWindow->getStatusBoard().onLiveConnectedChanged ([this] (bool liveConnected)
                                                         { onTrayBusyChanged (liveConnected); });

    // This runs as the menu opens, so an edit session left over from a Live that has quit can be
    // closed at that moment.
    statusItem->setMenuOpeningCallback (
        [this]
        {
            if (mainWindow != nullptr)
                mainWindow->closeEditSessionAfterLiveQuit();
        });

    armTestRestart();
    testhooks::noteEvent ("ready " + juce::String (orvantide::platform::currentProcessId()));
}

void QuendaleApp::shutdown()
{
    aboutWindow.reset();
    testhooks::noteEvent ("shutdown: about window deleted");

    const bool hadMainWindow = mainWindow != nullptr;
    // Read now, because the quit control is reached through the main window, which is deleted
    // below.
    const bool restart = hadMainWindow && mainWindow->getQuitControl().restartRequested;

    // Services stop while the window and the tray still exist, so callbacks made during the stop
    // find their targets.
    if (hadMainWindow)
        mainWindow->shutdownServices();

    mainWindow.reset();
    testhooks::noteEvent ("shutdown: main window deleted");

    statusItem.reset();
    testhooks::noteEvent ("shutdown: tray deleted");

    // The default points at a member of this object, so it is cleared, and only after the windows
    // that draw with it are gone.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    testhooks::noteEvent ("shutdown: look-and-feel cleared");

    if (restart)
    {
        // The new process starts only after this one's windows and tray are gone. A failed start
        // is noted, and this process ends all the same.
        const auto program = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        const bool started = orvantide::platform::restartSelf (program.getFullPathName().toStdString());
        testhooks::noteEvent (started ? "shutdown: restart started" : "shutdown: restart failed");
    }

    // A run without a main window, such as an installer run, returns to the framework normally and
    // keeps its exit code.
    if (hadMainWindow)
    {
        testhooks::noteEvent ("shutdown: ending with " + juce::String (getApplicationReturnValue()));
        orvantide::platform::terminateSelf (getApplicationReturnValue());
    }
}

void QuendaleApp::anotherInstanceStarted (const juce::String& commandLine)
{
    testhooks::noteEvent ("another instance: " + commandLine);
    reportOpenedAgainByPerson();
    testhooks::noteEvent ("another instance handled");
}

void QuendaleApp::systemRequestedQuit()
{
    testhooks::noteEvent ("quit requested");
    if (mainWindow != nullptr)
        mainWindow->requestQuit();
    else
        quit();
}

juce::StringArray QuendaleApp::getMenuBarNames() { return { "Help" }; }

juce::PopupMenu QuendaleApp::getMenuForIndex (int menuIndex, const juce::String&)
{
    juce::PopupMenu menu;
    if (menuIndex == 0)
        menu.addItem (1, "About Orvantide", true, false);
    // Any index other than 0 gets an empty menu.
    return menu;
}

void QuendaleApp::menuItemSelected (int itemId, int menuIndex)
{
    if (menuIndex == 0 && itemId == 1)
        showAboutWindow();
}

void QuendaleApp::showAboutWindow()
{
    if (aboutWindow == nullptr)
        aboutWindow = std::make_unique<ui::AboutWindow>();

    // Focus is taken before the window is shown, so that it can come up in front of another
    // program's windows.
    takeApplicationFocus();
    aboutWindow->setVisible (true);
    aboutWindow->toFront (true);
}

void QuendaleApp::onTrayBusyChanged (bool liveConnected)
{
    if (statusItem == nullptr)
        return;

    // Only a change is noted; setting the same state again leaves no event.
    if (statusItem->arePanelActionsEnabled() != liveConnected)
        testhooks::noteEvent (liveConnected ? "tray panel items: enabled" : "tray panel items: disabled");
    statusItem->setPanelActionsEnabled (liveConnected);
}

void QuendaleApp::armTestRestart()
{
    // A negative delay means that no test restart was asked for.
    const auto delay = testhooks::takeRestartDelayMs();
    if (delay < 0)
        return;

    testhooks::noteEvent ("test restart armed");

    // As the panels' restart action: ask for the restart, then to quit; a refused quit drops it.
    juce::Timer::callAfterDelay (delay,
                                 [this]
                                 {
                                     // The window may be gone by the time the delay is over.
                                     if (mainWindow != nullptr)
                                         mainWindow->getQuitControl().requestRestart();
                                 });
}
} // namespace orvantide::app
