/*
 * Checks the bounded runtime log and the way publishes of its text are folded together. Appended
 * text stays in order until the total passes 120,000 characters, after which the last 60,000
 * remain. A publish is requested through publishSoon with a schedule, an alive flag, a predicate
 * that holds publishing back when it answers true, and the callback. The callback runs later from
 * the message loop, so the tests pump that loop before they count, and the schedule's pending flag
 * lets many requests share one publish.
 */
#include "app/status/RuntimeLog.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <thread>

using namespace orvantide::app;

using namespace std::chrono_literals;

namespace
{
// The alphabet is repeated count / 26 + 1 times, so the text is longer than count before the cut:
// 120000 gives 4616 repeats or 120,016 characters, cut to 120,000. A count of 0 gives an empty
// string.
juce::String numbered (int count)
{
    return juce::String::repeatedString ("abcdefghijklmnopqrstuvwxyz", count / 26 + 1).substring (0, count);
}
} // namespace

TEST (RuntimeLog, StartsEmptyAndKeepsPiecesAsGiven)
{
    RuntimeLog log;
    EXPECT_TRUE (log.copyText().isEmpty());

    log.append ("Live bridge listening on 127.0.0.1:47150");
    log.append ("\n\nLive bridge: ping from Live");
    EXPECT_EQ (log.copyText(), "Live bridge listening on 127.0.0.1:47150\n\nLive bridge: ping from Live");
}

TEST (RuntimeLog, ExactlyTheBoundIsNotCut)
{
    RuntimeLog log;
    log.append (numbered (RuntimeLog::maxCharacters));
    // The input is sized from maxCharacters, but the literal is not, so changing the constant
    // fails here.
    EXPECT_EQ (log.length(), 120000);
    EXPECT_EQ (log.copyText().length(), 120000);
}

TEST (RuntimeLog, PassingTheBoundKeepsTheLast60000Characters)
{
    RuntimeLog log;
    // 119,990 and 20 make 120,010, ten past the bound, so the second append causes the cut. 60,010
    // characters go from the front and the new piece stays whole at the end.
    const auto first = numbered (119990);
    const auto piece = juce::String ("\nTWENTY-CHARACTERS..");
    ASSERT_EQ (piece.length(), 20);

    log.append (first);
    log.append (piece);

    const auto whole = first + piece;
    EXPECT_EQ (log.length(), 60000);
    EXPECT_EQ (log.copyText(), whole.getLastCharacters (60000));
}

TEST (RuntimeLog, TheCutCountsCharactersNotBytes)
{
    RuntimeLog log;
    // In UTF-8 the first of these characters takes two bytes and the second three, so a cut at a
    // byte offset could split one of them.
    const auto pair = juce::String::charToString ((juce::juce_wchar) 0x00e9)
                      + juce::String::charToString ((juce::juce_wchar) 0x2019);
    const auto wide = juce::String::repeatedString (pair, 60001).dropLastCharacters (1); // 120,001 characters
    ASSERT_EQ (wide.length(), 120001);

    log.append (wide);
    const auto kept = log.copyText();
    EXPECT_EQ (kept.length(), 60000);
    EXPECT_EQ (kept, wide.getLastCharacters (60000));
    // The 60,000 kept characters take 150,000 bytes, well within the limit of 1 << 20, so the
    // whole text is validated.
    EXPECT_TRUE (kept.toUTF8().isValidString (kept.toRawUTF8(), 1 << 20));
}

TEST (RuntimeLog, AppendsFromManyThreadsAreAllKept)
{
    RuntimeLog log;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back (
            [&log, t]
            {
                // A piece has at most 7 characters, so all 2,000 stay under 14,000 and the bound
                // cannot remove any.
                for (int i = 0; i < 500; ++i)
                    log.append ("\nT" + juce::String (t) + ":" + juce::String (i));
            });
    for (auto& writer : writers)
        writer.join();

    // Each piece starts with a newline; without trimStart() the first one would add an empty line
    // to the count.
    const auto lines = juce::StringArray::fromLines (log.copyText().trimStart());
    EXPECT_EQ (lines.size(), 2000);
    EXPECT_TRUE (lines.contains ("T3:499"));
}

// The tests that show that no further publish comes take an interval of 0: a publish that was
// on its way would come with the calls posted before the test looks.
TEST (PublishSoon, ChangesOnTheMessageThreadLeadToOnePublishSoonAfter)
{
    RuntimeLog::PublishSchedule schedule;
    schedule.intervalMs = 0;
    auto alive = std::make_shared<std::atomic<bool>> (true);
    int publishes = 0;

    for (int i = 0; i < 100; ++i)
        publishSoon (
            schedule, alive, [] { return false; }, [&] { ++publishes; });

    EXPECT_EQ (publishes, 0) << "never inside the change itself";
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return publishes > 0; }, 5s));
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (publishes, 1);
    // The flag must be down again once the publish has run, or later changes would wait for a
    // publish that is already over.
    EXPECT_FALSE (schedule.pending.load());
}

