// Process-level tests: the built program is started (under the test run's X display) with a
// home and a runtime folder of its own, so that it meets no other instance and no real user
// folder. Every wait is bounded and every process started here is ended by its id.

#include "app/TestHooks.h"
#include "sim/SimBridge.h"
#include "sim/SimLease.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace orvantide::app;

// The POSIX table of NAME=value strings of this process, ended by a null pointer.
extern char** environ;

using namespace std::chrono_literals;

namespace
{
// One line of the events file: a process id, a space and the text. The line "4711 ready 4711"
// becomes pid 4711 and text "ready 4711".
struct Event
{
    int pid;
    juce::String text;
};

/** A private home, runtime folder and events file for the program's runs. */
class Sandbox
{
public:
    Sandbox()
    {
        home.createDirectory();
        // The XDG rules want a runtime folder that only its owner can enter, hence the mode 0700
        // set next.
        runtime.createDirectory();
        ::chmod (runtime.getFullPathName().toRawUTF8(), 0700);
    }

    // Starts from this process's own environment, so that DISPLAY and the port settings carry
    // over, then sets the private paths and adds the caller's extras last.
    std::vector<std::string> environment (const std::vector<std::string>& extra) const
    {
        // The XDG config, data and cache names get no new value, so a program falls back to places
        // below the private HOME, such as .config, where settingsFolder() looks. The restart
        // variable is dropped too, so a value set outside cannot arm a restart; a test that wants
        // one passes it as an extra.
        const juce::StringArray dropped{ "HOME",
                                         "XDG_RUNTIME_DIR",
                                         "XDG_CONFIG_HOME",
                                         "XDG_DATA_HOME",
                                         "XDG_CACHE_HOME",
                                         "ORVANTIDE_TEST_EVENTS_FILE",
                                         "ORVANTIDE_TEST_RESTART_AFTER_MS",
                                         "ORVANTIDE_UPDATE_MANIFEST_URL" };
        std::vector<std::string> result;
        // The name is compared whole, up to the first "=": HOME=/x is dropped, while HOMEPAGE=/x
        // stays.
        for (char** entry = environ; *entry != nullptr; ++entry)
            if (! dropped.contains (juce::String (*entry).upToFirstOccurrenceOf ("=", false, false)))
                result.emplace_back (*entry);

        result.push_back ("HOME=" + home.getFullPathName().toStdString());
        result.push_back ("XDG_RUNTIME_DIR=" + runtime.getFullPathName().toStdString());
        result.push_back ("ORVANTIDE_TEST_EVENTS_FILE=" + eventsFile.getFullPathName().toStdString());
        result.insert (result.end(), extra.begin(), extra.end());
        return result;
    }

    // Reads the file afresh at each call and gives the lines of all runs in this sandbox, in the
    // order they stand. Before the first event there is no file, which reads as empty text and
    // gives an empty list.
    std::vector<Event> events() const
    {
        std::vector<Event> result;
        for (const auto& line : juce::StringArray::fromLines (eventsFile.loadFileAsString()))
            if (line.isNotEmpty())
                result.push_back ({ line.upToFirstOccurrenceOf (" ", false, false).getIntValue(),
                                    line.fromFirstOccurrenceOf (" ", false, false) });
        return result;
    }

    juce::StringArray eventsOf (int pid) const
    {
        juce::StringArray texts;
        for (const auto& event : events())
            if (event.pid == pid)
                texts.add (event.text);
        return texts;
    }

    /** Waits until some process reports the text; its pid, or 0 when none did in time. */
    int
    waitForEvent (const juce::String& text, int notFromPid = 0, std::chrono::milliseconds limit = 20s) const
    {
        // The text is matched as a prefix and the first match in the file wins, which can be a
        // line of an earlier run. A test that starts the program twice therefore passes the
        // earlier id in notFromPid or puts the new id into the text. The default 0 is no program's
        // id and excludes none.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline)
        {
            for (const auto& event : events())
                if (event.text.startsWith (text) && event.pid != notFromPid)
                    return event.pid;
            std::this_thread::sleep_for (20ms);
        }
        return 0;
    }

    juce::File settingsFolder() const { return home.getChildFile (".config/Orvantide"); }
    juce::File homeFolder() const { return home; }
    juce::File scratch() const { return root.getChildFile ("scratch"); }
    // Launches in one sandbox need different run numbers if their output is to be kept, as each
    // launch empties its file first.
    juce::File outputFile (int run) const
    {
        return root.getChildFile ("output-" + juce::String (run) + ".txt");
    }

private:
    // The order of these members matters: root is made from folder, and the three paths below it
    // from root, so each must come after its source.
    orvtest::TemporaryFolder folder;
    juce::File root{ folder.path() };
    juce::File home = root.getChildFile ("home");
    juce::File runtime = root.getChildFile ("run");
    juce::File eventsFile = root.getChildFile ("events.txt");
};

/** Waits (bounded) for a child; its exit code, minus the signal number when a signal ended
    it, or nothing when it did not end in time. */
std::optional<int> waitForExit (pid_t pid, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline)
    {
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child still runs, which keeps the time limit in
        // force. An exit with 0 gives 0 and an end by SIGTERM, number 15, gives -15, so the two
        // cannot be confused.
        const auto result = ::waitpid (pid, &status, WNOHANG);
        if (result == pid)
            return WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
        // The process is no child of this one or was collected before, so waiting longer would not
        // help.
        if (result < 0)
            return std::nullopt;
        std::this_thread::sleep_for (10ms);
    }
    return std::nullopt;
}

