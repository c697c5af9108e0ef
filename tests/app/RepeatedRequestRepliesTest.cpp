/*
 * Checks the memory that lets a repeated request get the first one's reply instead of running
 * twice. A caller claims a key, runs the request, then keeps its reply or forgets the key. Later
 * lookups see the key as unknown, still running or repeated, and may wait a given number of
 * milliseconds for a running one to finish.
 */
#include "app/RepeatedRequestReplies.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using orvantide::app::RepeatedRequestReplies;
using Lookup = RepeatedRequestReplies::Lookup;

namespace
{
orvantide::bridge::CommandResponse replyWith (const juce::String& message)
{
    orvantide::bridge::CommandResponse reply;
    reply.ok = true;
    reply.message = message;
    return reply;
}
} // namespace

TEST (RepeatedRequestReplies, AKeptReplyAnswersEveryRepeatAndAForgottenKeyRunsAgain)
{
    RepeatedRequestReplies replies;
    // find() only looks, while claim() also takes the key. If the lookup registered it, the claim
    // on the next line would not see it as unknown.
    EXPECT_EQ (replies.find ("a", 0).kind, Lookup::unknown);
    EXPECT_EQ (replies.claim ("a", 0).kind, Lookup::unknown);
    replies.keep ("a", replyWith ("first"));

    for (int i = 0; i < 2; ++i)
    {
        const auto repeat = replies.claim ("a", 0);
        EXPECT_EQ (repeat.kind, Lookup::repeated);
        EXPECT_EQ (repeat.reply.message, "first");
    }

    EXPECT_EQ (replies.claim ("b", 0).kind, Lookup::unknown);
    replies.forget ("b");
    EXPECT_EQ (replies.find ("b", 0).kind, Lookup::unknown) << "a forgotten request runs as new";
}

TEST (RepeatedRequestReplies, ARepeatWaitsForTheFirstWhileItRuns)
{
    RepeatedRequestReplies replies;
    ASSERT_EQ (replies.claim ("a", 0).kind, Lookup::unknown);
    EXPECT_EQ (replies.find ("a", 0).kind, Lookup::stillRunning) << "no wait at all";

    std::atomic<bool> waiting{ false };
    Lookup seen;
    std::thread repeat (
        [&]
        {
            // The flag goes up just before the lookup, so the reply may be kept before or during
            // the wait. Both orders must end in a repeated answer. The result is read only after
            // the join.
            waiting = true;
            seen = replies.find ("a", 60000);
        });

    while (! waiting.load())
        std::this_thread::yield();

    replies.keep ("a", replyWith ("first"));
    repeat.join();
    EXPECT_EQ (seen.kind, Lookup::repeated);
    EXPECT_EQ (seen.reply.message, "first");
}

TEST (RepeatedRequestReplies, MemoryIsBoundedAndARunningRequestKeepsItsPlace)
{
    RepeatedRequestReplies replies;
    ASSERT_EQ (replies.claim ("running", 0).kind, Lookup::unknown);

    // Adds five more finished keys than fit, so k0 must go. The running key is older still, yet it
    // stays because it has no reply.
    for (std::size_t i = 0; i < RepeatedRequestReplies::capacity + 5; ++i)
    {
        const auto key = "k" + juce::String ((int) i);
        ASSERT_EQ (replies.claim (key, 0).kind, Lookup::unknown);
        replies.keep (key, replyWith (key));
    }

    EXPECT_EQ (replies.find ("k0", 0).kind, Lookup::unknown) << "the oldest reply went";
    EXPECT_EQ (replies.find ("k" + juce::String ((int) RepeatedRequestReplies::capacity + 4), 0).kind,
               Lookup::repeated);
    EXPECT_EQ (replies.find ("running", 0).kind, Lookup::stillRunning);
}
