/*
 * Builds the panel from two parties on the same X11 window: a JUCE frame that draws, and a second
 * X connection that selects the mouse buttons and asks the server about other windows. Button
 * events travel from that connection's file descriptor through readEvents and the forward methods
 * into the frame's JUCE peer, which treats them as its own. A timer compares the front window and
 * the displays with the last ones seen and calls back on a difference. LinuxPanelWindow owns the
 * connection, so its descriptor callback has to be unregistered before the connection is closed.
 * Display names are numbers by position in JUCE's list, and listing and searching must count
 * alike.
 */
#include "platform/PanelWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <limits>
#include <map>
#include <unistd.h>

// The panel is a JUCE top-level window kept above the others. JUCE's X11 peer takes the keyboard
// focus on every button press, so the peer is made to ignore clicks and a connection of our own
// receives them (a button press is delivered to only one client) and hands them to the peer.
// The window also tells the window manager that it takes no input and wants no focus offers.
namespace orvantide::platform
{
namespace
{
    // Changes of the front window or the displays are noticed by polling, so up to a quarter of a
    // second late.
    constexpr int watchIntervalMs = 250;

    /** One window property of 32-bit items, or nothing. */
    std::vector<unsigned long>
    readCardinals (::Display* display, ::Window window, const char* name, ::Atom type)
    {
        std::vector<unsigned long> values;
        // True means the atom is looked up but not created. A name nobody has used yet gives 0,
        // and then no window can carry the property.
        const auto atom = XInternAtom (display, name, True);

        if (atom == 0 || window == 0)
            return values;

        ::Atom actualType = 0;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;

        // The length limit counts 32-bit items, so at most 1024 values are read. A property of
        // another type than the one asked for comes back with a count of 0 and ends as an empty
        // result.
        if (XGetWindowProperty (
                display, window, atom, 0, 1024, False, type, &actualType, &format, &count, &remaining, &data)
                == Success
            && data != nullptr)
        {
            if (format == 32)
            {
                // Xlib hands 32-bit items over as an array of long, which is 8 bytes wide on
                // 64-bit Linux; reading them as 32-bit integers would mix up the values.
                const auto* items = reinterpret_cast<const unsigned long*> (data);
                values.assign (items, items + count);
            }

            XFree (data);
        }

        return values;
    }

    // The process id the window claims for itself, or 0 when it sets none. Callers treat 0 as
    // unknown.
    unsigned long windowPid (::Display* display, ::Window window)
    {
        const auto values = readCardinals (display, window, "_NET_WM_PID", XA_CARDINAL);
        return values.empty() ? 0 : values.front();
    }

    std::string processNameOf (unsigned long pid)
    {
        if (pid == 0)
            return {};

        // Our own process gets a fixed name, whatever its executable file is called.
        if (pid == (unsigned long) getpid())
            return "Orvantide";

        char path[4096] = {};
        const auto link = "/proc/" + std::to_string (pid) + "/exe";
        // readlink writes no terminator and returns -1 on failure, so the string is built from the
        // returned length and a failure falls through to the comm file.
        const auto length = readlink (link.c_str(), path, sizeof (path) - 1);

        if (length > 0)
            return processNameFromPath (std::string (path, (size_t) length));

        // Another user's process: its exe link is closed to us, its name is not.
        const auto comm = juce::File ("/proc/" + std::to_string (pid) + "/comm").loadFileAsString().trim();
        // The kernel ends the comm text with a line break, which the trim removes, and cuts the
        // name itself to 15 characters.
        return comm.toStdString();
    }

    /** The top-level window that holds a window, the window itself when it has a process id. */
    ::Window withProcess (::Display* display, ::Window window)
    {
        // Climbs from the window towards the root, since focus can sit on an inner window without
        // a process id. It stops at the first window that has one, or at a direct child of the
        // root. Starting at the root itself gives parent 0 and so the result 0; the depth limit
        // ends the walk if the tree keeps changing.
        for (int depth = 0; window != 0 && depth < 32; ++depth)
        {
            if (windowPid (display, window) != 0)
                return window;

            ::Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return 0;

            // Only the parent is of interest, but the server's list of children is allocated with
            // every query and has to be freed here.
            if (children != nullptr)
                XFree (children);

            if (parent == root)
                return window;

            window = parent;
        }

        return 0;
    }