/** One run of the program, ended by its id when the test leaves it running. */
class LaunchedProgram
{
public:
    LaunchedProgram (const Sandbox& sandbox,
                     int runNumber,
                     std::vector<std::string> arguments,
                     std::vector<std::string> extraEnvironment = {})
        : LaunchedProgram (ORV_PROGRAM_PATH,
                           sandbox,
                           runNumber,
                           std::move (arguments),
                           std::move (extraEnvironment))
    {
    }

    /** A run of the program file at the given path (a copy of the built program). */
    LaunchedProgram (const std::string& program,
                     const Sandbox& sandbox,
                     int runNumber,
                     std::vector<std::string> arguments,
                     std::vector<std::string> extraEnvironment = {})
    {
        // Everything that allocates is done before the fork. argv and envp only point into command
        // and environment, so neither may change once the pointers are taken.
        std::vector<std::string> command{ program };
        command.insert (command.end(), arguments.begin(), arguments.end());
        const auto environment = sandbox.environment (extraEnvironment);
        const auto output = sandbox.outputFile (runNumber).getFullPathName().toStdString();

        std::vector<char*> argv, envp;
        for (auto& a : command)
            argv.push_back (a.data());
        // execve finds the end of each list by its null pointer.
        argv.push_back (nullptr);
        for (auto& e : environment)
            envp.push_back (const_cast<char*> (e.c_str()));
        envp.push_back (nullptr);

        // fork gives 0 in the child and the child's id in the parent. If it fails, pid is -1, and
        // waitForExit() and endNow() then have nothing to do.
        pid = startedPid = ::fork();
        if (pid == 0)
        {
            // Up to execve the child makes plain system calls only, as another thread of the test
            // run may have held a lock, such as the allocator's, at the moment of the fork. Both
            // output streams go to one file. If the program cannot be started, _exit ends the
            // child with 127 without running the test run's own exit handlers.
            const int out = ::open (output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out >= 0)
            {
                ::dup2 (out, 1);
                ::dup2 (out, 2);
            }
            ::execve (argv[0], argv.data(), envp.data());
            ::_exit (127);
        }
    }

    // Locals are destroyed in reverse order, so a program declared after its Sandbox is ended
    // before the sandbox goes away.
    ~LaunchedProgram() { endNow(); }

    // Can be called again: once the process is collected, the stored code comes back at once. When
    // the time runs out the result is empty and pid is kept, so that a later call or the
    // destructor can still act on the process.
    std::optional<int> waitForExit (std::chrono::milliseconds limit = 20s)
    {
        if (pid <= 0)
            return exitCode;
        // The leading :: picks the free function, which this member's name would otherwise hide.
        if (auto code = ::waitForExit (pid, limit))
        {
            exitCode = code;
            // The system may give the id to another process once the child is collected, so it is
            // forgotten here.
            pid = -1;
        }
        return exitCode;
    }

    bool isRunning() const { return pid > 0 && ::kill (pid, 0) == 0; }
    void signal (int number) const { ::kill (pid, number); }
    // Still names the run after its end, which the tests need to look up its events.
    int id() const { return startedPid; }

    // SIGKILL cannot be caught, so the program writes no shutdown events on this path. The wait
    // afterwards collects the child, and exitCode stays empty because the program did not end by
    // itself.
    void endNow()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGKILL);
            ::waitForExit (pid, 10s);
            pid = -1;
        }
    }

private:
    pid_t pid = -1;        // while the run is not yet collected
    pid_t startedPid = -1; // for good
    std::optional<int> exitCode;
};

bool hasDisplay() { return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty(); }

// The full sequence of a normal quit: seven TELVA steps, which are logged with timings, and five
// plain ones around them. The timings are left out here, so logged lines must be trimmed before
// they are compared. A step added, renamed or moved in the program has to be changed here as well.
const juce::StringArray orderedShutdown{
    "shutdown: about window deleted",          "TELVA shutdown: KIVO runtime released",
    "TELVA shutdown: Live script port closed", "TELVA shutdown: device lease stopped",
    "TELVA shutdown: bridge stopped",          "TELVA shutdown: scanner stopped",
    "TELVA shutdown: editor closed",           "TELVA shutdown: ARA closed and plugin destroyed",
    "shutdown: main window deleted",           "shutdown: tray deleted",
    "shutdown: look-and-feel cleared",         "shutdown: ending with 0",
};

