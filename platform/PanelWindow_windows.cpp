/*
 * Creates the panel as a native popup window and ties it to three sources of change. Window
 * messages reach the object through a pointer stored in the window, and display changes are put
 * off until the message is done. Foreground events arrive at one PanelDesktop shared by the open
 * panels, which tells each of them and then rechecks on a timer for a while, since the event can
 * come before the final window is in front. Geometry is measured with the thread set to
 * per-monitor DPI awareness and converted between physical and logical pixels by JUCE. A panel
 * joins the shared list once its window exists and leaves it before the window is destroyed.
 */
#include "platform/PanelWindow.h"

#include "platform/WideText_windows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dwmapi.h>
#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>

// A top-most, no-activate tool window of its own class; the panel's JUCE content is its one
// child window. Everything runs on the message thread: the window procedure, the out-of-context
// event hooks (delivered through this thread's message loop), the recheck timer and the posted
// calls, so no lock is needed.
namespace orvantide::platform
{
namespace
{
    // Registration and creation both look the class up by this name.
    const wchar_t* const windowClassName = L"OrvantidePanelWindow";
    constexpr UINT dpiChangedMessage = 0x02E0;      // WM_DPICHANGED
    constexpr DWORD cornerPreferenceAttribute = 33; // DWMWA_WINDOW_CORNER_PREFERENCE
    constexpr int roundCorners = 2;                 // DWMWCP_ROUND
    // Counted in timer ticks: 240 times 250 ms is a minute, and the 4 below make one second.
    constexpr int shellRecheckTicks = 240;
    constexpr int appRecheckTicks = 4;
    constexpr int recheckIntervalMs = 250;

    using DpiContext = HANDLE;
    const auto perMonitorAwareV2 = (DpiContext) (LONG_PTR) -4; // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2

    /** The calling thread's DPI awareness set to per-monitor (version 2) while it lives; older
        systems without the call keep theirs. */
    class ScopedPerMonitorDpi
    {
    public:
        // The call is looked up at run time, so the program also starts where user32 lacks it. It
        // returns the awareness that was set before, or null on failure, and then there is nothing
        // to restore.
        ScopedPerMonitorDpi()
        {
            if (setContext != nullptr)
                previous = setContext (perMonitorAwareV2);
        }

        // Scopes may nest: create holds one while getBounds opens another. Each puts back what it
        // found, so the outer one stays in force.
        ~ScopedPerMonitorDpi()
        {
            if (setContext != nullptr && previous != nullptr)
                setContext (previous);
        }

    private:
        using SetContext = DpiContext (WINAPI*) (DpiContext);
        SetContext setContext = (SetContext) (void*) GetProcAddress (GetModuleHandleW (L"user32.dll"),
                                                                     "SetThreadDpiAwarenessContext");
        DpiContext previous = nullptr;
    };

    // The window's pixels per inch, where 96 stands for 100 % and 144 for 150 %. Where the call is
    // missing or fails, 96 is assumed.
    UINT dpiOf (HWND hwnd)
    {
        using GetDpi = UINT (WINAPI*) (HWND);
        static const auto getDpi =
            (GetDpi) (void*) GetProcAddress (GetModuleHandleW (L"user32.dll"), "GetDpiForWindow");
        const auto dpi = getDpi != nullptr ? getDpi (hwnd) : 0;
        return dpi != 0 ? dpi : 96;
    }

    const juce::Displays& displays() { return juce::Desktop::getInstance().getDisplays(); }

    // A RECT's right and bottom lie just outside it, so the size is the plain difference: left 100
    // and right 500 make 400 pixels. Call it with per-monitor awareness set, or the system may
    // already have scaled the numbers.
    LogicalRect toLogical (const RECT& r)
    {
        const auto logical = displays().physicalToLogical (juce::Rectangle<float> (
            (float) r.left, (float) r.top, (float) (r.right - r.left), (float) (r.bottom - r.top)));
        return { logical.getX(), logical.getY(), logical.getWidth(), logical.getHeight() };
    }

