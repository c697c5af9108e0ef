/*
 * Answers the forced value if there is one, and otherwise asks JUCE's Desktop on each call, so
 * nothing is cached here.
 */
#include "platform/AppAppearance.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace orvantide::platform
{
namespace detail
{
    std::optional<bool>& appAppearanceOverride();
}

bool appsUseDarkTheme()
{
    if (const auto forced = detail::appAppearanceOverride())
        return *forced;

    return juce::Desktop::getInstance().isDarkModeActive();
}
} // namespace orvantide::platform
