/*
 * Tests where the update check gets its address, how a check runs and ends, what it stores and
 * when the next one is due. Most tests point a checker at a LocalHttpServer or a file, start it
 * with checkNow and run the message loop until the status stops saying checking. The answer is
 * then compared in three places: the log lines, the status and the state file. The fixture owns
 * the state file, so successive checkers in one test share it, while each holds its own status.
 * loadState or scheduleFromState brings the stored answer into a new checker.
 */
#include "ui/updates/UpdateChecker.h"
#include "LocalHttpServer.h"
#include "ManifestFixture.h"
#include "support/MessageLoop.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

using orvantide::updates::resolveUpdateManifestUrl;
using orvantide::updates::UpdateChecker;
using orvtest::LocalHttpServer;

TEST (UpdateManifestAddress, TheTestAddressIsUsedOnlyWhenItIsSafe)
{
    const juce::String fallback = "https://example.invalid/updates/manifest.json";
    struct Case
    {
        const char* value;
        bool used;
    };
    for (const auto& c : { Case{ "https://mirror.example/updates/manifest.json", true },
                           Case{ "  http://127.0.0.1:8080/manifest.json  ", true },
                           Case{ "http://127.0.0.1/manifest.json", true },
                           Case{ "http://localhost:9000/m.json", true },
                           Case{ "http://localhost/m.json", true },
                           Case{ "file:///tmp/manifest.json", true },
                           Case{ "http://example.com/manifest.json", false },
                           Case{ "http://127.0.0.1.example.com/manifest.json", false },
                           Case{ "http://127.0.0.1:80@example.com/manifest.json", false },
                           Case{ "http://localhost:1@example.com/", false },
                           Case{ "ftp://127.0.0.1/manifest.json", false } })
    {
        // The setting is made inside the loop, so each row has its own.
        orvtest::ScopedEnvironment variable ("ORVANTIDE_UPDATE_MANIFEST_URL", std::string (c.value));
        juce::String log;
        const auto address = resolveUpdateManifestUrl (fallback, log);
        const auto trimmed = juce::String (c.value).trim();

        if (c.used)
        {
            EXPECT_EQ (address, trimmed) << c.value;
            EXPECT_EQ (log, "Update check uses the test address " + trimmed);
        }
        else
        {
            EXPECT_EQ (address, fallback) << c.value;
            // The log line names the variable but does not repeat the refused value.
            EXPECT_EQ (
                log, "Update check ignored ORVANTIDE_UPDATE_MANIFEST_URL (not https, local http or a file).");
        }
    }
}

TEST (UpdateManifestAddress, AnUnsetOrBlankVariableGivesTheDefaultAndNoLogLine)
{
    // The first value leaves the variable unset, the second sets it to blanks. Both must count as
    // no test address, so a blank value is not reported as refused.
    for (const auto& value : { std::optional<std::string>(), std::optional<std::string> ("   ") })
    {
        orvtest::ScopedEnvironment variable ("ORVANTIDE_UPDATE_MANIFEST_URL", value);
        // Text is put in beforehand to show that the function clears the log itself, even when it
        // has nothing to say.
        juce::String log = "left over";
        EXPECT_EQ (resolveUpdateManifestUrl ("https://d.invalid/updates/manifest.json", log),
                   "https://d.invalid/updates/manifest.json");
        EXPECT_TRUE (log.isEmpty());
    }
}

