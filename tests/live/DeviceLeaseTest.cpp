/*
 * Checks how a single device gains, keeps, loses and hands on the lease, and what the lease writes
 * to its log. Most tests use a fixture with no thread or socket: a JSON request goes straight into
 * the packet handler, the reply is decoded, the hand-moved clock is advanced and the timer
 * callback is called by the test. The order matters there, since the clock must move before the
 * tick that should notice it. The last tests start real leases on UDP ports and pump the message
 * loop until the expected event arrives.
 */
#include "live/DeviceLease.h"

#include "sim/SimLease.h"
#include "sim/SimOsc.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <regex>

using namespace orvantide::live;

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace std::chrono_literals;

namespace orvantide::live
{
/** Reaches the lease's packet handling and timer directly, with the test's own clock. */
class DeviceLeaseTestAccess
{
public:
    // The decoded reply together with the port the lease wants it sent to, which need not be the
    // port the request came from.
    struct Answer
    {
        juce::var reply;
        int port = 0;
    };

    /** Hands the packet in as if it came from 127.0.0.1 and the sender port. */
    static std::optional<Answer> send (DeviceLease& lease, const std::string& json, int senderPort = 50000)
    {
        const auto reply = lease.handlePacket (json.data(), (int) json.size(), senderPort);

        // No reply is a result of its own: the lease ignores packets that are not lease requests,
        // while a refused request does get an answer.
        if (! reply)
            return std::nullopt;

        const auto message = orvsim::osc::decode (reply->datagram);
        EXPECT_TRUE (message.has_value());
        // The envelope is checked here for each reply the fixture tests receive, so they can look
        // at the JSON alone. EXPECT is used because gtest's ASSERT macros need a function that
        // returns void.
        EXPECT_EQ (message->address, "/align-lease-response");
        EXPECT_EQ (message->typeTags, "s");
        return Answer{ juce::JSON::parse (juce::String::fromUTF8 (message->strings[0].c_str())),
                       reply->port };
    }

    // Runs the timer step at once on the calling thread, so what it does depends on the test clock
    // and not on real waiting.
    static void tick (DeviceLease& lease) { lease.timerCallback(); }
    // Gives 0 for a stopped timer, so one number tells both whether a next step is due and in how
    // many milliseconds.
    static int timerInterval (const DeviceLease& lease)
    {
        return lease.isTimerRunning() ? lease.getTimerInterval() : 0;
    }
    static void markRunning (DeviceLease& lease, bool running) { lease.running = running; }
};
} // namespace orvantide::live

namespace
{
using Access = DeviceLeaseTestAccess;

// The test clock counts nanoseconds in whole numbers.
constexpr std::int64_t second = 1000000000;

/** A clock the test moves by hand. */
struct ManualClock
{
    std::shared_ptr<std::atomic<std::int64_t>> now =
        std::make_shared<std::atomic<std::int64_t>> (1000 * second);

    // The returned function holds its own reference to the counter, so later calls to advance()
    // are seen by the lease, and the counter lives as long as either side needs it.
    DeviceLease::Clock function() const
    {
        return [now = now] { return now->load(); };
    }

    void advance (double seconds) { *now += (std::int64_t) (seconds * (double) second); }
};

// The reply port travels inside the packet and decides where the answer goes. It is separate from
// the sender port given to Access::send, which stands for the socket the lease is tied to; both
// default to 50000, so the tests where the difference matters set one of them themselves.
std::string
request (const std::string& type, const std::string& owner, double holdMs = -1.0, int replyPort = 50000)
{
    orvsim::LeaseRequest r;
    r.type = type;
    r.owner = owner;
    r.holdMs = holdMs;
    r.replyPort = replyPort;
    return orvsim::leaseRequestText (r);
}

/** A lease whose rules run on the test's clock, with no thread or socket: packets are handed
    in directly and the timer steps are taken by hand. */
class ClockedLease : public ::testing::Test
{
protected:
    ClockedLease()
    {
        DeviceLease::Options options;
        options.clock = clock.function();
        options.logFile = logFile;
        lease = std::make_unique<DeviceLease> (options);
        lease->setOnChange ([this] { ++changes; });
        // start() is never called here, so the flag is raised by hand to make the lease act as a
        // running one.
        Access::markRunning (*lease, true);
    }

