/*
 * Gives tests bounded waits, with or without the message loop running, and temporary folders. The
 * waits for posted calls and for timer ticks are built on runMessageLoopUntil, which runs the loop
 * in slices of 5 ms and looks at the condition between them.
 */
#include "MessageLoop.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <thread>

namespace orvtest
{
bool runMessageLoopUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeLimit)
{
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    auto* messageManager = juce::MessageManager::getInstance();

    while (! condition())
    {
        // The condition is asked once more at the deadline, since it may have come true after the
        // check above.
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();

        messageManager->runDispatchLoopUntil (5);
    }

    return true;
}

void runMessageLoopFor (std::chrono::milliseconds duration)
{
    const auto deadline = std::chrono::steady_clock::now() + duration;
    auto* messageManager = juce::MessageManager::getInstance();

    while (std::chrono::steady_clock::now() < deadline)
        messageManager->runDispatchLoopUntil (5);
}

bool runPostedMessages (std::chrono::milliseconds timeLimit)
{
    // The flag is shared with the posted call, which may still be delivered after a timeout has
    // ended this function.
    auto arrived = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([arrived] { arrived->store (true); });
    return runMessageLoopUntil ([&arrived] { return arrived->load(); }, timeLimit);
}

bool runTimerTicks (std::chrono::milliseconds interval, int ticks, std::chrono::milliseconds timeLimit)
{
    struct Witness final : juce::Timer
    {
        // A plain int is enough, as the timer's callback runs on the thread that runs this loop.
        int ticked = 0;
        void timerCallback() override { ++ticked; }
    } witness;

    witness.startTimer ((int) interval.count());
    const auto ticked =
        runMessageLoopUntil ([&witness, ticks] { return witness.ticked >= ticks; }, timeLimit);
    witness.stopTimer();
    // The time limit starts anew for the posted calls, so with 10 s the whole can take up to about
    // 20 s.
    return ticked && runPostedMessages (timeLimit);
}

bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeLimit)
{
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

TemporaryFolder::TemporaryFolder()
{
    // A random name: tests run in parallel processes, each with folders of its own.
    juce::File folder;
    do
        folder =
            juce::File::getSpecialLocation (juce::File::tempDirectory)
                .getChildFile ("orvantide-test-" + juce::String::toHexString (juce::Random().nextInt64()));
    while (folder.exists());
    folder.createDirectory();
    folderPath = folder.getFullPathName().toStdString();
}

TemporaryFolder::~TemporaryFolder() { juce::File (folderPath).deleteRecursively(); }
} // namespace orvtest