TEST (UpdateManifestAddress, ABuildWithoutAnAddressHasNoneUnlessATestAddressIsGiven)
{
    {
        // Having neither address is a normal state of such a build, so it gives an empty result
        // without a log line.
        orvtest::ScopedEnvironment variable ("ORVANTIDE_UPDATE_MANIFEST_URL", std::optional<std::string>());
        juce::String log;
        EXPECT_EQ (resolveUpdateManifestUrl ({}, log), juce::String());
        EXPECT_TRUE (log.isEmpty());
    }
    {
        // The refused value leaves no address at all, so both messages come joined in one line.
        orvtest::ScopedEnvironment variable ("ORVANTIDE_UPDATE_MANIFEST_URL", std::string ("ftp://x/m.json"));
        juce::String log;
        EXPECT_EQ (resolveUpdateManifestUrl ({}, log), juce::String());
        EXPECT_EQ (log,
                   "Update check ignored ORVANTIDE_UPDATE_MANIFEST_URL (not https, local http or a file). "
                   "Update check off: this build has no update address.");
    }
    {
        // An accepted test address is enough to turn the check on in a build that has none.
        orvtest::ScopedEnvironment variable ("ORVANTIDE_UPDATE_MANIFEST_URL",
                                             std::string ("http://127.0.0.1:9/manifest.json"));
        juce::String log;
        EXPECT_EQ (resolveUpdateManifestUrl ({}, log), "http://127.0.0.1:9/manifest.json");
    }
}

namespace
{
constexpr juce::int64 hourMs = 3600000;

/** A checker on a fresh state file, with its log lines and status calls collected. */
struct CheckerFixture : ::testing::Test
{
    // This must stay above stateFile, whose initial value reads the folder's path; members are
    // initialised in the order they are declared.
    orvtest::TemporaryFolder folder;
    // The "data" folder is not made here, so a first successful write also shows that the checker
    // creates it.
    juce::File stateFile =
        juce::File (folder.path()).getChildFile ("data").getChildFile ("update-check.json");
    juce::StringArray log;
    int statusCalls = 0;

    // The default version 1.2.0 is below the fixture manifest's 1.3.0, so a good answer means an
    // update. The callbacks point back to the fixture, which outlives the checkers made in a test
    // body.
    std::unique_ptr<UpdateChecker> makeChecker (const juce::String& address,
                                                const juce::String& version = "1.2.0")
    {
        auto checker = std::make_unique<UpdateChecker> (stateFile, address, version);
        checker->onLog = [this] (const juce::String& line) { log.add (line); };
        checker->onStatusChanged = [this] { ++statusCalls; };
        return checker;
    }

    /** Runs one check to its end; false when it did not end in time. */
    bool runCheck (UpdateChecker& checker)
    {
        // The status must say checking as soon as checkNow returns, or the wait below would end at
        // once on the old status. Its 20 s are well above the longest time limit a test sets, 9.5
        // s.
        checker.checkNow();
        EXPECT_TRUE (checker.status().checking);
        return orvtest::runMessageLoopUntil ([&checker] { return ! checker.status().checking; },
                                             std::chrono::milliseconds (20000));
    }

    // Uses a new checker without loading the stored state, and returns the newest log line. Lines
    // from earlier checks stay in the log, so the last one is the one to compare.
    juce::String checkAgainst (const juce::String& address)
    {
        auto checker = makeChecker (address);
        EXPECT_TRUE (runCheck (*checker)) << address;
        return log.isEmpty() ? juce::String() : log.strings.getLast();
    }

    // A missing or unreadable file gives a void value, on which the field checks fail without a
    // crash.
    juce::var storedState() const { return juce::JSON::parse (stateFile.loadFileAsString()); }

    void
    writeState (juce::int64 lastAttempt, juce::int64 lastSuccess, bool failed, const juce::String& manifest)
    {
        auto* object = new juce::DynamicObject();
        // The holder takes its reference before the fields are set, so the object is freed when
        // this function ends.
        const juce::var holder (object);
        object->setProperty ("lastAttempt", lastAttempt);
        object->setProperty ("lastSuccess", lastSuccess);
        object->setProperty ("lastAttemptFailed", failed);
        object->setProperty ("manifest", manifest);
        // The folder may not exist yet, as no checker need have written before.
        stateFile.getParentDirectory().createDirectory();
        stateFile.replaceWithText (juce::JSON::toString (holder));
    }