/** The shutdown lines of one process without their timings. */
juce::StringArray shutdownLines (const juce::StringArray& events)
{
    juce::StringArray lines;
    // The first cut removes everything from " ms; total" on, the second the number before it:
    // "TELVA shutdown: bridge stopped 1.2 ms; total 3.4 ms" becomes "TELVA shutdown: bridge
    // stopped". Plain shutdown lines carry no timing and pass unchanged.
    for (auto line : events)
        if (line.startsWith ("shutdown: ") || line.startsWith ("TELVA shutdown: "))
            lines.add (line.startsWith ("TELVA") ? line.upToLastOccurrenceOf (" ms; total", false, false)
                                                       .upToLastOccurrenceOf (" ", false, false)
                                                 : line);
    return lines;
}
} // namespace

// GTEST_SKIP returns from the function it stands in, so this belongs in the test body itself and
// not in a helper.
#define SKIP_WITHOUT_DISPLAY() \
    if (! hasDisplay())        \
    GTEST_SKIP() << "needs an X display (make test runs the tests under Xvfb)"

TEST (OrvantideProcess, ASecondWindowedLaunchEndsAtOnceAndTheFirstStays)
{
    SKIP_WITHOUT_DISPLAY();
    Sandbox sandbox;
    // Both launches share one sandbox, which lets the second one find the first. The first must be
    // ready before the second starts, or it would not be settled which of them is the running
    // instance.
    LaunchedProgram first (sandbox, 1, {});
    ASSERT_EQ (sandbox.waitForEvent ("ready"), first.id());

    LaunchedProgram second (sandbox, 2, { "--opened-by-person" });
    EXPECT_EQ (second.waitForExit (10s), std::optional<int> (0));
    EXPECT_FALSE (sandbox.eventsOf (second.id()).contains ("ready " + juce::String (second.id())))
        << "the second launch must not initialise";

    // The text names the second launch's argument, but the id in front must be the first one's, as
    // the receiving instance reports the event.
    EXPECT_EQ (sandbox.waitForEvent ("another instance: --opened-by-person"), first.id())
        << "the running instance receives the hand-over";
    EXPECT_TRUE (first.isRunning());

    first.signal (SIGTERM);
    EXPECT_EQ (first.waitForExit(), std::optional<int> (0));
}

TEST (OrvantideProcess, AQuitSignalTearsEverythingDownInOrder)
{
    SKIP_WITHOUT_DISPLAY();
    // A fresh sandbox for each signal keeps the two runs' events apart. Exit code 0 shows that the
    // program handled the signal; its default action would give -15 for SIGTERM or -2 for SIGINT.
    for (const int quitSignal : { SIGTERM, SIGINT })
    {
        Sandbox sandbox;
        LaunchedProgram program (sandbox, 1, {});
        ASSERT_EQ (sandbox.waitForEvent ("ready"), program.id());

        program.signal (quitSignal);
        EXPECT_EQ (program.waitForExit(), std::optional<int> (0)) << "signal " << quitSignal;

        const auto events = sandbox.eventsOf (program.id());
        EXPECT_TRUE (events.contains ("quit requested"));
        // The lists are compared whole, so a missing, repeated or additional step fails the test
        // just as a wrong order does.
        EXPECT_EQ (shutdownLines (events), orderedShutdown) << events.joinIntoString ("\n");
    }
}

TEST (OrvantideProcess, WithNoAlignerInstalledTheBuiltInEngineServesDubOptionsAndShutdownLogsItsSteps)
{
    SKIP_WITHOUT_DISPLAY();
    Sandbox sandbox;
    LaunchedProgram program (sandbox, 1, {});
    ASSERT_EQ (sandbox.waitForEvent ("ready"), program.id());

    // The end of the first discovery pass writes the program's path for the device in Live.
    const auto helperFile = sandbox.homeFolder().getChildFile ("Music/Orvantide/helper-app.txt");
    // Discovery may finish well after "ready", so the file gets a limit of its own.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (! helperFile.existsAsFile() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (50ms);
    ASSERT_TRUE (helperFile.existsAsFile()) << "no discovery pass finished";
    EXPECT_EQ (helperFile.loadFileAsString(), juce::File (ORV_PROGRAM_PATH).getFullPathName());

    const auto ports = testhooks::linkPorts();
    orvsim::LeaseDevice device ("process-test-device", ports.lease);
    std::optional<juce::var> leaseAnswer;
    // Each round sends the claim anew and waits up to 1 s, which gives the port about 10 s in all.
    // The claim comes before the requests because they carry device.owner().
    for (int attempt = 0; attempt < 10 && ! leaseAnswer.has_value(); ++attempt)
    {
        device.claim();
        leaseAnswer = device.waitForAnswer (1s);
    }
    ASSERT_TRUE (leaseAnswer.has_value()) << "the lease port did not answer";

    orvsim::UdpEndpoint liveSide;
    // The lifecycle id is left empty, as the test does not know it yet. The answer to this ping
    // brings it, and the dubOptions request sends it back.
    liveSide.send (
        ports.request,
        orvsim::request::plain (orvsim::deviceRequestText ("ping", "bb-ping", "", device.owner())));
    const auto ping = liveSide.waitForId ("bb-ping", 5s);
    ASSERT_TRUE (ping.has_value());
    const auto runtimeLifecycle = (*ping)["runtimeLifecycleId"].toString().toStdString();
    ASSERT_FALSE (runtimeLifecycle.empty());

    liveSide.send (ports.request,
                   orvsim::request::plain (orvsim::deviceRequestText (
                       "dubOptions", "bb-dubs", runtimeLifecycle, device.owner())));
    const auto options = liveSide.waitForId ("bb-dubs", 5s);
    ASSERT_TRUE (options.has_value());
    EXPECT_TRUE ((bool) (*options)["ok"]) << juce::JSON::toString (*options);
    EXPECT_TRUE ((bool) (*options)["multiDubAvailable"]);
    EXPECT_EQ ((int) (*options)["maxDubs"], 8);
    EXPECT_TRUE ((bool) (*options)["alignBuiltIn"]);

    device.stopRenewing();
    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit(), std::optional<int> (0));

    // The timing lines reach standard error, in their order.
    juce::StringArray timed;
    // The output file holds standard output and standard error together, so other lines are passed
    // over. These are the raw lines, and their timings are checked before they are trimmed.
    for (const auto& line : juce::StringArray::fromLines (sandbox.outputFile (1).loadFileAsString()))
        if (line.startsWith ("TELVA shutdown: "))
        {
            // Each "?" stands for exactly one character, so both times need a single decimal: "1.2
            // ms" matches and "1.23 ms" does not.
            EXPECT_TRUE (line.matchesWildcard ("TELVA shutdown: * *.? ms; total *.? ms", false)) << line;
            timed.add (line.upToLastOccurrenceOf (" ms; total", false, false)
                           .upToLastOccurrenceOf (" ", false, false));
        }

    // Only the TELVA lines were gathered above, so the five plain steps are left out of the
    // expected list too.
    juce::StringArray expected;
    for (const auto& line : orderedShutdown)
        if (line.startsWith ("TELVA shutdown: "))
            expected.add (line);
    EXPECT_EQ (timed, expected);
}

