#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace juce
{
class SystemTrayIconComponent;
}

namespace orvantide::app
{
/** The program's icon in the notification area, shaded for a light or dark taskbar, with a
    one-line status that the main window publishes and a small menu: the status line, the two
    panel actions, "Open Orvantide", "About Orvantide" and "Quit Orvantide". A left click on the
    icon shows the main window, a right click opens the menu. It knows nothing of the main window:
    every action is a callback the application object hands in. [message thread] */
class StatusItemController
{
public:
    /** Menu item ids. */
    enum MenuItem
    {
        statusItem = 1,
        openAlignPanelItem = 2,
        openEditPanelItem = 3,
        showWindowItem = 4,
        aboutItem = 5,
        quitItem = 6,
    };

    StatusItemController();

    /** uninstall, then releases everything. */
    ~StatusItemController();

    /** Takes the five actions, in this order: open the TELVA panel, open the KIVO panel, show the
        main window, about, quit; puts the icon into the notification area. True when the icon
        exists. A second call keeps the first callbacks and returns true. */
    bool install (std::function<void()> openAlignPanel,
                  std::function<void()> openEditPanel,
                  std::function<void()> showWindow,
                  std::function<void()> about,
                  std::function<void()> quit);

    /** Stores the status line: trimmed, cut to 77 characters and "…" when longer than 78,
        "Orvantide" when empty; re-shades the icon when the taskbar's appearance changed. */
    void setStatusText (const juce::String& text);
    juce::String getStatusText() const;

    /** Enables the two panel items at the next menu opening (while Live's side is connected). */
    void setPanelActionsEnabled (bool enabled);
    bool arePanelActionsEnabled() const;

    /** Called at the start of every menu opening. */
    void setMenuOpeningCallback (std::function<void()> callback);

    /** Clears the icon's images, deletes the tray icon and drops all six callbacks. */
    void uninstall();

    /** Opens the menu at the mouse position; nothing without a tray icon. */
    void showMenu();

    /** The menu as the next opening shows it. */
    juce::PopupMenu createMenu() const;

    /** The menu closed with this item: the matching action runs when it is set (item 1 and 0,
        closing without a choice, do nothing). */
    void menuItemChosen (int itemId);

    /** The tray icon's component, or null before install and after uninstall. */
    juce::SystemTrayIconComponent* getTrayIcon() const;

    /** The taskbar appearance the current icon image was made for (light = true). */
    bool isIconLightShaded() const;

    /** The look of the menu. */
    juce::LookAndFeel& getMenuLookAndFeel();

private:
    class Impl;
    std::unique_ptr<Impl> impl;

    JUCE_DECLARE_NON_COPYABLE (StatusItemController)
};

/** The tray icon image for a light (true) or dark taskbar: the program's logo drawn into a square
    of the system's small-icon size, inset by a sixteenth on every side, every pixel recoloured to
    ff1a1a1a (light) or white (dark) with its alpha kept. Invalid when the logo cannot be drawn. */
juce::Image makeTrayIconImage (bool lightTaskbar);

/** The small fallback icon image shipped with the program. */
juce::Image trayFallbackIconImage();
} // namespace orvantide::app
