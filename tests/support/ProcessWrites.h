#pragma once

#include <cstdint>

namespace orvtest
{
/** The bytes this process has handed to write calls since it started (files, pipes and
    sockets alike; Linux: /proc/self/io, Windows: the process I/O counters), or -1 when the
    system does not tell. */
std::int64_t bytesWrittenByThisProcess();

/** Whether bytesWrittenByThisProcess follows the process's writes: found out once, by writing
    a small file (wine, for one, answers 0 for ever). */
bool processWritesAreCounted();
} // namespace orvtest
