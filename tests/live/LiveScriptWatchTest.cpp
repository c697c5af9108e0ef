/*
 * Checks the status that the link to the control-surface script reports, which depends on whether
 * Live's side has been heard from, what the simulated script answers, and what the planted log and
 * script files say. A test plants its files, calls noteActivity() so that Live counts as present,
 * moves the clock and runs a watch step on its own thread. Two tests also start the real watch,
 * and the first test exercises the log reader alone. The link remembers its last status, missed
 * pings and the log it read, so the order of steps within a test matters.
 */
#include "live/LiveLogScan.h"
#include "live/LiveScriptLink.h"
#include "live/LiveSideFolders.h"
#include "sim/SimScript.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace orvantide::live;

// The script watch: one step at a time on a clock the test moves, against the simulated script
// and a planted Live log.

using namespace std::chrono_literals;
using orvantide::live::LiveScriptLink;
using orvantide::live::ScriptStatus;

namespace
{
// Members are destroyed in reverse order: link goes before the clock, script and folders it uses,
// but after reported. A test whose watch callback fills reported therefore has to call stopWatch()
// before it ends.
class ScriptWatchTest : public ::testing::Test
{
protected:
    orvtest::LiveSideFolders folders;
    orvsim::SimScript script{ 0 };
    // Atomic because the link reads it through options.tick, also from the watch's thread, while
    // the test moves it.
    std::atomic<juce::uint32> clock{ 100000 };
    std::unique_ptr<LiveScriptLink> link;
    std::vector<ScriptStatus> reported;

    void SetUp() override
    {
        // The script is opened on port 0, so its real port is known only once it is open; the
        // options below copy it.
        ASSERT_TRUE (script.isOpen());
        LiveScriptLink::Options options;
        options.port = script.port();
        // Nothing exists in this folder until shipScript() writes there, so a test begins with no
        // shipped script to compare against.
        options.shippedScriptFolder = folders.homeFolder().getChildFile ("shipped/orvantide");
        options.tick = [this] { return clock.load(); };
        options.limits.watchIntervalMs =
            20; // a started watch steps on at once; the tests wait on its reports
        link = std::make_unique<LiveScriptLink> (options);
    }

    /** The script answers nothing from now on; the watch's pings run out sooner than the
        program's, with the same outcome. */
    void silenceScript()
    {
        script.setSilent (true);
        auto limits = link->currentLimits();
        limits.probeLimitMs = 50;
        link->useLimits (limits);
    }

    /** One watch step after a ping from Live's side, `afterMs` later. */
    ScriptStatus stepAfter (juce::uint32 afterMs)
    {
        // Only the clock moves here. The step counts Live as present only if noteActivity() was
        // called within the last 15 s of this clock, so callers note activity themselves.
        clock += afterMs;
        link->checkScript();
        return link->currentStatus();
    }

    void shipScript (const juce::String& version)
    {
        auto file = folders.homeFolder().getChildFile ("shipped/orvantide/__init__.py");
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("VERSION = \"" + version + "\"\n");
    }
};

// The slot stays 0 except where a turned-off slot is expected, as in status (2, false, 3).
ScriptStatus status (int state, bool extraSlot = false, int slot = 0) { return { state, extraSlot, slot }; }
} // namespace