    /** The window in front: the window manager's active window, else the one with the
        keyboard focus (a bare X server has no window manager). */
    ::Window frontWindow (::Display* display)
    {
        const auto root = DefaultRootWindow (display);
        const auto active = readCardinals (display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW);

        // An active window of 0 means the window manager reports none, so the keyboard focus is
        // asked instead.
        if (! active.empty() && active.front() != 0)
            return withProcess (display, (::Window) active.front());

        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus (display, &focus, &revert);

        // PointerRoot and 0 are special focus values, not windows, and must not be passed on to
        // window queries.
        if (focus == PointerRoot || focus == 0)
            return 0;

        return withProcess (display, focus);
    }

    // Names the displays by their place in JUCE's list, starting with "Display 1".
    // displayUnderLive builds its answer by the same count, so the two can be compared as strings.
    std::vector<DisplayArea> currentDisplays()
    {
        std::vector<DisplayArea> areas;
        int index = 0;

        for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        {
            // JUCE's userArea is already logical and leaves out the task bar.
            const auto area = display.userArea.toDouble();
            areas.push_back ({ "Display " + std::to_string (++index),
                               { area.getX(), area.getY(), area.getWidth(), area.getHeight() } });
        }

        return areas;
    }

    // Compares in order and exactly. The coordinates come from whole numbers, so no tolerance is
    // needed; displays that merely swap places count as a change.
    bool sameDisplays (const std::vector<DisplayArea>& a, const std::vector<DisplayArea>& b)
    {
        if (a.size() != b.size())
            return false;

        for (size_t i = 0; i < a.size(); ++i)
            if (a[i].name != b[i].name || a[i].bounds.x != b[i].bounds.x || a[i].bounds.y != b[i].bounds.y
                || a[i].bounds.width != b[i].bounds.width || a[i].bounds.height != b[i].bounds.height)
                return false;

        return true;
    }

    class LinuxPanelWindow;

    /** The window's one component: it fills the window with the content. */
    class PanelFrame : public juce::Component
    {
    public:
        explicit PanelFrame (LinuxPanelWindow& w)
            : owner (w)
        {
            // An opaque component promises to cover its whole area, which paint does by filling
            // it.
            setOpaque (true);
            setAlwaysOnTop (true);
            setWantsKeyboardFocus (false);
            setMouseClickGrabsKeyboardFocus (false);
        }

