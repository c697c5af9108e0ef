// Process-level tests of the Windows program under wine: Orvantide.exe is started with an
// application-data folder and an events file of its own. The single-instance lock and the
// hand-over are kernel objects of the session, whose names the program fixes, so the runs of
// these tests take turns through a named mutex of their own. Every wait is bounded and every
// process started here is ended.

#include "platform/ChildProcess.h"
#include "support/BuildPaths.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <optional>
#include <thread>

#include <windows.h>

using namespace std::chrono_literals;
using orvantide::platform::ChildProcess;

namespace
{
/** Only one test process at a time runs the program: its instance lock is session-wide. */
class ProgramRunTurn
{
public:
    ProgramRunTurn()
    {
        mutex = ::CreateMutexW (nullptr, FALSE, L"Local\\OrvantideTestProgramRuns");
        held = mutex != nullptr && ::WaitForSingleObject (mutex, 180000) != WAIT_TIMEOUT;
    }

    ~ProgramRunTurn()
    {
        if (held)
            ::ReleaseMutex (mutex);
        if (mutex != nullptr)
            ::CloseHandle (mutex);
    }

    bool isHeld() const { return held; }

private:
    HANDLE mutex = nullptr;
    bool held = false;
};

/** The file's text, read without keeping the programs from appending to it meanwhile
    (the framework's reader shares the file with readers only). */
juce::String readShared (const juce::File& file)
{
    const HANDLE handle = ::CreateFileW (file.getFullPathName().toWideCharPointer(),
                                         GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr,
                                         OPEN_EXISTING,
                                         0,
                                         nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};

    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile (handle, buffer, sizeof (buffer), &got, nullptr) && got > 0)
        bytes.append (buffer, got);
    ::CloseHandle (handle);
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

/** A private application-data folder and events file for the program's runs. */
class Sandbox
{
public:
    Sandbox() { appData.createDirectory(); }

    int
    waitForEvent (const juce::String& text, int notFromPid = 0, std::chrono::milliseconds limit = 30s) const
    {
        // The file is read at least once, also with no time at all.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;)
        {
            for (const auto& line : juce::StringArray::fromLines (readShared (eventsFile)))
            {
                const auto pid = line.upToFirstOccurrenceOf (" ", false, false).getIntValue();
                if (line.fromFirstOccurrenceOf (" ", false, false).startsWith (text) && pid != notFromPid)
                    return pid;
            }

            if (std::chrono::steady_clock::now() >= deadline)
                return 0;

            std::this_thread::sleep_for (20ms);
        }
    }

    juce::StringArray eventsOf (int pid) const
    {
        juce::StringArray texts;
        for (const auto& line : juce::StringArray::fromLines (readShared (eventsFile)))
            if (line.upToFirstOccurrenceOf (" ", false, false).getIntValue() == pid)
                texts.add (line.fromFirstOccurrenceOf (" ", false, false));
        return texts;
    }

    juce::File settingsFolder() const { return appData.getChildFile ("Orvantide"); }
    juce::File dataRoot() const { return root.getChildFile ("Music/Orvantide"); }

private:
    orvtest::TemporaryFolder folder;
    juce::File root{ folder.path() };
    juce::File appData = root.getChildFile ("AppData");
    juce::File eventsFile = root.getChildFile ("events.txt");

    // The program's children inherit these.
    orvtest::ScopedEnvironment appDataVariable{ "APPDATA", appData.getFullPathName().toStdString() };
    orvtest::ScopedEnvironment musicVariable{ "ORVANTIDE_TEST_MUSIC_FOLDER",
                                              root.getChildFile ("Music").getFullPathName().toStdString() };
    orvtest::ScopedEnvironment eventsVariable{ "ORVANTIDE_TEST_EVENTS_FILE",
                                               eventsFile.getFullPathName().toStdString() };
    orvtest::ScopedEnvironment noRestart{ "ORVANTIDE_TEST_RESTART_AFTER_MS", std::nullopt };
};

/** One run of the program; killed when the test leaves it running. */
struct LaunchedProgram
{
    explicit LaunchedProgram (std::vector<std::string> arguments = {})
    {
        arguments.insert (arguments.begin(), orvtest::buildTreePath (ORV_PROGRAM_PATH));
        started = child.start (arguments);
    }

    /** The exit code once the program ended within the limit. */
    std::optional<int> waitForExit (std::chrono::milliseconds limit = 30s)
    {
        if (! started || ! child.waitForExit ((int) limit.count()))
            return std::nullopt;

        const auto status = child.exitStatus();
        return status && status->exitedNormally ? std::optional<int> (status->code) : std::optional<int> (-1);
    }

