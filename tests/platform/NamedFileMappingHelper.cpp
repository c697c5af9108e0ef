// The second process of the named-file-mapping tests, on both systems. It links the platform
// layer's shared part alone (no JUCE), as the bridge plug-in will.
//
//   orv_mapping_test_helper answer <name> <bytes>   opens the region, checks the parent's message,
//                                                   writes its answer, closes
//   orv_mapping_test_helper hold <name> <bytes>     the same, but keeps the region open until the
//                                                   parent sets the release byte (at most 20 s)
//   orv_mapping_test_helper abandon <name> <bytes>  fills the region with 0xAB and ends without
//                                                   closing it
// The exit codes are those of NamedFileMappingHelper.h; a failed open prints its error.

#include "NamedFileMappingHelper.h"
#include "platform/NamedFileMapping.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace orvtest::mapping;

namespace
{
bool waitForRelease (unsigned char* bytes, std::size_t regionBytes)
{
    std::atomic_ref<unsigned char> release (bytes[releaseOffset (regionBytes)]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (release.load() != 1)
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    return true;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
        return helperUsage;

    const std::string mode = argv[1];
    const auto regionBytes = (std::size_t) std::strtoull (argv[3], nullptr, 10);

    if (regionBytes < parentMessage.size() + childAnswer.size() + 1)
        return helperUsage;

    orvantide::platform::NamedFileMapping region;

    if (! region.open (argv[2], regionBytes))
    {
        std::printf ("%s\n", region.lastError().c_str());
        return helperOpenFailed;
    }

    auto* bytes = static_cast<unsigned char*> (region.data());

    if (mode == "abandon")
    {
        std::memset (bytes, 0xAB, regionBytes);
        std::fflush (stdout);
        std::_Exit (helperDone);
    }

    if (std::memcmp (bytes, parentMessage.data(), parentMessage.size()) != 0)
        return helperMessageMissing;

    std::memcpy (bytes + answerOffset (regionBytes), childAnswer.data(), childAnswer.size());

    if (mode == "answer")
        return helperDone;

    if (mode == "hold")
        return waitForRelease (bytes, regionBytes) ? helperDone : helperNeverReleased;

    return helperUsage;
}
