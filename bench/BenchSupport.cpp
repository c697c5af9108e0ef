/*
 * Counts the heap bytes taken through the global new and delete, and reads the calling thread's
 * processor time. A hidden header before each block holds its size, so a release subtracts exactly
 * what the allocation added. To measure a stage, take the baseline, do the work, then ask for the
 * peak since that baseline. The totals are shared by all threads, and a new baseline discards the
 * peak before it.
 */
#include "BenchSupport.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <time.h>
#endif

namespace
{
std::atomic<std::int64_t> bytesInUse{ 0 };
std::atomic<std::int64_t> bytesPeak{ 0 };
constexpr std::size_t sizeHeader = 16; // keeps the block 16-byte aligned

// The header is not counted: 100 bytes asked for take 116 from malloc and add 100.
void* countedAllocation (std::size_t size)
{
    auto* block = static_cast<unsigned char*> (std::malloc (size + sizeHeader));
    if (block == nullptr)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*> (block) = size;
    const auto now = bytesInUse.fetch_add ((std::int64_t) size) + (std::int64_t) size;
    auto peak = bytesPeak.load();
    // A failed exchange reloads peak, so the loop ends once this thread's value is stored or
    // another thread has stored one at least as high.
    while (now > peak && ! bytesPeak.compare_exchange_weak (peak, now))
    {
    }
    return block + sizeHeader;
}

void countedRelease (void* pointer) noexcept
{
    if (pointer == nullptr)
        return;
    auto* block = static_cast<unsigned char*> (pointer) - sizeHeader;
    bytesInUse.fetch_sub ((std::int64_t) * reinterpret_cast<std::size_t*> (block));
    std::free (block);
}
} // namespace

void* operator new (std::size_t size) { return countedAllocation (size); }
void* operator new[] (std::size_t size) { return countedAllocation (size); }
void operator delete (void* pointer) noexcept { countedRelease (pointer); }
void operator delete[] (void* pointer) noexcept { countedRelease (pointer); }
void operator delete (void* pointer, std::size_t) noexcept { countedRelease (pointer); }
void operator delete[] (void* pointer, std::size_t) noexcept { countedRelease (pointer); }

namespace orvantide::bench
{
std::int64_t heapInUse() noexcept { return bytesInUse.load(); }

std::int64_t heapPeak() noexcept { return bytesPeak.load(); }

std::int64_t startHeapPeak() noexcept
{
    const auto baseline = bytesInUse.load();
    bytesPeak.store (baseline);
    return baseline;
}

double heapPeakMegabytesSince (std::int64_t baseline) noexcept
{
    return (double) (bytesPeak.load() - baseline) / (1024.0 * 1024.0);
}
} // namespace orvantide::bench

double orvantide::bench::threadProcessorSeconds() noexcept
{
#if defined(_WIN32)
    FILETIME created, exited, kernel, user;
    if (! GetThreadTimes (GetCurrentThread(), &created, &exited, &kernel, &user))
        return 0.0;
    // Joins the two 32-bit halves into one count of 100 ns steps, so 10,000,000 becomes 1 second.
    const auto hundredNanoseconds = [] (const FILETIME& t)
    { return (double) (((std::uint64_t) t.dwHighDateTime << 32) | t.dwLowDateTime); };
    return (hundredNanoseconds (kernel) + hundredNanoseconds (user)) * 1e-7;
#else
    timespec now{};
    if (clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now) != 0)
        return 0.0;
    return (double) now.tv_sec + (double) now.tv_nsec * 1e-9;
#endif
}