    // Lowers the flag again before the lease is destroyed, since there is no thread or socket
    // behind it.
    ~ClockedLease() override { Access::markRunning (*lease, false); }

    // An ignored packet gives a void var, and a void var reads as false or as empty text for any
    // key. A test that expects a refusal should therefore check that "rejected" is true, not just
    // that "accepted" is false.
    juce::var answer (const std::string& json)
    {
        const auto reply = Access::send (*lease, json);
        return reply ? reply->reply : juce::var();
    }

    // Declaration order matters: the log path is built from the folder, and members are destroyed
    // in reverse, so the lease is gone before the folder that holds its log.
    orvtest::TemporaryFolder folder;
    juce::File logFile = juce::File (folder.path()).getChildFile ("diagnostics/orvantide-lease.log");
    ManualClock clock;
    std::unique_ptr<DeviceLease> lease;
    int changes = 0;
};
} // namespace

TEST_F (ClockedLease, ClaimWithoutOwnerIsRefusedAndChangesNothing)
{
    const auto reply = answer (request ("claim", ""));
    EXPECT_FALSE ((bool) reply["accepted"]);
    EXPECT_TRUE ((bool) reply["rejected"]);
    EXPECT_EQ (reply["message"].toString(), "TELVA device lease request did not include an owner.");
    EXPECT_EQ (lease->currentLease().stage, LeaseStage::waitingForClaim);
    // The change callback is for changes of the lease itself, so a refused request must not fire
    // it.
    EXPECT_EQ (changes, 0);
}

TEST_F (ClockedLease, ReplyCarriesTheLeaseFactsInKeyOrder)
{
    const auto reply = Access::send (*lease, request ("claim", "device-a"));
    ASSERT_TRUE (reply.has_value());
    const auto* object = reply->reply.getDynamicObject();
    ASSERT_NE (object, nullptr);

    juce::StringArray keys;
    // JUCE keeps object properties in the order they were added, so the parsed reply shows the
    // order in which the lease wrote its keys. The cast is needed because getProperties() is not a
    // const method.
    for (const auto& property : const_cast<juce::DynamicObject*> (object)->getProperties())
        keys.add (property.name.toString());

    EXPECT_EQ (keys,
               juce::StringArray ({ "type",
                                    "accepted",
                                    "rejected",
                                    "released",
                                    "owner",
                                    "message",
                                    "runtimeId",
                                    "launcherId",
                                    "authoritativeOwner",
                                    "stage",
                                    "graceSeconds",
                                    "leaseLifecycleId",
                                    "leaseStartedAtMs" }));
    EXPECT_EQ (reply->reply["type"].toString(), "lease");
    EXPECT_TRUE ((bool) reply->reply["accepted"]);
    EXPECT_EQ (reply->reply["message"].toString(), "TELVA device lease accepted.");
    EXPECT_EQ (reply->reply["stage"].toString(), "loss-detection");
    EXPECT_EQ ((int) reply->reply["graceSeconds"], 3);
    EXPECT_EQ (reply->port, 50000);
}

