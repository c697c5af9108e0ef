/*
 * Exercises the window access against real windows in two ways. LiveStandIn starts a separate
 * program that is found by its executable name and logs the commands it receives, which covers
 * finding and posting. OwnMenuWindow builds a menu inside the test process, which covers reading
 * titles, greyed items and foreign menu names. Both clean up in their destructors, so a failed
 * assertion leaves no process or window behind.
 */
#include "platform/LiveWindowAccess.h"
#include "WindowsTestProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

using orvantide::platform::LiveWindowSet;
using orvantide::platform::systemLiveWindowAccess;
using orvantide::platform::UndoMenuState;

namespace
{
/** The Live stand-in running for one test, and the file of the commands it received. */
struct LiveStandIn
{
    PROCESS_INFORMATION process{};
    std::wstring commandsFile;

    explicit LiveStandIn (bool greyed = false)
    {
        wchar_t folder[MAX_PATH] = {};
        ::GetTempPathW (MAX_PATH, folder);
        // Process id and tick count keep runs apart. Any old file of that name is deleted before
        // the start, so its content cannot pass for a received command.
        commandsFile = std::wstring (folder) + L"orv-live-standin-"
                       + std::to_wstring (::GetCurrentProcessId()) + L"-"
                       + std::to_wstring (::GetTickCount64()) + L".txt";
        ::DeleteFileW (commandsFile.c_str());

        // The file name matters: the search recognises the process by it, so a renamed helper
        // would never be listed.
        const auto program = orvtest::besideThisProgram (L"Ableton Live 12 Stand-in.exe");
        // CreateProcessW may write into the command line buffer, so this string must stay
        // non-const.
        std::wstring commandLine =
            orvtest::quoteArgument (program) + L" " + orvtest::quoteArgument (commandsFile);
        if (greyed)
            commandLine += L" greyed";

        STARTUPINFOW startup{};
        startup.cb = sizeof (startup);
        // If the start fails, process stays zeroed: the test sees a null hProcess and the
        // destructor skips the termination. On success the thread handle is closed at once, while
        // the process handle is kept for the destructor.
        if (::CreateProcessW (program.c_str(),
                              commandLine.data(),
                              nullptr,
                              nullptr,
                              FALSE,
                              0,
                              nullptr,
                              nullptr,
                              &startup,
                              &process))
            ::CloseHandle (process.hThread);
    }

    ~LiveStandIn()
    {
        // Termination is asynchronous, so the wait comes before the file is deleted; a process
        // still holding the file open could block the deletion.
        if (process.hProcess != nullptr)
        {
            ::TerminateProcess (process.hProcess, 0);
            ::WaitForSingleObject (process.hProcess, 5000);
            ::CloseHandle (process.hProcess);
        }
        ::DeleteFileW (commandsFile.c_str());
    }

    std::string commands() const
    {
        // A file that does not exist yet gives the same empty text as one without commands, so
        // callers can poll this from the start.
        std::string text;
        if (FILE* in = _wfopen (commandsFile.c_str(), L"rb"))
        {
            char buffer[256];
            std::size_t got = 0;
            while ((got = std::fread (buffer, 1, sizeof (buffer), in)) > 0)
                text.append (buffer, got);
            std::fclose (in);
        }
        return text;
    }

