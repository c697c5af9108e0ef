#include "platform/SpaceKeyWatcher.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <thread>

using orvantide::platform::SpaceKeyWatcher;

namespace
{
/** The editor window: it counts the keys that reach it. */
struct FakeWindow final : public juce::Component
{
    FakeWindow() { setWantsKeyboardFocus (true); }
    bool keyPressed (const juce::KeyPress& key) override
    {
        keys.push_back (key);
        return true;
    }
    std::vector<juce::KeyPress> keys;
};

constexpr LPARAM firstPress = 1;
constexpr LPARAM repeatedPress = 1 | (LPARAM (1) << 30);

struct EditorWindowUnderWine : public ::testing::Test
{
    void SetUp() override
    {
        window.setBounds (100, 100, 300, 200);
        window.addToDesktop (0);
        window.setVisible (true);
        orvtest::runMessageLoopUntil ([&] { return window.getPeer() != nullptr && window.isShowing(); });
        watcher = std::make_unique<SpaceKeyWatcher> (window, [this] { ++plays; });
    }

    void TearDown() override
    {
        watcher.reset();
        window.removeFromDesktop();
    }

    HWND handle() const { return static_cast<HWND> (window.getPeer()->getNativeHandle()); }

    /** Runs the message loop until the window handled every key message posted to it before,
        with the characters they made: the thread's posted messages come in order, so a key
        that makes no character is posted behind them, then a second one behind what the first
        ones' characters posted. [message thread] */
    bool postedKeysHandled()
    {
        for (const auto& [virtualKey, keyCode] :
             { std::pair{ VK_F5, juce::KeyPress::F5Key }, std::pair{ VK_F6, juce::KeyPress::F6Key } })
        {
            const auto count = [this, code = keyCode]
            {
                return std::count_if (window.keys.begin(),
                                      window.keys.end(),
                                      [code] (const juce::KeyPress& key)
                                      { return key.getKeyCode() == code; });
            };
            const auto before = count();
            PostMessageW (handle(), WM_KEYDOWN, (WPARAM) virtualKey, firstPress);

            if (! orvtest::runMessageLoopUntil ([&] { return count() > before; }))
                return false;
        }

        return true;
    }

    /** Runs the message loop until the watch has hooked the editor thread that owns `other`:
        a click posted there is counted once the hook is on. [message thread] */
    bool hooked (HWND other, std::chrono::milliseconds timeLimit)
    {
        const auto before = SpaceKeyWatcher::lastMouseClick();
        return orvtest::runMessageLoopUntil (
            [&]
            {
                if (SpaceKeyWatcher::lastMouseClick() != before)
                    return true;

                PostMessageW (other, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM (5, 5));
                PostMessageW (other, WM_LBUTTONUP, 0, MAKELPARAM (5, 5));
                return false;
            },
            timeLimit);
    }

    FakeWindow window;
    std::unique_ptr<SpaceKeyWatcher> watcher;
    int plays = 0;
};

/** A window of a plug-in's own thread, owned by the editor window: it counts its key-downs. */
class EditorThreadWindow
{
public:
    explicit EditorThreadWindow (HWND ownerWindow)
        : owner (ownerWindow)
        , thread ([this] { run(); })
    {
        while (handle.load() == nullptr && ! failed.load())
            std::this_thread::yield();
    }

    ~EditorThreadWindow()
    {
        PostThreadMessageW (threadId.load(), WM_QUIT, 0, 0);
        thread.join();
    }

    HWND window() const { return handle.load(); }
    int keyDowns (WPARAM key) const { return key == VK_SPACE ? spaceDowns.load() : otherDowns.load(); }

private:
    static LRESULT CALLBACK windowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self = reinterpret_cast<EditorThreadWindow*> (GetWindowLongPtrW (window, GWLP_USERDATA));
        if (self != nullptr && message == WM_KEYDOWN)
            (wParam == VK_SPACE ? self->spaceDowns : self->otherDowns)++;
        return DefWindowProcW (window, message, wParam, lParam);
    }