    static juce::String fileAddress (const juce::File& file) { return juce::URL (file).toString (false); }
};

// This is the manifest's text, while orvtest::goodManifest is the function that builds its tree.
const juce::String goodManifest = orvtest::manifestText (orvtest::goodManifest());
} // namespace

TEST_F (CheckerFixture, ANewerReleaseIsAvailableAndTheStateFileKeepsIt)
{
    LocalHttpServer server (200, goodManifest);
    auto checker = makeChecker (server.address());
    // As these tests show, state 0 means no answer yet, 1 up to date, 2 a newer release to offer,
    // and 3 a failed attempt with nothing to offer.
    EXPECT_EQ (checker->status().state, 0);

    // Taken before the check starts, this is the lower bound for the times the check records.
    const auto before = juce::Time::currentTimeMillis();
    ASSERT_TRUE (runCheck (*checker));

    EXPECT_EQ (log, juce::StringArray ("Update check: 1.3.0 is available."));
    EXPECT_EQ (statusCalls, 2); // started, ended

    const auto status = checker->status();
    EXPECT_EQ (status.state, 2);
    EXPECT_FALSE (status.checking);
    EXPECT_EQ (status.version, "1.3.0");
    EXPECT_EQ (status.downloadUrl, "https://orvantide.example/download");
    EXPECT_EQ (status.file, "Orvantide-1.3.0-setup.exe");
    EXPECT_EQ (status.bytes, 48123456);
    EXPECT_GE (status.lastSuccess.toMilliseconds(), before);

    // The request asks for JSON and no cached copy.
    const auto request = server.lastRequest();
    EXPECT_TRUE (request.startsWith ("GET /manifest.json ")) << request;
    EXPECT_TRUE (request.containsIgnoreCase ("Accept: application/json\r\n")) << request;
    EXPECT_TRUE (request.containsIgnoreCase ("Cache-Control: no-cache\r\n")) << request;

    // The keys in their order, multi-line with CR LF line ends, no byte-order mark.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (stateFile.loadFileAsData (bytes));
    const auto text = bytes.toString();
    EXPECT_EQ ((unsigned char) bytes[0], '{');
    const auto keys = { "\"lastAttempt\"", "\"lastSuccess\"", "\"lastAttemptFailed\"", "\"manifest\"" };
    // A missing key gives -1, which is not above any earlier position, so one comparison catches
    // both a missing key and a wrong order.
    int previous = -1;
    for (const auto* key : keys)
    {
        const auto at = text.indexOf (key);
        EXPECT_GT (at, previous) << key;
        previous = at;
    }
    EXPECT_TRUE (text.contains ("{\r\n  \"lastAttempt\": ")) << text;
    // Once the CR LF pairs are gone, any line feed left over would have stood alone.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    const auto state = storedState();
    EXPECT_GE ((juce::int64) state["lastAttempt"], before);
    EXPECT_GE ((juce::int64) state["lastSuccess"], (juce::int64) state["lastAttempt"]);
    EXPECT_FALSE ((bool) state["lastAttemptFailed"]);
    EXPECT_EQ (state["manifest"].toString(), goodManifest);
    // The state is written under this temporary name first, and a finished write must not leave it
    // behind.
    EXPECT_FALSE (juce::File (stateFile.getFullPathName() + ".tmp").exists());

    // A fresh checker reads the same answer back.
    auto again = makeChecker (server.address());
    // No check is run here, so the answer can only come from the file.
    again->loadState();
    EXPECT_EQ (again->status().state, 2);
}