TEST (OrvantideProcess, ARequestedRestartBringsTheProgramBack)
{
    SKIP_WITHOUT_DISPLAY();
    // The restarted program is a child of the waiter, which becomes ours when the old program ends.
    ASSERT_EQ (::prctl (PR_SET_CHILD_SUBREAPER, 1), 0);

    Sandbox sandbox;
    // Sandbox drops this variable from the inherited environment, and no other launch in these
    // tests passes it.
    LaunchedProgram old (sandbox, 1, {}, { "ORVANTIDE_TEST_RESTART_AFTER_MS=300" });
    ASSERT_EQ (sandbox.waitForEvent ("ready"), old.id());
    EXPECT_EQ (old.waitForExit(), std::optional<int> (0));

    const auto oldEvents = sandbox.eventsOf (old.id());
    EXPECT_TRUE (oldEvents.contains ("shutdown: restart started")) << oldEvents.joinIntoString ("\n");
    // The new program is started late in the shutdown, when the interface is already gone, but
    // before the closing line of the old one.
    EXPECT_LT (oldEvents.indexOf ("shutdown: look-and-feel cleared"),
               oldEvents.indexOf ("shutdown: restart started"));
    EXPECT_EQ (oldEvents.strings.getLast(), "shutdown: ending with 0");

    // The old program's "ready" line still stands in the file ahead of the new one, so its id has
    // to be excluded.
    const int restarted = sandbox.waitForEvent ("ready", old.id());
    ASSERT_GT (restarted, 0) << "the program did not come back";
    EXPECT_NE (restarted, old.id());

    // It runs as the one instance, and does not restart again: the old one armed its restart
    // before it said it was ready, the new one did not.
    EXPECT_TRUE (oldEvents.contains ("test restart armed")) << oldEvents.joinIntoString ("\n");
    EXPECT_FALSE (sandbox.eventsOf (restarted).contains ("test restart armed"));
    // Signal 0 delivers nothing and only asks whether the process exists.
    EXPECT_EQ (::kill (restarted, 0), 0);
    ::kill (restarted, SIGTERM);
    // No LaunchedProgram holds this process, so the free function collects it. That works because
    // the subreaper setting made it a child of the test process; otherwise waitpid would fail and
    // the result would be empty.
    EXPECT_EQ (waitForExit (restarted, 20s), std::optional<int> (0));
    EXPECT_FALSE (sandbox.eventsOf (restarted).contains ("shutdown: restart started"));
}

TEST (OrvantideProcess, AnInstallerRunRunsBesideARunningInstance)
{
    SKIP_WITHOUT_DISPLAY();
    Sandbox sandbox;
    LaunchedProgram running (sandbox, 1, {});
    ASSERT_EQ (sandbox.waitForEvent ("ready"), running.id());

    LaunchedProgram installer (sandbox, 2, { "--quiet", "--install-device" });
    EXPECT_EQ (installer.waitForExit (10s), std::optional<int> (0))
        << "the device file ships beside the program";
    // StringArray::contains compares whole entries, so the lines are joined first to find the word
    // anywhere, as in "ready 4711".
    EXPECT_FALSE (sandbox.eventsOf (installer.id()).joinIntoString ("\n").contains ("ready"));
    EXPECT_FALSE (sandbox.eventsOf (running.id()).joinIntoString ("\n").contains ("another instance"))
        << "an installer run is no second instance";
    EXPECT_TRUE (running.isRunning());
    EXPECT_TRUE (
        sandbox.homeFolder()
            .getChildFile (
                "Documents/Ableton/User Library/Presets/Audio Effects/Max Audio Effect/Orvantide.amxd")
            .existsAsFile())
        << "without a Library.cfg the User Library is the one in Documents";

    running.signal (SIGTERM);
    EXPECT_EQ (running.waitForExit(), std::optional<int> (0));
}

