/*
 * Keeps the forced appearance in one function-local static, shared by the setter here and the
 * platform's appsUseDarkTheme; empty means nothing is forced.
 */
#include "platform/AppAppearance.h"

namespace orvantide::platform
{
namespace detail
{
    std::optional<bool>& appAppearanceOverride()
    {
        static std::optional<bool> value;
        return value;
    }
} // namespace detail

void overrideAppAppearance (std::optional<bool> dark) { detail::appAppearanceOverride() = dark; }
} // namespace orvantide::platform
