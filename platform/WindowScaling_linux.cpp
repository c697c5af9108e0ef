#include "platform/WindowScaling.h"

namespace orvantide::platform
{
// X11 hosts hand plug-in windows real pixels; nothing scales them behind their back.
bool isHostStretchingWindow (void*) { return false; }
} // namespace orvantide::platform