TEST (LiveLogScan, ReadsTheLastSlotBlock)
{
    // Both blocks name the script, in different letter case. Had they been added together,
    // ourScriptSlots would be 2 and slotsListed 10 instead of 1 and 3.
    const auto old = orvtest::slotBlock ({ "Orvantide", "", "", "", "", "", "" });
    const auto block = orvtest::slotBlock ({ "Push2", "", "orvantide" });

    auto scan = scanLiveLog ("start\n" + old + "other lines\n" + block + "after: the block ended\n");
    EXPECT_TRUE (scan.found);
    EXPECT_EQ (scan.slotsListed, 3);
    EXPECT_EQ (scan.usedSlots, 2);
    EXPECT_TRUE (scan.ourScriptChosen);
    EXPECT_EQ (scan.ourScriptSlots, 1);
    EXPECT_FALSE (scan.turnedOff);

    EXPECT_FALSE (scanLiveLog ("no slots here\n").found);
    EXPECT_EQ (scanLiveLog ({}), LiveLogScan{});

    // Slot 7 is passed over without ending the block; a line of another kind ends it.
    const juce::String mixed =
        "AMidiIO: Midi Remote Scripts: listed\n"
        "  MidiRemoteScript 7: Control Surface=\"Other\", Input=\"x\", Output=\"y\"\n"
        "  MidiRemoteScript 2: Control Surface=\"None\", Input=\"Orvantide\", Output=\"Orvantide\"\n"
        "  MidiRemoteScript 4: Control Surface=\"None\", Input=\"Orvantide\", Output=\"Orvantide\"\n"
        "  Something else\n"
        "  MidiRemoteScript 5: Control Surface=\"Orvantide\"\n";
    scan = scanLiveLog (mixed);
    // Slots 2 and 4 are counted, 7 is not, and slot 5 comes after the block has ended. "None" with
    // Orvantide still as input and output means turned off, and the first such slot, 2, is the one
    // kept.
    EXPECT_EQ (scan.slotsListed, 2);
    EXPECT_EQ (scan.usedSlots, 0);
    EXPECT_TRUE (scan.turnedOff);
    EXPECT_EQ (scan.turnedOffSlot, 2);
    EXPECT_FALSE (scan.ourScriptChosen);
}

TEST_F (ScriptWatchTest, WithoutPingsFromLiveNothingIsAskedAndItIsNotConnected)
{
    link->startWatch ([this] (ScriptStatus s) { reported.push_back (s); });
    link->stopWatch();
    EXPECT_EQ (link->currentStatus(), status (6));
    EXPECT_TRUE (script.requests().empty());

    link->noteActivity();
    EXPECT_EQ (stepAfter (0), status (0));
    EXPECT_EQ (script.commands(), (std::vector<std::string>{ "ping" }));

    // 15001 ms is just past the limit. The request count stays at 1, so the step gave up without
    // sending another ping.
    EXPECT_EQ (stepAfter (15001), status (6)) << "no ping from Live's side for 15 s";
    EXPECT_EQ (script.requests().size(), 1u);
}

TEST_F (ScriptWatchTest, ChangesReachTheCallbackOnce)
{
    std::mutex lock;
    std::condition_variable reportedOne;
    link->startWatch (
        [&] (ScriptStatus s)
        {
            const std::lock_guard<std::mutex> guard (lock);
            reported.push_back (s);
            reportedOne.notify_all();
        });
    link->noteActivity();

    // The thread runs its first step at once: the test waits for its report.
    {
        std::unique_lock<std::mutex> guard (lock);
        // The condition looks at the list under the lock, so a report that arrived before the wait
        // began is not missed. The 20 s only bound a failing run.
        reportedOne.wait_for (guard, 20s, [&] { return ! reported.empty(); });
    }
    link->stopWatch();

    // The link keeps its status between watches. If this second watch reported the state it
    // already knew, the list would hold two entries.
    link->startWatch (
        [&] (ScriptStatus s)
        {
            const std::lock_guard<std::mutex> guard (lock);
            reported.push_back (s);
        });
    link->stopWatch();

    const std::lock_guard<std::mutex> guard (lock);
    EXPECT_EQ (reported, (std::vector<ScriptStatus>{ status (0) }))
        << "an unchanged status is not reported again";
}

TEST_F (ScriptWatchTest, AnOlderScriptNeedsARestartOrAReinstall)
{
    link->noteActivity();
    script.setIdentity ("orvantide", "1.1.0");

    // The running script still answers 1.1.0 while the newer file is already installed, which
    // gives state 4: a restart is enough to load it.
    folders.installScript ("1.2.0-br11");
    EXPECT_EQ (stepAfter (10), status (4));

    // Now the installed file is as old as the running script, so a restart would change nothing
    // and state 5 asks for a reinstall.
    folders.installScript ("1.1.0");
    EXPECT_EQ (stepAfter (10), status (5));
}

