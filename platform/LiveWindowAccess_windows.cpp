/*
 * Finds Live's windows through the Win32 API, reads the Edit menu of one and posts commands to it.
 * The enumeration yields a LiveWindow whose handles are kept as integers; readEditMenu casts them
 * back, locates the Edit submenu, makes Live refresh its item states through simulated menu
 * messages, then copies titles, states and the Consolidate id. That id can be given to
 * postMenuCommand. The access object holds no data, so handles and ids are only as fresh as the
 * call that returned them.
 */
#include "platform/LiveWindowAccess.h"

#include "platform/WideText_windows.h"

#include <thread>

namespace orvantide::platform
{
namespace
{
    constexpr UINT menuMessageTimeoutMs = 100;

    // Searching backwards from index 0 can match only at the start, so the rest of the text is not
    // scanned.
    bool beginsWith (const std::string& text, const char* prefix) { return text.rfind (prefix, 0) == 0; }

    /** The item's text by position, cut at the tab of the shortcut column, "&" marks removed. */
    std::string menuItemText (HMENU menu, int position)
    {
        wchar_t buffer[512] = {};
        const int length = ::GetMenuStringW (menu, (UINT) position, buffer, 511, MF_BYPOSITION);

        // An item without text, such as a separator, gives length 0 and so an empty title, which
        // matches none of the prefixes looked for.
        if (length <= 0)
            return {};

        std::wstring text;

        // "&Undo\tCtrl+Z" becomes "Undo": the mark is skipped and the tab ends the loop.
        for (int i = 0; i < length && buffer[i] != L'\t'; ++i)
            if (buffer[i] != L'&')
                text.push_back (buffer[i]);

        return narrowToUtf8 (text);
    }

    bool itemIsEnabled (HMENU menu, int position)
    {
        const UINT state = ::GetMenuState (menu, (UINT) position, MF_BYPOSITION);
        // (UINT) -1 means there is no item at that position, which counts as not enabled; either
        // the grayed or the disabled flag is enough to say no.
        return state != (UINT) -1 && (state & (MF_GRAYED | MF_DISABLED)) == 0;
    }

    bool sendMenuMessage (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        DWORD_PTR answer = 0;
        // Zero means the message timed out or failed. What Live answered is ignored; only the fact
        // that it processed the message counts.
        return ::SendMessageTimeoutW (
                   window, message, wParam, lParam, SMTO_ABORTIFHUNG, menuMessageTimeoutMs, &answer)
               != 0;
    }

    /** A simulated menu loop, so that Live brings the states of its Edit menu's items up to
        date without the menu being shown. A hung Live costs at most 100 ms per message, and the
        loop is always closed: posted when it could not be sent. */
    void refreshLiveMenuState (HWND window, HMENU menuBar, HMENU editMenu, int position)
    {
        if (window == nullptr || editMenu == nullptr)
            return;

        bool answered = sendMenuMessage (window, WM_ENTERMENULOOP, FALSE, 0);
        // The call stands left of && so that this message goes out even when an earlier one
        // failed; answered stays true only if all of them got through.
        answered = sendMenuMessage (window, WM_INITMENU, (WPARAM) menuBar, 0) && answered;
        // The low word is the submenu's position in the bar; FALSE in the high word says it is not
        // the window's system menu.
        answered = sendMenuMessage (window, WM_INITMENUPOPUP, (WPARAM) editMenu, MAKELPARAM (position, FALSE))
                   && answered;
        answered = sendMenuMessage (window, WM_UNINITMENUPOPUP, (WPARAM) editMenu, 0) && answered;

        // Posting does not wait, so a Live that has stopped answering still finds the end of the
        // loop in its queue.
        if (answered)
            sendMenuMessage (window, WM_EXITMENULOOP, FALSE, 0);
        else
            ::PostMessageW (window, WM_EXITMENULOOP, FALSE, 0);
    }

    EditMenuReading readLiveEditMenu (HWND window, HMENU menuBar)
    {
        EditMenuReading reading;

        if (menuBar == nullptr)
            return reading;

        HMENU editMenu = nullptr;
        int editPosition = -1;
        const int barItems = ::GetMenuItemCount (menuBar);

        // A failed count is -1, so the loop is skipped and the reading stays unread.
        for (int i = 0; i < barItems; ++i)
        {
            if (beginsWith (menuItemText (menuBar, i), "Edit"))
            {
                editMenu = ::GetSubMenu (menuBar, i);
                editPosition = i;
                break;
            }
        }

        // Also null when the item named Edit opens no submenu.
        if (editMenu == nullptr)
            return reading;

        // The refresh comes before the count, because an application may add, remove or rename
        // items while it handles these messages.
        refreshLiveMenuState (window, menuBar, editMenu, editPosition);
        const int items = ::GetMenuItemCount (editMenu);

        if (items <= 0)
            return reading;

        // From here the menu counts as read, so a missing Undo item is reported as noItem and no
        // longer as unknown.
        reading.menuRead = true;
        reading.undoState = UndoMenuState::noItem;
        bool consolidateSeen = false;
        bool undoSeen = false;

        for (int i = 0; i < items; ++i)
        {
            const std::string title = menuItemText (editMenu, i);

            if (! consolidateSeen && beginsWith (title, "Consolidate"))
            {
                consolidateSeen = true;
                const UINT id = ::GetMenuItemID (editMenu, i);
                // An item that opens a submenu has no id and yields (UINT) -1; it is mapped to 0,
                // the value for no command.
                reading.consolidateCommandId = id == (UINT) -1 ? 0u : (uint32_t) id;
                reading.consolidateEnabled = itemIsEnabled (editMenu, i);
                reading.consolidateTitle = title;

                if (! reading.consolidateEnabled)
                {
                    // Live may enable the item only once it has seen the menu loop settle.
                    std::this_thread::sleep_for (std::chrono::milliseconds (40));
                    refreshLiveMenuState (window, menuBar, editMenu, editPosition);
                    // The second refresh may have changed the menu, so position i must still hold
                    // the same id and a Consolidate title before its state is taken.
                    reading.consolidateEnabled = ::GetMenuItemID (editMenu, i) == id
                                                 && beginsWith (menuItemText (editMenu, i), "Consolidate")
                                                 && itemIsEnabled (editMenu, i);
                }
            }
            else if (! undoSeen && beginsWith (title, "Undo"))
            {
                undoSeen = true;
                reading.undoState = UndoMenuState::itemPresent;
                reading.undoEnabled = itemIsEnabled (editMenu, i);
                reading.undoTitle = title;
            }
        }

        return reading;
    }