TEST_F (ClockedLease, SecondDeviceWaitsForTheFirstLeaseToLapse)
{
    EXPECT_EQ (answer (request ("claim", "device-a"))["message"].toString(), "TELVA device lease accepted.");
    EXPECT_EQ (answer (request ("heartbeat", "device-a", 1000))["message"].toString(),
               "TELVA device lease renewed.");
    // A repeated claim from the owner is answered without a message. It carries no hold time, so
    // it also pulls the deadline back from 1 s ahead to the present moment; had the heartbeat's
    // deadline stayed, the takeover below would come at 4 s and not at 3 s.
    EXPECT_EQ (answer (request ("claim", "device-a"))["message"].toString(), "");

    // While device A's heartbeats arrive, device B is refused.
    auto refused = answer (request ("claim", "device-b"));
    EXPECT_TRUE ((bool) refused["rejected"]);
    EXPECT_EQ (refused["message"].toString(),
               "Another TELVA device currently owns Orvantide. Wait for its lease to lapse.");
    EXPECT_EQ (refused["authoritativeOwner"].toString(), "another-device")
        << "the owner's id is never handed out";

    // Just under 3 s past A's deadline, still refused; at 3 s, taken over.
    clock.advance (2.999);
    EXPECT_TRUE ((bool) answer (request ("claim", "device-b"))["rejected"]);
    clock.advance (0.001);
    const auto taken = answer (request ("claim", "device-b"));
    EXPECT_TRUE ((bool) taken["accepted"]);
    EXPECT_EQ (taken["message"].toString(), "TELVA device lease taken over after the former lease lapsed.");
    EXPECT_EQ (taken["authoritativeOwner"].toString(), "device-b");
    // One change when device A took the free lease and one when device B took it over; the
    // renewals and refusals in between do not count.
    EXPECT_EQ (lease->currentLease().ownerChanges, 2u);

    // Now device A is the one refused.
    EXPECT_TRUE ((bool) answer (request ("heartbeat", "device-a", 1000))["rejected"]);
}

TEST_F (ClockedLease, AHeldLeaseAnswersOnlyTheSocketItWasClaimedFrom)
{
    constexpr int devicePort = 50000, intruderPort = 50001;
    const auto from = [this] (const std::string& packet, int port)
    { return Access::send (*lease, packet, port)->reply; };

    ASSERT_TRUE ((bool) from (request ("claim", "device-a"), devicePort)["accepted"]);
    ASSERT_TRUE ((bool) from (request ("heartbeat", "device-a", 1000), devicePort)["accepted"]);

    // Another local program that names the owner is refused and moves nothing: its heartbeat
    // with no hold time cannot end the device's lease early.
    for (const auto& packet : { request ("heartbeat", "device-a", 0), request ("claim", "device-a") })
    {
        // The owner's id is right in both packets and only the sender port differs, so the refusal
        // shows that the lease is bound to the socket as well as to the id.
        const auto refused = from (packet, intruderPort);
        EXPECT_TRUE ((bool) refused["rejected"]);
        EXPECT_EQ (refused["message"].toString(),
                   "Another TELVA device currently owns Orvantide. Wait for its lease to lapse.");
    }

    // The device's heartbeat set the deadline at 1 s, so 3.5 s is 2.5 s past it and still short of
    // the 3 s lapse. Had the other socket's zero hold been accepted, the deadline would be 0 s and
    // the lease would already be free.
    clock.advance (3.5);
    EXPECT_TRUE ((bool) from (request ("claim", "intruder"), intruderPort)["rejected"])
        << "the device's 1 s hold still counts";
    ASSERT_TRUE ((bool) from (request ("heartbeat", "device-a", 1000), devicePort)["accepted"]);
    EXPECT_EQ (lease->currentLease().owner, "device-a");
    EXPECT_EQ (lease->currentLease().ownerChanges, 1u);

    // No reply to anyone but the owner's socket names the owner.
    auto wrongIdentity = juce::JSON::parse (juce::String (request ("claim", "intruder")));
    // A wrong runtime identity is refused by a different check than a foreign socket, so both
    // kinds of refusal are examined for the owner's id.
    wrongIdentity.getDynamicObject()->setProperty ("runtimeId", "someone.else");
    const auto refusals = { from (request ("claim", "intruder"), intruderPort),
                            from (juce::JSON::toString (wrongIdentity).toStdString(), intruderPort) };

    for (const auto& reply : refusals)
    {
        EXPECT_TRUE ((bool) reply["rejected"]);
        EXPECT_FALSE (juce::JSON::toString (reply).contains ("device-a")) << juce::JSON::toString (reply);
        EXPECT_EQ (reply["authoritativeOwner"].toString(), "another-device");
    }

    // Once the device's lease has lapsed, a device on a new socket may take it, even under the old id.
    clock.advance (1.0 + DeviceLease::lapseSeconds);
    // The last renewal came at 3.5 s with a 1 s hold, so the deadline was 4.5 s and the lapse time
    // has now passed. After this claim the original socket is the foreign one, although it still
    // names the same owner.
    EXPECT_TRUE ((bool) from (request ("claim", "device-a"), intruderPort + 1)["accepted"]);
    EXPECT_TRUE ((bool) from (request ("heartbeat", "device-a", 1000), devicePort)["rejected"]);
}