TEST (OrvantideProcess, TheInstallerFollowsLiveLibraryCfgAndWithoutTheDeviceChangesNothing)
{
    // This test has no display check, as the installer runs are expected to work without one.
    Sandbox sandbox;
    const auto home = sandbox.homeFolder();
    const auto libraries = home.getChildFile ("Libraries");
    libraries.createDirectory();
    const auto preferences = home.getChildFile (".config/Ableton/Live 12.1/Preferences");
    preferences.createDirectory();
    // ProjectPath names the parent folder and ProjectName the library inside it, so the installer
    // has to write below "Libraries/My Library".
    preferences.getChildFile ("Library.cfg")
        .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\" "
                          "?>\n<Ableton><ContentLibrary><UserLibrary><LibraryProject>"
                          "<ProjectPath Value=\""
                          + libraries.getFullPathName()
                          + "\" /><ProjectName Value=\"My Library\" />"
                            "</LibraryProject></UserLibrary></ContentLibrary></Ableton>\n");

    LaunchedProgram installer (sandbox, 1, { "--install-device" });
    EXPECT_EQ (installer.waitForExit (10s), std::optional<int> (0));

    const auto library = libraries.getChildFile ("My Library");
    EXPECT_TRUE (
        library.getChildFile ("Presets/Audio Effects/Max Audio Effect/Orvantide.amxd").existsAsFile());
    EXPECT_TRUE (library.getChildFile ("Remote Scripts/orvantide/__init__.py").existsAsFile());
    // Documents holds the library that is used when no Library.cfg is found, so its absence shows
    // that the configured one was taken instead.
    EXPECT_FALSE (home.getChildFile ("Documents").exists());
    EXPECT_EQ (home.getChildFile ("Music/Orvantide/helper-app.txt").loadFileAsString(),
               juce::File (ORV_PROGRAM_PATH).getFullPathName());

    // A copy of the program with nothing beside it.
    const auto alone = sandbox.scratch().getChildFile ("Orvantide");
    sandbox.scratch().createDirectory();
    ASSERT_TRUE (juce::File (ORV_PROGRAM_PATH).copyFileTo (alone));
    // execve refuses a file without the execute bit, and the run would then end with 127 instead
    // of the program's own code.
    alone.setExecutePermission (true);
    // What the first run installed is removed, as files already in place would hide that the
    // second run wrote them again.
    library.deleteRecursively();
    home.getChildFile ("Music").deleteRecursively();

    // Lists the paths below home, subfolders included. The program copy, the output files and the
    // events file lie beside home, so the run itself does not disturb the list. It is sorted
    // because the file system promises no order. Only names are compared, not contents.
    const auto listing = [&]
    {
        juce::StringArray paths;
        for (const auto& file : home.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
            paths.add (file.getFullPathName());
        paths.sort (false);
        return paths;
    };
    const auto before = listing();

    LaunchedProgram withoutDevice (alone.getFullPathName().toStdString(), sandbox, 2, { "--install-device" });
    EXPECT_EQ (withoutDevice.waitForExit (10s), std::optional<int> (1));
    EXPECT_EQ (listing(), before) << "nothing is created";
}

