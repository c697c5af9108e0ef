/*
 * Runs LiveScriptLink over UDP against a simulated script and checks both what the link returns
 * and what the script received. Each test first sets the script's answers, identity, delay or
 * silence, then calls the link, then reads the script's recorded requests. A tempo map read goes
 * through a ping, a tempo_map_start, polls for the job and requests for further pages, and the
 * tests break that path at different steps. The answers run on the script's own thread, so tests
 * wait for a request to arrive before they act on it. The last part checks how a finished reply is
 * turned into a tempo source, with and without the network.
 */
#include "live/LiveScriptLink.h"
#include "live/LiveSideFolders.h"
#include "sim/SimScript.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

using namespace orvantide::shared;

// The script link against the simulated control-surface script on a free port.

using namespace std::chrono_literals;
using orvantide::live::LiveScriptLink;
using orvantide::live::TempoMapExchange;

namespace
{
juce::var object (const juce::String& json) { return juce::JSON::parse (json); }

// Builds a fresh script and link for each test. The member order matters: members are destroyed in
// reverse, so the link goes before the script it talks to, and the script goes before the clock
// that an installed answer may still move.
class ScriptLinkTest : public ::testing::Test
{
protected:
    orvtest::LiveSideFolders folders; // no real Live files are read
    /** The link's millisecond tick, where a test gives the link this clock to move. */
    std::atomic<juce::uint32> clock{ 100000 };
    // Port 0 leaves the choice to the system. The number it picked is read back in linkOptions(),
    // so runs side by side don't collide.
    orvsim::SimScript script{ 0 };
    std::unique_ptr<LiveScriptLink> link;

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test meets a null link.
        ASSERT_TRUE (script.isOpen());
        link = std::make_unique<LiveScriptLink> (linkOptions());
    }

    // Returned by value so that a test can change a field, such as the tick, and build its own
    // link from it while keeping the script's port and the test's folders.
    LiveScriptLink::Options linkOptions()
    {
        LiveScriptLink::Options options;
        options.port = script.port();
        options.shippedScriptFolder = folders.homeFolder().getChildFile ("shipped");
        return options;
    }

    /** The waits that nothing answers from now on run out sooner than the program's, with the
        same outcome; the others are the program's again. */
    void shortenUnansweredWaits (bool probe, bool tempoMapStart)
    {
        // Starts from the default limits on every call, so a wait shortened earlier in a test
        // doesn't carry over: calling with false, false restores both.
        LiveScriptLink::Limits limits;

        if (probe)
            limits.probeLimitMs = 50;
        if (tempoMapStart)
            limits.tempoMapStartLimitMs = 100;

        link->useLimits (limits);
    }

    // Entry i is the pair [4i, 2i], so its first number tells where it belongs: entry 9 holds 36.
    // That shows whether pages were joined in the right order.
    juce::Array<juce::var> entries (int count)
    {
        juce::Array<juce::var> list;
        for (int i = 0; i < count; ++i)
            list.add (juce::Array<juce::var>{ i * 4.0, i * 2.0 });
        return list;
    }

    // Holds the map's content without "ok", "done", "job", "total" or "next". A test that answers
    // tempo_map_start itself has to add those.
    juce::var mapBody (int count)
    {
        auto body = object (R"({"method":"map","sources":["automation"],"ms":12,"clock_points":3})");
        body.getDynamicObject()->setProperty ("entries", entries (count));
        return body;
    }
};
} // namespace