TEST_F (ClockedLease, HoldTimeIsClampedToTwoMinutes)
{
    answer (request ("heartbeat", "device-a", 200000));
    // The 200 s asked for is cut to 120 s, and the lapse adds 3 s, so the lease comes free at 123
    // s: 122.9 s is too early and 123.1 s is late enough. The refused claim in between does not
    // extend the hold.
    clock.advance (122.9);
    EXPECT_TRUE ((bool) answer (request ("claim", "device-b"))["rejected"]);
    clock.advance (0.2);
    EXPECT_TRUE ((bool) answer (request ("claim", "device-b"))["accepted"]);

    // A negative hold counts as none.
    answer (
        R"({"type":"heartbeat","owner":"device-b","runtimeId":"orvantide.runtime","launcherId":"orvantide.m4l.launcher","holdMs":-2})");
    // Zero means the deadline is exactly now: the negative hold neither moved it into the past nor
    // left an earlier one standing. A lease that has expired reports -1 instead.
    EXPECT_EQ (lease->currentLease().secondsPastDeadline, 0.0);
}

TEST_F (ClockedLease, ReplyPortsOutsideTheRangeUseTheDefault)
{
    for (const int port : { 80, 1023, 70000, 0 })
    {
        const auto reply = Access::send (*lease, request ("claim", "device-a", -1, port));
        ASSERT_TRUE (reply.has_value());
        EXPECT_EQ (reply->port, DeviceLease::defaultReplyPort) << port;
    }

    // Both ends of the accepted range, 1024 and 65535, are used as given, while 1023 falls back to
    // the default above.
    EXPECT_EQ (Access::send (*lease, request ("claim", "device-a", -1, 1024))->port, 1024);
    EXPECT_EQ (Access::send (*lease, request ("claim", "device-a", -1, 65535))->port, 65535);
}

TEST_F (ClockedLease, PacketsThatAreNotLeaseRequests)
{
    // Ignored without a reply: not JSON, not an object, another type, nested too deep.
    for (const auto& json : { std::string ("hello"),
                              std::string ("[1,2]"),
                              std::string (R"({"type":"hello","owner":"a"})"),
                              std::string (100, '[') + std::string (100, ']') })
        EXPECT_FALSE (Access::send (*lease, json).has_value()) << json;

    orvsim::LeaseRequest wrongProtocol;
    wrongProtocol.owner = "device-a";
    wrongProtocol.protocol = 2;
    EXPECT_EQ (answer (orvsim::leaseRequestText (wrongProtocol))["message"].toString(),
               "Unsupported TELVA lease protocol version.");

    // The protocol is checked before the type.
    wrongProtocol.type = "hello";
    wrongProtocol.protocol = -1;
    // A packet of type "hello" with the right protocol gets no reply at all, so the refusal here
    // can only come from the protocol check running first.
    EXPECT_TRUE ((bool) answer (orvsim::leaseRequestText (wrongProtocol))["rejected"]);

    orvsim::LeaseRequest wrongIdentity;
    wrongIdentity.owner = "device-a";
    wrongIdentity.launcherId = "orvantide.m4l.launcher2";
    EXPECT_EQ (answer (orvsim::leaseRequestText (wrongIdentity))["message"].toString(),
               "Unsupported Orvantide runtime identity. Install the current Orvantide.amxd.");

    // None of the refused requests may leave an owner behind, even though each of them named one.
    EXPECT_EQ (lease->currentLease().owner, "");
    EXPECT_EQ (changes, 0);
    EXPECT_TRUE (
        logFile.loadFileAsString().contains ("packet claim owner=device-a rejected: runtime identity"));

    // An owner id with line breaks stays on its log line.
    wrongIdentity.owner = "x\nforged";
    answer (orvsim::leaseRequestText (wrongIdentity));
    EXPECT_TRUE (
        logFile.loadFileAsString().contains ("packet claim owner=x forged rejected: runtime identity"));
    // The line break was turned into a space, so what follows it in the owner id cannot begin a
    // log line of its own.
    EXPECT_FALSE (logFile.loadFileAsString().contains ("\nforged"));
}

