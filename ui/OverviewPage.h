#pragma once

#include "ui/OverviewModel.h"
#include "ui/TextStackPage.h"

#include <functional>

namespace ui
{
/** The products and whether they are ready, the connections and, while setup is unfinished,
    the checklist. [message thread] */
class OverviewPage final : public TextStackPage
{
public:
    OverviewPage();

    std::function<void (int page)> onShowPage;
    std::function<void()> onRevealEditBridge;
    std::function<void (const juce::String& address)> onOpenLink;
    std::function<void()> onOpenLive;

    void setModel (const OverviewModel& model);
    const OverviewModel& getModel() const { return model; }

private:
    void runAction (int page, bool revealsBridge, bool startsLive);
    void runStep (const SetupStepModel& step);
    void addProduct (const ProductRowModel& product);

    OverviewModel model;
};
} // namespace ui