// Without an address nothing is armed or fetched, not even from a state file an earlier build
// with an address left (which offered an update): the status only says the check is off.
TEST_F (CheckerFixture, WithoutAnAddressItNeverChecksAndSaysSo)
{
    // The last attempt is 30 hours old, so a check would be due, and the stored manifest would
    // offer 1.3.0. Neither may have an effect without an address.
    writeState (juce::Time::currentTimeMillis() - 30 * hourMs, 0, true, goodManifest);
    const auto before = stateFile.loadFileAsString();
    auto checker = makeChecker ({});
    EXPECT_FALSE (checker->hasAddress());

    checker->scheduleFromState();
    // Scheduling reports the status once, so the display learns that the check is off. The count
    // stays at 1 after checkNow, which has nothing to report.
    EXPECT_EQ (statusCalls, 1);
    EXPECT_FALSE (checker->isTimerRunning());

    checker->checkNow();
    EXPECT_FALSE (checker->isThreadRunning());
    const auto status = checker->status();
    EXPECT_TRUE (status.noAddress);
    EXPECT_FALSE (status.checking);
    EXPECT_EQ (status.state, 0);
    EXPECT_TRUE (status.version.isEmpty());
    EXPECT_EQ (statusCalls, 1);
    EXPECT_TRUE (log.isEmpty());
    // Nothing was written either: the stored attempt time and manifest stay as they were.
    EXPECT_EQ (stateFile.loadFileAsString(), before);
}

TEST_F (CheckerFixture, FailuresHaveTheirShortReasons)
{
    // One byte above the limit of 65536, so the size is what gets refused.
    const auto tooLarge = juce::String::repeatedString (" ", 65537);
    // The schema is the text "1" and not the number, which must not be accepted as equal.
    const auto badSchema =
        orvtest::changedManifest ([] (auto& r) { r.getDynamicObject()->setProperty ("schema", "1"); });

    const std::pair<std::unique_ptr<LocalHttpServer>, juce::String> cases[] = {
        { std::make_unique<LocalHttpServer> (200, badSchema),
          "Update check could not complete: manifest not accepted: unsupported schema." },
        { std::make_unique<LocalHttpServer> (200, "<html>"),
          "Update check could not complete: manifest not accepted: not a JSON object." },
        { std::make_unique<LocalHttpServer> (404, "missing"),
          "Update check could not complete: server answered 404." },
        { std::make_unique<LocalHttpServer> (200, tooLarge),
          "Update check could not complete: answer larger than 65536 bytes." },
    };

    for (const auto& [server, expected] : cases)
    {
        EXPECT_EQ (checkAgainst (server->address()), expected);
        // A failed check is not tried again by itself, so each server sees exactly one request.
        EXPECT_EQ (server->requests(), 1);
    }
}

TEST_F (CheckerFixture, AnUnreachableAddressIsNoConnection)
{
    // A port that was free a moment ago: nothing listens there.
    int port = 0;
    {
        // The inner scope closes the probe before the check starts and leaves only its port
        // number.
        juce::StreamingSocket probe;
        ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
        port = probe.getBoundPort();
    }

    auto checker = makeChecker ("http://127.0.0.1:" + juce::String (port) + "/manifest.json");
    ASSERT_TRUE (runCheck (*checker));
    EXPECT_EQ (log, juce::StringArray ("Update check could not complete: no connection."));
    EXPECT_EQ (checker->status().state, 3);
    // The failure is stored even though no state file existed before.
    EXPECT_TRUE ((bool) storedState()["lastAttemptFailed"]);
}

TEST_F (CheckerFixture, AServerThatKeepsSendingRunsOutOfTime)
{
    LocalHttpServer server (200, goodManifest, LocalHttpServer::Sending::trickle);
    auto checker = makeChecker (server.address());
    // In 300 ms about 15 pieces of 16 bytes arrive, some 240 bytes, which is less than the
    // manifest's length. Data keeps coming all the time, so only a limit on the total time can end
    // this check.
    checker->limits.totalTimeMs = 300;
    ASSERT_TRUE (runCheck (*checker));
    EXPECT_EQ (log, juce::StringArray ("Update check could not complete: took longer than 0.3 s."));
}

