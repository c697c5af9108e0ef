/*
 * Polls the message thread from a worker, sleeping between asks, until the editor reads as
 * settled, the time is up or an ask fails to finish within its bound.
 */
#include "edit/opening/EditorSettleWait.h"

#include "edit/opening/SessionOpening.h"
#include "threads/MessageThreadRunner.h"

#include <atomic>
#include <memory>

namespace orvantide::edit
{
namespace
{
    constexpr int settledPauseMs = 20;
}

void waitForEditorToSettle (SessionOpening& openings, double limitMs, int pollLimitMs)
{
    const auto settleStart = juce::Time::getMillisecondCounterHiRes();

    while (juce::Time::getMillisecondCounterHiRes() - settleStart < limitMs)
    {
        // Shared with the step, because a late ask still runs after this function has returned and
        // must find its flag alive.
        auto settled = std::make_shared<std::atomic<bool>> (false);
        juce::String pollError;

        if (threads::runOnMessageThreadBounded ([settled, &openings]
                                                { settled->store (openings.isEditorSettled()); },
                                                { threads::LateStep::stillRuns, pollLimitMs },
                                                pollError)
            != threads::boundedRunDone)
            break;

        if (settled->load())
            break;

        juce::Thread::sleep (settledPauseMs);
    }
}
} // namespace orvantide::edit