    std::string processNameOf (DWORD pid)
    {
        if (pid == 0)
            return {};

        if (pid == GetCurrentProcessId())
            return "Orvantide";

        // The limited right is enough for reading the name and is granted for more processes than
        // full query access. A refusal gives an empty name.
        const auto process = OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);

        if (process == nullptr)
            return {};

        wchar_t path[260] = {};
        // Goes in as the buffer's capacity and comes back as the number of characters without the
        // terminator, which is why the string is built with it.
        DWORD length = 260;
        const bool read = QueryFullProcessImageNameW (process, 0, path, &length) != 0;
        // Closed before the result is examined, so neither outcome leaks the handle.
        CloseHandle (process);
        return read ? processNameFromPath (narrowToUtf8 (std::wstring (path, length))) : std::string();
    }

    // A null window leaves the process id at 0, which gives an empty name and ownProcess false.
    // The application id is not filled in on Windows either.
    ForegroundApp foregroundAppOf (HWND window)
    {
        ForegroundApp app;
        DWORD pid = 0;

        if (window != nullptr)
            GetWindowThreadProcessId (window, &pid);

        app.ownProcess = pid != 0 && pid == GetCurrentProcessId();
        app.processName = processNameOf (pid);
        return app;
    }

    // The task bar, the desktop and also File Explorer windows belong to explorer.exe. A process
    // whose name cannot be read does not count as the shell.
    bool isShellProcess (HWND window)
    {
        return juce::String (foregroundAppOf (window).processName).equalsIgnoreCase ("explorer.exe");
    }

    // The device name of a monitor, the same field listDisplays uses, so the result can be looked
    // up among its names.
    std::string monitorName (HMONITOR monitor)
    {
        MONITORINFOEXW info{};
        // The size tells GetMonitorInfoW that this is the extended structure; without it the
        // device name would not be filled in.
        info.cbSize = sizeof (info);

        if (monitor == nullptr || GetMonitorInfoW (monitor, &info) == 0)
            return {};

        return narrowToUtf8 (info.szDevice);
    }

    class WinPanelWindow;

    /** The open panel windows and what watches the foreground for them. The system's event
        hooks carry no context, so this is kept for the process; it is made on first use. */
    struct PanelDesktop : juce::Timer
    {
        // Bare pointers, not owned: each panel adds itself in create and removes itself in its
        // destructor.
        std::vector<WinPanelWindow*> windows;
        HWINEVENTHOOK foregroundHook = nullptr;
        HWINEVENTHOOK switchEndHook = nullptr;
        // The window last reported, which the timer compares with to find a change no event
        // announced.
        HWND lastForeground = nullptr;
        // Timer ticks that remain before the rechecking stops.
        int ticksLeft = 0;

        void timerCallback() override;
        void watchFrom (HWND window);
        void notifyForeground (HWND window);
        void add (WinPanelWindow* window);
        void remove (WinPanelWindow* window);
    };

    PanelDesktop& panelDesktop()
    {
        static PanelDesktop desktop;
        return desktop;
    }

    void CALLBACK onForegroundEvent (HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD)
    {
        panelDesktop().watchFrom (window);
    }

    // Runs when the task switcher closes. The event does not name the chosen window, so the system
    // is asked; while the switch is still in progress that can be null, and then nothing is
    // reported.
    void CALLBACK onSwitchEnd (HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD)
    {
        if (const auto front = GetForegroundWindow())
            panelDesktop().watchFrom (front);
    }

    class WinPanelWindow final : public PanelWindow
    {
    public:
        explicit WinPanelWindow (PanelWindowCallbacks cbs)
            : callbacks (std::move (cbs))
        {
        }

        ~WinPanelWindow() override
        {
            *alive = false;
            // Leaves the shared list first, so no foreground notice reaches a panel that is being
            // taken down.
            panelDesktop().remove (this);

            if (hwnd != nullptr)
            {
                // DestroyWindow sends further messages to the window procedure. With the pointer
                // cleared they go to the default handling and not into a half-destroyed object.
                SetWindowLongPtrW (hwnd, GWLP_USERDATA, 0);
                DestroyWindow (hwnd);
            }
        }

