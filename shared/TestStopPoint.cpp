#include "shared/TestStopPoint.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orvantide::shared
{
void stopHereIfAsked (const char* step)
{
    const char* asked = std::getenv ("ORVANTIDE_TEST_STOP_AT");

    if (asked == nullptr || step == nullptr)
        return;

    const std::string wanted (asked);
    const auto colon = wanted.find (':');
    const auto name = wanted.substr (0, colon);

    if (name != step)
        return;

    // Only one step is ever named, so one count of its passes is enough.
    static std::atomic<int> passes{ 0 };
    const auto pass = passes.fetch_add (1) + 1;
    const auto wantedPass = colon == std::string::npos ? 1 : std::atoi (wanted.c_str() + colon + 1);

    if (pass == wantedPass)
        std::_Exit (testStopExitCode);
}
} // namespace orvantide::shared