TEST_F (ClockedLease, WithoutAClaimTheStagesRunOut)
{
    EXPECT_EQ (lease->currentLease().stage, LeaseStage::waitingForClaim);

    clock.advance (3.0);
    Access::tick (*lease);
    EXPECT_EQ (lease->currentLease().stage, LeaseStage::reconnectGrace);
    // The timer is set for the moment the next stage is due and not for a fixed beat. Grace lasts
    // 3 s, so an early tick after 1 s changes nothing and asks for the remaining 2000 ms; once the
    // lease has expired nothing more is due and the timer stops.
    EXPECT_EQ (Access::timerInterval (*lease), 3000);

    clock.advance (1.0);
    Access::tick (*lease);
    EXPECT_EQ (lease->currentLease().stage, LeaseStage::reconnectGrace);
    EXPECT_EQ (Access::timerInterval (*lease), 2000);

    clock.advance (2.0);
    Access::tick (*lease);
    EXPECT_EQ (lease->currentLease().stage, LeaseStage::expired);
    EXPECT_EQ (Access::timerInterval (*lease), 0);
    EXPECT_EQ (changes, 2);
    // The log gives the stage as its number, here 3 for expired. The other log checks in these
    // tests show 1 for loss detection and 2 for grace.
    EXPECT_TRUE (logFile.loadFileAsString().contains ("timer: stage=3 owner=<none>"));
}

TEST_F (ClockedLease, AHeldLeaseLapsesThroughGraceAndPassesOn)
{
    // A heartbeat can take a free lease just as a claim can, so a device need not send a claim
    // first.
    answer (request ("heartbeat", "device-with-a-long-owner-id", 1000));
    EXPECT_EQ (changes, 1);

    // Heartbeats stop: 3 s past the deadline the lease goes into grace, 3 s later it expires.
    clock.advance (1.0 + 2.5);
    Access::tick (*lease);
    EXPECT_EQ (lease->currentLease().stage, LeaseStage::lossDetection);
    // The deadline was 1 s and the clock stands at 3.5 s, so 2.5 of the 3 s have passed and 500 ms
    // are left.
    EXPECT_EQ (Access::timerInterval (*lease), 500);

    clock.advance (0.5);
    Access::tick (*lease);
    auto snapshot = lease->currentLease();
    EXPECT_EQ (snapshot.stage, LeaseStage::reconnectGrace);
    EXPECT_FALSE (snapshot.present);
    // The owner is kept through grace, because a request from that owner can still revive the
    // lease; it is cleared only on expiry.
    EXPECT_EQ (snapshot.owner, "device-with-a-long-owner-id");
    EXPECT_DOUBLE_EQ (snapshot.secondsPastDeadline, 3.0);

    clock.advance (3.0);
    Access::tick (*lease);
    snapshot = lease->currentLease();
    EXPECT_EQ (snapshot.stage, LeaseStage::expired);
    EXPECT_EQ (snapshot.owner, "");
    EXPECT_EQ (snapshot.secondsPastDeadline, -1.0);
    // One change each for taking the lease, entering grace and expiring. The early tick during
    // loss detection added none.
    EXPECT_EQ (changes, 3);

    // An expired lease goes to the next device that claims it.
    const auto reply = answer (request ("claim", "device-b"));
    // The text is the one for a free lease, not the one for a takeover: expiry had already cleared
    // the owner. In the takeover test no tick runs, so the former owner is still on record there.
    EXPECT_EQ (reply["message"].toString(), "TELVA device lease accepted.");
    EXPECT_EQ (lease->currentLease().stage, LeaseStage::lossDetection);

    const auto log = logFile.loadFileAsString();
    // Owner ids are cut to their last 14 characters in the log, so "device-with-a-long-owner-id"
    // shows as "-long-owner-id", while a short id such as "device-a" appears whole.
    EXPECT_TRUE (
        log.contains ("packet heartbeat owner=-long-owner-id accepted: TELVA device lease accepted."))
        << log;
    EXPECT_TRUE (log.contains ("timer: stage=2 owner=-long-owner-id")) << log;
}

