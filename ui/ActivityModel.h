#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace orvantide::ui
{
/** One work step of an activity page. */
struct ActivityStepModel
{
    juce::String label;
    juce::String stateLabel;
    juce::String detail;
    int state = 2; ///< 0 done, 1 current, 2 waiting
};

/** What one product's activity page shows. The activity builders write the status fields;
    the fields marked "main window" are filled there and left alone by the builders. */
struct ActivityModel
{
    juce::String headline;
    bool attention = false; ///< the headline goes into the banner instead of the tracker's line
    juce::String waitingText;
    bool sessionReady = false;       ///< main window: the product's work is set up in Live
    juce::String sessionText;        ///< main window
    juce::String pluginName;         ///< main window
    juce::String pluginVersion;      ///< main window
    juce::String note;               ///< main window
    juce::String clipSummary;        ///< main window
    juce::String lastProblem;        ///< main window
    juce::int64 lastProblemTime = 0; ///< main window; milliseconds since the epoch
    bool engaged = false;            ///< main window
    std::vector<ActivityStepModel> steps;
    bool noticeShown = false;
    int noticeTone = 1;
    juce::String actionLabel;
    juce::String actionTooltip;
    int actionPage = 0;
    bool actionRevealsBridge = false;
    juce::String bridgeState; ///< KIVO: "Working", "Update needed" or "Missing"
    /** Main window, TELVA: the label of the header's button that opens the aligner plug-in's
        window with the Guide and Dubs ("Show VocAlign"); empty hides the button. */
    juce::String alignerEditorLabel;
    int bridgeTone = 3;
};
} // namespace orvantide::ui
