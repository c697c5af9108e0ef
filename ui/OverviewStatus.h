#pragma once

#include "ui/BuildSettings.h"
#include "ui/DiagnosticsModel.h"
#include "ui/IntegrationSnapshot.h"
#include "ui/OverviewModel.h"

#include <vector>

/** The Overview and Troubleshooting models, the tray's status line and the next-step labels for
    Live's side, built from one snapshot. Pure functions: they read no files, take no locks and
    keep no state. [message thread] */
namespace orvantide::ui
{
/** Where a product stands, in the order the checks are made. */
enum class ProductReadiness
{
    liveNotConnected,
    pluginProblem,
    needsPlugin,
    needsBridge,
    unfinishedChange,
    ready
};

/** One product's status line and the action that fixes it. */
struct ProductStatus
{
    juce::String statusLabel;
    juce::String actionLabel;
    juce::String actionTooltip;
    int actionPage = 0; ///< 0 = none
    bool revealsBridge = false;
    bool ready = false;
    bool needsAction = false;
};

struct OverviewHeadline
{
    juce::String text;
    int outcome = 0; ///< 0 none, 1 problem, 2 all ready
};

/** "TELVA" or "KIVO". */
juce::String productWord (Product product);

ProductReadiness productReadiness (const IntegrationSnapshot& snapshot, Product product);

/** The tooltip of a product action label; empty for labels without one. */
juce::String productActionTooltip (const juce::String& actionLabel, Product product);

ProductStatus productStatus (const IntegrationSnapshot& snapshot, Product product);

OverviewHeadline overviewHeadline (const IntegrationSnapshot& snapshot);

/** The setup checklist's guide links are the given addresses' (the build's unless told otherwise). */
OverviewModel buildOverviewModel (const IntegrationSnapshot& snapshot,
                                  const LinkAddresses& links = LinkAddresses::ofThisBuild());

/** The Troubleshooting page's problem banners, most basic first. */
std::vector<ProblemEntryModel> buildProblemList (const IntegrationSnapshot& snapshot);

/** deviceClaimed: the device lease is claimed. technicalText is left for the main window. */
DiagnosticsModel buildDiagnosticsModel (const IntegrationSnapshot& snapshot, bool deviceClaimed);

/** The tray menu's one-line status. */
juce::String productStatusLine (const IntegrationSnapshot& snapshot);

/** The next step pushed to Live's side for a product; empty when there is none. */
juce::String nextStepActionLabel (const IntegrationSnapshot& snapshot, Product product);

/** "Waiting for the TELVA panel" while the device is connected and the product's work is not
    set up in Live yet; else empty. */
juce::String panelWaitingText (bool deviceConnected, bool sessionReady, Product product);
} // namespace orvantide::ui
