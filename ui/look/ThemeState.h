#pragma once

#include "ui/look/Palette.h"

#include <vector>

namespace ui
{
/** Told when the appearance (light or dark) changed, after the palette was re-selected. */
class AppearanceListener
{
public:
    virtual ~AppearanceListener() = default;
    virtual void appearanceChanged() = 0;
};

/** The one theme of the process: the palette in use and who is told when it changes.
    Made on first use and alive until the process ends. [message thread] */
struct ThemeState
{
    Palette current = darkPalette();
    std::vector<AppearanceListener*> listeners;
};

/** The process's theme state (thread-safe first-use construction). */
ThemeState& themeState();

/** The palette now in use (the dark one until the first selectPalette). */
const Palette& currentPalette();

/** True unless the system asks applications for their dark appearance. */
bool isLightAppearance();

/** Copies the palette of the current appearance into the theme state. [message thread] */
void selectPalette();

/** Re-selects the palette and tells every listener, in the order they were added; the
    look-and-feel's colour ids are left as they are. [message thread] */
void refreshAppearance();

/** Calls appearanceChanged on every listener in list order. [message thread] */
void notifyAppearanceListeners();

/** Adds a listener once; an empty pointer is ignored. [message thread] */
void addAppearanceListener (AppearanceListener* listener);

/** Removes every entry of the listener; an absent one is no error. [message thread] */
void removeAppearanceListener (AppearanceListener* listener);
} // namespace ui
