/*
 * Answers the tray icon's questions from JUCE's desktop: the dark-mode state, unless an override
 * is set, and the primary display's scale.
 */
#include "platform/TaskbarAppearance.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace orvantide::platform
{
namespace detail
{
    std::optional<bool>& taskbarAppearanceOverride();
}

bool taskbarUsesLightTheme()
{
    if (const auto forced = detail::taskbarAppearanceOverride())
        return *forced;

    return ! juce::Desktop::getInstance().isDarkModeActive();
}

int smallIconSize()
{
    double scale = 1.0;

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        scale = display->scale;

    // A scale of 1.5 gives 24; 0.5 would give 8 and is raised to 16. Without a primary display the
    // scale stays 1.
    return juce::jmax (16, (int) std::lround (16.0 * scale));
}
} // namespace orvantide::platform