    std::string processImageFileName (uint32_t processId)
    {
        HANDLE process = ::OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD) processId);

        if (process == nullptr)
            return {};

        wchar_t path[261] = {};
        // On input the room in characters, on output the length of the path without its
        // terminator.
        DWORD length = 260;
        const bool read = ::QueryFullProcessImageNameW (process, 0, path, &length) != 0;
        ::CloseHandle (process);

        if (! read)
            return {};

        std::wstring full (path, length);
        const auto slash = full.find_last_of (L"\\/");
        // "C:\Live\Ableton Live 12.exe" gives "Ableton Live 12.exe"; a path without a separator is
        // returned whole.
        return narrowToUtf8 (slash == std::wstring::npos ? full : full.substr (slash + 1));
    }

    struct LiveWindowSearch
    {
        LiveWindowSet found;
    };

    /** The enumeration callback: a visible window of an "Ableton Live" process with a menu
        bar counts; each process is collected once, and the first window is remembered. */
    BOOL CALLBACK findLiveWindows (HWND window, LPARAM context)
    {
        // The context is the address of the caller's local search object, which outlives the
        // callback because EnumWindows returns only after the last call.
        auto& search = *reinterpret_cast<LiveWindowSearch*> (context);

        // TRUE continues the enumeration, so a skipped window does not end the search.
        if (! ::IsWindowVisible (window))
            return TRUE;

        DWORD processId = 0;
        ::GetWindowThreadProcessId (window, &processId);

        if (processId == 0)
            return TRUE;

        HMENU menuBar = ::GetMenu (window);

        // The menu bar is tested first, so a process is opened only for windows that have one.
        if (menuBar == nullptr || ! isLiveExecutableName (processImageFileName (processId)))
            return TRUE;

        for (auto known : search.found.processIds)
            if (known == processId)
                return TRUE;

        // This must come before the push below, since an empty list is what marks the first
        // window.
        if (search.found.processIds.empty())
            search.found.first = { (uint32_t) processId, (uintptr_t) window, (uintptr_t) menuBar };

        search.found.processIds.push_back ((uint32_t) processId);
        return TRUE;
    }

    class WindowsLiveWindowAccess final : public ILiveWindowAccess
    {
    public:
        LiveWindowSet findLiveWindows() override
        {
            // The callback is named with its namespace because the member function of the same
            // name hides it here.
            LiveWindowSearch search;
            ::EnumWindows (&platform::findLiveWindows, reinterpret_cast<LPARAM> (&search));
            return search.found;
        }

        EditMenuReading readEditMenu (const LiveWindow& window) override
        {
            return readLiveEditMenu ((HWND) window.window, (HMENU) window.menuBar);
        }

        std::string processExecutableName (uint32_t processId) override
        {
            return processImageFileName (processId);
        }

        uint64_t processStartTime (uint32_t processId) override
        {
            HANDLE process = ::OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, (DWORD) processId);

            if (process == nullptr)
                return 0;

            FILETIME created{}, exited{}, kernel{}, user{};
            const bool read = ::GetProcessTimes (process, &created, &exited, &kernel, &user) != 0;
            ::CloseHandle (process);

            if (! read)
                return 0;

            // The two halves form a count of 100 ns ticks since 1601, so 10,000,000 ticks become
            // 1,000,000,000 ns. The 64-bit product holds dates until about the year 2185.
            const uint64_t ticks = ((uint64_t) created.dwHighDateTime << 32) | created.dwLowDateTime;
            return ticks * 100u;
        }

        bool ownsForegroundWindow (uint32_t processId) override
        {
            HWND foreground = ::GetForegroundWindow();

            if (foreground == nullptr)
                return false;

            // Stays 0 if the window vanishes before its owner is asked.
            DWORD owner = 0;
            ::GetWindowThreadProcessId (foreground, &owner);
            return owner == (DWORD) processId;
        }

        bool postMenuCommand (const LiveWindow& window, uint32_t commandId) override
        {
            // WM_COMMAND carries the item id in the low word; 0 in the high word marks a menu as
            // the source.
            return ::PostMessageW ((HWND) window.window, WM_COMMAND, MAKEWPARAM (commandId & 0xFFFFu, 0), 0)
                   != 0;
        }
    };
} // namespace

ILiveWindowAccess& systemLiveWindowAccess()
{
    // Built on the first call, once even when threads race, and shared by all callers.
    static WindowsLiveWindowAccess access;
    return access;
}
} // namespace orvantide::platform