TEST_F (ScriptLinkTest, ThePingAnswersOnlyForTheProgramsScriptAndCopiesTheReply)
{
    juce::var reply;
    EXPECT_TRUE (link->ping (&reply, 1000));
    EXPECT_EQ (reply["version"].toString(), "1.2.0-br11");

    const auto sent = script.requests();
    ASSERT_EQ (sent.size(), 1u);
    EXPECT_EQ (sent[0]["cmd"].toString(), "ping");
    EXPECT_EQ ((int) sent[0]["id"], 1);

    // The ping is answered and its id fits, but the script's name is wrong. The caller's variable
    // must then stay as it was, so it is filled beforehand with a value that would show a write.
    script.setIdentity ("SomeoneElse", "1.2.0-br11");
    juce::var untouched ("kept");
    EXPECT_FALSE (link->ping (&untouched, 1000));
    EXPECT_EQ (untouched.toString(), "kept");
    EXPECT_EQ ((int) script.requests().back()["id"], 2) << "ids grow by one per request";

    // Neither the capital letter nor the older version makes the ping fail: it checks who answers,
    // not whether that script is current. A null reply pointer is allowed when only the yes or no
    // matters.
    script.setIdentity ("Orvantide", "1.0");
    EXPECT_TRUE (link->ping (nullptr, 1000));
}

TEST_F (ScriptLinkTest, ALateReplyWithAnotherIdIsDroppedAndTheWaitGoesOn)
{
    // The first ping has id 1, so the stale reply carries id 0, as a reply to an earlier request
    // would. It has no version, so reading "fresh" afterwards proves that the third datagram was
    // taken and not the first.
    script.setAnswer ("ping",
                      [this] (const juce::var& request)
                      {
                          const int id = request["id"];
                          script.sendFrom (script.lastSenderPort(),
                                           R"({"ok":true,"script":"orvantide","id":)"
                                               + std::to_string (id - 1) + "}");
                          script.sendFrom (script.lastSenderPort(), "not json at all");
                          return object (R"({"ok":true,"script":"orvantide","version":"fresh"})");
                      });

    juce::var reply;
    ASSERT_TRUE (link->ping (&reply, 2000));
    EXPECT_EQ (reply["version"].toString(), "fresh");
}

// Sends two kinds of nesting ahead of the real answer. The first is brackets only; the second
// opens with the fields of a genuine reply, so those fields alone must not get it accepted. A
// recursive JSON parser goes one call deeper for each bracket, which is why the depth has to be
// judged before parsing.
TEST_F (ScriptLinkTest, ADeeplyNestedDatagramFromTheScriptPortIsDroppedBeforeItIsRead)
{
    // Whoever holds the script's port while Live's script is not running can send anything.
    const std::string nested[] = { std::string (65000, '['),
                                   R"({"ok":true,"script":"orvantide","deep":)" + std::string (5000, '[') };

    for (const auto& junk : nested)
    {
        script.setAnswer ("ping",
                          [&] (const juce::var&)
                          {
                              script.sendFrom (script.lastSenderPort(), junk);
                              return object (R"({"ok":true,"script":"orvantide","version":"after"})");
                          });

        juce::var reply;
        ASSERT_TRUE (link->ping (&reply, 2000));
        EXPECT_EQ (reply["version"].toString(), "after");
    }
}

TEST_F (ScriptLinkTest, ARightIdFromAnotherPortIsNoReply)
{
    // The script's thread answers through the stranger until the script stops, after the test's
    // body: the answer keeps the stranger alive.
    const auto stranger = std::make_shared<orvsim::UdpEndpoint> (0);
    ASSERT_TRUE (stranger->isOpen());

    script.setAnswer ("ping",
                      [this, stranger] (const juce::var& request)
                      {
                          // The name and the id are exactly what the link waits for, so the
                          // sender's port is the only thing left to turn this reply down.
                          const auto text = R"({"ok":true,"script":"orvantide","id":)"
                                            + request["id"].toString().toStdString() + "}";
                          stranger->send (script.lastSenderPort(), orvsim::Bytes (text.begin(), text.end()));
                          return juce::var(); // the script itself stays silent
                      });

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE (link->ping (nullptr, 400));
    // The bound lies 50 ms under the limit of 400 ms to leave room for timer differences. An early
    // false would mean that the stranger's datagram had ended the wait.
    EXPECT_GE (std::chrono::steady_clock::now() - started, 350ms) << "the wait runs to its limit";
}

