#pragma once

#if ! defined(_WIN32)
#include <csignal>
#include <sys/resource.h>
#endif

namespace orvtest
{
/** Limits the size of every file this process writes from now on, the way a full disk does:
    a write past the limit fails (with EFBIG, instead of a signal that ends the process). False
    where the system has no such limit (Windows). For the helper programs of the write tests. */
inline bool limitFileSizes (long long bytes)
{
#if defined(_WIN32)
    (void) bytes;
    return false;
#else
    std::signal (SIGXFSZ, SIG_IGN);
    const rlimit limit{ (rlim_t) bytes, (rlim_t) bytes };
    return setrlimit (RLIMIT_FSIZE, &limit) == 0;
#endif
}
} // namespace orvtest
