#include "support/LinkPortSlot.h"

#include <juce_core/juce_core.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace orvtest
{
namespace
{
    // Below the range the system hands out for ephemeral ports (32768 and up on Linux).
    constexpr int firstPort = 20000;
    constexpr int portsPerSlot = 6;
    constexpr int slotCount = 2000;
    constexpr int attempts = 400;

    juce::File slotFolder()
    {
#ifdef _WIN32
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getChildFile ("orvantide-test-ports");
#else
        return juce::File ("/tmp").getChildFile ("orvantide-test-ports-" + juce::String ((int) getuid()));
#endif
    }

    /** Holds the slot's lock file open for the rest of the process; false when another
        process holds it. The handle is never closed: the system lets go of it at exit. */
    bool lockSlot (const juce::File& lockFile)
    {
#ifdef _WIN32
        const auto handle = CreateFileW (lockFile.getFullPathName().toWideCharPointer(),
                                         GENERIC_READ | GENERIC_WRITE,
                                         0, // no sharing: a second opener fails while we live
                                         nullptr,
                                         OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL,
                                         nullptr);
        return handle != INVALID_HANDLE_VALUE;
#else
        const auto fd =
            open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

        if (fd < 0)
            return false;

        if (flock (fd, LOCK_EX | LOCK_NB) != 0)
        {
            close (fd);
            return false;
        }

        return true;
#endif
    }
} // namespace

int claimLinkPortSlot()
{
    const auto folder = slotFolder();

    if (! folder.isDirectory() && ! folder.createDirectory())
        return 0;

    auto& random = juce::Random::getSystemRandom();

    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        const auto base = firstPort + random.nextInt (slotCount) * portsPerSlot;

        if (lockSlot (folder.getChildFile (juce::String (base) + ".lock")))
            return base;
    }

    return 0;
}
} // namespace orvtest
