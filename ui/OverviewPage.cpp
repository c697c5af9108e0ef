#include "ui/OverviewPage.h"

namespace ui
{
OverviewPage::OverviewPage()
    : TextStackPage ("Overview", "Your Orvantide products and whether they are ready to use in Live.")
{
    getBanner().onAction = [this]
    { runAction (model.actionPage, model.actionRevealsBridge, model.actionStartsLive); };
    setModel ({});
}

void OverviewPage::runAction (int page, bool revealsBridge, bool startsLive)
{
    if (revealsBridge)
    {
        if (onRevealEditBridge)
            onRevealEditBridge();
    }
    else if (startsLive)
    {
        if (onOpenLive)
            onOpenLive();
    }
    else if (onShowPage)
        onShowPage (page);
}

void OverviewPage::runStep (const SetupStepModel& step)
{
    switch (step.actionKind)
    {
        case SetupStepModel::openPage:
            if (onShowPage)
                onShowPage (step.actionPage);
            break;
        case SetupStepModel::openLink:
            if (onOpenLink)
                onOpenLink (step.link);
            break;
        case SetupStepModel::showBridgeFile:
            if (onRevealEditBridge)
                onRevealEditBridge();
            break;
        case SetupStepModel::startLive:
            if (onOpenLive)
                onOpenLive();
            break;
        default:
            break;
    }
}

void OverviewPage::addProduct (const ProductRowModel& product)
{
    addLine (product.productWord + " - " + product.statusLabel, true);
    if (product.tagline.isNotEmpty())
        addLine (product.tagline);
    if (product.actionLabel.isNotEmpty())
    {
        auto& button = addButton (product.actionLabel,
                                  ButtonVariant::secondary,
                                  [this, product]
                                  { runAction (product.actionPage, product.actionRevealsBridge, false); });
        button.setEnabled (product.actionEnabled);
        button.setTooltip (product.actionTooltip);
    }
}

void OverviewPage::setModel (const OverviewModel& newModel)
{
    model = newModel;
    clearStack();
    showBanner ((Tone) model.bannerTone, model.headline, model.detail);
    getBanner().setAction (model.actionLabel, true, model.actionTooltip);
    getBanner().setTooltip (model.summary);

    if (model.setupIncomplete)
    {
        for (size_t i = 0; i < model.setupSteps.size() && i < 5; ++i)
        {
            const auto step = model.setupSteps[i];
            addLine (step.title + " - " + step.stateLabel, true);
            addLine (step.detail);
            if (step.actionLabel.isNotEmpty())
                addButton (step.actionLabel, ButtonVariant::secondary, [this, step] { runStep (step); })
                    .setTooltip (step.actionTooltip);
        }
    }
    else
    {
        addLine ("Each product works from its own panel in Live.");
        addProduct (model.alignProduct);
        addProduct (model.editProduct);
        addLine ("Ableton Live: " + model.liveState);
        addLine ("Orvantide device: " + model.deviceState);
        addLine ("KIVO Bridge: " + model.bridgeState);
    }
    resized();
}
} // namespace ui