TEST_F (ScriptLinkTest, ALimitOfNothingSendsButDoesNotWait)
{
    const auto reply = link->request (object (R"({"cmd":"ping"})"), 0);
    EXPECT_TRUE (reply.isVoid());
    EXPECT_TRUE (script.waitForRequest ("ping", 2s).has_value()) << "the request still goes out";

    // A request has to be an object, since "id" is added to it as a property. Other values give a
    // void result, the same as an unanswered request.
    EXPECT_TRUE (link->request (juce::var ("not an object"), 500).isVoid());
}

TEST_F (ScriptLinkTest, RequestsFromTwoThreadsGoOutOneAfterTheOther)
{
    // With each answer held back for 150 ms, two requests sent at once would arrive close
    // together. A link that takes them in turn can't send the second until the first reply is in,
    // so the gap shows which of the two happened.
    script.setAnswerDelay (150ms);

    std::thread first ([this] { link->undoBoundary (2000); });
    // Waiting here makes sure that the other thread has the link before this one asks for it. The
    // check is not a fatal one because returning early would destroy a thread that is still
    // joinable, and that ends the process.
    EXPECT_TRUE (script.waitForRequest ("undo_boundary", 2s).has_value()) << "the first went out";
    EXPECT_TRUE (link->undoBoundary (2000));
    first.join();

    const auto arrivals = script.arrivalTimes();
    ASSERT_EQ (arrivals.size(), 2u);
    EXPECT_GE (arrivals[1] - arrivals[0], 140ms) << "the second request waited for the first reply";
}

TEST_F (ScriptLinkTest, StoppingEndsAWaitAtItsNextSlice)
{
    script.setSilent (true);
    std::thread stopper (
        [this]
        {
            // Once the ping is out, its wait is under way.
            EXPECT_TRUE (script.waitForRequest ("ping", 5s).has_value());
            link->setStopping (true);
        });

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE (link->ping (nullptr, 5000));
    // The ping was given 5000 ms and the script is silent, so ending within 1500 ms can only come
    // from the stop flag.
    EXPECT_LT (std::chrono::steady_clock::now() - started, 1500ms);
    stopper.join();
}

TEST_F (ScriptLinkTest, BridgesAreAddedOnlyByTheCurrentScript)
{
    const auto answer = link->addBridges ({ 1, 3 }, { "Vox", "Keys" }, 8, 6000);
    EXPECT_TRUE ((bool) answer["ok"]);
    EXPECT_EQ (answer["added"].size(), 2);

    const auto sent = script.waitForRequest ("bridges_add", 1s);
    ASSERT_TRUE (sent.has_value());
    EXPECT_EQ (juce::JSON::toString ((*sent)["tracks"], true), "[1, 3]");
    EXPECT_EQ ((*sent)["names"].size(), 2);
    EXPECT_EQ ((int) (*sent)["trackCount"], 8);
    // "sent" is the wall clock in seconds, with 5 s allowed either way. "wait" is the call's limit
    // in seconds: 6000 ms gives at most 6.0, and the lower bound leaves up to a second for what
    // the call does before this request goes out.
    EXPECT_NEAR ((double) (*sent)["sent"], juce::Time::currentTimeMillis() / 1000.0, 5.0);
    EXPECT_GT ((double) (*sent)["wait"], 5.0);
    EXPECT_LE ((double) (*sent)["wait"], 6.0);

    // Names that do not match the tracks, and no track count, are left out.
    link->addBridges ({ 2 }, { "a", "b" }, 0, 2000);
    const auto second = script.waitForRequest ("bridges_add", 1s);
    ASSERT_TRUE (second.has_value());
    EXPECT_FALSE (second->hasProperty ("names"));
    EXPECT_FALSE (second->hasProperty ("trackCount"));

    // Version 1.1.0 is too old for adding bridges, although the ping accepts even 1.0. The caller
    // gets an error object made on this side, with no bridges_add on the wire.
    script.setIdentity ("orvantide", "1.1.0");
    EXPECT_EQ (juce::JSON::toString (link->addBridges ({ 1 }, {}, 0, 2000), true),
               R"({"ok": false, "error": "old-script"})");
    EXPECT_FALSE (script.waitForRequest ("bridges_add", 200ms).has_value())
        << "nothing is sent to an old script";

    // A silent script must not be reported as an old one: the result is void here, so a caller can
    // tell "no answer" from "old-script".
    script.setSilent (true);
    EXPECT_TRUE (link->addBridges ({ 1 }, {}, 0, 500).isVoid());
}

