// The panel window under Xvfb, driven from outside with xdotool as a user's mouse would be.
//
// A bare X server has no window manager, so two things cannot be shown here: that a window
// manager keeps the panel above other windows (it reads _NET_WM_STATE_ABOVE), and that it does
// not activate the panel on a click (it reads WM_HINTS and WM_TAKE_FOCUS). The test checks that
// the panel asks for both, that it raises itself over a normal window when shown, and that a
// click leaves the X input focus (what xdotool getwindowfocus reports; without a window manager
// there is no _NET_ACTIVE_WINDOW for getactivewindow) on the window that had it.

#include "platform/PanelWindow.h"

#include "support/MessageLoop.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace orvantide::platform;
using namespace std::chrono_literals;

namespace
{
struct ClickCounter : juce::Component
{
    int downs = 0, ups = 0;
    void mouseDown (const juce::MouseEvent&) override { ++downs; }
    void mouseUp (const juce::MouseEvent&) override { ++ups; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2b2c31)); }
};

/** The window that stands for Live: a normal top-level window that has the focus. */
struct NormalWindow : juce::DocumentWindow
{
    NormalWindow()
        : juce::DocumentWindow ("Live stand-in", juce::Colours::grey, juce::DocumentWindow::allButtons)
    {
        setUsingNativeTitleBar (true);
        setBounds (40, 40, 700, 500);
        setWantsKeyboardFocus (true);
    }

    void closeButtonPressed() override {}
};

/** A program's full path from PATH; the child process runner takes no bare names. */
std::string onPath (const char* name)
{
    for (const auto& folder :
         juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {}))
        if (const auto file = juce::File (folder).getChildFile (name);
            folder.startsWith ("/") && file.existsAsFile())
            return file.getFullPathName().toStdString();

    return name;
}

std::string xdotool (const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{ onPath ("xdotool") };
    command.insert (command.end(), arguments.begin(), arguments.end());
    const auto run = orvtest::runProgram (command, 10s);
    EXPECT_TRUE (run.finishedInTime);
    return juce::String (run.output).trim().toStdString();
}

unsigned long handleOf (PanelWindow& window)
{
    return (unsigned long) (juce::pointer_sized_uint) window.nativeHandle();
}

/** Top-level windows from the bottom of the stack to its top. */
std::vector<::Window> stackingOrder (::Display* display)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<::Window> order;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0
        && children != nullptr)
    {
        order.assign (children, children + count);
        XFree (children);
    }

    return order;
}

std::vector<std::string> atomList (::Display* display, ::Window window, const char* property)
{
    std::vector<std::string> names;
    ::Atom type = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;

    if (XGetWindowProperty (display,
                            window,
                            XInternAtom (display, property, False),
                            0,
                            64,
                            False,
                            XA_ATOM,
                            &type,
                            &format,
                            &count,
                            &remaining,
                            &data)
            == Success
        && data != nullptr)
    {
        const auto* atoms = reinterpret_cast<const ::Atom*> (data);

        for (unsigned long i = 0; i < count; ++i)
            if (auto* name = XGetAtomName (display, atoms[i]))
            {
                names.emplace_back (name);
                XFree (name);
            }

        XFree (data);
    }

    return names;
}

bool contains (const std::vector<std::string>& names, const char* name)
{
    return std::find (names.begin(), names.end(), name) != names.end();
}

void keepScreenshot (const char* name)
{
    const auto folder = juce::File (ORV_TEST_ARTEFACTS_DIR).getChildFile ("panel-window");
    folder.createDirectory();
    orvtest::runProgram (
        { onPath ("import"), "-window", "root", folder.getChildFile (name).getFullPathName().toStdString() },
        20s);
}
} // namespace

