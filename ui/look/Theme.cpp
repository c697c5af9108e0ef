/*
 * Holds a copy of the palette in use and tells listeners when it is replaced. The palette is
 * selected before the listeners are called, so they already read the new colours. Listeners are
 * plain pointers that the theme does not own, so each must be removed before it is destroyed.
 */
#include "ui/look/Theme.h"

#include "platform/AppAppearance.h"

#include <algorithm>

namespace orvantide::ui
{
bool isLightAppearance() { return ! orvantide::platform::appsUseDarkTheme(); }

void Theme::selectPalette() { current = isLightAppearance() ? lightPalette() : darkPalette(); }

void Theme::refreshAppearance()
{
    selectPalette();
    notifyAppearanceListeners();
}

void Theme::notifyAppearanceListeners()
{
    // Walked over a copy: a listener that removes itself must not make the walk skip one.
    const auto listenersNow = listeners;
    for (auto* listener : listenersNow)
        listener->appearanceChanged();
}

void Theme::addAppearanceListener (AppearanceListener* listener)
{
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void Theme::removeAppearanceListener (AppearanceListener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}
} // namespace orvantide::ui
