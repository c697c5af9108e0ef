#pragma once

#include <string>

/** Linux: the restart waiter is a small program beside the main program. */
namespace orvantide::platform
{
/** File name of the waiter program, which lies in the folder of the main program. */
constexpr const char* restartWaiterFileName = "orvantide-restart-waiter";

/** How long the waiter waits for the old process before it starts the program anyway. */
constexpr int restartWaitLimitMs = 60000;

/** Starts the waiter at waiterPath, detached (own session, no inherited files, standard
    streams on /dev/null), as: waiter <pid> <program path>. True when the waiter program is
    running (its exec succeeded). The waiter is a child of the caller until the caller ends. */
bool startRestartWaiter (const std::string& waiterPath, int pidToAwait, const std::string& programPath);
} // namespace orvantide::platform
