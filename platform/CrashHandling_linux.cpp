#include "platform/CrashHandling.h"

namespace orvantide::platform
{
// A fault ends a Linux process with its signal; nothing waits for anyone.
void endAtOnceOnFaults() {}
} // namespace orvantide::platform