TEST (PublishSoon, AFloodOfChangesPublishesAtMostOncePerInterval)
{
    RuntimeLog::PublishSchedule schedule;
    auto alive = std::make_shared<std::atomic<bool>> (true);
    // publishes is changed only by calls from the message loop, which this thread runs, and
    // changes is read here only after the join, so neither is atomic.
    int publishes = 0, changes = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    // A change every millisecond or so, from a worker, for the message loop's whole run.
    std::atomic<bool> stop{ false };
    std::thread worker (
        [&]
        {
            while (! stop)
            {
                publishSoon (
                    schedule, alive, [] { return false; }, [&] { ++publishes; });
                ++changes;
                std::this_thread::sleep_for (1ms);
            }
        });
    orvtest::runMessageLoopUntil ([&] { return publishes >= 3; }, 10s);
    stop = true;
    worker.join();

    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_GE (publishes, 3);
    // The first publish is due at once and each further one needs a full interval: 2.5 intervals
    // allow 1 + 2 = 3. The time is measured from before the worker starts until after it ends.
    EXPECT_LE (publishes, 1 + (int) (elapsedMs / schedule.intervalMs)) << changes << " changes";
}

TEST (PublishSoon, AThousandAppendsFromAWorkerLeadToOnePublishShowingAll)
{
    RuntimeLog log;
    log.publishSchedule().intervalMs = 0;
    auto alive = std::make_shared<std::atomic<bool>> (true);
    int publishes = 0;
    juce::String shown;

    std::thread worker (
        [&]
        {
            for (int i = 0; i < 1000; ++i)
            {
                log.append ("\npiece " + juce::String (i));
                publishSoon (
                    log.publishSchedule(),
                    alive,
                    [] { return false; },
                    [&]
                    {
                        ++publishes;
                        // The text is read when the publish runs, not when it was requested, so a
                        // publish requested at piece 0 still shows piece 999.
                        shown = log.copyText();
                    });
            }
        });
    worker.join();

    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return publishes > 0; }, 5s));
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (publishes, 1);
    EXPECT_EQ (juce::StringArray::fromLines (shown.trimStart()).size(), 1000);
    EXPECT_TRUE (shown.endsWith ("\npiece 999"));
    EXPECT_FALSE (log.publishSchedule().pending.load());
}

TEST (PublishSoon, AnAppendWhileAPublishRunsPostsANewOne)
{
    RuntimeLog::PublishSchedule pending;
    pending.intervalMs = 0;
    auto alive = std::make_shared<std::atomic<bool>> (true);
    int publishes = 0;
    std::function<void()> publishNow;

    publishNow = [&]
    {
        if (++publishes == 1)
        {
            // A worker appends while the first publish runs.
            std::thread worker (
                [&]
                {
                    // This request comes while the first callback is still running. If pending
                    // were still set then, the request would be folded into the running publish
                    // and its change would go unshown.
                    publishSoon (
                        pending, alive, [] { return false; }, publishNow);
                });
            // Joining inside the callback guarantees that the request is made before the first
            // publish returns.
            worker.join();
        }
    };

    std::thread first (
        [&]
        {
            publishSoon (
                pending, alive, [] { return false; }, publishNow);
        });
    first.join();

    // Bounded by the second publish (a loaded machine may be slow to deliver it), then the calls
    // posted until then.
    EXPECT_TRUE (orvtest::runMessageLoopUntil ([&] { return publishes >= 2; }, 5s));
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (publishes, 2);
}

TEST (PublishSoon, AfterShutdownBeganWorkersKeepTheirTextButNothingIsPublished)
{
    RuntimeLog log;
    // The predicate answers true in both rounds, so nothing may be published whether the alive
    // flag is down or up.
    for (const bool aliveAfterwards : { false, true })
    {
        auto alive = std::make_shared<std::atomic<bool>> (aliveAfterwards);
        int publishes = 0;

        std::thread worker (
            [&]
            {
                log.append ("\nlate piece");
                publishSoon (
                    log.publishSchedule(), alive, [] { return true; }, [&] { ++publishes; });
            });
        worker.join();

        // The first publish of a schedule is due at once: it would come with the posted calls.
        ASSERT_TRUE (orvtest::runPostedMessages());
        EXPECT_EQ (publishes, 0);
        // Both rounds share the log's schedule, so a flag left set by the first cannot be what
        // holds back the second.
        log.publishSchedule().pending = false;
    }
    EXPECT_TRUE (log.copyText().endsWith ("\nlate piece\nlate piece"));
}
