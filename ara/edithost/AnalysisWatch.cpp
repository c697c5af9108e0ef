/*
 * Polls a plug-in until its audio analysis counts as finished. A wait has two phases, both held in
 * an AnalysisWait that the caller keeps between calls: poll first pumps model updates until
 * isComplete agrees, then goes on pumping for a fixed number of further polls. Afterwards report
 * turns the same state into a sentence.
 */
#include "ara/edithost/AnalysisWatch.h"

#include "ara/EditModelUpdateController.h"
#include "ara/edithost/EditDocument.h"

namespace orvantide::ara::edit_ara
{
AnalysisWatch::AnalysisWatch (EditDocument* documentIn,
                              const araport::AraFactoryWrapper& factoryIn,
                              std::vector<araport::AudioSourceRef> sourcesIn)
    : document (documentIn)
    , factory (factoryIn)
    , sources (std::move (sourcesIn))
{
}

bool AnalysisWatch::poll (AnalysisWait& wait)
{
    if (document == nullptr)
        return true;

    // Zero marks a wait that hasn't begun, so a reset AnalysisWait takes its start time at the
    // first poll.
    if (wait.startMs == 0)
        wait.startMs = juce::Time::getMillisecondCounter();

    if (wait.stablePolls < 0)
    {
        ++wait.polls;

        // Asked before the pump, so an analysis that finishes during the pump is still recorded as
        // having been incomplete.
        if (! isComplete())
            wait.everIncomplete = true;

        document->pumpModelUpdates();

        // This poll doesn't count towards the stable ones: with stablePolls at 15, the wait ends
        // on the fifteenth poll after it.
        if (isComplete())
            wait.stablePolls = 0;

        return false;
    }

    // Once seen complete, only the number of polls since counts: a plug-in may still report
    // late model updates, which these polls deliver.
    document->pumpModelUpdates();
    return ++wait.stablePolls >= stablePolls;
}

bool AnalysisWatch::isComplete() const
{
    if (document == nullptr)
        return false;

    // Without a factory there are no content types to ask about, so nothing can hold up the wait.
    if (factory.get() == nullptr)
        return true;

    const auto types = factory.analyzeableContentTypes();
    auto& controller = document->controller().get();

    for (const auto source : sources)
        for (const auto type : types)
            if (controller.isAudioSourceContentAnalysisIncomplete (source, type))
                return false;

    return true;
}

juce::String AnalysisWatch::report (const AnalysisWait& wait,
                                    std::uint32_t limitMs,
                                    const EditModelUpdateController* updates,
                                    const juce::String& pluginName)
{
    if (wait.stablePolls < stablePolls)
        return "Analysis did not complete within " + juce::String (limitMs) + " ms.";

    // Reads one counter through a member pointer; without a controller each count prints as 0.
    const auto count = [updates] (const std::atomic<std::uint64_t> EditModelUpdateController::*counter)
    { return juce::String (updates != nullptr ? (updates->*counter).load() : 0); };
    // Unsigned subtraction gives the right span even if the millisecond counter wrapped during the
    // wait.
    const auto elapsed = juce::Time::getMillisecondCounter() - wait.startMs;
    return "Analysis complete for " + pluginName + " after " + juce::String (elapsed) + " ms, "
           + juce::String (wait.polls)
           + " poll(s); analysis was ever reported incomplete: " + (wait.everIncomplete ? "yes" : "NO")
           + "; model updates: analysisStarted=" + count (&EditModelUpdateController::analysisStarted)
           + " analysisCompleted=" + count (&EditModelUpdateController::analysisCompleted)
           + " sourceContentChanged=" + count (&EditModelUpdateController::sourceContentChanged)
           + " modificationChanged=" + count (&EditModelUpdateController::modificationContentChanged);
}
} // namespace orvantide::ara::edit_ara