TEST_F (ScriptWatchTest, OneMissedPingKeepsTheConnectionAndTheSecondLooksAtTheLog)
{
    // Slots 0 and 2 both name the script, which sets extraSlot even while the script answers.
    folders.writeLog (orvtest::slotBlock ({ "Orvantide", "", "orvantide" }));
    link->noteActivity();
    EXPECT_EQ (stepAfter (10), status (0, true));

    silenceScript();
    link->noteActivity();
    EXPECT_EQ (stepAfter (10), status (0, true)) << "one miss does not end the connection";
    EXPECT_EQ (stepAfter (10), status (1, true)) << "chosen in two slots, not answering";
}

TEST_F (ScriptWatchTest, TheLogRulesWhenTheScriptDoesNotAnswer)
{
    silenceScript();
    link->noteActivity();

    EXPECT_EQ (stepAfter (10), status (6)) << "no log";

    // A shipped current script and an installed older one come first.
    shipScript ("1.2.0-br11");
    // Installed 1.0 against shipped 1.2.0-br11 gives state 5 before the log is considered;
    // installing the shipped version lets the log decide in the cases below.
    folders.installScript ("1.0");
    EXPECT_EQ (stepAfter (10), status (5));
    folders.installScript ("1.2.0-br11");

    struct Case
    {
        const char* name;
        juce::String log;
        ScriptStatus expected;
        // What probeScript() returns has its own numbering: seven used slots are state 8 but probe
        // result 3.
        int probe;
    };

    const Case cases[] = {
        { "turned off in slot 3",
          orvtest::slotBlock ({ "Push2", "", "" })
              + "  MidiRemoteScript 3: Control Surface=\"None\", Input=\"Orvantide\", Output=\"Orvantide\"\n",
          status (2, false, 3),
          2 },
        { "seven used slots", orvtest::slotBlock ({ "A", "B", "C", "D", "E", "F", "G" }), status (8), 3 },
        { "a free slot, installed", orvtest::slotBlock ({ "A", "", "" }), status (7), 6 },
    };

    for (const auto& c : cases)
    {
        folders.writeLog (
            c.log
            + juce::String::repeatedString (" ", (int) std::string (c.name).size())); // a new size each time
        clock += 10000; // past the 9 s of an unanswered ping
        link->noteActivity();
        link->checkScript();
        EXPECT_EQ (link->currentStatus(), c.expected) << c.name;
        EXPECT_EQ (link->probeScript (nullptr, 50), c.probe) << c.name;
    }
}

TEST_F (ScriptWatchTest, TheLogIsReadAgainOnlyWhenItsSizeChanged)
{
    silenceScript();
    const auto log = folders.writeLog (orvtest::slotBlock ({ "Push2", "orvantide" }));
    link->noteActivity();
    // The script never answered here, so there is no connection for a first miss to keep, and the
    // log decides at once.
    EXPECT_EQ (stepAfter (10), status (1));

    // The same size, other content: not read again, even after the interval.
    const auto sameSize = orvtest::slotBlock ({ "Push2", "Launchpad" });
    // "orvantide" and "Launchpad" have nine letters each. Without equal lengths the next step
    // would see a new size and prove nothing.
    ASSERT_EQ (sameSize.length(), orvtest::slotBlock ({ "Push2", "orvantide" }).length());
    log.replaceWithText (sameSize, false, false, "\n");
    link->noteActivity();
    EXPECT_EQ (stepAfter (9500), status (1));

    log.appendText ("\n");
    link->noteActivity();
    EXPECT_EQ (stepAfter (3000), status (1)) << "within 9 s nothing is looked at";
    // The steps add up to 19510 ms, more than the 15 s after which Live counts as gone. Noting
    // activity before each step makes the final state 6 come from the log. The log was last looked
    // at 10000 ms earlier, past the 9 s interval.
    link->noteActivity();
    EXPECT_EQ (stepAfter (7000), status (6)) << "a grown log is read: not installed, a free slot";
}
