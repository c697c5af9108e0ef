#pragma once

#include "ui/UpdateStatusModel.h"
#include "ui/widgets/AbletonButton.h"
#include "ui/widgets/Badge.h"
#include "ui/widgets/Banner.h"
#include "ui/widgets/PageScaffold.h"
#include "ui/widgets/PanelFrame.h"

#include <functional>

namespace orvantide::ui
{
/** The installed version, the state of the daily update check and, when a newer version
    exists, a banner offering it. [message thread] */
class UpdatesPage final : public PageScaffold
{
public:
    UpdatesPage();

    std::function<void()> onCheckNow;
    std::function<void()> onDownload;
    std::function<void()> onShowReleaseNotes;

    void setStatus (const UpdateStatusModel& model);
    void refreshAppearance();

    /** "today at 14:05" or "on 3 Mar at 09:15", t and now in milliseconds since 1970. */
    static juce::String checkTimeText (juce::int64 t, juce::int64 now);
    static juce::String statusText (const UpdateStatusModel& model, juce::int64 now);

    juce::Label& getStatusLabel() { return statusLabel; }
    juce::Label& getVersionLabel() { return versionLabel; }
    Banner& getBanner() { return banner; }
    AbletonButton& getCheckButton() { return checkButton; }
    AbletonButton& getReleaseNotesButton() { return releaseNotesButton; }
    PanelFrame& getVersionFrame() { return versionFrame; }
    Badge& getBetaBadge() { return betaBadge; }

protected:
    int layoutContent (juce::Rectangle<int> area, bool apply) override;

private:
    UpdateStatusModel status;
    Banner banner;
    AbletonButton releaseNotesButton{ "What's new", ButtonVariant::quiet };
    PanelFrame versionFrame;
    juce::Label eyebrow, versionLabel;
    Badge betaBadge;
    juce::Label statusLabel;
    AbletonButton checkButton{ "Check for updates", ButtonVariant::secondary };
};
} // namespace orvantide::ui
