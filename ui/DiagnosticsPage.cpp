#include "ui/DiagnosticsPage.h"

#include "ui/BuildSettings.h"

namespace ui
{
DiagnosticsPage::DiagnosticsPage()
    : TextStackPage (
        "Troubleshooting",
        juce::String (juce::CharPointer_UTF8 ("If something isn\xe2\x80\x99t working, start here. "
                                              "Problems come first, each with what to do.")))
{
    addFixedRow (technicalDetails, 220);
    rebuild();
}

void DiagnosticsPage::setModel (const DiagnosticsModel& newModel)
{
    model = newModel;
    rebuild();
}

void DiagnosticsPage::setStorageSummary (const StorageSummaryModel& summary)
{
    storage = summary;
    rebuild();
}

void DiagnosticsPage::runProblem (const ProblemEntryModel& problem)
{
    if (problem.revealsBridge)
    {
        if (onRevealEditBridge)
            onRevealEditBridge();
    }
    else if (problem.actionPage != 0)
    {
        if (onShowPage)
            onShowPage (problem.actionPage);
    }
    else if (problem.clearsUnfinished && onClearUnfinished)
        onClearUnfinished();
}

void DiagnosticsPage::rebuild()
{
    clearStack();
    if (model.problems.empty())
        showBanner (Tone::success, "No problems found. Everything is working.", {});
    else
        showBanner (
            (Tone) model.problems.front().tone, model.problems.front().title, model.problems.front().detail);
    const auto first = model.problems.empty() ? ProblemEntryModel{} : model.problems.front();
    getBanner().setAction (first.actionLabel, true, first.actionTooltip);
    getBanner().onAction = [this, first] { runProblem (first); };

    for (size_t i = 1; i < model.problems.size(); ++i)
    {
        const auto problem = model.problems[i];
        addLine (problem.title, true);
        addLine (problem.detail);
        if (problem.actionLabel.isNotEmpty())
            addButton (
                problem.actionLabel, ButtonVariant::secondary, [this, problem] { runProblem (problem); })
                .setTooltip (problem.actionTooltip);
    }

    addLine ("Ableton Live: " + model.liveState);
    addLine ("Orvantide device: " + model.deviceState);
    addLine ("TELVA: " + model.alignState);
    addLine ("KIVO: " + model.editState);
    if (storage.headline.isNotEmpty())
        addLine (storage.headline, true);
    if (storage.note.isNotEmpty())
        addLine (storage.note);
    for (const auto& category : storage.categories)
        addLine (category.name + "  " + category.size + "  " + category.detail);
    addLine ("Copy the report and send it to " + juce::String (supportAddress) + ".");
    if (reportCopied)
        addLine ("Support report copied.");

    addButton ("Show in Explorer",
               ButtonVariant::secondary,
               [this]
               {
                   if (onShowAudioFolder)
                       onShowAudioFolder();
               })
        .setTooltip ("Shows the folder where Orvantide keeps audio files.");
    addButton ("Copy support report",
               ButtonVariant::secondary,
               [this]
               {
                   if (onCopySupportReport)
                       onCopySupportReport();
                   reportCopied = true;
                   juce::MessageManager::callAsync (
                       [safe = juce::Component::SafePointer<DiagnosticsPage> (this)]
                       {
                           if (safe != nullptr)
                               safe->rebuild();
                       });
               })
        .setTooltip ("Copies details about your setup for Orvantide support. No audio is included.");
    resized();
}
} // namespace ui