    ChildProcess child;
    bool started = false;
};

/** What the system asks every program when the session ends: may it quit? JUCE's windows
    answer it with the application's systemRequestedQuit. */
void askToQuitAsTheSessionEnds (int pid)
{
    struct Search
    {
        DWORD pid;
        std::vector<HWND> windows;
    } search{ (DWORD) pid, {} };

    ::EnumWindows (
        [] (HWND window, LPARAM context) -> BOOL
        {
            auto& found = *reinterpret_cast<Search*> (context);
            DWORD owner = 0;
            ::GetWindowThreadProcessId (window, &owner);
            if (owner == found.pid)
                found.windows.push_back (window);
            return TRUE;
        },
        reinterpret_cast<LPARAM> (&search));

    for (auto* window : search.windows)
    {
        DWORD_PTR answer = 0;
        ::SendMessageTimeoutW (window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    }
}

/** The visible top-level windows of a process at least as wide as the main window's smallest
    size (the tray icon has a small window of its own). */
int wideVisibleWindows (int pid)
{
    struct Search
    {
        DWORD pid;
        int count;
    } search{ (DWORD) pid, 0 };

    ::EnumWindows (
        [] (HWND window, LPARAM context) -> BOOL
        {
            auto& found = *reinterpret_cast<Search*> (context);
            DWORD owner = 0;
            ::GetWindowThreadProcessId (window, &owner);
            RECT area{};
            if (owner == found.pid && ::IsWindowVisible (window) && ::GetWindowRect (window, &area)
                && area.right - area.left >= 920)
                ++found.count;
            return TRUE;
        },
        reinterpret_cast<LPARAM> (&search));

    return search.count;
}

const juce::StringArray orderedShutdown{
    "shutdown: about window deleted",  "shutdown: main window deleted", "shutdown: tray deleted",
    "shutdown: look-and-feel cleared", "shutdown: ending with 0",
};

juce::StringArray shutdownSteps (const juce::StringArray& events)
{
    juce::StringArray lines;
    for (const auto& line : events)
        if (line.startsWith ("shutdown: "))
            lines.add (line);
    return lines;
}
} // namespace

TEST (OrvantideProcessWindows, ASecondWindowedLaunchEndsAtOnceAndTheFirstStays)
{
    const ProgramRunTurn turn;
    ASSERT_TRUE (turn.isHeld());
    const Sandbox sandbox;

    LaunchedProgram first;
    ASSERT_TRUE (first.started);
    const auto firstPid = sandbox.waitForEvent ("ready");
    ASSERT_GT (firstPid, 0) << "Orvantide.exe did not start";

    LaunchedProgram second ({ "--opened-by-person" });
    EXPECT_EQ (second.waitForExit (20s), std::optional<int> (0));
    // The second launch wrote its events before it ended: had it initialised, its "ready" is there.
    EXPECT_EQ (sandbox.waitForEvent ("ready", firstPid, 0ms), 0) << "the second launch must not initialise";

    EXPECT_EQ (sandbox.waitForEvent ("another instance: --opened-by-person"), firstPid)
        << "the running instance receives the hand-over";
    EXPECT_TRUE (first.child.isRunning());

    askToQuitAsTheSessionEnds (firstPid);
    EXPECT_EQ (first.waitForExit(), std::optional<int> (0));
}

TEST (OrvantideProcessWindows, AQuitRequestEndsTheProgramInOrderWithExitCodeZero)
{
    const ProgramRunTurn turn;
    ASSERT_TRUE (turn.isHeld());
    const Sandbox sandbox;

    LaunchedProgram program;
    ASSERT_TRUE (program.started);
    const auto pid = sandbox.waitForEvent ("ready");
    ASSERT_GT (pid, 0) << "Orvantide.exe did not start";

    askToQuitAsTheSessionEnds (pid);
    EXPECT_EQ (program.waitForExit(), std::optional<int> (0));

    const auto events = sandbox.eventsOf (pid);
    EXPECT_TRUE (events.contains ("quit requested")) << events.joinIntoString ("\n");
    const auto steps = shutdownSteps (events);
    for (const auto& step : orderedShutdown)
        EXPECT_TRUE (steps.contains (step)) << step << "\n" << events.joinIntoString ("\n");
    EXPECT_EQ (steps.strings.getLast(), "shutdown: ending with 0");
}

TEST (OrvantideProcessWindows, TheFirstDiscoveryPassWritesTheProgramsPathIntoTheDataRoot)
{
    const ProgramRunTurn turn;
    ASSERT_TRUE (turn.isHeld());
    const Sandbox sandbox;

    LaunchedProgram program;
    ASSERT_TRUE (program.started);
    const auto pid = sandbox.waitForEvent ("ready");
    ASSERT_GT (pid, 0) << "Orvantide.exe did not start";

    const auto helperFile = sandbox.dataRoot().getChildFile ("helper-app.txt");
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (! helperFile.existsAsFile() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (50ms);
    ASSERT_TRUE (helperFile.existsAsFile()) << "no discovery pass finished";
    EXPECT_TRUE (readShared (helperFile).endsWithIgnoreCase ("Orvantide.exe")) << readShared (helperFile);
    EXPECT_TRUE (juce::File::isAbsolutePath (readShared (helperFile)));

    askToQuitAsTheSessionEnds (pid);
    EXPECT_EQ (program.waitForExit(), std::optional<int> (0));
}

TEST (OrvantideProcessWindows, ASecondLaunchByAPersonBringsTheRunningWindowForward)
{
    const ProgramRunTurn turn;
    ASSERT_TRUE (turn.isHeld());
    const Sandbox sandbox;
    // Not the first run: the window starts hidden.
    ASSERT_TRUE (sandbox.settingsFolder().getChildFile ("setup-window-shown.txt").create().wasOk());

    LaunchedProgram first;
    ASSERT_TRUE (first.started);
    const auto firstPid = sandbox.waitForEvent ("ready");
    ASSERT_GT (firstPid, 0) << "Orvantide.exe did not start";
    EXPECT_EQ (wideVisibleWindows (firstPid), 0) << "started by a program: no window";

    LaunchedProgram second ({ "--opened-by-person" });
    EXPECT_EQ (second.waitForExit (20s), std::optional<int> (0));

    int shown = 0;
    for (int i = 0; i < 200 && shown == 0; ++i)
    {
        std::this_thread::sleep_for (50ms);
        shown = wideVisibleWindows (firstPid);
    }
    EXPECT_GT (shown, 0) << "the running instance shows its main window";
    EXPECT_TRUE (first.child.isRunning());

    askToQuitAsTheSessionEnds (firstPid);
    EXPECT_EQ (first.waitForExit(), std::optional<int> (0));
}
