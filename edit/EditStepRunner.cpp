/*
 * Runs a step on the message thread within a limit; true only if it finished, though late steps
 * still run.
 */
#include "edit/EditStepRunner.h"

namespace orvantide::edit
{
bool EditStepRunner::runAndWait (std::function<void()> step, int limitMs, juce::String& errorOut)
{
    const threads::BoundedRunRules rules{ threads::LateStep::stillRuns, limitMs, 0 };
    return threads::runOnMessageThreadBounded (std::move (step), rules, errorOut) == threads::boundedRunDone;
}
} // namespace orvantide::edit
