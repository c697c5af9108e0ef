#pragma once

#include "platform/SpaceKeyWatcher.h"

namespace orvantide::edit
{
/** The KIVO editor window's Space-key watch, from the platform layer. */
using SpaceKeyWatcher = platform::SpaceKeyWatcher;
using SpaceKeyFacts = platform::SpaceKeyFacts;
} // namespace orvantide::edit