TEST (OrvantideProcess, ASecondLaunchByAPersonBringsTheRunningWindowForward)
{
    SKIP_WITHOUT_DISPLAY();
    Sandbox sandbox;
    // Not the first run: the window starts hidden.
    sandbox.settingsFolder().getChildFile ("setup-window-shown.txt").create();

    LaunchedProgram first (sandbox, 1, {});
    ASSERT_EQ (sandbox.waitForEvent ("ready"), first.id());

    // The program's visible windows at least as wide as the main window's smallest size (the
    // tray icon is a visible 1 x 1 window of its own on a desktop without a notification area).
    const auto visibleWindows = [&]
    {
        // xdotool prints a line such as "Geometry: 920x600" for a match. getIntValue() reads the
        // leading digits, so this one gives 920 and is kept, while 1x1 gives 1 and is dropped.
        // --all asks for the process id and the name to match together, and %@ hands every window
        // found to getwindowgeometry.
        juce::ChildProcess search;
        // If xdotool cannot be started, the text returned is not empty, so the checks for "no
        // window" fail instead of passing unnoticed.
        if (! search.start (juce::StringArray{ "xdotool",
                                               "search",
                                               "--all",
                                               "--onlyvisible",
                                               "--pid",
                                               juce::String (first.id()),
                                               "--name",
                                               "^Orvantide$",
                                               "getwindowgeometry",
                                               "%@" }))
            return juce::String ("xdotool failed");
        juce::String wide;
        for (const auto& line : juce::StringArray::fromLines (search.readAllProcessOutput()))
            if (line.trim().startsWith ("Geometry:")
                && line.fromFirstOccurrenceOf (":", false, false).trim().getIntValue() >= 920)
                wide << line.trim() << "\n";
        return wide;
    };
    EXPECT_EQ (visibleWindows(), "") << "started by a program: no window";

    // The run number only names the output file, so using 3 before 2 has no effect.
    LaunchedProgram byProgram (sandbox, 3, {});
    EXPECT_EQ (byProgram.waitForExit (10s), std::optional<int> (0));
    // Waits until the running instance has dealt with the launch. A look at the windows any sooner
    // could find none merely because nothing had happened yet.
    EXPECT_GT (sandbox.waitForEvent ("another instance handled", byProgram.id()), 0);
    EXPECT_EQ (visibleWindows(), "") << "a second launch by a program leaves the window hidden";

    LaunchedProgram second (sandbox, 2, { "--opened-by-person" });
    EXPECT_EQ (second.waitForExit (10s), std::optional<int> (0));

    juce::String shown;
    // 200 rounds of 50 ms give the window at least 10 s to appear.
    for (int i = 0; i < 200 && shown.isEmpty(); ++i)
    {
        std::this_thread::sleep_for (50ms);
        shown = visibleWindows();
    }
    EXPECT_TRUE (shown.isNotEmpty()) << "the running instance shows its main window";
    EXPECT_TRUE (first.isRunning());

    first.signal (SIGTERM);
    EXPECT_EQ (first.waitForExit(), std::optional<int> (0));
}

TEST (OrvantideProcess, MakeRunShowsTheWindowAtEveryStartAndSaysHowToStop)
{
    SKIP_WITHOUT_DISPLAY();
    Sandbox sandbox;

    // The first start and a later one (after the setup window was shown once).
    int previous = 0;
    for (int run = 1; run <= 2; ++run)
    {
        // The script is what gets started here, with the program's path as its argument.
        LaunchedProgram program (ORV_RUN_SCRIPT, sandbox, run, { ORV_PROGRAM_PATH });
        // The "ready" event must carry the id of the process that began as the script, so the
        // program has to take over that process and not run as its child. This also lets the
        // signal below reach the program directly. previous excludes the first run, whose line is
        // still in the file during the second.
        ASSERT_EQ (sandbox.waitForEvent ("ready", previous), program.id()) << "run " << run;
        previous = program.id();

        juce::String shown;
        for (int i = 0; i < 200 && shown.isEmpty(); ++i)
        {
            juce::ChildProcess search;
            if (search.start (juce::StringArray{ "xdotool",
                                                 "search",
                                                 "--all",
                                                 "--onlyvisible",
                                                 "--pid",
                                                 juce::String (program.id()),
                                                 "--name",
                                                 "^Orvantide$" }))
                shown = search.readAllProcessOutput().trim();
            if (shown.isEmpty())
                std::this_thread::sleep_for (50ms);
        }
        EXPECT_TRUE (shown.isNotEmpty()) << "run " << run << " shows no window";

        // The hint has to be the very first line, so nothing may be printed ahead of it.
        const auto printed = juce::StringArray::fromLines (sandbox.outputFile (run).loadFileAsString());
        ASSERT_FALSE (printed.isEmpty());
        EXPECT_TRUE (printed[0].contains ("Orvantide is running")) << printed[0];
        EXPECT_TRUE (printed[0].contains ("Ctrl+C")) << printed[0];

        // SIGINT is what Ctrl+C sends in a terminal, so this tries the way to stop that the hint
        // describes.
        program.signal (SIGINT);
        EXPECT_EQ (program.waitForExit(), std::optional<int> (0)) << "run " << run;
    }
}

TEST (OrvantideProcess, TheSetupWindowMarkerIsWrittenOnTheFirstRunOnly)
{
    SKIP_WITHOUT_DISPLAY();
    Sandbox sandbox;
    const auto marker = sandbox.settingsFolder().getChildFile ("setup-window-shown.txt");

    juce::String firstStamp;
    {
        LaunchedProgram program (sandbox, 1, {});
        ASSERT_EQ (sandbox.waitForEvent ("ready"), program.id());
        // There is no further wait after "ready", so the program has to write the marker before it
        // reports that event.
        ASSERT_TRUE (marker.existsAsFile());
        firstStamp = marker.loadFileAsString();
        program.signal (SIGTERM);
        ASSERT_EQ (program.waitForExit(), std::optional<int> (0));
    }

    // A marker written again would carry a later time.
    const auto stampTime = juce::Time::fromISO8601 (firstStamp);
    // The clock must have moved past the stamp, or a marker rewritten within the same instant
    // would hold equal text and go unnoticed.
    ASSERT_TRUE (orvtest::waitUntil ([&] { return juce::Time::getCurrentTime() > stampTime; }));
    LaunchedProgram again (sandbox, 2, {});
    // The id in the text keeps the first run's "ready" line from matching.
    ASSERT_GT (sandbox.waitForEvent ("ready " + juce::String (again.id())), 0);
    EXPECT_EQ (marker.loadFileAsString(), firstStamp);
    again.signal (SIGTERM);
    EXPECT_EQ (again.waitForExit(), std::optional<int> (0));
}

