/*
 * Checks a gate that admits one operation at a time. A successful begin hands out a token,
 * isActive recognises the operation by its state together with that token, and end frees the gate
 * for the next begin. The tests follow this cycle on one thread, try incomplete requests, and
 * finally let several threads compete for one grant.
 */
#include "records/AlignOperationGate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace orvantide::records;

TEST (AlignOperationGateTest, GrantsOneOperationAndNamesItWhileBusy)
{
    AlignOperationGate gate;
    juce::String token, error;

    ASSERT_TRUE (gate.begin (AlignOperationGate::aligning, "op-1", token, error));
    EXPECT_EQ (token.length(), 32);
    EXPECT_TRUE (token.containsOnly ("0123456789abcdef"));
    EXPECT_TRUE (gate.isBusy());
    EXPECT_EQ (gate.state(), AlignOperationGate::aligning);

    // A fresh string, so that a token handed out along with the refusal would show.
    juce::String secondToken;
    EXPECT_FALSE (gate.begin (AlignOperationGate::committing, "op-2", secondToken, error));
    EXPECT_EQ (error, "TELVA is already aligning. Wait for it to finish.");
    EXPECT_TRUE (secondToken.isEmpty());
    EXPECT_TRUE (gate.isActive (AlignOperationGate::aligning, token))
        << "a refusal leaves the gate unchanged";
}

TEST (AlignOperationGateTest, OnlyTheHoldersTokenOrAnEmptyOneEndsIt)
{
    AlignOperationGate gate;
    juce::String token, error;
    ASSERT_TRUE (gate.begin (AlignOperationGate::reverting, "op-1", token, error));

    gate.end ("0123456789abcdef0123456789abcdef");
    EXPECT_TRUE (gate.isBusy());
    // State and token must both match: the right token with another state fails, and so does the
    // right state with an empty token, although an empty token can end the operation.
    EXPECT_FALSE (gate.isActive (AlignOperationGate::committing, token));
    EXPECT_FALSE (gate.isActive (AlignOperationGate::reverting, ""));

    gate.end ({});
    EXPECT_FALSE (gate.isBusy());

    for (int state = 0; state <= 4; ++state)
        EXPECT_FALSE (gate.isActive ((AlignOperationGate::State) state, token));

    gate.end ({}); // ending an idle gate is harmless
    EXPECT_FALSE (gate.isBusy());

    juce::String laterToken;
    ASSERT_TRUE (gate.begin (AlignOperationGate::preparing, "op-2", laterToken, error));
    // The tokens must differ, or the late end that follows would free the gate under the second
    // operation.
    EXPECT_NE (laterToken, token);
    gate.end (token); // a late end of the earlier operation
    EXPECT_TRUE (gate.isActive (AlignOperationGate::preparing, laterToken));
}

TEST (AlignOperationGateTest, RefusesIncompleteRequests)
{
    AlignOperationGate gate;
    juce::String token, error;

    // The first pair has a valid state and no id; the others have an id but a state outside 1 to
    // 4.
    for (const auto& [state, id] :
         std::vector<std::pair<int, juce::String>>{ { 2, "" }, { 0, "op" }, { 5, "op" }, { -1, "op" } })
    {
        error.clear();
        EXPECT_FALSE (gate.begin ((AlignOperationGate::State) state, id, token, error));
        EXPECT_EQ (error, "The operation request is incomplete.");
        EXPECT_FALSE (gate.isBusy());
    }
}

TEST (AlignOperationGateTest, ConcurrentRequestsGetExactlyOneGrant)
{
    AlignOperationGate gate;
    std::atomic<int> grants{ 0 };
    std::vector<std::thread> threads;

    for (int i = 0; i < 8; ++i)
        threads.emplace_back (
            [&gate, &grants, i]
            {
                juce::String token, error;

                // The states cycle through 1 to 4, so threads 0 and 4 ask for the same one. No
                // thread calls end, so the count must be 1 whatever order they run in.
                if (gate.begin (
                        (AlignOperationGate::State) (1 + i % 4), "op-" + juce::String (i), token, error))
                    ++grants;
            });

    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (grants.load(), 1);
}
