#include "platform/SpaceKeyWatcher.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <windows.h>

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
    orvtest::runMessageLoopFor (std::chrono::milliseconds (200));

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
    orvtest::runMessageLoopFor (std::chrono::milliseconds (1300));
    PostMessageW (other.window(), WM_KEYDOWN, VK_SPACE, firstPress);
    PostMessageW (other.window(), WM_KEYDOWN, 'A', firstPress);

    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return plays == 1 && other.keyDowns ('A') == 1; }));
    orvtest::runMessageLoopFor (std::chrono::milliseconds (100));
    EXPECT_EQ (plays, 1);
    EXPECT_EQ (other.keyDowns (VK_SPACE), 0);

    // A dialog of the plug-in holds the editor: its Space is the dialog's own.
    EnableWindow (handle(), FALSE);
    PostMessageW (other.window(), WM_KEYDOWN, VK_SPACE, firstPress);
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return other.keyDowns (VK_SPACE) == 1; }));
    EnableWindow (handle(), TRUE);
    orvtest::runMessageLoopFor (std::chrono::milliseconds (100));
    EXPECT_EQ (plays, 1);
}

TEST_F (EditorWindowUnderWine, AGoneWatcherLetsSpaceThrough)
{
    watcher.reset();
    PostMessageW (handle(), WM_KEYDOWN, VK_SPACE, firstPress);
    orvtest::runMessageLoopFor (std::chrono::milliseconds (200));
    EXPECT_EQ (plays, 0);
}
