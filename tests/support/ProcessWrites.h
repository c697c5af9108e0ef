#pragma once

#include <cstdint>

namespace orvtest
{
/** The bytes this process has handed to write calls since it started (files, pipes and
    sockets alike; Linux: /proc/self/io, Windows: the process I/O counters), or -1 when the
    system does not tell. */
std::int64_t bytesWrittenByThisProcess();
} // namespace orvtest
