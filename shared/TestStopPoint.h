#pragma once

namespace orvantide::shared
{
/** For the tests that end the program in the middle of an operation and check what a restart
    finds. When the environment variable ORVANTIDE_TEST_STOP_AT names this step ("step", or
    "step:N" for its N-th pass in this process), the process ends at once with
    testStopExitCode, as a kill would end it: no destructor runs and no buffer is flushed.
    Does nothing when the variable is not set. [any thread] */
void stopHereIfAsked (const char* step);

constexpr int testStopExitCode = 86;
} // namespace orvantide::shared