TEST_F (CheckerFixture, AServerThatSendsAByteASecondRunsOutOfTheOneTimeLimit)
{
    // The framework alone would give up after 8 s below 100 bytes a second and call it a lost
    // connection; the fetch's own time limit is the only rule, and it says so.
    LocalHttpServer server (200, goodManifest, LocalHttpServer::Sending::drip);
    auto checker = makeChecker (server.address());
    // The limit lies above the framework's 8 s on purpose. If that rule were still active it would
    // end the check first, and the log would speak of a lost connection.
    checker->limits.totalTimeMs = 9500;
    ASSERT_TRUE (runCheck (*checker));
    EXPECT_EQ (log, juce::StringArray ("Update check could not complete: took longer than 9.5 s."));
}

TEST_F (CheckerFixture, AFailedCheckChangesOnlyTheFailureFields)
{
    const auto earlier = juce::Time::currentTimeMillis() - 30 * hourMs;
    // Version 1.2.5 is newer than the checker's 1.2.0, so the stored answer is an update that must
    // survive the failure.
    const auto stored = orvtest::manifestText (orvtest::goodManifest ("1.2.5"));
    writeState (earlier, earlier, false, stored);

    // "9.0" has only two parts and is refused. Had it been accepted, it would have replaced 1.2.5
    // as the higher version.
    LocalHttpServer server (200, orvtest::manifestText (orvtest::goodManifest ("9.0")));
    auto checker = makeChecker (server.address());
    // The stored success has to be in the checker before the check runs, since the check then
    // writes the file anew and must keep it.
    checker->loadState();
    ASSERT_TRUE (runCheck (*checker));
    EXPECT_EQ (log,
               juce::StringArray ("Update check could not complete: manifest not accepted: bad version."));

    const auto state = storedState();
    // The attempt time moves on although the check failed, so the next check counts its day from
    // this attempt.
    EXPECT_GT ((juce::int64) state["lastAttempt"], earlier);
    EXPECT_TRUE ((bool) state["lastAttemptFailed"]);
    EXPECT_EQ ((juce::int64) state["lastSuccess"], earlier);
    EXPECT_EQ (state["manifest"].toString(), stored);

    // The newer release from the earlier success still shows.
    const auto status = checker->status();
    EXPECT_EQ (status.state, 2);
    EXPECT_EQ (status.version, "1.2.5");
}

TEST_F (CheckerFixture, TheSameVersionIsUpToDate)
{
    LocalHttpServer server (200, orvtest::manifestText (orvtest::goodManifest ("1.2.0")));
    auto checker = makeChecker (server.address());
    ASSERT_TRUE (runCheck (*checker));
    EXPECT_EQ (log, juce::StringArray ("Update check: up to date."));
    EXPECT_EQ (checker->status().state, 1);
    // The version is filled in only when there is something to offer.
    EXPECT_TRUE (checker->status().version.isEmpty());

    // Without a Windows package a newer release is accepted but never offered.
    LocalHttpServer noPackage (
        200,
        orvtest::changedManifest (
            [] (auto& r) { r["latest"]["packages"].getDynamicObject()->removeProperty ("windows"); }));
    // This manifest still names 1.3.0, above the checker's 1.2.0, so the missing package alone
    // makes the difference.
    EXPECT_EQ (checkAgainst (noPackage.address()), "Update check: up to date.");
}

