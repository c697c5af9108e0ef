/*
 * Takes Space presses and left clicks from the message queues of the threads that own editor
 * windows, by WH_GETMESSAGE hooks. One hook on the message thread serves all watchers; each Impl
 * adds hooks on other threads, found by a scan every second. getMessageHook walks the shared watch
 * list, blanks a Space meant for an editor and passes it to handleSpace, directly on the message
 * thread or through playStopLater from elsewhere. Other threads learn the editor window from the
 * atomic editorHandle, since JUCE components belong to the message thread.
 */
#include "platform/SpaceKeyWatcher.h"

#include <windows.h>

#include <mmsystem.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace orvantide::platform
{
namespace
{
    // Declared ahead because Impl installs it, while its body needs the complete Impl.
    LRESULT CALLBACK getMessageHook (int code, WPARAM wParam, LPARAM lParam);

    /** Every live watcher's Impl. The message thread changes the list under the mutex and reads
        it without; hooks on other threads read it under the mutex. */
    struct WatchList
    {
        std::mutex mutex;
        std::vector<SpaceKeyWatcher::Impl*> impls;
        // Shared by the watchers: set by a constructor that finds it null, removed by the
        // destructor that empties the list.
        HHOOK messageThreadHook = nullptr;
        ClickCounter clicks;
    };

    WatchList& watchList()
    {
        // A hook procedure has no context of its own: the list it walks is the process's.
        static WatchList list;
        return list;
    }

    bool onMessageThread() { return juce::MessageManager::existsAndIsCurrentThread(); }

    juce::String classNameOf (HWND window)
    {
        wchar_t name[65] = {};
        if (window == nullptr || GetClassNameW (window, name, 64) <= 0)
            return {};
        return juce::String (name);
    }

    // GetKeyState reports a held key in its top bit, hence the negative value, and matches the
    // messages this thread has read so far rather than the keyboard at this instant.
    bool isKeyDown (int key) { return GetKeyState (key) < 0; }

    bool threadStillRuns (DWORD threadId)
    {
        auto* thread = OpenThread (THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId);
        if (thread == nullptr)
            return false;
        DWORD code = 0;
        const auto ok = GetExitCodeThread (thread, &code) != 0;
        CloseHandle (thread);
        // A thread that has ended can still be opened while someone holds a handle to it, so the
        // exit code decides.
        return ok && code == STILL_ACTIVE;
    }

    struct ThreadCollection
    {
        HWND editor = nullptr;
        std::set<DWORD> threads;
    };

    void collectThreadOf (HWND window, ThreadCollection& collection)
    {
        DWORD processId = 0;
        const auto threadId = GetWindowThreadProcessId (window, &processId);
        // A hook procedure without a module can only be set on threads of this process, so windows
        // of other processes are left out.
        if (threadId != 0 && processId == GetCurrentProcessId())
            collection.threads.insert (threadId);
    }

    BOOL CALLBACK collectChild (HWND window, LPARAM context)
    {
        collectThreadOf (window, *reinterpret_cast<ThreadCollection*> (context));
        // TRUE continues the enumeration; FALSE would end it at the first child.
        return TRUE;
    }

    BOOL CALLBACK collectOwned (HWND window, LPARAM context)
    {
        auto& collection = *reinterpret_cast<ThreadCollection*> (context);
        // GA_ROOTOWNER follows parents and owners, so this finds dialogs and popups of the editor,
        // which are top-level windows and not among its children.
        if (window != collection.editor && GetAncestor (window, GA_ROOTOWNER) == collection.editor)
            collectThreadOf (window, collection);
        return TRUE;
    }
} // namespace

/** The hooks of one watcher: the editor window's handle as last seen on the message thread,
    and one message hook per other thread that owns a window of the editor, refreshed every
    second. */
struct SpaceKeyWatcher::Impl final : private juce::Timer
{
    explicit Impl (SpaceKeyWatcher& owner)
        : watcher (owner)
    {
    }

    ~Impl() override { stopTimer(); }

    // Called once the Impl is in the watch list. The first scan runs at once, so editor threads
    // that already exist do not wait a second for their hook.
    void start()
    {
        timerStep();
        startTimer (1000);
    }

    // Runs on the message thread, as timerStep does, because threadHooks has no lock.
    void unhookAll()
    {
        for (auto& [thread, hook] : threadHooks)
            UnhookWindowsHookEx (hook);
        threadHooks.clear();
    }

    void timerCallback() override { timerStep(); }

    HWND peerWindow() const
    {
        auto* window = watcher.watchedComponent();
        auto* peer = window != nullptr ? window->getPeer() : nullptr;
        return peer != nullptr ? static_cast<HWND> (peer->getNativeHandle()) : nullptr;
    }

    HWND editorWindowFor (bool messageThread) const
    {
        // The message thread asks for the current peer; other threads get the handle stored by the
        // last timer step, which may be about a second old.
        return messageThread ? peerWindow()
                             : reinterpret_cast<HWND> (editorHandle.load (std::memory_order_acquire));
    }

    bool isInEditor (HWND window, bool messageThread) const
    {
        const auto editor = editorWindowFor (messageThread);
        if (editor == nullptr || window == nullptr)
            return false;
        // Three ways to belong: the window itself, a child at any depth, or a separate window
        // whose owner chain ends at the editor.
        return window == editor || IsChild (editor, window) || GetAncestor (window, GA_ROOTOWNER) == editor;
    }

    SpaceKeyFacts classify (const MSG& message, bool messageThread) const
    {
        SpaceKeyFacts facts;
        const auto inEditor = isInEditor (message.hwnd, messageThread);
        if (message.message == WM_KEYDOWN && inEditor)
            publishEditorKey (timeGetTime());
        if (message.message != WM_KEYDOWN || message.wParam != VK_SPACE)
            return facts;

        facts.spaceDown = 1;
        facts.modifierHeld = (isKeyDown (VK_CONTROL) || isKeyDown (VK_MENU) || isKeyDown (VK_SHIFT)
                              || isKeyDown (VK_LWIN) || isKeyDown (VK_RWIN))
                                 ? 1
                                 : 0;
        // Bit 30 of lParam tells whether the key was already down: 0x00390001 is a first press and
        // gives 0, 0x40390001 a repeat and gives 1.
        facts.autoRepeat = ((message.lParam >> 30) & 1) != 0 ? 1 : 0;
        facts.inEditor = inEditor ? 1 : 0;
        if (! inEditor)
            return facts;

        facts.typing = isTyping (message, messageThread) ? 1 : 0;
        return facts;
    }

    bool isTyping (const MSG& message, bool messageThread) const
    {
        // GetFocus answers for the calling thread, and the hook runs on the thread that reads the
        // message, so this is the focus that would get the key.
        const auto focus = GetFocus();
        const auto focusClass = classNameOf (focus);
        // The ES_READONLY bit has this meaning only for edit controls, so it counts only together
        // with the class names tested next.
        const auto writable = (GetWindowLongW (focus, GWL_STYLE) & ES_READONLY) == 0;
        if (focus != nullptr && writable
            && (focusClass.equalsIgnoreCase ("Edit") || focusClass.startsWithIgnoreCase ("RichEdit")))
            return true;

        const auto editor = editorWindowFor (messageThread);
        // GA_ROOT stops at the top-level window and does not follow owners, so a key for a dialog
        // owned by the editor enters this branch.
        if (editor != nullptr && GetAncestor (message.hwnd, GA_ROOT) != editor)
        {
            // A dialog of the plug-in holds the editor, or one of its own controls has the keys.
            if (! IsWindowEnabled (editor))
                return true;
            // Space operates these controls, for example by pressing a button, so the key is left
            // to them.
            if (focus != nullptr && IsWindowVisible (focus))
                for (const auto* control :
                     { "Button", "ComboBox", "ListBox", "SysListView32", "SysTreeView32" })
                    if (focusClass.equalsIgnoreCase (control))
                        return true;
            return false;
        }

        // The remaining test reads JUCE's focus, which only the message thread may do.
        if (! messageThread)
            return false;
        auto* window = watcher.watchedComponent();
        // A JUCE text field normally has no window of its own, so the class names above cannot
        // reveal it.
        const auto* field =
            dynamic_cast<const juce::TextEditor*> (juce::Component::getCurrentlyFocusedComponent());
        return field != nullptr && window != nullptr && (field == window || window->isParentOf (field))
               && ! field->isReadOnly();
    }

    void timerStep()
    {
        const auto editor = peerWindow();
        // Stored before any hook is set, so a new hook finds the handle with its first message.
        // Without a peer it becomes 0, and isInEditor then answers false on other threads.
        editorHandle.store (reinterpret_cast<std::uintptr_t> (editor), std::memory_order_release);
        if (editor == nullptr)
            return;

        ThreadCollection collection;
        collection.editor = editor;
        EnumChildWindows (editor, collectChild, reinterpret_cast<LPARAM> (&collection));
        EnumWindows (collectOwned, reinterpret_cast<LPARAM> (&collection));

        // Ended threads go first: a leftover entry would make the loop below pass over a new
        // thread that was given the same id.
        for (auto it = threadHooks.begin(); it != threadHooks.end();)
        {
            if (threadStillRuns (it->first))
            {
                ++it;
                continue;
            }
            UnhookWindowsHookEx (it->second);
            it = threadHooks.erase (it);
        }

        const auto current = GetCurrentThreadId();
        for (const auto thread : collection.threads)
        {
            // The message thread has the shared hook already; a second one there would count a
            // click twice.
            if (thread == current || threadHooks.count (thread) != 0)
                continue;
            // A hook that could not be set is not recorded, so the next scan tries that thread
            // again.
            if (auto* hook = SetWindowsHookExW (WH_GETMESSAGE, getMessageHook, nullptr, thread))
                threadHooks[thread] = hook;
        }
    }

    /** Hands facts seen on an editor thread to the message thread. [any thread] */
    static void playStopLater (SpaceKeyFacts facts)
    {
        // The editor's thread is inside its message hook and must not wait for the message
        // thread; the watch list, under its lock, drops the facts once no watcher is left.
        juce::MessageManager::callAsync (
            [facts]
            {
                // The facts name no watcher, so the first one in the list handles the press,
                // whichever editor it came from.
                SpaceKeyWatcher::Impl* first = nullptr;
                {
                    auto& list = watchList();
                    // Held only for the lookup. The callback may destroy a watcher, whose
                    // destructor locks this same mutex.
                    const std::lock_guard<std::mutex> lock (list.mutex);
                    if (! list.impls.empty())
                        first = list.impls.front();
                }
                // Only the message thread removes an Impl, so the pointer holds here.
                if (first != nullptr)
                    first->watcher.handleSpace (facts);
            });
    }

    SpaceKeyWatcher& watcher;
    // The HWND as an integer, 0 for none; written by timerStep and read by hooks on other threads.
    std::atomic<std::uintptr_t> editorHandle{ 0 };
    std::map<DWORD, HHOOK> threadHooks;
};

namespace
{
    void countClick (const MSG& message)
    {
        auto& list = watchList();
        // Uses the message's own time and screen position, so a click that is read late still
        // counts properly: with a limit of 500 ms, clicks at 1000 and 1300 on one spot give 2.
        const auto count = list.clicks.click ((std::uint32_t) message.time,
                                              message.pt.x,
                                              message.pt.y,
                                              message.message == WM_LBUTTONDBLCLK,
                                              GetDoubleClickTime(),
                                              GetSystemMetrics (SM_CXDOUBLECLK),
                                              GetSystemMetrics (SM_CYDOUBLECLK));
        publishEditorClick (timeGetTime(), count);
    }

    LRESULT CALLBACK getMessageHook (int code, WPARAM wParam, LPARAM lParam)
    {
        // A hook must pass on codes below zero untouched; HC_ACTION is the one that carries a
        // message.
        if (code != HC_ACTION || lParam == 0)
            return CallNextHookEx (nullptr, code, wParam, lParam);

        auto& message = *reinterpret_cast<MSG*> (lParam);
        // A peek that leaves the message in the queue meets it again later, so acting and counting
        // wait for the removal; otherwise one press could act twice.
        const auto removing = (wParam & PM_REMOVE) != 0;
        const auto isSpace = message.message == WM_KEYDOWN && message.wParam == VK_SPACE;
        const auto isClick =
            (message.message == WM_LBUTTONDOWN || message.message == WM_LBUTTONDBLCLK) && removing;
        if (! isSpace && ! isClick)
            return CallNextHookEx (nullptr, code, wParam, lParam);

        const auto messageThread = onMessageThread();
        auto& list = watchList();
        std::unique_lock<std::mutex> lock (list.mutex, std::defer_lock);
        if (! messageThread)
            lock.lock();

        SpaceKeyWatcher::Impl* actNow = nullptr;
        SpaceKeyFacts facts;
        for (auto* impl : list.impls)
        {
            if (isSpace)
            {
                facts = impl->classify (message, messageThread);
                // The same conditions as the ignored case of handleSpace, so only a press that
                // would act or be swallowed is blanked. Auto-repeats pass this test and are hidden
                // from the editor too. On a mismatch the next watcher is asked.
                if (facts.spaceDown == 0 || facts.modifierHeld != 0 || facts.inEditor == 0
                    || facts.typing != 0)
                    continue;
                if (removing)
                {
                    if (messageThread)
                        actNow = impl;
                    else
                        SpaceKeyWatcher::Impl::playStopLater (facts);
                }
                // The editor never sees this press.
                message.message = WM_NULL;
                break;
            }

            if (impl->isInEditor (message.hwnd, messageThread))
            {
                // The first editor that holds the window takes the click, and the walk ends so
                // that it counts once.
                countClick (message);
                break;
            }
        }

        if (lock.owns_lock())
            lock.unlock();
        // After the walk: the owner's callback may close the editor and its watcher.
        if (actNow != nullptr)
            actNow->watcher.handleSpace (facts);
        return CallNextHookEx (nullptr, code, wParam, lParam);
    }
} // namespace

SpaceKeyWatcher::SpaceKeyWatcher (juce::Component& editorWindow, std::function<void()> callbackIn)
    : watched (&editorWindow)
    , callback (std::move (callbackIn))
{
    impl = std::make_unique<Impl> (*this);
    auto& list = watchList();
    {
        // Hooks of other watchers may be walking the list on their own threads at this moment.
        const std::lock_guard<std::mutex> lock (list.mutex);
        list.impls.push_back (impl.get());
    }
    // A thread hook serves the thread it is set on, so the first watcher has to be made on the
    // message thread. After a failure the handle stays null and the next watcher tries again.
    if (list.messageThreadHook == nullptr)
        list.messageThreadHook =
            SetWindowsHookExW (WH_GETMESSAGE, getMessageHook, nullptr, GetCurrentThreadId());
    impl->start();
}

SpaceKeyWatcher::~SpaceKeyWatcher()
{
    auto& list = watchList();
    bool nowEmpty = false;
    {
        // A hook on another thread holds this mutex during its walk, so the erase waits for it;
        // afterwards no new walk can find this Impl, and it may be freed below.
        const std::lock_guard<std::mutex> lock (list.mutex);
        list.impls.erase (std::remove (list.impls.begin(), list.impls.end(), impl.get()), list.impls.end());
        nowEmpty = list.impls.empty();
    }
    impl->unhookAll();
    // The last watcher takes the shared hook with it; the null handle lets a later watcher install
    // it anew.
    if (nowEmpty && list.messageThreadHook != nullptr)
    {
        UnhookWindowsHookEx (list.messageThreadHook);
        list.messageThreadHook = nullptr;
    }
    impl.reset();
}
} // namespace orvantide::platform
