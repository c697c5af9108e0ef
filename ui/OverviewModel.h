#pragma once

#include "ui/SetupStepModel.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace orvantide::ui
{
/** One product line of the Overview. */
struct ProductRowModel
{
    juce::String productWord;
    juce::String markLetter; ///< the first letter of the product word
    juce::String tagline;
    juce::String statusLabel;
    juce::String actionLabel;
    int actionPage = 1;
    bool ready = false;
    bool actionEnabled = true;
    bool highlighted = false; ///< this product's issue is the one the banner offers to fix
    bool needsAction = false;
    bool actionRevealsBridge = false;
    int tone = 3;
    juce::String actionTooltip;
};

/** Everything the Overview page shows: the banner, the products, the connections and, while
    setup is unfinished, the checklist. */
struct OverviewModel
{
    ProductRowModel alignProduct, editProduct;
    juce::String headline;
    juce::String summary;
    int headlineOutcome = 0; ///< 0 none, 1 problem, 2 all ready
    juce::String detail;
    int bannerTone = 4;
    juce::String actionLabel;
    juce::String actionTooltip;
    int actionPage = 0;
    bool actionRevealsBridge = false;
    bool actionStartsLive = false;
    juce::String liveState, deviceState, bridgeState;
    int liveTone = 3, deviceTone = 3, bridgeTone = 3;
    bool setupIncomplete = false;
    std::vector<SetupStepModel> setupSteps;
    int nextStepIndex = -1;
};
} // namespace orvantide::ui
