/*
 * Checks how a running Live is recognised, how the program tells who started it, and which window
 * lies under a point. The process tests fill a FakeProcessFinder with an id, a parent id and a
 * name for each process, so the outcome does not depend on what really runs on the machine. The
 * window search takes plain facts one window at a time and keeps its best match in a
 * ChildWindowSearch that is carried from call to call.
 */
#include "app/live/LiveLookup.h"
#include "app/ApplicationFocus.h"
#include "app/OpenedByPerson.h"
#include "fakes/FakeProcessFinder.h"

#include <gtest/gtest.h>

using namespace orvantide::app;

namespace
{
/** An executable name as this system lists it ("... .exe" on Windows). */
std::string listed (const std::string& name) { return name + orvantide::platform::executableSuffix(); }

juce::String listedName (const std::string& name) { return juce::String (listed (name)); }
} // namespace

TEST (LiveLookup, TheHeldLiveProcessIsCheckedFirstAndANewOneFoundAfterItEnds)
{
    orvtest::FakeProcessFinder processes;
    processes.add (1, 0, "init");
    processes.add (40, 1, listed ("Ableton Live 12 Suite"));
    LiveProcessWatch watch (processes);

    EXPECT_TRUE (watch.isLiveRunning());
    EXPECT_EQ (processes.snapshotsTaken, 1);
    EXPECT_TRUE (watch.isLiveRunning());
    EXPECT_EQ (processes.snapshotsTaken, 1) << "the held process answers without a snapshot";

    // The held process is gone, so the next question needs a second snapshot. It finds the new
    // process although its name is in lower case.
    processes.end (40);
    processes.add (77, 1, listed ("ableton live 11 lite"));
    EXPECT_TRUE (watch.isLiveRunning());
    EXPECT_EQ (processes.snapshotsTaken, 2);

    processes.end (77);
    EXPECT_FALSE (watch.isLiveRunning());

    // A snapshot that fails counts as Live not running.
    processes.snapshotFails = true;
    EXPECT_FALSE (watch.isLiveRunning());
}

TEST (LiveLookup, LiveIsNamedByItsProgramName)
{
    EXPECT_TRUE (LiveProcessWatch::isLiveExecutableName (listedName ("Ableton Live 12 Suite")));
    EXPECT_TRUE (LiveProcessWatch::isLiveExecutableName (listedName ("ABLETON LIVE 11")));
    // Sharing the first word is not enough, and neither is "Live" alone in the next check.
    EXPECT_FALSE (LiveProcessWatch::isLiveExecutableName (listedName ("Ableton Index")));
    EXPECT_FALSE (LiveProcessWatch::isLiveExecutableName (listedName ("Live")));

    // No Live is registered for ".als" files here: nothing to find or start.
    EXPECT_EQ (findLiveForSets(), juce::File());
    EXPECT_FALSE (isLiveRegisteredForSets());
    EXPECT_FALSE (launchLive());
}

TEST (LaunchOrigin, ThePersonsLaunchesAndTheProgramsOnes)
{
    orvtest::FakeProcessFinder processes;
    processes.ownId = 500;
    juce::String origin;

    struct Case
    {
        // Null leaves process 9 out of the list, so the program's parent id points to a process
        // that no longer exists.
        const char* parent;
        bool byPerson;
        // Null stands for "started by" and the parent's name, which depends on the system the test
        // runs on.
        const char* origin;
    };

#if JUCE_WINDOWS
    const char* const desktop = "explorer.exe";
#else
    const char* const desktop = "nautilus";
#endif

    for (const auto& c : { Case{ desktop, true, nullptr },
                           Case{ "bash", false, "started by bash" },
                           Case{ nullptr, false, "started by a program that has gone" } })
    {
        // Each case starts from an empty list; otherwise the parent of the case before would still
        // be found under id 9.
        processes.processes.clear();
        processes.add (500, 9, "Orvantide");
        if (c.parent != nullptr)
            processes.add (9, 1, c.parent);

        EXPECT_EQ (describeLaunchOrigin ("", origin, processes), c.byPerson) << origin;
        EXPECT_EQ (origin,
                   c.origin != nullptr ? juce::String (c.origin) : "started by " + juce::String (c.parent));
    }

    // The list still comes from the last case, where the parent has gone. The flag decides alone,
    // and it is found between other arguments.
    EXPECT_TRUE (describeLaunchOrigin ("a --opened-by-person b", origin, processes));
    EXPECT_EQ (origin, "started from the installer");

    processes.snapshotFails = true;
    EXPECT_FALSE (describeLaunchOrigin ("", origin, processes));
    // Without a snapshot the parent cannot be looked up, so the text is the same as for a parent
    // that has ended. It also replaces the text left by the call before.
    EXPECT_EQ (origin, "started by a program that has gone");
}

TEST (ApplicationFocus, TheSmallestJuceChildWindowUnderThePointIsFound)
{
    // Only the addresses of these variables matter: they serve as distinct window handles.
    int outer = 1, inner = 2, sameSize = 3, foreign = 4, hidden = 5;
    const auto facts = [] (void* window,
                           const char* className,
                           int left,
                           int top,
                           int right,
                           int bottom,
                           bool visible = true)
    { return ChildWindowFacts{ window, visible, className, true, left, top, right, bottom }; };

    ChildWindowSearch search;
    search.x = 50;
    search.y = 50;

    // The point is 50, 50. The inner window wins with 20 x 20 = 400 against 200 x 200 = 40000. The
    // two 10 x 10 windows would be smaller, but one has another class name and the other is
    // hidden.
    const ChildWindowFacts windows[] = {
        facts (&outer, "JUCE_1a2b", 0, 0, 200, 200),  facts (&inner, "JUCE_3c4d", 40, 40, 60, 60),
        facts (&foreign, "Button", 45, 45, 55, 55),   facts (&hidden, "JUCE_5e", 45, 45, 55, 55, false),
        facts (&sameSize, "JUCE_6f", 30, 30, 50, 51), // right edge is exclusive: 50 is outside
    };

    // The result is true even for a window that is passed over, so it says nothing about a match;
    // that is read from search afterwards.
    for (const auto& window : windows)
        EXPECT_TRUE (findJuceChildWindowAtPoint (window, search));

    EXPECT_EQ (search.bestWindow, &inner);
    EXPECT_EQ (search.bestArea, 400);

    // Among equal areas the last enumerated wins.
    EXPECT_TRUE (findJuceChildWindowAtPoint (facts (&sameSize, "JUCE_7", 50, 50, 70, 70), search));
    // This window spans 50 to 70 both ways, so its area is 400 again, and it counts as hit because
    // the left and top edges are inclusive.
    EXPECT_EQ (search.bestWindow, &sameSize);
}
