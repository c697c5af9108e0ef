/*
 * Checks that forceToForeground() restores a minimised window and brings it in front of a window
 * of another thread, and that it changes nothing when the window behind the handle is destroyed.
 * The test thread owns one window; OtherThreadWindow starts a second thread that makes its own,
 * takes the foreground and runs a message loop. The test waits with pumpUntil() between steps,
 * which keeps its own window responsive while the state it needs comes about.
 */
#include "platform/WindowFocus.h"
#include "WindowsTestProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using orvantide::platform::forceToForeground;
using orvantide::platform::systemForegroundCalls;

namespace
{
const wchar_t* registeredClass()
{
    // The initialiser of a static runs once, so the class is registered a single time however many
    // windows are made. The name is a string literal and outlives the local WNDCLASSW.
    static const wchar_t* const name = []
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = ::DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW (nullptr);
        windowClass.lpszClassName = L"OrvantideForegroundTest";
        ::RegisterClassW (&windowClass);
        return windowClass.lpszClassName;
    }();
    return name;
}

HWND makeWindow (const wchar_t* title, int x)
{
    return ::CreateWindowExW (0,
                              registeredClass(),
                              title,
                              WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              x,
                              40,
                              320,
                              200,
                              nullptr,
                              nullptr,
                              ::GetModuleHandleW (nullptr),
                              nullptr);
}

/** Handles this thread's messages until the condition holds, for at most 5 s. */
template <typename Condition>
bool pumpUntil (Condition condition)
{
    // The wait at the end of the loop lasts 20 ms at most, so the condition is tested again even
    // when no message arrives, as when the other thread has just stored its handle.
    const auto end = ::GetTickCount64() + 5000;

    while (! condition())
    {
        if (::GetTickCount64() > end)
            return false;

        MSG message;
        while (::PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            ::TranslateMessage (&message);
            ::DispatchMessageW (&message);
        }

        ::MsgWaitForMultipleObjects (0, nullptr, FALSE, 20, QS_ALLINPUT);
    }

    return true;
}

/** A window of a thread of its own, which takes the foreground and runs its messages until it
    is told to quit. */
struct OtherThreadWindow
{
    HANDLE ready = ::CreateEventW (nullptr, TRUE, FALSE, nullptr);
    std::atomic<HWND> window{ nullptr };
    std::atomic<DWORD> threadId{ 0 };
    // Declared last because members are built in order of declaration: the event and both atomics
    // must exist before the new thread uses them.
    std::thread thread{ [this]
                        {
                            const auto made = makeWindow (L"the other thread's window", 400);
                            ::SetForegroundWindow (made);
                            // Stored before the event is set, so the destructor, which waits for
                            // that event, has the id to post WM_QUIT to.
                            threadId = ::GetCurrentThreadId();
                            window = made;
                            ::SetEvent (ready);
                            MSG message;
                            // GetMessageW gives 0 for WM_QUIT and -1 on an error; both end the
                            // loop. The window is then destroyed here because Windows lets no
                            // other thread do it.
                            while (::GetMessageW (&message, nullptr, 0, 0) > 0)
                                ::DispatchMessageW (&message);
                            ::DestroyWindow (made);
                        } };

    ~OtherThreadWindow()
    {
        // The thread has its message queue once its window exists.
        if (::WaitForSingleObject (ready, 10000) == WAIT_OBJECT_0)
            ::PostThreadMessageW (threadId.load(), WM_QUIT, 0, 0);
        thread.join();
        ::CloseHandle (ready);
    }
};
} // namespace

TEST (WindowFocusWindows, AMinimisedWindowTakesTheForegroundFromAnotherThreadsWindow)
{
    auto* calls = systemForegroundCalls();
    ASSERT_NE (calls, nullptr);

    OtherThreadWindow other;
    ASSERT_TRUE (pumpUntil ([&] { return other.window.load() != nullptr; }));
    ASSERT_TRUE (pumpUntil ([&] { return ::GetForegroundWindow() == other.window.load(); }))
        << "the other thread's window is in front first";

    const auto ours = makeWindow (L"our window", 40);
    ASSERT_NE (ours, nullptr);
    ::ShowWindow (ours, SW_MINIMIZE);
    ASSERT_TRUE (pumpUntil ([&] { return ::IsIconic (ours) != FALSE; }));

    forceToForeground (reinterpret_cast<std::uintptr_t> (ours), *calls);

    EXPECT_TRUE (pumpUntil ([&] { return ::GetForegroundWindow() == ours; }));
    EXPECT_FALSE (::IsIconic (ours)) << "restored";

    // A window that is gone is left alone: the foreground stays where it is.
    ::DestroyWindow (ours);
    // Read after DestroyWindow, since losing the window can itself move the foreground.
    const auto front = ::GetForegroundWindow();
    forceToForeground (reinterpret_cast<std::uintptr_t> (ours), *calls);
    EXPECT_EQ (::GetForegroundWindow(), front);
}
