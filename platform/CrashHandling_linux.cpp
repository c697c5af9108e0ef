#include "platform/CrashHandling.h"

#include <thread>
#include <unistd.h>

namespace orvantide::platform
{
// A fault ends a Linux process with its signal; nothing waits for anyone.
void endAtOnceOnFaults() {}

void endAtOnceAfter (std::chrono::milliseconds limit, int exitCode)
{
    std::thread (
        [limit, exitCode]
        {
            std::this_thread::sleep_for (limit);
            ::_exit (exitCode); // no flush, no exit handlers: a hung thread may hold their locks
        })
        .detach();
}
} // namespace orvantide::platform
