#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace orvantide::ui
{
/** One problem banner of the Troubleshooting page. Its button reveals the Bridge, else opens
    its page, else (clearsUnfinished) clears the unfinished changes. */
struct ProblemEntryModel
{
    juce::String title;
    juce::String detail;
    int tone = 1; ///< 1 or 2
    juce::String actionTooltip;
    juce::String actionLabel;
    int actionPage = 0;
    bool revealsBridge = false;
    bool clearsUnfinished = false;
};

/** What the Troubleshooting page shows of the program's state. */
struct DiagnosticsModel
{
    std::vector<ProblemEntryModel> problems;
    juce::String liveState;
    bool liveConnected = false;
    juce::String deviceState;
    bool deviceReady = false;
    juce::String alignState;
    bool alignReady = false;
    juce::String editState;
    bool editReady = false;
    juce::String technicalText; ///< filled by the main window
    int alignTone = 3;
    int editTone = 3;
};
} // namespace orvantide::ui