TEST_F (ScriptLinkTest, ACancelCarriesNoIdAndGoesOutOnlyOnABoundSocket)
{
    link->cancelTempoMap ("job-7");
    EXPECT_FALSE (script.waitForRequest ("tempo_map_cancel", 200ms).has_value())
        << "no request was ever sent";

    // A full request first, because it leaves the socket bound. The same cancel that went nowhere
    // above now reaches the script.
    ASSERT_TRUE (link->undoBoundary (1000));
    link->cancelTempoMap ("job-7");
    const auto cancel = script.waitForRequest ("tempo_map_cancel", 1s);
    ASSERT_TRUE (cancel.has_value());
    EXPECT_EQ ((*cancel)["job"].toString(), "job-7");
    EXPECT_FALSE (cancel->hasProperty ("id"));

    link->cancelTempoMap ({});
    // This must be the second cancel and not the first one again: the check for a missing "job"
    // relies on the wait passing over a request it has already returned.
    const auto all = script.waitForRequest ("tempo_map_cancel", 1s);
    ASSERT_TRUE (all.has_value());
    EXPECT_FALSE (all->hasProperty ("job"));
}

TEST_F (ScriptLinkTest, TheTempoMapComesInPagesAndIsPutTogether)
{
    // Ten entries in pages of three make four pages: entries 0 to 2 come with the finished job,
    // and the rest are asked for from 3, 6 and 9, the last page holding a single entry.
    script.setTempoMap (mapBody (10), 3, 2);

    const auto exchange = link->fetchTempoMap (32.0, 2, 8.5, 10000);
    ASSERT_EQ (exchange.outcome, TempoMapExchange::Outcome::reply) << exchange.detail;
    EXPECT_EQ (exchange.scriptState, 0);
    EXPECT_EQ (exchange.reply["entries"].size(), 10);
    EXPECT_EQ ((double) exchange.reply["entries"][9][0], 36.0);
    EXPECT_EQ ((int) exchange.reply["clock_points"], 3);

    // The request at index 0 is the ping that probes for the script, so the start is the second
    // one.
    const auto start = script.requests().at (1);
    EXPECT_EQ (start["cmd"].toString(), "tempo_map_start");
    EXPECT_EQ ((double) start["to"], 32.0);
    EXPECT_EQ ((int) start["edited"]["track"], 2);
    EXPECT_EQ ((double) start["edited"]["start"], 8.5);

    std::vector<int> froms;
    // A tempo_map_result without "from" only polls whether the job is done. With "from" it asks
    // for a page, and only those are collected here.
    for (const auto& request : script.requests())
        if (request["cmd"] == "tempo_map_result" && request.hasProperty ("from"))
            froms.push_back ((int) request["from"]);
    EXPECT_EQ (froms, (std::vector<int>{ 3, 6, 9 }));

    EXPECT_FALSE (link->fetchTempoMap (4.0, -1, 0.0, 5000).reply.isVoid());
    // The script keeps the requests of both reads, so the loop runs to the end and keeps the later
    // start.
    juce::var lastStart;
    for (const auto& request : script.requests())
        if (request["cmd"] == "tempo_map_start")
            lastStart = request;
    EXPECT_FALSE (lastStart.hasProperty ("edited")) << "no track, no clip";
}