TEST (OrvantideProcess, TheFirstStartScansThePlugInsAndTheSecondIsServedFromTheCache)
{
    SKIP_WITHOUT_DISPLAY();
    const juce::File systemBundles ("/usr/lib/vst3");

    if (! systemBundles.isDirectory())
        GTEST_SKIP() << "no VST3 bundles installed on this machine";

    Sandbox sandbox;
    const auto vst3 = sandbox.homeFolder().getChildFile (".vst3");
    vst3.createDirectory();

    // A VST3 bundle is a folder here, so the search is for directories, on the top level only.
    for (const auto& bundle : systemBundles.findChildFiles (juce::File::findDirectories, false, "*.vst3"))
        bundle.copyDirectoryTo (vst3.getChildFile (bundle.getFileName()));

    for (const auto* name : { "VocAlign", "Vovious", "Noisy Editor" })
        juce::File (ORV_CATALOG_VST3_FOLDER)
            .getChildFile (juce::String (name) + ".vst3")
            .copyDirectoryTo (vst3.getChildFile (juce::String (name) + ".vst3"));

    const auto cache = sandbox.settingsFolder().getChildFile ("discovery-cache.json");
    const auto editors = sandbox.settingsFolder().getChildFile ("ara-editors.json");
    juce::Time cacheWritten, editorsWritten;
    {
        LaunchedProgram program (sandbox, 1, {});
        // A full scan can take longer than the default 20 s. Both files are read right after this
        // event, so they must be written before it is reported.
        ASSERT_EQ (sandbox.waitForEvent ("plug-in scan: scanned", 0, 60s), program.id());
        EXPECT_TRUE (cache.existsAsFile());
        EXPECT_TRUE (editors.loadFileAsString().contains ("\"Noisy Editor\""));
        EXPECT_TRUE (cache.loadFileAsString().contains ("\"integration.vovious.vovious.vst3\""));
        // The times are taken before the quit, so a write during the first run's shutdown would
        // also show up as a difference at the end.
        cacheWritten = cache.getLastModificationTime();
        editorsWritten = editors.getLastModificationTime();
        program.signal (SIGTERM);
        ASSERT_EQ (program.waitForExit(), std::optional<int> (0));
    }

    LaunchedProgram again (sandbox, 2, {});
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    juce::StringArray lines;

    // Either scan result ends the loop. A second full scan thus fails the check below as soon as
    // it is reported, with the lines shown, and not only after 60 s.
    while (std::chrono::steady_clock::now() < deadline
           && ! lines.joinIntoString ("\n").contains ("plug-in scan: "))
    {
        std::this_thread::sleep_for (20ms);
        lines = sandbox.eventsOf (again.id());
    }

    EXPECT_TRUE (lines.contains ("plug-in scan: from the cache")) << lines.joinIntoString ("\n");
    // Equal times show that a start served from the cache writes neither file again.
    EXPECT_EQ (cache.getLastModificationTime(), cacheWritten);
    EXPECT_EQ (editors.getLastModificationTime(), editorsWritten);
    again.signal (SIGTERM);
    EXPECT_EQ (again.waitForExit(), std::optional<int> (0));
}

TEST (OrvantideProcess, HostileFilesInAPlugInBundleNeitherStopTheScanNorTheQuit)
{
    SKIP_WITHOUT_DISPLAY();

    // A FIFO as a catalogue bundle's Info.plist blocked discovery for ever, and so the quit; a
    // moduleinfo.json of 300,000 nested "[" brought every start down during the editor search.
    const std::function<void (const juce::File&)> plants[] = {
        [] (const juce::File& bundle)
        {
            // mkfifo fails when the path exists, so the bundle's own file goes first. Opening a
            // FIFO for reading waits until someone opens it for writing, which nothing in this
            // test does.
            const auto plist = bundle.getChildFile ("Contents/Info.plist");
            plist.deleteFile();
            ASSERT_EQ (::mkfifo (plist.getFullPathName().toRawUTF8(), 0600), 0);
        },
        [] (const juce::File& bundle)
        {
            const auto moduleInfo = bundle.getChildFile ("Contents/Resources/moduleinfo.json");
            moduleInfo.getParentDirectory().createDirectory();
            ASSERT_TRUE (moduleInfo.replaceWithText (juce::String::repeatedString ("[", 300000)));
        },
    };
    // The index pairs each bundle with the plant at the same place above, so the two lists must
    // keep the same order and length.
    const char* const bundleNames[] = { "Vovious", "Noisy Editor" };

    for (int i = 0; i < 2; ++i)
    {
        Sandbox sandbox;
        const auto bundle = sandbox.homeFolder().getChildFile (".vst3").getChildFile (
            juce::String (bundleNames[i]) + ".vst3");
        bundle.getParentDirectory().createDirectory();
        ASSERT_TRUE (juce::File (ORV_CATALOG_VST3_FOLDER)
                         .getChildFile (juce::String (bundleNames[i]) + ".vst3")
                         .copyDirectoryTo (bundle));
        // The file is planted in the sandbox's copy, which leaves the catalogue folder as it was.
        plants[i](bundle);

        // The second start meets what the first one left.
        int earlier = 0;

        for (int run = 1; run <= 2; ++run)
        {
            LaunchedProgram program (sandbox, run, {});
            // The prefix accepts a fresh scan as well as an answer from the cache, as this test
            // does not care which one a start uses. earlier leaves out the first run's line during
            // the second.
            ASSERT_EQ (sandbox.waitForEvent ("plug-in scan: ", earlier, 60s), program.id()) << bundleNames[i];
            EXPECT_TRUE (sandbox.settingsFolder().getChildFile ("ara-editors.json").existsAsFile());

            program.signal (SIGTERM);
            // A scan that blocks the quit would leave this empty after 20 s, and a crash would
            // give a negative signal number.
            ASSERT_EQ (program.waitForExit(), std::optional<int> (0)) << bundleNames[i] << ", run " << run;
            earlier = program.id();
        }
    }
}

