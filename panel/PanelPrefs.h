#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::panel
{
/** The floating panels' preferences, as the panels' preference file keeps them. */
struct PanelPrefs
{
    /** When the panels open by themselves. */
    enum Show : int
    {
        showAtStart = 0,
        showOnProblem = 1,
        showNever = 2
    };

    int show = showAtStart;
    /** Explanations "short" (true) or "guided" (false). */
    bool shortExplanations = false;
    bool prepareStretched = true;
    bool findDubsByName = true;
    bool alignStraightAway = false;
    bool compact = false;
    bool askBeforeStop = true;
    bool addBridges = true;
    bool bridgesExplained = false;
    /** 0 like Live, 1 light, 2 dark. */
    int look = 0;
    juce::String lastEditEditor;
    bool splitNotesExplained = false;
};
} // namespace orvantide::panel
