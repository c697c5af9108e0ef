#pragma once

#include <cstdint>

namespace orvantide::bench
{
/** A bench that compiles BenchSupport.cpp in has the global operator new and delete replaced by
    counting ones, so that it can say how much heap memory a stage took. Only what comes through
    new is counted (the framework's audio buffers come from malloc and are not). [any thread] */

/** The bytes taken through new and not given back yet. */
std::int64_t heapInUse() noexcept;

/** The most bytes in use at once since the last startHeapPeak. */
std::int64_t heapPeak() noexcept;

/** Starts a new peak from the bytes in use now, and gives them: the baseline of a stage. */
std::int64_t startHeapPeak() noexcept;

/** The peak since the baseline, in megabytes. */
double heapPeakMegabytesSince (std::int64_t baseline) noexcept;

/** The processor time the calling thread has had, in seconds: beside a wall time it shows how
    much of that time other work on a shared machine took from the thread. [any thread] */
double threadProcessorSeconds() noexcept;
} // namespace orvantide::bench