TEST (OrvantideProcess, APingFromTheDeviceEnablesTheTrayAndCtrlShiftDOpensTheLog)
{
    SKIP_WITHOUT_DISPLAY();
    Sandbox sandbox;
    const auto ports = testhooks::linkPorts(); // the child inherits this run's port base

    // The first run shows its window, so that it can take the key.
    LaunchedProgram program (sandbox, 1, {});
    ASSERT_EQ (sandbox.waitForEvent ("ready"), program.id());

    orvsim::LeaseDevice device ("process-test-device", ports.lease);
    // The claim has to be answered before the ping is sent, because the tray check depends on a
    // ping from the device that holds the lease.
    device.claim();
    ASSERT_TRUE (device.waitForAnswer (10s).has_value());

    orvsim::UdpEndpoint liveSide;
    liveSide.send (ports.request,
                   orvsim::request::plain (orvsim::deviceRequestText ("ping", "p1", "", device.owner())));
    ASSERT_TRUE (liveSide.waitForId ("p1", 10s).has_value());
    EXPECT_EQ (sandbox.waitForEvent ("tray panel items: enabled"), program.id())
        << "a ping from the device holding the lease makes Live connected";

    juce::String windows;
    for (int i = 0; i < 200 && windows.isEmpty(); ++i)
    {
        juce::ChildProcess search;
        if (search.start (juce::StringArray{ "xdotool",
                                             "search",
                                             "--onlyvisible",
                                             "--pid",
                                             juce::String (program.id()),
                                             "--name",
                                             "^Orvantide$" }))
            windows = search.readAllProcessOutput().trim();
        if (windows.isEmpty())
            std::this_thread::sleep_for (50ms);
    }
    ASSERT_TRUE (windows.isNotEmpty()) << "the main window shows";

    // xdotool prints one window id per line, and more than one can match, as the tray icon may be
    // a window of its own, so each of them gets the keys. windowfocus stands first in the command
    // so that the window has the focus when they arrive.
    for (const auto& window : juce::StringArray::fromLines (windows))
    {
        juce::ChildProcess key;
        if (key.start (juce::StringArray{
                "xdotool", "windowfocus", window, "key", "--window", window, "ctrl+shift+d" }))
            key.waitForProcessToFinish (5000);
    }

    EXPECT_GT (sandbox.waitForEvent ("troubleshooting log: ", 0, 10s), 0) << "Ctrl+Shift+D opens the log";
    juce::String logWindow;
    // 100 rounds of 50 ms give the log window at least 5 s to appear after its event.
    for (int i = 0; i < 100 && logWindow.isEmpty(); ++i)
    {
        juce::ChildProcess search;
        // The ^ and $ ask for the exact title. For the same reason the earlier search for
        // "^Orvantide$" does not take this window for the main one.
        if (search.start (juce::StringArray{ "xdotool",
                                             "search",
                                             "--onlyvisible",
                                             "--pid",
                                             juce::String (program.id()),
                                             "--name",
                                             "^Orvantide - Troubleshooting log$" }))
            logWindow = search.readAllProcessOutput().trim();
        if (logWindow.isEmpty())
            std::this_thread::sleep_for (50ms);
    }
    EXPECT_TRUE (logWindow.isNotEmpty()) << "\"Orvantide - Troubleshooting log\" is on screen";

    // No problem was shown yet: the text is the runtime log, whose first line says where the
    // bridge listens.
    for (const auto& event : sandbox.eventsOf (program.id()))
    {
        // The part after the prefix is the log's first line. With a request port of 5000 it would
        // have to end in ":5000", so the test also proves that the program took over this run's
        // ports.
        if (event.startsWith ("troubleshooting log: "))
        {
            EXPECT_EQ (event,
                       "troubleshooting log: Live bridge listening on 127.0.0.1:"
                           + juce::String (ports.request));
        }
    }

    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit(), std::optional<int> (0));
}