TEST_F (ScriptLinkTest, PagesThatDoNotAddUpFailTheRead)
{
    struct Case
    {
        const char* name;
        std::function<juce::var (const juce::var&)> pageAnswer;
        const char* detail;
    };

    // A void next leaves the field out, which marks the page as the last one.
    const auto page = [] (int from, int count, juce::var next)
    {
        auto reply = object (R"({"ok":true})");
        reply.getDynamicObject()->setProperty ("from", from);
        juce::Array<juce::var> list;
        for (int i = 0; i < count; ++i)
            list.add (juce::Array<juce::var>{ 1.0, 1.0 });
        reply.getDynamicObject()->setProperty ("entries", list);
        if (! next.isVoid())
            reply.getDynamicObject()->setProperty ("next", next);
        return reply;
    };

    // The first three entries are already there, so the link asks from 3. A next of 2 would go
    // backwards, and a last page with one entry ends at 4 of 10. A page that says 4 instead of 3
    // is not taken as the answer, so it ends with the same detail as no page at all.
    const Case cases[] = {
        { "a next that goes back",
          [&] (const juce::var&) { return page (3, 3, 2); },
          "the tempo map's pages don't add up" },
        { "fewer entries than the total",
          [&] (const juce::var&) { return page (3, 1, {}); },
          "the tempo map's pages don't add up" },
        { "a page for another place",
          [&] (const juce::var&) { return page (4, 3, {}); },
          "the script stopped answering in the middle of the tempo map" },
        { "no page at all",
          [] (const juce::var&) { return juce::var(); },
          "the script stopped answering in the middle of the tempo map" },
    };

    for (const auto& c : cases)
    {
        script.setTempoMap (mapBody (10), 3, 0);
        script.setAnswer ("tempo_map_result", c.pageAnswer);

        const auto exchange = link->fetchTempoMap (8.0, -1, 0.0, 8000);
        EXPECT_EQ (exchange.outcome, TempoMapExchange::Outcome::failed) << c.name;
        EXPECT_EQ (exchange.detail, c.detail) << c.name;
    }
}

TEST_F (ScriptLinkTest, PagesThatNeverEndStopAtTheReadsLimitOrItsCaps)
{
    // A script that answers every page with a "next" one step further would otherwise keep the
    // read going, and its entries growing, for ever.
    const auto endlessPage = [] (int entriesPerPage, int total)
    {
        // Captures by value because the returned answer outlives this call and its parameters.
        // Each page echoes the "from" it was asked for and steps "next" by one, so no single page
        // looks wrong and only the totals, the caps or the time limit can end the read.
        return [=] (const juce::var& request)
        {
            const int from = request["from"];
            auto reply = object (R"({"ok":true})");
            reply.getDynamicObject()->setProperty ("from", from);
            reply.getDynamicObject()->setProperty ("next", from + 1);
            reply.getDynamicObject()->setProperty ("total", total);
            juce::Array<juce::var> list;
            for (int i = 0; i < entriesPerPage; ++i)
                list.add (juce::Array<juce::var>{ 1.0, 1.0 });
            reply.getDynamicObject()->setProperty ("entries", list);
            return reply;
        };
    };

    struct Case
    {
        const char* name;
        int entriesPerPage;
        int total;
        int answerDelayMs;
        int limitMs;
        const char* detail;
    };

    // The start brings one entry. In the first case each page adds one, so the total of 3 is
    // reached after two pages while "next" still asks for more. Empty pages never raise the count,
    // so the page cap has to end the second case. In the last, pages take 100 ms each, so about
    // fifteen fit into 1500 ms, which the detail gives as whole seconds: 1 s.
    const Case cases[] = {
        { "more entries than the total", 1, 3, 0, 8000, "the tempo map's pages don't add up" },
        { "empty pages past the page cap", 0, 3, 0, 8000, "the tempo map's pages don't add up" },
        { "a total past the entry cap", 1, 100000000, 0, 8000, "the tempo map's pages don't add up" },
        { "slow pages past the read's limit", 0, 60000, 100, 1500, "the tempo map took longer than 1 s" },
    };

    for (const auto& c : cases)
    {
        script.setAnswerDelay (std::chrono::milliseconds (0));
        script.setAnswer ("tempo_map_result", endlessPage (c.entriesPerPage, c.total));

        // The job is done in its first answer, so the read goes straight to the pages and no poll
        // takes part in the case.
        script.setAnswer ("tempo_map_start",
                          [&] (const juce::var&)
                          {
                              auto first = mapBody (1);
                              first.getDynamicObject()->setProperty ("ok", true);
                              first.getDynamicObject()->setProperty ("done", true);
                              first.getDynamicObject()->setProperty ("job", "endless");
                              first.getDynamicObject()->setProperty ("total", c.total);
                              first.getDynamicObject()->setProperty ("next", 1);
                              return first;
                          });

        link->setStopping (false);
        // The read runs on another thread so that a read that doesn't end fails the test instead
        // of hanging it.
        auto read = std::async (std::launch::async,
                                [&]
                                {
                                    if (c.answerDelayMs > 0)
                                        script.setAnswerDelay (std::chrono::milliseconds (c.answerDelayMs));
                                    return link->fetchTempoMap (8.0, -1, 0.0, c.limitMs);
                                });

        // The order matters: whether the read ended by itself is noted first, then the link is
        // stopped, and only then is the result fetched. Without the stop, get() could block for as
        // long as the read goes on.
        const bool ended = read.wait_for (10s) == std::future_status::ready;
        link->setStopping (true);
        const auto exchange = read.get();

        EXPECT_TRUE (ended) << c.name << ": the read ran past its limit";
        EXPECT_EQ (exchange.outcome, TempoMapExchange::Outcome::failed) << c.name;
        EXPECT_EQ (exchange.detail, c.detail) << c.name;
        script.setAnswerDelay (std::chrono::milliseconds (0));
        // Stopping stays in force until it is taken back, and it would cut short the next case's
        // read.
        link->setStopping (false);
    }
}