TEST_F (CheckerFixture, FileAddresses)
{
    const auto manifest = juce::File (folder.path()).getChildFile ("manifest.json");
    ASSERT_TRUE (manifest.replaceWithText (goodManifest));
    EXPECT_EQ (checkAgainst (fileAddress (manifest)), "Update check: 1.3.0 is available.");

    // A missing file and one that is too large give the same message, so each is tried separately.
    const auto missing = juce::File (folder.path()).getChildFile ("none.json");
    EXPECT_EQ (checkAgainst (fileAddress (missing)),
               "Update check could not complete: test file missing or too large.");

    const auto large = juce::File (folder.path()).getChildFile ("large.json");
    // The blanks bring the text to exactly 65537 characters, one above the limit. Blanks after the
    // object are valid JSON, so the length is the only thing wrong.
    ASSERT_TRUE (large.replaceWithText (goodManifest
                                        + juce::String::repeatedString (" ", 65537 - goodManifest.length())));
    EXPECT_EQ (checkAgainst (fileAddress (large)),
               "Update check could not complete: test file missing or too large.");

    const auto badSchema = juce::File (folder.path()).getChildFile ("schema.json");
    // The value 1.0 equals 1 as a number but is written as a floating-point one, and the schema
    // must be an integer.
    ASSERT_TRUE (badSchema.replaceWithText (
        orvtest::changedManifest ([] (auto& r) { r.getDynamicObject()->setProperty ("schema", 1.0); })));
    EXPECT_EQ (checkAgainst (fileAddress (badSchema)),
               "Update check could not complete: manifest not accepted: unsupported schema.");
}

TEST_F (CheckerFixture, OnlyOneCheckRunsAtATime)
{
    LocalHttpServer server (200, goodManifest);
    auto checker = makeChecker (server.address());
    // Both calls come before the message loop runs, so the second finds the first still in
    // progress and must do nothing.
    checker->checkNow();
    checker->checkNow();
    // The check ended and its thread with it; only a new check would fetch again.
    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [&] { return ! checker->status().checking && ! checker->isThreadRunning(); },
        std::chrono::milliseconds (20000)));
    // A second report, had there been one, would be delivered here before the lines are counted.
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (server.requests(), 1);
    EXPECT_EQ (log.size(), 1);
    // The next check waits a full day from this attempt.
    EXPECT_EQ (checker->getTimerInterval(), 86400000);
}

TEST_F (CheckerFixture, ACheckInProgressNeverHoldsTheMessageThreadAndEndsWithTheChecker)
{
    LocalHttpServer server (200, goodManifest, LocalHttpServer::Sending::never);
    auto checker = makeChecker (server.address());
    checker->checkNow();
    // The server counts a request after reading it, so from here on the fetch is waiting for an
    // answer and no longer connecting.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return server.requests() == 1; }));
    // The message loop runs on while the server says nothing: what was posted meanwhile comes,
    // and the fetch still waits.
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_TRUE (checker->isThreadRunning());
    EXPECT_TRUE (checker->status().checking);
    EXPECT_TRUE (log.isEmpty());

    // Destroying the checker cancels the request and waits for its thread; nothing is reported
    // afterwards.
    checker.reset();
    // A report posted by the ended check would arrive now and show up in the log.
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_TRUE (log.isEmpty());
}

