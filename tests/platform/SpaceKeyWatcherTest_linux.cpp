#include "platform/SpaceKeyWatcher.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using orvantide::platform::SpaceKeyWatcher;

namespace
{
/** Stands in for a plug-in's editor: it counts the keys that reach it. */
struct FakeEditor final : public juce::Component
{
    FakeEditor() { setWantsKeyboardFocus (true); }
    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.push_back (key);
        return true;
    }
    std::vector<juce::KeyPress> keys;
};

/** The editor window: it counts the keys that reach it when nothing inside has the focus. */
struct FakeWindow final : public juce::Component
{
    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.push_back (key);
        return true;
    }
    std::vector<juce::KeyPress> keys;
};

/** An editor window on the screen with the fake editor and a text field inside. */
struct EditorWindowUnderX : public ::testing::Test
{
    void SetUp() override
    {
        window.setOpaque (true);
        window.addAndMakeVisible (editor);
        window.addAndMakeVisible (field);
        editor.setBounds (0, 0, 300, 200);
        field.setBounds (0, 210, 300, 30);
        window.setBounds (100, 100, 300, 260);
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);
        orvtest::runMessageLoopUntil ([&] { return window.getPeer() != nullptr && window.isShowing(); });
        watcher = std::make_unique<SpaceKeyWatcher> (window, [this] { ++plays; });
    }

    void TearDown() override
    {
        watcher.reset();
        window.removeFromDesktop();
    }

    /** Delivers a key as the window's peer does for the X server's key events. */
    bool press (juce::KeyPress key) { return window.getPeer()->handleKeyPress (key); }
    void release() { window.getPeer()->handleKeyUpOrDown (false); }

    /** Gives the component the keyboard focus, asking again while another window of the shared
        X display holds it. */
    void focusOn (juce::Component& component)
    {
        orvtest::runMessageLoopUntil (
            [&]
            {
                window.toFront (true);
                component.grabKeyboardFocus();
                return component.hasKeyboardFocus (false);
            },
            std::chrono::milliseconds (2000));
        // JUCE tells focus listeners asynchronously, before the next key arrives.
        orvtest::runPostedMessages();
    }

    /** The keys that reached the editor or, while it lacked the focus, the window. */
    size_t keysPassedOn() const { return editor.keys.size() + window.keys.size(); }

    FakeWindow window;
    FakeEditor editor;
    juce::TextEditor field;
    std::unique_ptr<SpaceKeyWatcher> watcher;
    int plays = 0;
};
} // namespace

TEST_F (EditorWindowUnderX, SpacePlaysOnceAndNeverReachesTheEditorWhileHeld)
{
    focusOn (editor);
    ASSERT_TRUE (editor.hasKeyboardFocus (false));
    const juce::KeyPress space (juce::KeyPress::spaceKey);

    EXPECT_TRUE (press (space));
    EXPECT_TRUE (press (space)); // the key's auto-repeat
    EXPECT_TRUE (press (space));
    EXPECT_EQ (plays, 1);
    release();
    EXPECT_TRUE (press (space));
    EXPECT_EQ (plays, 2);
    EXPECT_EQ (keysPassedOn(), 0u);
    EXPECT_NE (SpaceKeyWatcher::lastEditorInputTime(), 0u);
}

TEST_F (EditorWindowUnderX, ShiftSpaceAndOtherKeysPassToTheEditor)
{
    focusOn (editor);
    press (juce::KeyPress (juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, ' '));
    press (juce::KeyPress ('a'));
    EXPECT_EQ (plays, 0);
    EXPECT_EQ (keysPassedOn(), 2u);
}

TEST_F (EditorWindowUnderX, SpaceInAWritableTextFieldTypesAndAReadOnlyOneDoesNot)
{
    focusOn (field);
    ASSERT_TRUE (field.hasKeyboardFocus (false));

    press (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '));
    EXPECT_EQ (plays, 0);
    EXPECT_EQ (field.getText(), " ");

    release();
    field.setReadOnly (true);
    press (juce::KeyPress (juce::KeyPress::spaceKey, {}, ' '));
    EXPECT_EQ (plays, 1);
    EXPECT_EQ (field.getText(), " ");
}

TEST_F (EditorWindowUnderX, ClicksInTheEditorArePublishedWithTheirCount)
{
    auto* peer = window.getPeer();
    const auto at = juce::Point<float> (50.0f, 50.0f);
    const auto now = juce::Time::currentTimeMillis();
    const auto source = juce::MouseInputSource::InputSourceType::mouse;
    peer->handleMouseEvent (source, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, now);
    peer->handleMouseEvent (source, at, {}, 0.0f, 0.0f, now + 20);
    peer->handleMouseEvent (source, at, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, now + 120);
    peer->handleMouseEvent (source, at, {}, 0.0f, 0.0f, now + 140);

    const auto click = SpaceKeyWatcher::lastMouseClick();
    EXPECT_EQ (click >> 32, 2u);
    EXPECT_NE (click & 0xffffffffu, 0u);
}

TEST_F (EditorWindowUnderX, AGoneWatcherLetsSpaceThrough)
{
    focusOn (editor);
    watcher.reset();
    press (juce::KeyPress (juce::KeyPress::spaceKey));
    EXPECT_EQ (plays, 0);
    EXPECT_EQ (keysPassedOn(), 1u);
}
