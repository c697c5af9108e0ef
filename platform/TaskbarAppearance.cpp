#include "platform/TaskbarAppearance.h"

namespace orvantide::platform
{
    namespace detail
    {
        std::optional<bool>& taskbarAppearanceOverride()
        {
            static std::optional<bool> value;
            return value;
        }
    }

    void overrideTaskbarAppearance (std::optional<bool> light)
    {
        detail::taskbarAppearanceOverride() = light;
    }
}
