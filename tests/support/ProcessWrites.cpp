#include "support/ProcessWrites.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fstream>
#include <string>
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
} // namespace orvtest
