/*
 * Tests the prefix and the characters after it without reading a lane number, so "/ovedit.v1.99"
 * and "/ovedit.v1." pass, while "/ovedit.v1x" and "/ovedit.v1/1" do not.
 */
#include "shared/EditSharedMemoryName.h"

namespace orvantide::shared
{
bool isEditSharedMemoryName (std::string_view text) noexcept
{
    constexpr std::string_view baseName{ "/ovedit.v1" };

    if (text.substr (0, baseName.size()) != baseName)
        return false;

    const auto rest = text.substr (baseName.size());

    if (rest.empty())
        return true;

    if (rest.front() != '.')
        return false;

    for (auto c : rest)
        if (c != '.' && (c < '0' || c > '9'))
            return false;

    return true;
}
} // namespace orvantide::shared
