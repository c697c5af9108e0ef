#include "platform/WindowFocus.h"

namespace orvantide::platform
{
// X11 has no foreground lock to lift: the running instance raises its own window.
void allowAnyProcessToTakeForeground() {}

IForegroundCalls* systemForegroundCalls() { return nullptr; }
} // namespace orvantide::platform