TEST (PanelWindowUnderX, StaysAboveANormalWindowAndAClickKeepsTheFocusWhereItWas)
{
    auto* display = XOpenDisplay (nullptr);
    ASSERT_NE (display, nullptr) << "needs an X server (xvfb-run)";

    ClickCounter content;
    int foregroundCalls = 0;
    PanelWindowCallbacks callbacks;
    callbacks.onForeground = [&] (const std::string&, const std::string&, bool) { ++foregroundCalls; };

    auto panel = createPanelWindow (440, 260, callbacks);
    ASSERT_NE (panel, nullptr);
    panel->setTitle ("TELVA");
    attachPanelContent (*panel, content);
    panel->setBounds ({ 300.0, 200.0, 440.0, 260.0 });
    panel->showWindow();

    // The normal window opens after the panel, so it starts on top, and takes the focus.
    NormalWindow normal;
    normal.setVisible (true);
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [&]
        {
            // Asked again until the server has mapped the window and given it the focus.
            normal.toFront (true);
            normal.grabKeyboardFocus();
            return normal.getPeer() != nullptr && normal.getPeer()->isFocused();
        },
        2000ms));

    const auto normalHandle = (unsigned long) (juce::pointer_sized_uint) normal.getPeer()->getNativeHandle();
    const auto focusBefore = xdotool ({ "getwindowfocus" });
    ASSERT_FALSE (focusBefore.empty());
    ASSERT_TRUE (normal.getPeer()->isFocused());

    // The normal window came to the front: the panel was told (it watches every 250 ms).
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return foregroundCalls > 0; }, 2000ms));

    // Found by its title.
    const auto found = juce::StringArray::fromLines (xdotool ({ "search", "--name", "^TELVA$" }));
    ASSERT_TRUE (found.contains (juce::String (handleOf (*panel)))) << found.joinIntoString (",");

    // Shown again, as the panel host does whenever Live comes to the front: above the normal window.
    panel->showWindow();
    orvtest::runMessageLoopFor (200ms);
    const auto order = stackingOrder (display);
    const auto panelAt = std::find (order.begin(), order.end(), (::Window) handleOf (*panel));
    const auto normalAt = std::find (order.begin(), order.end(), (::Window) normalHandle);
    ASSERT_NE (panelAt, order.end());
    ASSERT_NE (normalAt, order.end());
    EXPECT_GT (panelAt, normalAt);

    // What a window manager reads: keep above, no input, no focus offers.
    const auto panelWindow = (::Window) handleOf (*panel);
    EXPECT_TRUE (contains (atomList (display, panelWindow, "_NET_WM_STATE"), "_NET_WM_STATE_ABOVE"));
    EXPECT_TRUE (contains (atomList (display, panelWindow, "_NET_WM_STATE"), "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_FALSE (contains (atomList (display, panelWindow, "WM_PROTOCOLS"), "WM_TAKE_FOCUS"));
    auto* hints = XGetWMHints (display, panelWindow);
    ASSERT_NE (hints, nullptr);
    EXPECT_TRUE ((hints->flags & InputHint) != 0 && hints->input == False);
    XFree (hints);
    keepScreenshot ("panel-above-normal-window.png");

    // A click on the panel reaches its content and leaves the focus where it was.
    const auto callsBeforeClick = foregroundCalls;
    xdotool ({ "mousemove", "--window", std::to_string (handleOf (*panel)), "60", "40" });
    xdotool ({ "mousedown", "1" });
    orvtest::runMessageLoopFor (100ms);
    xdotool ({ "mouseup", "1" });
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return content.ups > 0; }, 3000ms));
    EXPECT_EQ (content.downs, 1);
    // The panel watches every 250 ms: a timer of that interval started now ticks twice after
    // two of its looks.
    ASSERT_TRUE (orvtest::runTimerTicks (250ms, 2));
    EXPECT_EQ (foregroundCalls, callsBeforeClick) << "the click changed what is in front";
    EXPECT_EQ (xdotool ({ "getwindowfocus" }), focusBefore);
    EXPECT_TRUE (normal.getPeer()->isFocused());
    EXPECT_FALSE (panel->describeState().focused);
    keepScreenshot ("panel-after-click.png");

    // What is in front is this program, through the focused window's process.
    std::string appId, processName;
    bool own = false;
    panel->foregroundApp (appId, processName, own);
    EXPECT_TRUE (own);
    EXPECT_EQ (processName, "Orvantide");
    EXPECT_TRUE (appId.empty());

    panel.reset();
    XCloseDisplay (display);
}