        bool create (int width, int height)
        {
            // A window keeps the DPI awareness of the thread at its creation, so this has to be
            // set before CreateWindowExW.
            const ScopedPerMonitorDpi dpiAware;
            registerClassOnce();
            // The last argument travels inside WM_NCCREATE, where windowProc stores it in the
            // window.
            hwnd = CreateWindowExW (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                    windowClassName,
                                    L"",
                                    WS_POPUP | WS_CLIPCHILDREN,
                                    0,
                                    0,
                                    width,
                                    height,
                                    nullptr,
                                    nullptr,
                                    GetModuleHandleW (nullptr),
                                    this);

            if (hwnd == nullptr)
                return false;

            const int preference = roundCorners;
            // Systems that do not know the attribute refuse it, and applyRoundRegion then cuts the
            // corners itself.
            roundedByDwm = SUCCEEDED (
                DwmSetWindowAttribute (hwnd, cornerPreferenceAttribute, &preference, sizeof (preference)));

            // The window was created with the numbers taken as physical pixels. Setting them again
            // as logical ones corrects this: at 150 % a width of 400 becomes 600 pixels. It also
            // fills lastBounds.
            auto bounds = getBounds();
            bounds.width = width;
            bounds.height = height;
            setBounds (bounds);
            // Comes last, so a panel that failed above was never in the list.
            panelDesktop().add (this);
            return true;
        }

        void* nativeHandle() override { return hwnd; }

        void setTitle (const std::string& title) override
        {
            SetWindowTextW (hwnd, widenUtf8 (title).c_str());
        }

        void setBounds (const LogicalRect& bounds) override
        {
            const ScopedPerMonitorDpi dpiAware;
            // Kept in logical units for replaceAfterDpiChange, which could not recover the
            // intended size from a window whose scale has changed.
            lastBounds = bounds;
            const auto physical = displays().logicalToPhysical (juce::Rectangle<float> (
                (float) bounds.x, (float) bounds.y, (float) bounds.width, (float) bounds.height));
            // Without the two flags the call would also restack the window and activate it.
            SetWindowPos (hwnd,
                          nullptr,
                          juce::roundToInt (physical.getX()),
                          juce::roundToInt (physical.getY()),
                          juce::roundToInt (physical.getWidth()),
                          juce::roundToInt (physical.getHeight()),
                          SWP_NOZORDER | SWP_NOACTIVATE);
        }

        LogicalRect getBounds() override
        {
            const ScopedPerMonitorDpi dpiAware;
            RECT r{};
            GetWindowRect (hwnd, &r);
            return toLogical (r);
        }

        LogicalPoint getCursorPosition() override
        {
            const ScopedPerMonitorDpi dpiAware;
            POINT p{};
            GetCursorPos (&p);
            const auto logical = displays().physicalToLogical (juce::Point<float> ((float) p.x, (float) p.y));
            return { logical.x, logical.y };
        }

        double extraHeight() override { return 0.0; }

