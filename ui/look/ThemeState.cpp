/*
 * Keeps one palette and one listener list for the whole process, reached through free functions. A
 * refresh replaces the palette first and then calls the listeners, so they read the new colours.
 * The state does not own its listeners, which must remove themselves before they are destroyed.
 */
#include "ui/look/ThemeState.h"

#include "platform/AppAppearance.h"

#include <algorithm>

namespace ui
{
ThemeState& themeState()
{
    static ThemeState state;
    return state;
}

const Palette& currentPalette() { return themeState().current; }

bool isLightAppearance() { return ! orvantide::platform::appsUseDarkTheme(); }

// Assigns into the existing palette, so references from currentPalette stay valid and show the new
// colours.
void selectPalette() { themeState().current = isLightAppearance() ? lightPalette() : darkPalette(); }

void refreshAppearance()
{
    selectPalette();
    notifyAppearanceListeners();
}

void notifyAppearanceListeners()
{
    // Walked over a copy: a listener that removes itself must not make the walk skip one.
    const auto listeners = themeState().listeners;
    for (auto* listener : listeners)
        listener->appearanceChanged();
}

void addAppearanceListener (AppearanceListener* listener)
{
    auto& listeners = themeState().listeners;
    if (listener != nullptr && std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
        listeners.push_back (listener);
}

void removeAppearanceListener (AppearanceListener* listener)
{
    auto& listeners = themeState().listeners;
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}
} // namespace ui
