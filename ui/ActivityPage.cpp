#include "ui/ActivityPage.h"

namespace ui
{
ActivityPage::ActivityPage (bool align)
    : TextStackPage (align ? "TELVA" : "KIVO",
                     align ? "What TELVA is doing in your Live Set. You work on the TELVA panel in Live."
                           : "What KIVO is doing in your Live Set. You work on the KIVO panel in Live.")
    , forAlign (align)
    , openPanel (align ? "Open TELVA panel" : "Open KIVO panel", ButtonVariant::primary)
{
    openPanel.onClick = [this]
    {
        if (onOpenPanel)
            onOpenPanel();
    };
    setHeaderActions ({ &openPanel });
    addFixedRow (clipRow, 72, ! forAlign);
    getBanner().onAction = [this]
    {
        if (model.actionRevealsBridge)
        {
            if (onRevealEditBridge)
                onRevealEditBridge();
        }
        else if (onShowPage)
            onShowPage (model.actionPage);
    };
    rebuild();
}

void ActivityPage::setModel (const ActivityModel& newModel)
{
    model = newModel;
    rebuild();
}

void ActivityPage::setLiveConnected (bool connected)
{
    liveConnected = connected;
    rebuild();
}

void ActivityPage::rebuild()
{
    clearStack();
    openPanel.setEnabled (liveConnected && model.sessionReady);
    const bool banner = model.attention || model.noticeShown;
    showBanner ((Tone) model.noticeTone, banner ? model.headline : juce::String(), model.note);
    getBanner().setAction (model.actionLabel, true, model.actionTooltip);
    if (! banner && model.headline.isNotEmpty())
        addLine (model.headline, true);
    if (model.waitingText.isNotEmpty())
        addLine (model.waitingText);
    if (model.sessionText.isNotEmpty())
        addLine (model.sessionText);
    for (const auto& step : model.steps)
        addLine (step.label + " - " + step.stateLabel
                 + (step.detail.isNotEmpty() ? ": " + step.detail : juce::String()));
    if (model.pluginName.isNotEmpty())
        addLine ("Plug-in: " + model.pluginName
                 + (model.pluginVersion.isNotEmpty() ? " " + model.pluginVersion : juce::String()));
    if (! forAlign && model.bridgeState.isNotEmpty())
        addLine ("KIVO Bridge: " + model.bridgeState);
    if (model.lastProblem.isNotEmpty())
        addLine ("Last problem: " + model.lastProblem);
    resized();
}
} // namespace ui
