#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvantide::platform
{
/** What Live's Edit menu showed of its Undo item: 0 unknown (not read), 1 no-item (the menu was
    read and holds no Undo item), 2 item-present. */
enum class UndoMenuState : int32_t
{
    unknown = 0,
    noItem = 1,
    itemPresent = 2
};

/** Live's Edit menu as read from outside, without opening it. Titles are UTF-8 without the
    shortcut column and without "&" marks. */
struct EditMenuReading
{
    bool menuRead = false;
    uint32_t consolidateCommandId = 0; // 0 when no Consolidate item was found
    bool consolidateEnabled = false;
    std::string consolidateTitle;
    UndoMenuState undoState = UndoMenuState::unknown;
    bool undoEnabled = false;
    std::string undoTitle;
};

/** Live's main window as found by one enumeration; the handle is opaque to callers (an HWND
    and its menu bar on Windows). */
struct LiveWindow
{
    uint32_t processId = 0;
    uintptr_t window = 0;
    uintptr_t menuBar = 0;
};

/** One enumeration of the top-level windows that belong to Ableton Live: every Live process
    with a visible window that has a menu bar, each counted once, and the first such window. */
struct LiveWindowSet
{
    std::vector<uint32_t> processIds;
    LiveWindow first;

    bool empty() const { return processIds.empty(); }
};

/** Reading and driving Live's Edit menu from outside Live. Stateless: every call looks at
    Live afresh. Windows: LiveWindowAccess_windows.cpp (window enumeration, menu bar reading with
    a simulated menu loop, a posted menu command); Linux: LiveWindowAccess_linux.cpp, where no
    Live runs; tests: tests/fakes/FakeLiveWindows.h. The reading may run on any thread. */
class ILiveWindowAccess
{
public:
    virtual ~ILiveWindowAccess() = default;

    /** Every running Live with a menu bar, as the system lists its windows now. */
    virtual LiveWindowSet findLiveWindows() = 0;

    /** The Edit menu of that window; an unread reading when it has no Edit menu with items. */
    virtual EditMenuReading readEditMenu (const LiveWindow& window) = 0;

    /** The process's executable file name (UTF-8), empty when it cannot be asked. */
    virtual std::string processExecutableName (uint32_t processId) = 0;

    /** The process's start time in nanoseconds since 1601, 0 when it cannot be asked. */
    virtual uint64_t processStartTime (uint32_t processId) = 0;

    /** Whether the process owns the foreground window. */
    virtual bool ownsForegroundWindow (uint32_t processId) = 0;

    /** Posts the menu command with that item id to the window, without waiting for it to run;
        false when the system refused to deliver it. */
    virtual bool postMenuCommand (const LiveWindow& window, uint32_t commandId) = 0;
};

/** The system's access to Live's windows. [any thread] */
ILiveWindowAccess& systemLiveWindowAccess();

/** Whether an executable file name is Ableton Live's: longer than 11 characters and beginning
    with "Ableton Live". */
bool isLiveExecutableName (const std::string& executableName);
} // namespace orvantide::platform
