#include "edit/EditStepRunner.h"

namespace orvantide::edit
{
bool EditStepRunner::runAndWait (std::function<void()> step, int limitMs, juce::String& errorOut)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();

    if (messageManager != nullptr && messageManager->isThisTheMessageThread())
    {
        step();
        return true;
    }

    // Both live until the later of the wait and the posted call has let go of them.
    auto heldStep = std::make_shared<std::function<void()>> (std::move (step));
    auto finished = std::make_shared<juce::WaitableEvent> (true);

    const bool posted = juce::MessageManager::callAsync (
        [heldStep, finished]
        {
            (*heldStep)();
            finished->signal();
        });

    if (posted && finished->wait (limitMs))
        return true;

    errorOut = tooLongText;
    return false;
}
} // namespace orvantide::edit