TEST_F (CheckerFixture, TheFirstCheckWaitsForTheRestOfTheDay)
{
    const auto now = juce::Time::currentTimeMillis();
    // A last attempt of 0 means there was none, and gives the shortest delay of one minute. After
    // 23 hours one hour of the day is left; after 25 the check is overdue and again waits the
    // minute; an attempt made just now waits the full 24 hours.
    EXPECT_EQ (UpdateChecker::firstCheckDelayMs (0, now), 60000);
    EXPECT_EQ (UpdateChecker::firstCheckDelayMs (now - 23 * hourMs, now), hourMs);
    EXPECT_EQ (UpdateChecker::firstCheckDelayMs (now - 25 * hourMs, now), 60000);
    EXPECT_EQ (UpdateChecker::firstCheckDelayMs (now, now), 24 * hourMs);

    struct Case
    {
        // Milliseconds before now. The value -1 stands for no state file, and any other negative
        // value puts the attempt in the future.
        juce::int64 lastAttemptAgo;
        juce::int64 lowest, highest;
    };

    // A last attempt in the future counts as now.
    for (const auto& c : { Case{ -1, 60000, 60000 },
                           Case{ 23 * hourMs, hourMs - 60000, hourMs },
                           Case{ -5 * hourMs, 24 * hourMs - 60000, 24 * hourMs } })
    {
        if (c.lastAttemptAgo >= 0)
            writeState (juce::Time::currentTimeMillis() - c.lastAttemptAgo, 0, false, "");
        else if (c.lastAttemptAgo == -1)
            stateFile.deleteFile();
        else
            writeState (juce::Time::currentTimeMillis() - c.lastAttemptAgo, 0, false, "");

        // The fixture is shared by all rows, so the count starts again for each.
        statusCalls = 0;
        auto checker = makeChecker ("http://127.0.0.1:9/never");
        // The state file is read by this call itself, without loadState before it. The timer is
        // only armed: the message loop does not run here, so no check starts.
        checker->scheduleFromState();
        EXPECT_GE (checker->getTimerInterval(), c.lowest) << c.lastAttemptAgo;
        EXPECT_LE (checker->getTimerInterval(), c.highest) << c.lastAttemptAgo;
        EXPECT_EQ (statusCalls, 1);
        EXPECT_EQ (checker->status().state, 0);
    }
}

TEST_F (CheckerFixture, UnusableStateFilesAreIgnored)
{
    stateFile.getParentDirectory().createDirectory();
    const auto future = juce::Time::currentTimeMillis() + 48 * hourMs;

    // The first text is not JSON and the second is JSON but not an object. The last carries a
    // manifest of 262145 characters, one more than 256 * 1024.
    for (const auto& text :
         { juce::String ("not json"),
           juce::String ("[1, 2]"),
           // deeper than the parser could follow, though small
           "{\"lastAttempt\": 5, \"x\": " + juce::String::repeatedString ("[", 100000) + "}",
           "{\"lastAttempt\": 5, \"manifest\": \"" + juce::String::repeatedString ("x", 262145) + "\"}" })
    {
        ASSERT_TRUE (stateFile.replaceWithText (text));
        auto checker = makeChecker ("http://127.0.0.1:9/never");
        checker->loadState();
        EXPECT_EQ (checker->status().state, 0);
        checker->scheduleFromState();
        // The delay is the one used when there is no state file at all.
        EXPECT_EQ (checker->getTimerInterval(), 60000);
    }

    // Times in the future are pulled back to now; a stored manifest that no longer passes gives no update.
    writeState (future, future, true, "{\"schema\": 2}");
    auto checker = makeChecker ("http://127.0.0.1:9/never");
    checker->loadState();
    const auto status = checker->status();
    // The failure flag is kept although the manifest beside it is dropped, so the state is a
    // failed attempt and not "no answer yet".
    EXPECT_EQ (status.state, 3);
    EXPECT_LE (status.lastSuccess.toMilliseconds(), juce::Time::currentTimeMillis());
}

TEST_F (CheckerFixture, AFailedWriteLeavesTheOldStateFile)
{
    writeState (1000, 1000, false, "old");
    const auto before = stateFile.loadFileAsString();
    // The temporary file cannot be written where a folder of its name stands.
    const juce::File blocker (stateFile.getFullPathName() + ".tmp");
    // The file inside keeps the folder from being empty, so it cannot be removed like an empty one
    // to make way for the temporary file. Creating the file also creates the folder.
    ASSERT_TRUE (blocker.getChildFile ("keep").create().wasOk());

    const auto manifest = juce::File (folder.path()).getChildFile ("manifest.json");
    ASSERT_TRUE (manifest.replaceWithText (goodManifest));
    auto checker = makeChecker (fileAddress (manifest));
    ASSERT_TRUE (runCheck (*checker));
    // The answer still counts for this run; only the storing failed, and the old file is left
    // complete.
    EXPECT_EQ (checker->status().state, 2);
    EXPECT_EQ (stateFile.loadFileAsString(), before);
}