TEST_F (ScriptLinkTest, AScriptThatIsNotThereIsNeverAskedForTheMap)
{
    shortenUnansweredWaits (true, false);
    script.setSilent (true);
    const auto exchange = link->fetchTempoMap (8.0, 0, 0.0, 5000);
    EXPECT_EQ (exchange.outcome, TempoMapExchange::Outcome::noScript);
    EXPECT_EQ (exchange.detail, "script not-connected");
    // The probe is the only thing sent: no start, and no cancel either, since there is no job to
    // end.
    EXPECT_EQ (script.commands(), (std::vector<std::string>{ "ping" }));

    // An old script answers the probe: the read stops there too.
    shortenUnansweredWaits (false, false);
    script.setSilent (false);
    script.setIdentity ("orvantide", "1.0.0");
    // The installed files say 1.2.0-br11 while the running script answers 1.0.0. That difference
    // makes the state "needs-restart" and not just an old script.
    folders.installScript ("1.2.0-br11");
    const auto old = link->fetchTempoMap (8.0, 0, 0.0, 5000);
    EXPECT_EQ (old.outcome, TempoMapExchange::Outcome::noScript);
    EXPECT_EQ (old.detail, "script needs-restart");
    EXPECT_EQ (old.scriptState, 4);
}

TEST_F (ScriptLinkTest, AStartWithoutAnswerCancelsAndAJobThatRunsTooLongIsCancelled)
{
    // The link's clock moves only when the script answers a poll: the job runs past the read's
    // limit after three polls.
    auto options = linkOptions();
    options.tick = [this] { return clock.load(); };
    // Replaces the link from SetUp. The limits belong to a link, so they have to be set again
    // after this and not before.
    link = std::make_unique<LiveScriptLink> (options);
    shortenUnansweredWaits (false, true);

    script.setAnswer ("tempo_map_start", [] (const juce::var&) { return juce::var(); });
    auto exchange = link->fetchTempoMap (8.0, -1, 0.0, 5000);
    EXPECT_EQ (exchange.outcome, TempoMapExchange::Outcome::failed);
    EXPECT_EQ (exchange.detail, "the script didn't answer the tempo map request");
    const auto cancel = script.waitForRequest ("tempo_map_cancel", 1s);
    ASSERT_TRUE (cancel.has_value());
    // The start was never answered, so the link has no job name to give. It still sends a cancel,
    // because the script may have begun the work.
    EXPECT_FALSE (cancel->hasProperty ("job"));

    shortenUnansweredWaits (false, false);
    script.setAnswer ("tempo_map_start",
                      [] (const juce::var&) { return object (R"({"ok":true,"job":"slow","done":false})"); });
    script.setAnswer ("tempo_map_result",
                      [this] (const juce::var&)
                      {
                          // Against the limit of 1200 ms, the first two polls bring the elapsed
                          // time to 500 and 1000, still inside it. The third makes it 1500 and the
                          // read gives up, without the test waiting that long.
                          clock += 500;
                          return object (R"({"ok":true,"job":"slow","done":false})");
                      });
    exchange = link->fetchTempoMap (8.0, -1, 0.0, 1200);
    EXPECT_EQ (exchange.outcome, TempoMapExchange::Outcome::failed);
    // The limit is told in whole seconds, rounded down: 1200 ms reads as 1 s.
    EXPECT_EQ (exchange.detail, "the tempo map took longer than 1 s");
    const auto slowCancel = script.waitForRequest ("tempo_map_cancel", 1s);
    ASSERT_TRUE (slowCancel.has_value());
    EXPECT_EQ ((*slowCancel)["job"].toString(), "slow");
}

