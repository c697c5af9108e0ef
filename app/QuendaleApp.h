#pragma once

#include "app/MainWindow.h"
#include "app/status/StatusItemController.h"
#include "ui/look/AbletonLookAndFeel.h"
#include "ui/AboutWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvantide::app
{
/** The main program's application object and its entry.

    It decides whether a launch may run beside a running one (only installer runs may), runs the
    headless installer mode, or builds the windowed program: process timing, the look-and-feel,
    the tray controller, the main window, the first-run window, the opened-by-person watch and
    the status wiring between the main window and the tray. At the end it takes everything down
    in a fixed order, starts the restart command when a restart was asked for, and ends the
    process itself. Every operation runs on the message thread. */
class QuendaleApp final : public juce::JUCEApplication, public juce::MenuBarModel
{
public:
    QuendaleApp();
    ~QuendaleApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;

    /** True only for an installer run; otherwise signals the running instance when a person
        started this launch, and answers false. */
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int menuIndex, const juce::String& menuName) override;
    void menuItemSelected (int itemId, int menuIndex) override;

    /** Shows the About window, made on first use and kept. */
    void showAboutWindow();

    /** The single-instance decision of this platform comes before the framework's own lock,
        which is machine-wide and whose hand-over does nothing on Linux. */
    bool initialiseApp() override;

    MainWindow* getMainWindow() const { return mainWindow.get(); }
    StatusItemController* getStatusItem() const { return statusItem.get(); }
    ui::AboutWindow* getAboutWindow() const { return aboutWindow.get(); }
    ui::AbletonLookAndFeel& getLookAndFeel() { return lookAndFeel; }

private:
    void armTestRestart();
    /** The tray's panel items are offered while Live's side is connected. [message thread] */
    void onTrayBusyChanged (bool liveConnected);

    ui::Theme theme;
    ui::AbletonLookAndFeel lookAndFeel{ theme };
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<StatusItemController> statusItem;
    std::unique_ptr<ui::AboutWindow> aboutWindow;

    /** Set once this platform's single-instance rule has decided; the framework then takes no
        lock of its own. */
    bool instanceRuleDecided = false;
};
} // namespace orvantide::app
