#include "platform/WindowFocus.h"

#include <windows.h>

namespace orvantide::platform
{
void allowAnyProcessToTakeForeground() { ::AllowSetForegroundWindow (ASFW_ANY); }
} // namespace orvantide::platform