// The first read holds its turn with a job that is never done. The second has 300 ms against the
// first's 1500, so its limit must also cover the time spent waiting for its turn, or it would sit
// there until the first one ends.
TEST_F (ScriptLinkTest, ASecondReaderGivesUpWhenItsOwnLimitPasses)
{
    script.setAnswer ("tempo_map_start",
                      [] (const juce::var&) { return object (R"({"ok":true,"job":"j","done":false})"); });
    script.setAnswer ("tempo_map_result",
                      [] (const juce::var&) { return object (R"({"ok":true,"job":"j","done":false})"); });

    std::thread first ([this] { link->fetchTempoMap (8.0, -1, 0.0, 1500); });
    EXPECT_TRUE (script.waitForRequest ("tempo_map_start", 1s).has_value()) << "the first read is under way";

    const auto second = link->fetchTempoMap (8.0, -1, 0.0, 300);
    EXPECT_EQ (second.outcome, TempoMapExchange::Outcome::failed);
    EXPECT_EQ (second.detail, "another tempo map read took too long");
    first.join();
}

// The outcome says only whether the exchange worked. A refusal with "ok" false is still a complete
// answer, and so is a constant tempo without job or entries: both are handed on unread, and
// neither leads to polls or pages.
TEST_F (ScriptLinkTest, ARefusalOrAConstantTempoComesBackAsTheReply)
{
    script.setAnswer ("tempo_map_start",
                      [] (const juce::var&)
                      { return object (R"({"ok":false,"reason":"needs_stop","error":"Live is playing"})"); });
    const auto refused = link->fetchTempoMap (8.0, -1, 0.0, 5000);
    ASSERT_EQ (refused.outcome, TempoMapExchange::Outcome::reply);
    EXPECT_EQ (refused.reply["reason"].toString(), "needs_stop");

    script.setAnswer ("tempo_map_start",
                      [] (const juce::var&)
                      { return object (R"({"ok":true,"done":true,"method":"constant","bpm":120})"); });
    const auto constant = link->fetchTempoMap (8.0, -1, 0.0, 5000);
    ASSERT_EQ (constant.outcome, TempoMapExchange::Outcome::reply);
    EXPECT_EQ (constant.reply["method"].toString(), "constant");
}

