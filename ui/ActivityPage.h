#pragma once

#include "ui/ActivityModel.h"
#include "ui/widgets/AbletonButton.h"
#include "ui/widgets/Badge.h"
#include "ui/widgets/Banner.h"
#include "ui/widgets/ClipRow.h"
#include "ui/widgets/Disclosure.h"
#include "ui/widgets/PageScaffold.h"
#include "ui/widgets/PanelFrame.h"
#include "ui/widgets/StepTracker.h"

#include <array>
#include <functional>
#include <memory>

namespace orvantide::ui
{
/** What one product (TELVA or KIVO) is doing in the Live Set: a notice, its last problem, the
    step tracker, the clips it works on and "More details", with the button that opens its
    panel in Live. [message thread] */
class ActivityPage final : public PageScaffold
{
public:
    static constexpr int maxFurtherDubs = 15;

    explicit ActivityPage (bool forAlign);

    std::function<void()> onOpenPanel;
    std::function<void (int page)> onShowPage;
    std::function<void()> onRevealEditBridge;
    /** TELVA: the header's button that opens the aligner plug-in's window. */
    std::function<void()> onShowAligner;

    void setModel (const ActivityModel& model);
    const ActivityModel& getModel() const { return model; }
    /** Shows the first n further Dub rows (n limited to 0..15). */
    void setDubRowCount (int n);
    int getDubRowCount() const { return shownDubRows; }
    void setLiveConnected (bool connected);
    void refreshAppearance();

    /** The first row: the Guide (TELVA) or the Clip (KIVO). */
    ClipRow& getClipRow() { return firstRow; }
    ClipRow& getDubRow() { return dubRow; }
    ClipRow& getFurtherDubRow (int index) { return *furtherDubs[(size_t) index]; }
    AbletonButton& getOpenPanelButton() { return openPanel; }
    AbletonButton& getShowAlignerButton() { return showAligner; }
    Banner& getNoticeBanner() { return notice; }
    Banner& getProblemBanner() { return problem; }
    StepTracker& getStepTracker() { return tracker; }
    juce::Label& getClipsHeading() { return clipsHeading; }
    juce::Label& getPluginLabel() { return pluginLabel; }
    Badge& getBridgeBadge() { return bridgeBadge; }
    Disclosure& getDetails() { return details; }
    int getLayoutCount() const { return layoutCount; }

    /** "9:05:07": the local time of a moment, hour without a leading zero. */
    static juce::String problemTimeText (juce::int64 millisecondsSinceEpoch);
    /** The name, or "name · version" when the name does not already hold the version. */
    static juce::String pluginText (const juce::String& name, const juce::String& version);

protected:
    int layoutContent (juce::Rectangle<int> area, bool apply) override;

private:
    void relayout();

    const bool forAlign;
    AbletonButton openPanel, showAligner;
    Banner notice, problem;
    StepTracker tracker;
    juce::Label clipsHeading, pluginLabel;
    PanelFrame clipsFrame;
    ClipRow firstRow, dubRow;
    std::array<std::unique_ptr<ClipRow>, maxFurtherDubs> furtherDubs;
    int shownDubRows = 0;
    juce::Label bridgeLabel;
    Badge bridgeBadge;
    Disclosure details{ "More details" };
    ActivityModel model;
    int layoutCount = 0;
};
} // namespace orvantide::ui
