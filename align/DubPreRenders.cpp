#include "align/DubPreRenders.h"

#include "align/AlignRenderLog.h"

#include <algorithm>

namespace orvantide::align
{
using messages::StatusLevel;

DubPreRenders::DubPreRenders (TelvaReports& reportsToUse,
                              AlignerCaptureSteps& captureStepsToUse,
                              TelvaLifecycle& lifecycleToUse,
                              juce::File root)
    : reports (reportsToUse)
    , captureSteps (captureStepsToUse)
    , lifecycle (lifecycleToUse)
    , dataRoot (std::move (root))
{
}

DubPreRenders::~DubPreRenders() { discard(); }

bool DubPreRenders::canRender (AlignmentEngineAdapter* aligner,
                               bool builtInEngine,
                               int dubCount,
                               int leastDubs) const
{
    return aligner != nullptr && ! builtInEngine && dubCount >= leastDubs && aligner->hasPlaybackRegions();
}

bool DubPreRenders::startPreRenderingDubs (AlignmentEngineAdapter* aligner,
                                           bool builtInEngine,
                                           int dubCount,
                                           std::function<void()> onDone)
{
    discard();

    if (running || ! canRender (aligner, builtInEngine, dubCount, 1))
        return false;

    const auto list = makeRenderList (dubCount);
    const auto startMs = juce::Time::getMillisecondCounterHiRes();

    // The aligner delivers the completion on the message thread; the window may be gone by then.
    auto completion = [this, alive = lifecycle.aliveToken(), list, startMs, onDone] (
                          std::vector<AlignmentEngineAdapter::DubRender> results)
    {
        if (! alive->load() || lifecycle.isShuttingDown())
        {
            deleteFiles (list);

            if (alive->load())
            {
                running = false;
                captureSteps.preRenderEnded ([] {});
            }

            if (onDone)
                onDone();

            return;
        }

        running = false;
        captureSteps.preRenderEnded (
            [this, list, results = std::move (results), startMs, onDone]
            {
                logDubsRender (list, results, startMs, true);

                if (onDone)
                    onDone();
            });
    };

    if (! aligner->startRenderingDubs (list, aligner->renderBitDepth(), std::move (completion)))
    {
        deleteFiles (list);
        return false;
    }

    running = true;
    captureSteps.preRenderStarted();
    reports.setStatus (StatusLevel::activity, renderingText);
    return true;
}

void DubPreRenders::renderDubsTogetherNow (AlignmentEngineAdapter* aligner, bool builtInEngine, int dubCount)
{
    discard();

    if (running || ! canRender (aligner, builtInEngine, dubCount, 2))
        return;

    const auto list = makeRenderList (dubCount);
    reports.setStatus (StatusLevel::activity, renderingText);
    const auto startMs = juce::Time::getMillisecondCounterHiRes();
    const auto results = aligner->renderDubsTogether (list, aligner->renderBitDepth());

    if (results.empty())
        deleteFiles (list);
    else
        logDubsRender (list, results, startMs, false);
}

std::optional<DubPreRenders::Taken> DubPreRenders::take (int dubNumber)
{
    const auto found = renderedDubs.find (dubNumber);

    if (found == renderedDubs.end())
        return std::nullopt;

    Taken taken{ found->second, renderNotes[dubNumber] };
    renderedDubs.erase (found);
    renderNotes.erase (dubNumber);
    return taken;
}

void DubPreRenders::discard()
{
    for (const auto& [dub, file] : renderedDubs)
        file.deleteFile();

    renderedDubs.clear();
    renderNotes.clear();
}

DubPreRenders::RenderList DubPreRenders::makeRenderList (int dubCount) const
{
    const auto folder = dataRoot.getChildFile ("renders-together");
    folder.createDirectory();
    RenderList list;

    for (int n = 1; n <= dubCount; ++n)
    {
        const auto stem = "dub-" + juce::String (n);
        auto file = folder.getChildFile (stem + ".wav");

        // Names of this list are taken too: the aligner makes the files only later.
        const auto taken = [&list] (const juce::File& candidate)
        {
            return candidate.exists() || candidate.isSymbolicLink()
                   || std::any_of (
                       list.begin(), list.end(), [&] (const auto& e) { return e.second == candidate; });
        };

        for (int number = 2; taken (file); ++number)
            file = folder.getChildFile (stem + " (" + juce::String (number) + ").wav");

        list.emplace_back (n, file);
    }

    return list;
}

void DubPreRenders::logDubsRender (const RenderList& list,
                                   const std::vector<AlignmentEngineAdapter::DubRender>& results,
                                   double startMs,
                                   bool keptAnswering)
{
    int kept = 0;

    for (const auto& [dubNumber, file] : list)
    {
        // A result counts only for the Dub it names, never by its place in the answer.
        const auto result =
            std::find_if (results.begin(),
                          results.end(),
                          [number = dubNumber] (const auto& r) { return r.dubNumber == number; });

        if (result == results.end() || ! result->ok || ! file.existsAsFile())
        {
            file.deleteFile();
            continue;
        }

        if (const auto old = renderedDubs.find (dubNumber); old != renderedDubs.end() && old->second != file)
            old->second.deleteFile();

        renderedDubs[dubNumber] = file;
        renderNotes[dubNumber] = result->text;
        ++kept;
    }

    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - startMs;
    AlignRenderLog::append (dataRoot,
                            "Rendered " + juce::String (kept) + " of " + juce::String ((int) list.size())
                                + (list.size() >= 2 ? " Dubs together in " : " Dub in ")
                                + juce::String (elapsed, 1) + " ms"
                                + (keptAnswering ? " while Orvantide kept answering" : ""));
}

void DubPreRenders::deleteFiles (const RenderList& list)
{
    for (const auto& entry : list)
        entry.second.deleteFile();
}
} // namespace orvantide::align
