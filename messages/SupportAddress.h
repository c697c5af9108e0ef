#pragma once

#include "shared/BuildAddresses.h"

namespace orvantide::messages
{
/** The product's support e-mail address, named in the texts that ask the user to write in (a
    build setting, shared with the windows). */
inline constexpr const char* supportEmailAddress = orvantide::shared::supportAddress;
} // namespace orvantide::messages