    /** Waits (bounded) until the stand-in's window is listed. */
    LiveWindowSet waitForWindow() const
    {
        // 200 rounds of 50 ms give about 10 seconds; after that the empty set makes the caller's
        // assertion fail instead of hanging.
        for (int i = 0; i < 200; ++i)
        {
            const auto found = systemLiveWindowAccess().findLiveWindows();
            if (! found.empty())
                return found;
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return {};
    }
};
} // namespace

TEST (LiveWindowAccessWindows, WithoutLiveNothingIsFound)
{
    EXPECT_TRUE (systemLiveWindowAccess().findLiveWindows().empty());
}

TEST (LiveWindowAccessWindows, LiveIsFoundByItsExecutableAndTheCommandIsPostedToItsWindow)
{
    LiveStandIn live;
    ASSERT_NE (live.process.hProcess, nullptr);
    const auto found = live.waitForWindow();
    ASSERT_EQ (found.processIds.size(), 1u);
    EXPECT_EQ (found.first.processId, (uint32_t) live.process.dwProcessId);
    EXPECT_NE (found.first.window, 0u);
    EXPECT_NE (found.first.menuBar, 0u);

    auto& access = systemLiveWindowAccess();
    EXPECT_EQ (access.processExecutableName (found.first.processId), "Ableton Live 12 Stand-in.exe");
    EXPECT_GT (access.processStartTime (found.first.processId), 0u);
    EXPECT_EQ (access.processStartTime (found.first.processId),
               access.processStartTime (found.first.processId));
    EXPECT_EQ (access.processExecutableName (0), "");

    ASSERT_TRUE (access.postMenuCommand (found.first, 140));
    for (int i = 0; i < 100 && live.commands().empty(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    EXPECT_EQ (live.commands().substr (0, 3), "140");
}

namespace
{
/** A window of this thread with Live's menu bar: wine keeps menus per process, so the reading
    is tested on a window of the test's own. */
struct OwnMenuWindow
{
    HWND window = nullptr;
    HMENU bar = nullptr;

    OwnMenuWindow (const wchar_t* editTitle, bool consolidateGreyed)
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = ::DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW (nullptr);
        // Several tests in one process use this class name. Registering it again fails, which does
        // no harm because the first registration stays valid for CreateWindowExW.
        windowClass.lpszClassName = L"OrvantideMenuReadingTest";
        ::RegisterClassW (&windowClass);

        HMENU file = ::CreatePopupMenu();
        ::AppendMenuW (file, MF_STRING, 90, L"&Open Live Set...\tCtrl+O");
        HMENU edit = ::CreatePopupMenu();
        ::AppendMenuW (edit, MF_STRING, 101, L"&Undo Consolidate\tCtrl+Z");
        ::AppendMenuW (edit, MF_STRING | MF_GRAYED, 102, L"&Redo\tCtrl+Y");
        ::AppendMenuW (edit, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW (edit, MF_STRING | (consolidateGreyed ? MF_GRAYED : 0u), 140, L"C&onsolidate\tCtrl+J");
        ::AppendMenuW (edit, MF_STRING, 141, L"Consolidate Time to New &Scene");
        bar = ::CreateMenu();
        ::AppendMenuW (bar, MF_POPUP, (UINT_PTR) file, L"&File");
        ::AppendMenuW (bar, MF_POPUP, (UINT_PTR) edit, editTitle);
        window = ::CreateWindowExW (0,
                                    windowClass.lpszClassName,
                                    L"menu reading",
                                    WS_OVERLAPPEDWINDOW,
                                    0,
                                    0,
                                    300,
                                    200,
                                    nullptr,
                                    bar,
                                    windowClass.hInstance,
                                    nullptr);
    }

    // Destroying the window also destroys its attached menu bar with the submenus, so bar needs no
    // cleanup of its own.
    ~OwnMenuWindow() { ::DestroyWindow (window); }

    orvantide::platform::LiveWindow handle() const
    {
        return { (uint32_t)::GetCurrentProcessId(), (uintptr_t) window, (uintptr_t) bar };
    }
};
} // namespace

TEST (LiveWindowAccessWindows, TheEditMenuIsReadByTitleWithoutItsShortcutsAndMarks)
{
    OwnMenuWindow own (L"&Edit", false);
    ASSERT_NE (own.window, nullptr);
    const auto reading = systemLiveWindowAccess().readEditMenu (own.handle());

    EXPECT_TRUE (reading.menuRead);
    EXPECT_EQ (reading.consolidateCommandId, 140u);
    EXPECT_TRUE (reading.consolidateEnabled);
    // The item text is "C&onsolidate\tCtrl+J": the mark is dropped and the text is cut at the tab.
    EXPECT_EQ (reading.consolidateTitle, "Consolidate");
    EXPECT_EQ (reading.undoState, UndoMenuState::itemPresent);
    EXPECT_TRUE (reading.undoEnabled);
    EXPECT_EQ (reading.undoTitle, "Undo Consolidate");
}

TEST (LiveWindowAccessWindows, AGreyedConsolidateIsReportedAsNotEnabled)
{
    OwnMenuWindow own (L"&Edit", true);
    const auto reading = systemLiveWindowAccess().readEditMenu (own.handle());
    // A greyed item must still be found with its id; just the enabled flag changes.
    EXPECT_EQ (reading.consolidateCommandId, 140u);
    EXPECT_FALSE (reading.consolidateEnabled);
}

TEST (LiveWindowAccessWindows, MenusInAnotherLanguageAreNotRead)
{
    OwnMenuWindow own (L"&Bearbeiten", false);
    const auto reading = systemLiveWindowAccess().readEditMenu (own.handle());
    EXPECT_FALSE (reading.menuRead);
    // With no "Edit" menu recognised, the undo state has to stay unknown, since nothing was
    // learned about whether an undo item exists.
    EXPECT_EQ (reading.undoState, UndoMenuState::unknown);
    EXPECT_FALSE (systemLiveWindowAccess().readEditMenu ({}).menuRead);
}
