// The marks of the threads that apply a parameter change of the host: each thread sees its own
// mark only, for as long as it lives, and a full table leaves a new thread unmarked.
#include "bridge-plugin/HostChangeThreads.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

using orvantide::bridge::HostChangeThreads;

namespace
{
/** Runs the check on a thread of its own and gives its answer. */
bool onAnotherThread (const std::function<bool()>& check)
{
    bool answer = false;
    std::thread other ([&] { answer = check(); });
    other.join();
    return answer;
}
} // namespace

TEST (HostChangeThreads, AThreadSeesItsOwnMarkOnlyAndOnlyWhileItLives)
{
    HostChangeThreads threads;
    EXPECT_FALSE (threads.includesThisThread());

    {
        const HostChangeThreads::Mark mark (threads);
        EXPECT_TRUE (mark.isHeld());
        EXPECT_TRUE (threads.includesThisThread());
        EXPECT_FALSE (onAnotherThread ([&] { return threads.includesThisThread(); }));

        // Another thread marked at the same time: each sees itself, the first stays marked.
        EXPECT_TRUE (onAnotherThread (
            [&]
            {
                const HostChangeThreads::Mark other (threads);
                return other.isHeld() && threads.includesThisThread();
            }));
        EXPECT_TRUE (threads.includesThisThread());
    }

    EXPECT_FALSE (threads.includesThisThread());
}

TEST (HostChangeThreads, AFullTableLeavesANewThreadUnmarkedUntilASlotIsFree)
{
    HostChangeThreads threads;
    std::vector<std::unique_ptr<HostChangeThreads::Mark>> marks;

    for (int i = 0; i < HostChangeThreads::capacity; ++i)
        marks.push_back (std::make_unique<HostChangeThreads::Mark> (threads));

    const auto markedElsewhere = [&]
    {
        return onAnotherThread (
            [&]
            {
                const HostChangeThreads::Mark mark (threads);
                return mark.isHeld() && threads.includesThisThread();
            });
    };

    EXPECT_FALSE (markedElsewhere());
    EXPECT_TRUE (threads.includesThisThread());

    marks.pop_back();
    EXPECT_TRUE (markedElsewhere());
    EXPECT_TRUE (threads.includesThisThread()) << "the other marks of this thread stay";

    marks.clear();
    EXPECT_FALSE (threads.includesThisThread());
}
