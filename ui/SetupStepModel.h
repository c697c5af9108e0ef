#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::ui
{
/** One row of the Overview's setup checklist. */
struct SetupStepModel
{
    /** What the row's button does. */
    enum ActionKind : int
    {
        noAction = 0,
        openPage = 1,
        openLink = 2,
        showBridgeFile = 4,
        startLive = 5
    };

    juce::String title;
    juce::String detail;     ///< what to do or what was found
    juce::String stateLabel; ///< "To do" or "Done"
    int state = 1;           ///< the badge tone: 1 for "To do", 0 for "Done"
    bool done = false;
    juce::String actionLabel; ///< empty for no button
    juce::String actionTooltip;
    int actionKind = noAction;
    int actionPage = 0; ///< a RuntimePage, for openPage
    juce::String link;  ///< the address, for openLink
};
} // namespace orvantide::ui
