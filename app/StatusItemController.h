#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The tray controller: the program's icon in the notification area, its one-line status and
    its small menu. Every action is a callback the application object hands in.

    This outline keeps the status line, the panel-actions flag and the callbacks; it puts no
    icon into the notification area yet, so install reports false and the program runs without
    one. [message thread] */
class StatusItemController
{
public:
    StatusItemController();
    ~StatusItemController();

    /** Takes the five actions, in this order: open the TELVA panel, open the KIVO panel, show the
        main window, about, quit. True when the icon is in the notification area. */
    bool install (std::function<void()> openAlignPanel,
                  std::function<void()> openEditPanel,
                  std::function<void()> showWindow,
                  std::function<void()> about,
                  std::function<void()> quit);

    /** Stores the status line: trimmed, cut to 77 characters and "…" when longer than 78,
        "Orvantide" when empty. */
    void setStatusText (const juce::String& text);
    juce::String getStatusText() const { return statusText; }

    /** Enables the two panel items of the menu (while Live's side is connected). */
    void setPanelActionsEnabled (bool enabled);
    bool arePanelActionsEnabled() const { return panelActionsEnabled; }

    /** Called at the start of every menu opening. */
    void setMenuOpeningCallback (std::function<void()> callback);

    /** Removes the icon and drops all callbacks. */
    void uninstall();

private:
    std::function<void()> openAlignPanel, openEditPanel, showWindow, about, quit, menuOpening;
    juce::String statusText { "Starting" };
    bool panelActionsEnabled = false;

    JUCE_DECLARE_NON_COPYABLE (StatusItemController)
};
