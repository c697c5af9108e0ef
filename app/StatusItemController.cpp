/*
 * Stores the tray's callbacks, status line and panel flag for the application object without
 * showing an icon. install takes over the callbacks, and uninstall, which the destructor also
 * calls, empties them again.
 */
#include "app/StatusItemController.h"

StatusItemController::StatusItemController() = default;

StatusItemController::~StatusItemController()
{
    uninstall();
}

bool StatusItemController::install (std::function<void()> openAlignPanelAction,
                                    std::function<void()> openEditPanelAction,
                                    std::function<void()> showWindowAction,
                                    std::function<void()> aboutAction,
                                    std::function<void()> quitAction)
{
    openAlignPanel = std::move (openAlignPanelAction);
    openEditPanel = std::move (openEditPanelAction);
    showWindow = std::move (showWindowAction);
    about = std::move (aboutAction);
    quit = std::move (quitAction);
    // False tells the caller that there is no icon; the callbacks are stored all the same.
    return false;
}

void StatusItemController::setStatusText (const juce::String& text)
{
    auto line = text.trim();
    // 78 characters stay as they are; 79 become the first 77 plus the ellipsis, so 78 again.
    if (line.length() > 78)
        line = line.substring (0, 77) + juce::String::charToString ((juce::juce_wchar) 0x2026);
    statusText = line.isEmpty() ? juce::String ("Orvantide") : line;
}

void StatusItemController::setPanelActionsEnabled (bool enabled)
{
    panelActionsEnabled = enabled;
}

void StatusItemController::setMenuOpeningCallback (std::function<void()> callback)
{
    menuOpening = std::move (callback);
}

void StatusItemController::uninstall()
{
    // The empty value passes from right to left through the chain, which also releases whatever
    // the callbacks captured. A second call changes nothing.
    openAlignPanel = openEditPanel = showWindow = about = quit = menuOpening = nullptr;
}
