/*
 * Binds the StatusPagesView interface to a ui::HelperMainView by plain forwarding.
 */
#pragma once

#include "app/status/StatusPages.h"
#include "ui/HelperMainView.h"

namespace orvantide::app
{
/** The status pages' setters on the main view itself. [message thread] */
class MainViewPages final : public StatusPagesView
{
public:
    explicit MainViewPages (ui::HelperMainView& mainView);

    void setOverview (const ui::OverviewModel& model) override;
    void setProblems (const ui::DiagnosticsModel& model) override;
    void setAlignActivity (const ui::ActivityModel& model) override;
    void setEditActivity (const ui::ActivityModel& model) override;
    void setEditClipRow (const juce::String& clipName, const juce::String& detail, double seconds) override;
    void setLiveConnection (int state, const juce::String& text) override;

private:
    // Not owned: the view has to outlive this object, since a setter called later would otherwise
    // reach a destroyed view.
    ui::HelperMainView& view;
};
} // namespace orvantide::app