        void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff1c1d21)); }

        void resized() override
        {
            // Each child gets the full area, so the content follows every later change of the
            // window's size.
            for (auto* child : getChildren())
                child->setBounds (getLocalBounds());
        }

        // Defined after LinuxPanelWindow, because the bodies need the complete class.
        void moved() override;
        void userTriedToCloseWindow() override;

    private:
        LinuxPanelWindow& owner;
    };

    class LinuxPanelWindow final : public PanelWindow, private juce::Timer
    {
    public:
        LinuxPanelWindow (::Display* ownDisplay, PanelWindowCallbacks cbs)
            : display (ownDisplay)
            , callbacks (std::move (cbs))
            , frame (*this)
        {
        }

        ~LinuxPanelWindow() override
        {
            // The timer and the descriptor callback both use the connection, so both are stopped
            // before XCloseDisplay. The frame leaves the desktop while its owner's members still
            // exist.
            stopTimer();

            if (display != nullptr)
            {
                juce::LinuxEventLoop::unregisterFdCallback (ConnectionNumber (display));
                frame.removeFromDesktop();
                XCloseDisplay (display);
            }
        }

        // Makes the native window and starts watching. The peer has to exist before its handle can
        // be read, and the event selection has to be in place before the descriptor callback is
        // useful. False leaves the object unopened; destroying it still closes the connection.
        bool open (int width, int height)
        {
            frame.setSize (width, height);
            // The X server lets one client at a time select button presses on a window. The peer
            // must therefore leave them alone, or the selection below would be refused.
            frame.addToDesktop (juce::ComponentPeer::windowIgnoresMouseClicks
                                | juce::ComponentPeer::windowIgnoresKeyPresses);

            if (frame.getPeer() == nullptr)
                return false;

            window = (::Window) (juce::pointer_sized_uint) frame.getPeer()->getNativeHandle();
            describeToWindowManager();
            // ButtonMotionMask reports movement only while a button is held; plain hovering is not
            // selected on this connection.
            XSelectInput (display, window, ButtonPressMask | ButtonReleaseMask | ButtonMotionMask);
            // Xlib buffers requests, so without the flush the selection could wait until some
            // later call.
            XFlush (display);

            // The callback holds a bare pointer to this object, which is why the destructor
            // unregisters it first.
            juce::LinuxEventLoop::registerFdCallback (ConnectionNumber (display),
                                                      [this] (int) { readEvents(); });
            // The starting state is recorded, not reported: the timer calls back only for what
            // differs from it. Whoever needs the first state asks with foregroundApp or
            // listDisplays.
            lastFront = frontWindow (display);
            lastDisplays = currentDisplays();
            startTimer (watchIntervalMs);
            return true;
        }

        void* nativeHandle() override
        {
            return frame.getPeer() != nullptr ? frame.getPeer()->getNativeHandle() : nullptr;
        }

        void setTitle (const std::string& title) override
        {
            frame.setName (juce::String::fromUTF8 (title.c_str()));
        }

        void setBounds (const LogicalRect& bounds) override
        {
            // The frame takes whole coordinates, so a width of 99.6 becomes 100 and getBounds then
            // answers 100.
            frame.setBounds (juce::roundToInt (bounds.x),
                             juce::roundToInt (bounds.y),
                             juce::roundToInt (bounds.width),
                             juce::roundToInt (bounds.height));
        }

        LogicalRect getBounds() override
        {
            const auto b = frame.getBounds().toDouble();
            return { b.getX(), b.getY(), b.getWidth(), b.getHeight() };
        }

        LogicalPoint getCursorPosition() override
        {
            const auto p = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
            return { (double) p.x, (double) p.y };
        }

        double extraHeight() override { return 0.0; }

        // A hidden window is described again before it is mapped, since a window manager may clear
        // the state property when a window is withdrawn. A visible one is only raised, which
        // neither moves nor focuses it.
        void showWindow() override
        {
            if (! frame.isVisible())
            {
                // A window manager reads the wishes when the window is mapped.
                describeToWindowManager();
                frame.setVisible (true);
            }

            XRaiseWindow (display, window);
            XFlush (display);
        }

        void hideWindow() override
        {
            if (frame.isVisible())
                frame.setVisible (false);
        }

        bool isVisible() override { return frame.isVisible(); }

        std::vector<DisplayArea> listDisplays() override { return currentDisplays(); }

        std::string displayUnderLive() override;

        // The application id comes back empty here, because foregroundOf fills in only the process
        // name and the ownership.
        void foregroundApp (std::string& appId, std::string& processName, bool& ownProcess) override
        {
            const auto front = foregroundOf (frontWindow (display));
            appId = front.appId;
            processName = front.processName;
            ownProcess = front.ownProcess;
        }

        PanelWindowState describeState() override
        {
            PanelWindowState state;
            state.visible = frame.isVisible();
            state.focused = frame.getPeer() != nullptr && frame.getPeer()->isFocused();
            state.foreground = frontWindow (display) == window;
            // Read back from the window's hints on the server, so it shows what a window manager
            // would see and not what was once asked for.
            state.noActivate = ! wantsInput();
            state.topMost = frame.isAlwaysOnTop();
            // A constant: the window is always described as a utility window, and nothing is
            // queried.
            state.toolWindow = true;
            bool ownProcess = false;
            foregroundApp (state.appId, state.processName, ownProcess);
            state.bounds = getBounds();
            return state;
        }

        // Presses and releases through the peer directly, without the X server. The point is
        // already logical and so skips the scaling that real events need in logicalPosition.
        void clickAt (float x, float y) override
        {
            const juce::Point<float> at (x, y);
            forwardButton (at, juce::ModifierKeys::leftButtonModifier, true);
            forwardButton (at, juce::ModifierKeys::leftButtonModifier, false);
        }

        // Called for each move the frame notices, and passes on only a real change of position.
        void reportMove()
        {
            const auto position = frame.getPosition();

            if (position == lastReportedPosition)
                return;

            // Stored before the callback runs. If the callback moves the window again, the nested
            // call compares with this position and the exchange comes to an end.
            lastReportedPosition = position;

            if (callbacks.onMoved)
                callbacks.onMoved();
        }

        void reportCloseRequest()
        {
            if (callbacks.onCloseRequested)
                callbacks.onCloseRequested();
        }

    private:
        /** A window manager keeps the panel above the others, off the task bar, and gives no
            focus to it: its hints refuse input and it takes no focus offers. JUCE names only
            the states the running window manager has already made known, so a panel made
            before the window manager ran would lack them: they are named here. */
        void describeToWindowManager()
        {
            // False creates a missing atom, unlike the lookup in readCardinals: the wish has to be
            // written even if no window manager has used the name yet.
            const auto atom = [this] (const char* name) { return XInternAtom (display, name, False); };
            const ::Atom states[] = { atom ("_NET_WM_STATE_ABOVE"),
                                      atom ("_NET_WM_STATE_SKIP_TASKBAR"),
                                      atom ("_NET_WM_STATE_SKIP_PAGER") };
            // Writing the property directly works for a window that is not mapped yet; a running
            // window manager expects a message for changes after that. Replace mode discards the
            // previous list, so all three states have to be given together.
            XChangeProperty (display,
                             window,
                             atom ("_NET_WM_STATE"),
                             XA_ATOM,
                             32,
                             PropModeReplace,
                             reinterpret_cast<const unsigned char*> (states),
                             3);
            const ::Atom type = atom ("_NET_WM_WINDOW_TYPE_UTILITY");
            XChangeProperty (display,
                             window,
                             atom ("_NET_WM_WINDOW_TYPE"),
                             XA_ATOM,
                             32,
                             PropModeReplace,
                             reinterpret_cast<const unsigned char*> (&type),
                             1);

            XWMHints hints{};
            // The flags say which fields count. Without InputHint the False below would be ignored
            // and the window taken for one that wants input.
            hints.flags = InputHint | StateHint;
            hints.input = False;
            hints.initial_state = NormalState;
            XSetWMHints (display, window, &hints);

            ::Atom deleteWindow = XInternAtom (display, "WM_DELETE_WINDOW", False);
            // This sets the whole protocol list, so WM_TAKE_FOCUS is absent from it and no focus
            // offers are sent, while close requests still arrive as messages.
            XSetWMProtocols (display, window, &deleteWindow, 1);
            XFlush (display);
        }

        bool wantsInput()
        {
            // A window without hints, or with hints that leave the input field unset, counts as
            // wanting input. Only an explicit False turns this to false, and describeState then
            // reports noActivate.
            bool input = true;

            if (auto* hints = XGetWMHints (display, window))
            {
                input = (hints->flags & InputHint) == 0 || hints->input != False;
                XFree (hints);
            }

            return input;
        }

        // A window of 0, or one without a process id, gives an empty name and is not counted as
        // ours.
        ForegroundApp foregroundOf (::Window front)
        {
            ForegroundApp app;
            const auto pid = windowPid (display, front);
            app.ownProcess = pid != 0 && pid == (unsigned long) getpid();
            app.processName = processNameOf (pid);
            return app;
        }

        void readEvents()
        {
            // Empties the queue at each wake-up. Xlib may read several events from the socket at
            // once, and those already in its memory do not make the descriptor readable again.
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);

                if (event.type == ButtonPress || event.type == ButtonRelease)
                    forwardButtonEvent (event.xbutton);
                else if (event.type == MotionNotify)
                    forwardMotion (event.xmotion);
            }
        }

        // X reports physical pixels from the window's corner and JUCE wants logical ones: at scale
        // 1.5 an x of 300 becomes 200. Without a peer the scale is 1.
        juce::Point<float> logicalPosition (int x, int y) const
        {
            const auto scale = frame.getPeer() != nullptr ? frame.getPeer()->getPlatformScaleFactor() : 1.0;
            return { (float) (x / scale), (float) (y / scale) };
        }

        void forwardButtonEvent (const XButtonEvent& event)
        {
            const auto at = logicalPosition (event.x, event.y);
            auto* peer = frame.getPeer();

            if (peer == nullptr)
                return;

            // X11 has no wheel events: one notch up is a press and release of button 4, one notch
            // down of button 5. Only the press scrolls, by 50/256 or about 0.2, and the release is
            // swallowed, so a notch is not counted twice or taken for a click.
            if (event.button == Button4 || event.button == Button5)
            {
                if (event.type == ButtonPress)
                {
                    juce::MouseWheelDetails wheel{};
                    wheel.deltaY = event.button == Button4 ? 50.0f / 256.0f : -50.0f / 256.0f;
                    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse,
                                            at,
                                            juce::Time::currentTimeMillis(),
                                            wheel);
                }

                return;
            }

            const auto flag = event.button == Button3   ? juce::ModifierKeys::rightButtonModifier
                              : event.button == Button2 ? juce::ModifierKeys::middleButtonModifier
                                                        : juce::ModifierKeys::leftButtonModifier;
            forwardButton (at, flag, event.type == ButtonPress);
        }

        // JUCE tells a press from a release by the modifiers that come with the event, so they are
        // changed before it is handed over. Adding the left flag yields a mouse down and removing
        // it a mouse up, while another button still held keeps its flag.
        void forwardButton (juce::Point<float> at, int flag, bool pressed)
        {
            auto* peer = frame.getPeer();

            if (peer == nullptr)
                return;

            // A reference to JUCE's global state, not a copy. forwardMotion reads the same value
            // later, which is what turns movement into a drag.
            auto& modifiers = juce::ModifierKeys::currentModifiers;
            modifiers = pressed ? modifiers.withFlags (flag) : modifiers.withoutFlags (flag);
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                    at,
                                    modifiers,
                                    juce::MouseInputSource::defaultPressure,
                                    juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
        }

        // While a button is down the pointer belongs to our connection, so the drag's
        // movements come here too.
        void forwardMotion (const XMotionEvent& event)
        {
            if (auto* peer = frame.getPeer())
                peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                                        logicalPosition (event.x, event.y),
                                        juce::ModifierKeys::currentModifiers,
                                        juce::MouseInputSource::defaultPressure,
                                        juce::MouseInputSource::defaultOrientation,
                                        juce::Time::currentTimeMillis());
        }

        // Stores each new state before calling back, so one change is reported once. The front
        // window is compared, not the application: a switch between two windows of one program is
        // reported too, and so is a change to no window at all, with an empty name.
        void timerCallback() override
        {
            const auto front = frontWindow (display);

            if (front != lastFront)
            {
                lastFront = front;

                if (callbacks.onForeground)
                {
                    const auto app = foregroundOf (front);
                    callbacks.onForeground (app.appId, app.processName, app.ownProcess);
                }
            }

            auto displays = currentDisplays();

            if (! sameDisplays (displays, lastDisplays))
            {
                lastDisplays = std::move (displays);

                if (callbacks.onDisplaysChanged)
                    callbacks.onDisplaysChanged();
            }
        }

        ::Display* display = nullptr;
        PanelWindowCallbacks callbacks;
        PanelFrame frame;
        ::Window window = 0;
        ::Window lastFront = 0;
        std::vector<DisplayArea> lastDisplays;
        // A position no window will have, so the first move is always reported.
        juce::Point<int> lastReportedPosition{ std::numeric_limits<int>::min(),
                                               std::numeric_limits<int>::min() };
    };

    void PanelFrame::moved() { owner.reportMove(); }
    void PanelFrame::userTriedToCloseWindow() { owner.reportCloseRequest(); }

    // Gathers candidate windows, keeps the ordinary visible ones that belong to Live, picks the
    // largest, and turns its place into a display name. Empty means no such window or no matching
    // display.
    std::string LinuxPanelWindow::displayUnderLive()
    {
        const auto root = DefaultRootWindow (display);
        std::vector<::Window> windows;

        for (const auto id : readCardinals (display, root, "_NET_CLIENT_LIST", XA_WINDOW))
            windows.push_back ((::Window) id);

        // Without a window manager there is no client list. The direct children of the root are
        // then the top-level windows.
        if (windows.empty())
        {
            ::Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;

            if (XQueryTree (display, root, &rootReturn, &parent, &children, &count) != 0
                && children != nullptr)
            {
                windows.assign (children, children + count);
                XFree (children);
            }
        }

        std::map<unsigned long, bool> liveByPid;
        juce::Rectangle<int> largest;
        bool found = false;

        for (const auto candidate : windows)
        {
            XWindowAttributes attributes{};
            ::Window owner = 0;

            // Leaves out windows that are not on screen, menus and tooltips that bypass the window
            // manager, and dialogs that belong to another window. A window closed since the list
            // was read fails the first test.
            if (XGetWindowAttributes (display, candidate, &attributes) == 0
                || attributes.map_state != IsViewable || attributes.override_redirect
                || XGetTransientForHint (display, candidate, &owner) != 0)
                continue;

            const auto pid = windowPid (display, candidate);

            if (pid == 0)
                continue;

            // The name is looked up once per process, since finding it reads /proc and one program
            // may have many windows.
            if (liveByPid.find (pid) == liveByPid.end())
                liveByPid[pid] = isLiveApp ({}, processNameOf (pid));

            if (! liveByPid[pid])
                continue;

            int x = 0, y = 0;
            ::Window child = 0;
            // The attributes give a position relative to the parent, which under most window
            // managers is a decoration frame. Translating the corner to the root gives the
            // position on the desktop.
            XTranslateCoordinates (display, candidate, root, 0, 0, &x, &y, &child);
            const juce::Rectangle<int> area (x, y, attributes.width, attributes.height);

            // The product is taken in 64 bits so that it cannot overflow. 1920 by 1080 gives
            // 2073600 and beats 800 by 600 with 480000; of two equal windows the first one stays.
            if (! found
                || (juce::int64) area.getWidth() * area.getHeight()
                       > (juce::int64) largest.getWidth() * largest.getHeight())
            {
                largest = area;
                found = true;
            }
        }

        if (! found)
            return {};

        const auto& displays = juce::Desktop::getInstance().getDisplays();
        // The window was measured in physical pixels, but the display search works in logical
        // coordinates.
        const auto logical = displays.physicalToLogical (largest);
        const auto* nearest = displays.getDisplayForRect (logical);

        // The pointer leads into this same array, so comparing addresses finds the index. Index 0
        // becomes "Display 1", as in currentDisplays.
        for (int i = 0; i < displays.displays.size(); ++i)
            if (nearest != nullptr && &displays.displays.getReference (i) == nearest)
                return "Display " + std::to_string (i + 1);

        return {};
    }
} // namespace

