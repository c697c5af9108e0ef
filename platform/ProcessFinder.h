#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvantide::platform
{
/** One entry of a process list: its id, the id of the process that started it, and its
    executable's file name as the system lists it ("explorer.exe" on Windows, "nautilus" on
    Linux). */
struct ProcessEntry
{
    int id = 0;
    int parentId = 0;
    std::string executableName;
};

/** A process found running, held so that it can be asked later whether it still runs
    (a handle with wait access on Windows; the id and start time on Linux, so that a reused
    id is not mistaken for the process). */
class HeldProcess
{
public:
    virtual ~HeldProcess() = default;

    /** True while the process runs; a zero-time check, never a wait. */
    virtual bool stillRuns() = 0;
};

/** The process lookup of the main program: process snapshots for finding Live and the parent
    process. Linux: ProcessFinder_linux.cpp (/proc); Windows: ProcessFinder_windows.cpp
    (Toolhelp snapshots). Tests use tests/fakes/FakeProcessFinder.h. */
class IProcessFinder
{
public:
    virtual ~IProcessFinder() = default;

    /** Every process of the system, in the order the system lists them; nothing when the
        list cannot be taken. */
    virtual std::optional<std::vector<ProcessEntry>> snapshot() = 0;

    /** Opens the process for later checks; null when it cannot be opened (it has gone, or
        belongs to someone it may not be opened for). */
    virtual std::unique_ptr<HeldProcess> hold (int processId) = 0;

    /** This process's id. */
    virtual int currentProcessId() = 0;
};

/** The system's process lookup, one per process. [any thread] */
IProcessFinder& systemProcessFinder();

/** The suffix of this system's executable names: ".exe" on Windows, empty on Linux. */
std::string executableSuffix();

/** Whether a parent program of this name means that a person started the program from the
    desktop: "explorer.exe" (ignoring case) on Windows; on Linux one of the common desktop file
    managers and shells ("nautilus", "nemo", "caja", "dolphin", "thunar", "pcmanfm",
    "pcmanfm-qt", "gnome-shell", "plasmashell"). */
bool isDesktopShellName (const std::string& executableName);
} // namespace orvantide::platform
