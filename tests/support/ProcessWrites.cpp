#include "support/ProcessWrites.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace orvtest
{
std::int64_t bytesWrittenByThisProcess()
{
#if defined(_WIN32)
    IO_COUNTERS counters{};

    if (! GetProcessIoCounters (GetCurrentProcess(), &counters))
        return -1;

    return static_cast<std::int64_t> (counters.WriteTransferCount);
#else
    std::ifstream io ("/proc/self/io");
    std::string name;
    std::int64_t value = 0;

    while (io >> name >> value)
        if (name == "wchar:")
            return value;

    return -1;
#endif
}

#if ! defined(_WIN32)
// Present when the program carries UndefinedBehaviorSanitizer's checks of dynamic types.
extern "C" void __ubsan_handle_dynamic_type_cache_miss (void*, void*, void*) __attribute__ ((weak));
#endif

bool processWritesAreCounted()
{
#if defined(_WIN32)
    constexpr bool sanitizerWrites = false;
#else
    // UndefinedBehaviorSanitizer checks that an object's type information can be read by writing
    // it to a pipe of its own, so the process's count of written bytes grows under any read.
    const bool sanitizerWrites = &__ubsan_handle_dynamic_type_cache_miss != nullptr;
#endif
    static const bool counted = []
    {
        constexpr std::int64_t probeBytes = 65536;
        const auto before = bytesWrittenByThisProcess();
        std::error_code error;
        const auto path = std::filesystem::temp_directory_path (error) / "orvantide-write-probe.bin";

        if (before < 0 || error)
            return false;

        {
            std::ofstream out (path, std::ios::binary);
            const std::vector<char> bytes (static_cast<std::size_t> (probeBytes));
            out.write (bytes.data(), probeBytes);
        }

        std::filesystem::remove (path, error);
        return bytesWrittenByThisProcess() - before >= probeBytes;
    }();

    return counted && ! sanitizerWrites;
}
} // namespace orvtest