std::unique_ptr<PanelWindow> createPanelWindow (int width, int height, PanelWindowCallbacks callbacks)
{
    // A connection separate from JUCE's own; null selects the server named by the DISPLAY
    // variable. No server means no panel.
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return nullptr;

    // The window owns the connection from here on, so a failed open below closes it through the
    // destructor.
    auto window = std::make_unique<LinuxPanelWindow> (display, std::move (callbacks));

    if (! window->open (width, height))
        return nullptr;

    return window;
}

void attachPanelContent (PanelWindow& window, juce::Component& content)
{
    const auto handle = window.nativeHandle();

    // The interface gives away only the native handle, so the frame is found by searching JUCE's
    // peers for it. If none matches, the content is left as it was.
    for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
    {
        auto* peer = juce::ComponentPeer::getPeer (i);

        if (peer != nullptr && peer->getNativeHandle() == handle)
        {
            auto& frame = peer->getComponent();
            content.setWantsKeyboardFocus (false);
            content.setMouseClickGrabsKeyboardFocus (false);
            // The frame does not take ownership: the caller keeps the content alive for as long as
            // it is shown. The line after gives the first size, and PanelFrame::resized keeps it
            // up to date.
            frame.addAndMakeVisible (content);
            content.setBounds (frame.getLocalBounds());
            return;
        }
    }
}

// Nothing is queried on Linux: motion is never reported as reduced.
bool systemReducesMotion() { return false; }
} // namespace orvantide::platform
