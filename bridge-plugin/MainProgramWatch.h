#pragma once

#include <functional>
#include <string>

namespace orvantide::bridge
{
/** Whether the main program runs, for the window's texts. A fresh session says so at once;
    without one the process list is walked on every fourth tick only, since a walk costs far
    more than a tick. [message thread] */
class MainProgramWatch
{
public:
    /** Walks the process list: true when the main program is in it. */
    using Finder = std::function<bool()>;

    /** The system's process list, looking for mainProgramImageName. */
    MainProgramWatch();

    explicit MainProgramWatch (Finder finder);

    /** One editor tick; returns whether the main program runs. */
    bool tick (bool sessionFresh);

    bool mainRunning() const noexcept { return running; }

    /** True when the executable name is the main program's ("Orvantide.exe" on Windows,
        "Orvantide" on Linux), compared without regard to case. */
    static bool isMainProgramName (const std::string& executableName);

private:
    Finder findMainProgram;
    bool running = false;
    int processCheckCountdown = 0;
};
} // namespace orvantide::bridge