TEST_F (ClockedLease, ValidateChecksTheRequestsOwner)
{
    juce::String error;
    EXPECT_FALSE (lease->validate ("", error));
    EXPECT_EQ (error,
               "TELVA can't reach the Orvantide device in Live. Wait a moment, then try again. If this "
               "stays, add the device again.");

    error.clear();
    EXPECT_FALSE (lease->validate ("device-a", error));
    EXPECT_TRUE (error.startsWith ("TELVA can't reach"));

    answer (request ("heartbeat", "device-a", 2000));
    error.clear();
    EXPECT_TRUE (lease->validate ("device-a", error));
    EXPECT_TRUE (error.isEmpty());

    EXPECT_FALSE (lease->validate ("device-b", error));
    EXPECT_EQ (error, "Another Orvantide device in Live is connected. Remove it, then add this one again.");

    // Past the deadline the owner's requests are refused until the lease is renewed or revived.
    clock.advance (5.0);
    // No tick has run, so the stage is still loss detection (1) although the 2 s hold ended 3 s
    // ago, which is the age in the log line. Revival belongs to the grace stage, so even the owner
    // is refused here.
    EXPECT_FALSE (lease->validate ("device-a", error));
    EXPECT_TRUE (logFile.loadFileAsString().contains (
        "validate refused: owner=device-a requested=device-a stage=1 present=1 heartbeat=1 age=3.0"));
}

TEST_F (ClockedLease, OwnersRequestDuringGraceRevivesTheLease)
{
    answer (request ("claim", "device-a"));
    // The claim set no hold time, so its deadline was the moment it arrived, and 3 s later the
    // tick moves the lease into grace.
    clock.advance (3.0);
    Access::tick (*lease);
    ASSERT_EQ (lease->currentLease().stage, LeaseStage::reconnectGrace);
    const auto changesBefore = changes;

    juce::String error;
    EXPECT_FALSE (lease->validate ("device-b", error));
    // A stranger's request must not wake the lease: it is refused and the grace period runs on for
    // the owner.
    EXPECT_EQ (lease->currentLease().stage, LeaseStage::reconnectGrace);

    EXPECT_TRUE (lease->validate ("device-a", error));
    const auto snapshot = lease->currentLease();
    EXPECT_EQ (snapshot.stage, LeaseStage::lossDetection);
    EXPECT_TRUE (snapshot.present);
    EXPECT_EQ (changes, changesBefore + 1);
    EXPECT_TRUE (logFile.loadFileAsString().contains ("validate revived the owner's lease from its request"));
}

