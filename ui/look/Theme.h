#pragma once

#include "ui/look/Palette.h"

#include <vector>

namespace orvantide::ui
{
/** Told when the appearance (light or dark) changed, after the palette was re-selected. */
class AppearanceListener
{
public:
    virtual ~AppearanceListener() = default;
    virtual void appearanceChanged() = 0;
};

/** The palette in use and who is told when it changes. The program owns one and hands it to
    its look-and-feel and to the views that listen; the bridge plug-in and the tools make their
    own. [message thread] */
class Theme
{
public:
    /** The palette now in use (the dark one until the first selectPalette). */
    const Palette& currentPalette() const { return current; }

    /** Copies the palette of the current appearance into the theme. */
    void selectPalette();

    /** Re-selects the palette and tells every listener, in the order they were added; the
        look-and-feel's colour ids are left as they are. */
    void refreshAppearance();

    /** Calls appearanceChanged on every listener in list order. */
    void notifyAppearanceListeners();

    /** Adds a listener once; an empty pointer is ignored. */
    void addAppearanceListener (AppearanceListener* listener);

    /** Removes every entry of the listener; an absent one is no error. */
    void removeAppearanceListener (AppearanceListener* listener);

    /** True while no listener is registered. */
    bool hasNoListeners() const { return listeners.empty(); }

private:
    Palette current = darkPalette();
    std::vector<AppearanceListener*> listeners;
};

/** True unless the system asks applications for their dark appearance. */
bool isLightAppearance();
} // namespace orvantide::ui
