#pragma once

#include <string_view>

namespace orvantide::shared
{
/** True for the name of a shared region between the main program and the bridge plug-in: the
    base name "/ovedit.v1" alone, or followed by a dot and then only digits and dots (the lane
    regions "/ovedit.v1.1" ... "/ovedit.v1.7"). Diagnostics keep such names readable. */
bool isEditSharedMemoryName (std::string_view text) noexcept;
} // namespace orvantide::shared