TEST (TempoMapReply, IsReadAsAConstantTempoAMapOrARefusal)
{
    using orvantide::live::readTempoMapReply;

    const auto constant =
        readTempoMapReply (object (R"({"ok":true,"method":"constant","bpm":120,"clock_points":5})"));
    EXPECT_EQ (constant.source, TempoMapSource::oneTempo);
    EXPECT_EQ (constant.bpm, 120.0);
    EXPECT_EQ (constant.detail, "not automated, 120.000 bpm");
    EXPECT_EQ (constant.clockPoints, 5);

    const auto map = readTempoMapReply (object (R"({"ok":true,"method":"map","entries":[[0,0],[4,2],[8,3.5]],
                                                     "sources":["automation","markers"],"ms":12})"));
    // Three points give two pieces. They run at different tempos, 4 in 2 and then 4 in 1.5, so
    // they can't be taken for one.
    ASSERT_EQ (map.source, TempoMapSource::map);
    EXPECT_EQ (map.map.segments.size(), 2u);
    EXPECT_TRUE (map.detail.endsWith ("; automation, markers; 12 ms")) << map.detail;

    const struct
    {
        const char* reply;
        TempoMapSource source;
        const char* detail;
    } refusals[] = {
        { R"({"ok":false,"reason":"needs_stop","error":"Live is playing"})",
          TempoMapSource::needsStop,
          "needs_stop: Live is playing" },
        { R"({"ok":false,"reason":"busy","error":"try later"})", TempoMapSource::failed, "busy: try later" },
        { R"({"ok":true,"method":"map"})",
          TempoMapSource::failed,
          "map unusable: no \"entries\" or \"points\"" },
    };

    for (const auto& refusal : refusals)
    {
        const auto read = readTempoMapReply (object (refusal.reply));
        EXPECT_EQ (read.source, refusal.source) << refusal.reply;
        EXPECT_TRUE (read.detail.startsWith (refusal.detail)) << read.detail;
    }

    // At most 1,024 pieces.
    juce::Array<juce::var> entries;
    // Runs to 1025 inclusive: 1026 points make 1025 pieces, one more than allowed. The step from
    // point i to the next is 0.5 + 0.0001 * (2i + 1), so 0.5001, then 0.5003 and so on, and no two
    // neighbours share a tempo that would let them count as one piece.
    for (int i = 0; i <= 1025; ++i)
        entries.add (
            juce::Array<juce::var>{ i * 1.0, i * 0.5 + i * i * 0.0001 }); // a tempo that changes every beat
    auto tooLong = object (R"({"ok":true,"method":"map"})");
    tooLong.getDynamicObject()->setProperty ("entries", entries);
    const auto read = readTempoMapReply (tooLong);
    EXPECT_EQ (read.source, TempoMapSource::failed);
    EXPECT_EQ (read.detail, "map too long: 1025 pieces");
}

// Checks how the two kinds of failure come through readTempoMap. A script that misses the probe
// gives noScript with its state, 6. One that passes the probe but leaves the start unanswered
// gives failed with state 0, the same state as in a read that works, so the state alone doesn't
// tell whether a map was read.
TEST_F (ScriptLinkTest, AReadWithoutTheScriptEndsAsNoScriptAndAFailedExchangeAsFailed)
{
    shortenUnansweredWaits (true, false);
    script.setSilent (true);
    const auto absent = link->readTempoMap (8.0, 0, 0.0, 5000);
    EXPECT_EQ (absent.source, TempoMapSource::noScript);
    EXPECT_EQ (absent.detail, "script not-connected");
    EXPECT_EQ (absent.scriptState, 6);

    shortenUnansweredWaits (false, true);
    script.setSilent (false);
    script.setAnswer ("tempo_map_start", [] (const juce::var&) { return juce::var(); });
    const auto failed = link->readTempoMap (8.0, -1, 0.0, 5000);
    EXPECT_EQ (failed.source, TempoMapSource::failed);
    EXPECT_EQ (failed.detail, "the script didn't answer the tempo map request");
    EXPECT_EQ (failed.scriptState, 0);
}
