/*
 * Tests how Live is recognised from an app id or process name, and drives a real panel window
 * through creation, placing, showing, hiding and a click. The window tests run the message loop
 * after showWindow, since the window may become visible only once messages are handled. Clicks are
 * observed through a small component set as the panel's content.
 */
#include "platform/PanelWindow.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

using namespace orvantide::platform;
using namespace std::chrono_literals;

namespace
{
/** Counts the clicks that reach the panel's content. */
struct ClickCounter : juce::Component
{
    int downs = 0, ups = 0;
    juce::Point<int> lastDown;

    void mouseDown (const juce::MouseEvent& event) override
    {
        ++downs;
        // Relative to this component, not to the screen.
        lastDown = event.getPosition();
    }

    void mouseUp (const juce::MouseEvent&) override { ++ups; }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkslateblue); }
};
} // namespace

TEST (LiveApps, AreKnownByIdOrProcessName)
{
    // An id matches whole or followed by a dot and more, and a process name needs Live as a word
    // of its own with that capital: "Live 12 Suite" passes, "Livewire" and "live" do not. Either
    // match is enough, as the other field may be empty or unrelated.
    const struct
    {
        const char* appId;
        const char* processName;
        bool live;
    } cases[] = {
        { "com.ableton.live", "", true },
        { "com.ableton.live.12", "x", true },
        { "", "Live", true },
        { "", "Live 12 Suite", true },
        { "", "Ableton Live 12 Suite.exe", true },
        { "", "Livewire", false },
        { "", "live", false },
        { "", "Orvantide", false },
        { "", "", false },
        { "org.ableton.live", "Ableton", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (isLiveApp (c.appId, c.processName), c.live) << c.appId << " / " << c.processName;

    // Both kinds of separator are cut on any system, and the ".exe" stays on.
    EXPECT_EQ (processNameFromPath ("C:\\Program Files\\Ableton\\Live 12 Suite.exe"), "Live 12 Suite.exe");
    EXPECT_EQ (processNameFromPath ("/usr/bin/bitwig"), "bitwig");
}

TEST (PanelWindows, PlaceShowAndHideInLogicalCoordinates)
{
    // Declared before the window, so the counter the callback refers to outlives it.
    int moves = 0;
    PanelWindowCallbacks callbacks;
    callbacks.onMoved = [&moves] { ++moves; };

    auto window = createPanelWindow (440, 300, callbacks);
    ASSERT_NE (window, nullptr);
    EXPECT_NE (window->nativeHandle(), nullptr);
    window->setTitle ("TELVA");

    EXPECT_EQ (window->extraHeight(), 0.0);
    EXPECT_FALSE (window->isVisible());
    EXPECT_DOUBLE_EQ (window->getBounds().width, 440.0);
    EXPECT_DOUBLE_EQ (window->getBounds().height, 300.0);

    // Taken here so that moves reported during creation do not count; only the difference is
    // tested.
    const int movesBefore = moves;
    window->setBounds ({ 120.0, 140.0, 440.0, 320.0 });
    const auto bounds = window->getBounds();
    EXPECT_DOUBLE_EQ (bounds.x, 120.0);
    EXPECT_DOUBLE_EQ (bounds.y, 140.0);
    EXPECT_DOUBLE_EQ (bounds.width, 440.0);
    EXPECT_DOUBLE_EQ (bounds.height, 320.0);
    EXPECT_EQ (moves, movesBefore + 1);

    window->setBounds ({ 120.0, 140.0, 440.0, 320.0 });
    EXPECT_EQ (moves, movesBefore + 1) << "the same rectangle again is no move";

    window->showWindow();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return window->isVisible(); }));
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->describeState().visible);
    EXPECT_TRUE (window->describeState().topMost);
    EXPECT_TRUE (window->describeState().noActivate);

    window->hideWindow();
    EXPECT_FALSE (window->isVisible());

    const auto displays = window->listDisplays();
    ASSERT_FALSE (displays.empty());
    EXPECT_FALSE (displays[0].name.empty());
    EXPECT_GT (displays[0].bounds.width, 0.0);
    EXPECT_GT (displays[0].bounds.height, 0.0);
    EXPECT_TRUE (window->displayUnderLive().empty()) << "Live is not running here";
}

TEST (PanelWindows, ASynthesisedClickReachesTheContent)
{
    // No callbacks are set, so the setBounds below has to work without onMoved.
    auto window = createPanelWindow (440, 200, {});
    ASSERT_NE (window, nullptr);
    ClickCounter content;
    attachPanelContent (*window, content);
    window->setBounds ({ 60.0, 60.0, 440.0, 200.0 });
    window->showWindow();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return window->isVisible(); }));

    // The point is relative to the content: with the window at (60, 60) the component must see
    // (30, 40), not (90, 100).
    window->clickAt (30.0f, 40.0f);
    // Waits for the release, the last half of the click, so the press has been counted by then.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return content.ups > 0; }, 3000ms));
    EXPECT_EQ (content.downs, 1);
    EXPECT_EQ (content.lastDown, juce::Point<int> (30, 40));
    window->hideWindow();
}