TEST (LeaseLog, SkipsRepeatsStartsOverWhenLargeAndFollowsNoLink)
{
    orvtest::TemporaryFolder folder;
    const auto file = juce::File (folder.path()).getChildFile ("diagnostics/orvantide-lease.log");

    // The diagnostics folder is not made by the test, so the first write has to create it.
    LeaseLog log (file);
    log.write ("first line of the lease log test");
    log.write ("first line of the lease log test");
    log.write ("second line of the lease log test");
    auto lines = juce::StringArray::fromLines (file.loadFileAsString().trimEnd());
    ASSERT_EQ (lines.size(), 2);
    EXPECT_TRUE (
        std::regex_match (lines[0].toStdString(),
                          std::regex (R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d first line of the lease log test)")))
        << lines[0];
    EXPECT_TRUE (file.loadFileAsString().endsWith ("\r\n"));

#ifndef _WIN32
    // The keyword is needed because a function of the same name hides the struct.
    struct stat facts
    {
    };
    ASSERT_EQ (::stat (file.getFullPathName().toRawUTF8(), &facts), 0);
    // The mask leaves the permission bits and drops the file type. What remains must be read and
    // write for the user alone.
    EXPECT_EQ (facts.st_mode & 0777, 0600u);
#endif

    // The filler is one byte per character, so the file is a single byte over the limit. The next
    // write must replace it, not append: a timestamp and this short text come to well under 100
    // bytes.
    file.replaceWithText (juce::String::repeatedString ("x", (int) DeviceLease::maxLogBytes + 1));
    log.write ("after the size limit");
    EXPECT_LT (file.getSize(), 100);

#ifndef _WIN32
    // A link at the log's name is not followed: what it points at stays untouched.
    const auto target = juce::File (folder.path()).getChildFile ("elsewhere.txt");
    target.replaceWithText ("keep");
    file.deleteFile();
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()), 0);
    // The text differs from the last line written, so the skipping of repeats cannot be what keeps
    // the target unchanged.
    log.write ("must not reach the link target");
    EXPECT_EQ (target.loadFileAsString(), "keep");
#endif
}

TEST (LeaseLog, EachLeaseSkipsOnlyItsOwnRepeats)
{
    orvtest::TemporaryFolder folder;
    const auto diagnostics = juce::File (folder.path()).getChildFile ("diagnostics");
    std::vector<juce::File> files;
    std::vector<std::unique_ptr<DeviceLease>> leases;

    for (const auto* name : { "first-lease.log", "second-lease.log" })
    {
        DeviceLease::Options options;
        // The path is stored in the list and handed to the lease in one step, so it can be read
        // back below.
        options.logFile = files.emplace_back (diagnostics.getChildFile (name));
        leases.push_back (std::make_unique<DeviceLease> (options));
    }

    // Both leases refuse a request that names no owner with the same line: each log gets it.
    for (auto& lease : leases)
    {
        juce::String error;
        // Each lease refuses twice, so its own log should hold one line. If the last line were
        // remembered for the whole process, the second lease would find its first line already
        // known and write nothing.
        EXPECT_FALSE (lease->validate ({}, error));
        EXPECT_FALSE (lease->validate ({}, error));
    }

    for (const auto& file : files)
    {
        const auto lines = juce::StringArray::fromLines (file.loadFileAsString().trimEnd());
        ASSERT_EQ (lines.size(), 1) << file.getFileName();
        EXPECT_TRUE (lines[0].endsWith ("validate refused: request names no owner")) << lines[0];
    }
}

TEST (DeviceLeaseOnItsPort, AnswersADeviceAndReleasesItAtStop)
{
    const auto port = orvsim::findFreePort();
    ASSERT_GT (port, 0);

    orvtest::TemporaryFolder folder;
    DeviceLease::Options options;
    options.port = port;
    options.logFile = juce::File (folder.path()).getChildFile ("lease.log");
    DeviceLease lease (options);
    int changes = 0;
    lease.setOnChange ([&changes] { ++changes; });
    ASSERT_TRUE (lease.start());
    // Binding happens after start() returns, so the test waits for the port; a claim sent earlier
    // could arrive before anything listens.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return lease.boundPort() == port; }, 5s));

    orvsim::LeaseDevice device ("sim-device-1", port);
    ASSERT_TRUE (device.isOpen());
    device.claim();
    const auto answer = device.waitForAnswer (5s);
    ASSERT_TRUE (answer.has_value());
    EXPECT_TRUE ((bool) (*answer)["accepted"]);
    EXPECT_EQ ((*answer)["authoritativeOwner"].toString(), "sim-device-1");
    EXPECT_EQ ((*answer)["leaseLifecycleId"].toString(), lease.leaseLifecycleId());
    // The id is "lease-" and 32 lowercase hex digits, 38 characters in all. The wildcard checks
    // the prefix and the length, and the digits are checked by removing them and finding nothing
    // left.
    EXPECT_TRUE (lease.leaseLifecycleId().matchesWildcard ("lease-????????????????????????????????", false));
    EXPECT_EQ (lease.leaseLifecycleId().length(), 38);
    EXPECT_EQ (lease.leaseLifecycleId().substring (6).removeCharacters ("0123456789abcdef"), "");

    // Renewing every 100 ms with a 1000 ms hold leaves room for several late heartbeats before the
    // deadline is reached.
    device.startRenewing (100ms, 1000);
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return device.answers().size() >= 3; }, 5s));
    device.stopRenewing();
    EXPECT_EQ (device.answers().back()["message"].toString(), "TELVA device lease renewed.");
    EXPECT_EQ (lease.currentLease().stage, LeaseStage::lossDetection);

    lease.stop();
    // Looks through all the answers, because replies to earlier heartbeats arrive at the same
    // socket and the release need not be at a fixed place among them.
    const auto released = [&]
    {
        for (const auto& reply : device.answers())
            if ((bool) reply["released"])
                return reply;
        return juce::var();
    };
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return ! released().isVoid(); }, 5s));
    EXPECT_EQ (released()["message"].toString(), "Orvantide runtime stopped normally.");
    // A release is neither a grant nor a refusal, so both flags are false and "released" alone
    // marks it.
    EXPECT_FALSE ((bool) released()["accepted"]);
    EXPECT_FALSE ((bool) released()["rejected"]);
    EXPECT_EQ (released()["owner"].toString(), "sim-device-1");
    EXPECT_GE (changes, 1);
}