        void showWindow() override
        {
            // The plain show command would activate the window and take the keyboard from Live.
            if (! IsWindowVisible (hwnd))
                ShowWindow (hwnd, SW_SHOWNOACTIVATE);

            // Repeating the top-most request lifts the window above other top-most ones that came
            // later. The zeros are ignored because of the no-move and no-size flags.
            SetWindowPos (hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }

        void hideWindow() override
        {
            if (IsWindowVisible (hwnd))
                ShowWindow (hwnd, SW_HIDE);
        }

        bool isVisible() override { return IsWindowVisible (hwnd) != 0; }

        std::vector<DisplayArea> listDisplays() override
        {
            const ScopedPerMonitorDpi dpiAware;
            std::vector<DisplayArea> areas;
            // The system accepts only a function without captures, so the list travels through the
            // data argument. The enumeration ends before the call returns, so the address of a
            // local stays valid.
            EnumDisplayMonitors (
                nullptr,
                nullptr,
                [] (HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL
                {
                    MONITORINFOEXW info{};
                    info.cbSize = sizeof (info);

                    // A monitor that vanishes during the enumeration is left out, and the rest are
                    // still listed.
                    if (GetMonitorInfoW (monitor, &info) != 0)
                        reinterpret_cast<std::vector<DisplayArea>*> (data)->push_back (
                            { narrowToUtf8 (info.szDevice), toLogical (info.rcWork) });

                    return TRUE;
                },
                (LPARAM) &areas);
            return areas;
        }

        std::string displayUnderLive() override
        {
            const ScopedPerMonitorDpi dpiAware;

            struct Search
            {
                // Remembers the answer per process, so a program with many windows is opened and
                // named once.
                std::map<DWORD, bool> liveByProcess;
                RECT largest{};
                // Negative means nothing found. Even a window with area 0 is larger and would be
                // accepted.
                long long largestArea = -1;
            } search;

            EnumWindows (
                [] (HWND window, LPARAM data) -> BOOL
                {
                    auto& s = *reinterpret_cast<Search*> (data);

                    // Leaves out windows that are hidden or minimised, dialogs owned by another
                    // window, and tool windows such as this panel. TRUE means go on to the next
                    // window.
                    if (! IsWindowVisible (window) || IsIconic (window)
                        || GetWindow (window, GW_OWNER) != nullptr
                        || (GetWindowLongPtrW (window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0)
                        return TRUE;

                    DWORD pid = 0;
                    GetWindowThreadProcessId (window, &pid);

                    if (s.liveByProcess.find (pid) == s.liveByProcess.end())
                        s.liveByProcess[pid] = isLiveApp ({}, processNameOf (pid));

                    RECT r{};

                    if (! s.liveByProcess[pid] || GetWindowRect (window, &r) == 0)
                        return TRUE;

                    // Both factors are widened before multiplying so that the product cannot
                    // overflow: 1920 by 1040 gives 1996800. Of two equal windows the first one
                    // found stays.
                    const auto area = (long long) (r.right - r.left) * (long long) (r.bottom - r.top);

                    if (area > s.largestArea)
                    {
                        s.largestArea = area;
                        s.largest = r;
                    }

                    return TRUE;
                },
                (LPARAM) &search);

            if (search.largestArea < 0)
                return {};

            // Takes the monitor that shares the largest area with the window, or the nearest if
            // the window lies outside them all.
            return monitorName (MonitorFromRect (&search.largest, MONITOR_DEFAULTTONEAREST));
        }

        void foregroundApp (std::string& appId, std::string& processName, bool& ownProcess) override
        {
            const auto app = foregroundAppOf (GetForegroundWindow());
            appId = app.appId;
            processName = app.processName;
            ownProcess = app.ownProcess;
        }

        PanelWindowState describeState() override
        {
            PanelWindowState state;
            const auto exStyle = GetWindowLongPtrW (hwnd, GWL_EXSTYLE);
            // GetFocus sees only windows of the calling thread, so focus in another program reads
            // as null.
            const auto focus = GetFocus();
            state.visible = isVisible();
            // The content is a child window of its own, so focus inside it counts as the panel's.
            state.focused = focus != nullptr && (focus == hwnd || IsChild (hwnd, focus));
            state.foreground = GetForegroundWindow() == hwnd;
            state.noActivate = (exStyle & WS_EX_NOACTIVATE) != 0;
            state.topMost = (exStyle & WS_EX_TOPMOST) != 0;
            state.toolWindow = (exStyle & WS_EX_TOOLWINDOW) != 0;
            bool own = false;
            foregroundApp (state.appId, state.processName, own);
            state.bounds = getBounds();
            return state;
        }

        void clickAt (float x, float y) override
        {
            // The click is meant for the JUCE content. Without attached content there is no child,
            // and nothing happens.
            const auto child = GetWindow (hwnd, GW_CHILD);

            if (child == nullptr)
                return;

            // Mouse messages carry physical pixels: at 144 DPI the scale is 1.5 and the point (10,
            // 20) becomes (15, 30).
            const auto scale = (float) dpiOf (hwnd) / 96.0f;
            const auto at = MAKELPARAM (juce::roundToInt (x * scale), juce::roundToInt (y * scale));
            // Posted, not sent, so the method returns before the click is handled. The move comes
            // first to put the pointer over the target before the press.
            PostMessageW (child, WM_MOUSEMOVE, 0, at);
            PostMessageW (child, WM_LBUTTONDOWN, MK_LBUTTON, at);
            PostMessageW (child, WM_LBUTTONUP, 0, at);
        }

        void notifyForeground (const ForegroundApp& app)
        {
            if (callbacks.onForeground)
                callbacks.onForeground (app.appId, app.processName, app.ownProcess);
        }

        static LRESULT CALLBACK windowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
        {
            // The creation parameters are available in this message, so the pointer is stored here
            // and serves all later ones.
            if (message == WM_NCCREATE)
            {
                const auto* create = reinterpret_cast<const CREATESTRUCTW*> (lParam);
                SetWindowLongPtrW (window, GWLP_USERDATA, (LONG_PTR) create->lpCreateParams);
            }

            auto* self = reinterpret_cast<WinPanelWindow*> (GetWindowLongPtrW (window, GWLP_USERDATA));

            // Covers messages that come before WM_NCCREATE and those after the destructor has
            // cleared the pointer.
            if (self == nullptr)
                return DefWindowProcW (window, message, wParam, lParam);

            return self->handle (window, message, wParam, lParam);
        }

    private:
        /** Runs the function after the current message, if the window still exists then. */
        void later (std::function<void (WinPanelWindow&)> function)
        {
            std::weak_ptr<bool> stillAlive = alive;
            // The message thread is the caller (inside the window procedure); the weak alive flag
            // drops the call once the window has gone.
            juce::MessageManager::callAsync (
                [this, stillAlive, function = std::move (function)]
                {
                    // The flag is tested before the object is touched, since the captured this is
                    // a bare pointer that does not keep the panel alive.
                    if (const auto flag = stillAlive.lock(); flag != nullptr && *flag)
                        function (*this);
                });
        }

        LRESULT handle (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
        {
            // A case that returns ends the message there; one that breaks also lets the system's
            // default handling run.
            switch (message)
            {
                case WM_CLOSE:
                    if (callbacks.onCloseRequested)
                        callbacks.onCloseRequested();
                    // The default handling would destroy the window. Closing is only a request
                    // here, and the callback decides what follows.
                    return 0;

                case WM_ERASEBKGND:
                    // Claims the background is already erased, which avoids a flash before the
                    // content paints.
                    return 1;

                case WM_MOUSEACTIVATE:
                    // The click still reaches the content, but the window is not activated by it.
                    return MA_NOACTIVATE;

                case WM_WINDOWPOSCHANGED:
                    positionChanged (*reinterpret_cast<const WINDOWPOS*> (lParam));
                    break;

                case WM_SETTINGCHANGE:
                    // Many settings share this message; only a changed work area alters what
                    // listDisplays reports.
                    if (wParam == SPI_SETWORKAREA)
                        later ([] (WinPanelWindow& w) { w.displaysChanged(); });
                    break;

                case WM_DISPLAYCHANGE:
                    later ([] (WinPanelWindow& w) { w.displaysChanged(); });
                    break;

                case dpiChangedMessage:
                    // Put off so that the window is not resized from inside the message that
                    // announces the new scale.
                    later ([] (WinPanelWindow& w) { w.replaceAfterDpiChange(); });
                    return 0;

                default:
                    break;
            }

            return DefWindowProcW (window, message, wParam, lParam);
        }

        void positionChanged (const WINDOWPOS& position)
        {
            // The flags state what did not change. The region is tied to the pixel size, so it is
            // rebuilt only when the size may have changed.
            if ((position.flags & SWP_NOSIZE) == 0)
                applyRoundRegion();

            // Raising or showing the window sets the no-move flag and is not reported as a move.
            // The position is stored before the callback, so a repeated message with the same
            // place stays silent.
            if ((position.flags & SWP_NOMOVE) == 0 && (position.x != lastMovedX || position.y != lastMovedY))
            {
                lastMovedX = position.x;
                lastMovedY = position.y;

                if (callbacks.onMoved)
                    callbacks.onMoved();
            }
        }

        void displaysChanged()
        {
            if (callbacks.onDisplaysChanged)
                callbacks.onDisplaysChanged();
        }

        /** Keeps the logical size at the new scale; the system's suggested rectangle is not
            used. */
        void replaceAfterDpiChange()
        {
            // The place is taken from the window as it stands and the size from the last
            // setBounds. A panel 400 wide has 400 pixels at 100 % and is given 600 at 150 %.
            auto bounds = getBounds();
            bounds.width = lastBounds.width;
            bounds.height = lastBounds.height;
            setBounds (bounds);

            const auto child = GetWindow (hwnd, GW_CHILD);
            auto& desktop = juce::Desktop::getInstance();

            // The panel keeps no reference to its content, so the component is found by comparing
            // the child window's handle with those of JUCE's desktop components.
            for (int i = desktop.getNumComponents(); --i >= 0;)
            {
                auto* component = desktop.getComponent (i);
                auto* peer = component != nullptr ? component->getPeer() : nullptr;

                if (peer != nullptr && peer->getNativeHandle() == child)
                {
                    component->setBounds (component->getBounds());
                    break;
                }
            }

            // The corner size depends on the scale even if the window's pixel size happens to stay
            // the same, so a size change alone is not relied on.
            applyRoundRegion();
        }

        // Cuts the rounded outline where the desktop manager does not round the window itself.
        void applyRoundRegion()
        {
            if (roundedByDwm)
                return;

            const ScopedPerMonitorDpi dpiAware;
            RECT client{};
            GetClientRect (hwnd, &client);
            // The diameter grows with the scale: 16 pixels at 96 DPI, 24 at 144.
            const auto diameter = (int) std::lround (16.0 * dpiOf (hwnd) / 96.0);
            // The region leaves out its right and bottom edge, hence the added 1. Once it is set,
            // the region belongs to the system and must not be deleted here.
            SetWindowRgn (hwnd,
                          CreateRoundRectRgn (0, 0, client.right + 1, client.bottom + 1, diameter, diameter),
                          TRUE);
        }

        static void registerClassOnce()
        {
            // A local static is initialised once in the process, so further panels reuse the class
            // instead of registering it again.
            static const bool registered = []
            {
                WNDCLASSEXW windowClass{};
                windowClass.cbSize = sizeof (windowClass);
                windowClass.lpfnWndProc = &WinPanelWindow::windowProc;
                windowClass.hInstance = GetModuleHandleW (nullptr);
                windowClass.hCursor = LoadCursorW (nullptr, (LPCWSTR) IDC_ARROW);
                windowClass.lpszClassName = windowClassName;
                return RegisterClassExW (&windowClass) != 0;
            }();
            // The result is not needed: if registration failed, CreateWindowExW fails as well and
            // create returns false.
            juce::ignoreUnused (registered);
        }

        PanelWindowCallbacks callbacks;
        HWND hwnd = nullptr;
        bool roundedByDwm = false;
        // Start values no real position has, so the first move is reported.
        int lastMovedX = INT_MIN, lastMovedY = INT_MIN;
        LogicalRect lastBounds;
        std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    };

    // The first panel installs the hooks and later ones share them. A hook that could not be
    // installed stays null, and the next panel tries again.
    void PanelDesktop::add (WinPanelWindow* window)
    {
        windows.push_back (window);

        // No module, and 0 for process and thread: the hook listens to every program on the
        // desktop, as it must to see Live come to the front.
        if (foregroundHook == nullptr)
            foregroundHook = SetWinEventHook (EVENT_SYSTEM_FOREGROUND,
                                              EVENT_SYSTEM_FOREGROUND,
                                              nullptr,
                                              onForegroundEvent,
                                              0,
                                              0,
                                              WINEVENT_OUTOFCONTEXT);

        if (switchEndHook == nullptr)
            switchEndHook = SetWinEventHook (EVENT_SYSTEM_SWITCHEND,
                                             EVENT_SYSTEM_SWITCHEND,
                                             nullptr,
                                             onSwitchEnd,
                                             0,
                                             0,
                                             WINEVENT_OUTOFCONTEXT);
    }

    void PanelDesktop::remove (WinPanelWindow* window)
    {
        // A panel that was never added, because its creation failed, is simply not found.
        windows.erase (std::remove (windows.begin(), windows.end(), window), windows.end());

        // The hooks and the timer serve the remaining panels and are released with the last one.
        if (! windows.empty())
            return;

        if (foregroundHook != nullptr)
            UnhookWinEvent (foregroundHook);

        stopTimer();

        if (switchEndHook != nullptr)
            UnhookWinEvent (switchEndHook);

        // Null again, so the next panel installs new hooks.
        foregroundHook = switchEndHook = nullptr;
    }

    // Reports the window at once and starts a new recheck period, replacing one that is still
    // running. The length depends on who is in front: a minute for the shell, a second for an
    // application.
    void PanelDesktop::watchFrom (HWND window)
    {
        notifyForeground (window);
        lastForeground = window;
        ticksLeft = isShellProcess (window) ? shellRecheckTicks : appRecheckTicks;
        startTimer (recheckIntervalMs);
    }

    // After a switch the foreground is checked again for a second, or while the shell (task
    // bar, desktop, task switcher) is in front for up to a minute, until an application is.
    void PanelDesktop::timerCallback()
    {
        const auto front = GetForegroundWindow();

        // Null occurs for a moment while the foreground changes hands; it is skipped and the next
        // tick looks again.
        if (front != nullptr && front != lastForeground)
        {
            lastForeground = front;
            notifyForeground (front);

            // An application ends the long wait for the shell: 200 ticks left become 4. The
            // minimum only shortens, so 2 left stay 2.
            if (! isShellProcess (front))
                ticksLeft = std::min (ticksLeft, appRecheckTicks);
        }

        // Counts every tick, changed or not: starting from 4, the fourth tick reaches 0 and stops
        // the timer.
        if (--ticksLeft <= 0 || windows.empty())
            stopTimer();
    }

    void PanelDesktop::notifyForeground (HWND window)
    {
        const auto app = foregroundAppOf (window);
        // The loop walks a copy, so a callback that makes a new panel can extend the list without
        // upsetting the iteration.
        const auto copy = windows;

        for (auto* panel : copy)
            panel->notifyForeground (app);
    }
} // namespace

std::unique_ptr<PanelWindow> createPanelWindow (int width, int height, PanelWindowCallbacks callbacks)
{
    auto window = std::make_unique<WinPanelWindow> (std::move (callbacks));

    // A refused window returns null; the object is released on the way out.
    if (! window->create (width, height))
        return nullptr;

    return window;
}

void attachPanelContent (PanelWindow& window, juce::Component& content)
{
    content.setWantsKeyboardFocus (false);
    content.setMouseClickGrabsKeyboardFocus (false);
    // Passing the native handle makes the content a child window of the panel. JUCE does not take
    // ownership of it, so the caller keeps it alive.
    content.addToDesktop (0, window.nativeHandle());
    const auto bounds = window.getBounds();
    // A child is placed relative to its parent, so only the panel's size is used and the origin is
    // 0, 0.
    content.setBounds (0, 0, juce::roundToInt (bounds.width), juce::roundToInt (bounds.height));
    content.setVisible (true);
}

bool systemReducesMotion()
{
    BOOL animations = TRUE;
    // The setting says whether animations are on, so the answer is its opposite. If the query
    // fails, motion counts as allowed.
    return SystemParametersInfoW (SPI_GETCLIENTAREAANIMATION, 0, &animations, 0) != 0 && animations == FALSE;
}
} // namespace orvantide::platform
