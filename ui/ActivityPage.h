#pragma once

#include "ui/ActivityModel.h"
#include "ui/TextStackPage.h"
#include "ui/widgets/ClipRow.h"

#include <functional>

namespace ui
{
/** What one product (TELVA or KIVO) is doing in the Live Set, with the button that opens its
    panel in Live. [message thread] */
class ActivityPage final : public TextStackPage
{
public:
    explicit ActivityPage (bool forAlign);

    std::function<void()> onOpenPanel;
    std::function<void (int page)> onShowPage;
    std::function<void()> onRevealEditBridge;

    void setModel (const ActivityModel& model);
    void setLiveConnected (bool connected);
    ClipRow& getClipRow() { return clipRow; }
    AbletonButton& getOpenPanelButton() { return openPanel; }

private:
    void rebuild();

    bool forAlign;
    bool liveConnected = false;
    ActivityModel model;
    AbletonButton openPanel;
    ClipRow clipRow{ "Clip", "No clip open" };
};
} // namespace ui