    void run()
    {
        threadId = GetCurrentThreadId();
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = windowProc;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.lpszClassName = L"OrvantideTestEditorThreadWindow";
        RegisterClassW (&windowClass);
        auto* made = CreateWindowExW (0,
                                      windowClass.lpszClassName,
                                      L"editor thread",
                                      WS_POPUP | WS_VISIBLE,
                                      120,
                                      120,
                                      100,
                                      80,
                                      owner,
                                      nullptr,
                                      windowClass.hInstance,
                                      nullptr);
        if (made == nullptr)
        {
            failed = true;
            return;
        }
        SetWindowLongPtrW (made, GWLP_USERDATA, reinterpret_cast<LONG_PTR> (this));
        handle = made;

        MSG message;
        while (GetMessageW (&message, nullptr, 0, 0) > 0)
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }
        DestroyWindow (made);
    }

    HWND owner;
    std::atomic<HWND> handle{ nullptr };
    std::atomic<DWORD> threadId{ 0 };
    std::atomic<bool> failed{ false };
    std::atomic<int> spaceDowns{ 0 };
    std::atomic<int> otherDowns{ 0 };
    std::thread thread;
};
} // namespace

TEST_F (EditorWindowUnderWine, SpacePlaysOnceTheRepeatIsSwallowedAndTheEditorSeesNeither)
{
    PostMessageW (handle(), WM_KEYDOWN, VK_SPACE, firstPress);
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return plays == 1; }));
    PostMessageW (handle(), WM_KEYDOWN, VK_SPACE, repeatedPress);
    PostMessageW (handle(), WM_KEYDOWN, 'A', firstPress);
    ASSERT_TRUE (postedKeysHandled());

    EXPECT_EQ (plays, 1);
    for (const auto& key : window.keys)
        EXPECT_NE (key.getKeyCode(), juce::KeyPress::spaceKey);
    EXPECT_NE (SpaceKeyWatcher::lastEditorInputTime(), 0u);
}

TEST_F (EditorWindowUnderWine, ClicksInTheEditorAreCountedInARow)
{
    PostMessageW (handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM (20, 20));
    PostMessageW (handle(), WM_LBUTTONUP, 0, MAKELPARAM (20, 20));
    PostMessageW (handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM (20, 20));
    PostMessageW (handle(), WM_LBUTTONUP, 0, MAKELPARAM (20, 20));
    EXPECT_TRUE (
        orvtest::runMessageLoopUntil ([&] { return (SpaceKeyWatcher::lastMouseClick() >> 32) == 2u; }));
    EXPECT_NE (SpaceKeyWatcher::lastMouseClick() & 0xffffffffu, 0u);
}

TEST_F (EditorWindowUnderWine,
        AnEditorThreadIsHookedWithinASecondAndItsSpaceReachesTheMessageThreadUnlessADialogHoldsTheEditor)
{
    EditorThreadWindow other (handle());
    ASSERT_NE (other.window(), nullptr);

    // The watch looks for the editor's threads once a second.
    ASSERT_TRUE (hooked (other.window(), std::chrono::milliseconds (1300)));
    PostMessageW (other.window(), WM_KEYDOWN, VK_SPACE, firstPress);
    PostMessageW (other.window(), WM_KEYDOWN, 'A', firstPress);

    // The editor thread handled both before 'A' was counted, and what it handed to the
    // message thread was posted before then.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return plays == 1 && other.keyDowns ('A') == 1; }));
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (plays, 1);
    EXPECT_EQ (other.keyDowns (VK_SPACE), 0);

    // A dialog of the plug-in holds the editor: its Space is the dialog's own.
    EnableWindow (handle(), FALSE);
    PostMessageW (other.window(), WM_KEYDOWN, VK_SPACE, firstPress);
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return other.keyDowns (VK_SPACE) == 1; }));
    EnableWindow (handle(), TRUE);
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (plays, 1);
}

TEST_F (EditorWindowUnderWine, AGoneWatcherLetsSpaceThrough)
{
    watcher.reset();
    PostMessageW (handle(), WM_KEYDOWN, VK_SPACE, firstPress);
    ASSERT_TRUE (postedKeysHandled());
    EXPECT_EQ (plays, 0);
}