TEST (DeviceLeaseOnItsPort, StopWithoutOwnerSendsNothingAndTakenPortIsReported)
{
    // The first endpoint occupies the port the lease wants. The second listens on the configured
    // reply port, where a release sent without need would show up.
    orvsim::UdpEndpoint holder, replies;
    ASSERT_TRUE (holder.isOpen());
    ASSERT_TRUE (replies.isOpen());

    DeviceLease::Options options;
    options.port = holder.port();
    options.replyPort = replies.port();
    DeviceLease lease (options);
    // The message comes on the lease thread; like the program, the test reads it on the message
    // thread it hands it to.
    const auto message = std::make_shared<juce::String>();
    // The shared pointer is copied into the posted callback, so the text it writes to still exists
    // even if the callback runs after the test has ended.
    lease.setOnMessage ([message] (const juce::String& text)
                        { juce::MessageManager::callAsync ([message, text] { *message = text; }); });
    lease.start();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return message->isNotEmpty(); }, 5s));
    EXPECT_EQ (*message, "TELVA device lease could not listen on port " + juce::String (holder.port()) + ".");

    juce::String error;
    EXPECT_FALSE (lease.validate ("anyone", error));

    lease.stop();
    // Silence can only be shown by waiting, so this check takes its full 200 ms when it passes.
    EXPECT_TRUE (replies.staysQuiet (200ms));
}

TEST (DeviceLeaseOnItsPort, APortThatComesFreeIsTakenAndAnswersThenOnIt)
{
    auto holder = std::make_unique<orvsim::UdpEndpoint>();
    ASSERT_TRUE (holder->isOpen());
    const auto port = holder->port();

    DeviceLease::Options options;
    options.port = port;
    DeviceLease lease (options);
    int failures = 0;
    std::atomic<int> listening{ 0 };
    lease.setOnMessage ([&failures] (const juce::String&) { ++failures; });
    lease.setOnListening ([&listening] { ++listening; });
    lease.start();
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return lease.hasBindFailed(); }, 5s));

    holder.reset();
    // The lease tries again at times of its own choosing, hence the longer limit. The callback
    // must come exactly once, when the port is finally bound.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return listening.load() == 1; }, 20s));
    EXPECT_EQ (lease.boundPort(), port);
    EXPECT_FALSE (lease.hasBindFailed());
    EXPECT_EQ (failures, 1) << "the failure is reported once, not at every try";

    orvsim::LeaseDevice device ("late-device", port);
    device.claim();
    const auto answer = device.waitForAnswer (5s);
    ASSERT_TRUE (answer.has_value());
    EXPECT_TRUE ((bool) (*answer)["accepted"]);
    lease.stop();
}
