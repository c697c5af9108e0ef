#pragma once

#include "ui/ActivityModel.h"
#include "ui/IntegrationSnapshot.h"

#include <vector>

/** The TELVA and KIVO activity page models: one sentence on what the product is doing, three
    work steps, a notice with its action and, for KIVO, the Bridge badge. The builders write only
    their own fields of the model and leave the main window's alone. [message thread] */
namespace orvantide::ui
{
/** The notice an activity page shows about the product's setup. */
struct ProductNotice
{
    bool noticeShown = false;
    int noticeTone = 1;
    juce::String actionLabel;
    int actionPage = 0;
    bool actionRevealsBridge = false;
};

ProductNotice productNotice (const IntegrationSnapshot& snapshot, Product product);

juce::String alignActivityHeadline (const IntegrationSnapshot& snapshot, const AlignSessionSummary& session);
juce::String editActivityHeadline (const IntegrationSnapshot& snapshot, const EditSessionSummary& session);

std::vector<ActivityStepModel> alignActivitySteps (const AlignSessionSummary& session);
std::vector<ActivityStepModel> editActivitySteps (const EditSessionSummary& session);

/** Fills the builder's fields of the TELVA model; reads its sessionReady. */
void buildAlignActivityModel (ActivityModel& model,
                              const IntegrationSnapshot& snapshot,
                              const AlignSessionSummary& session);

/** Fills the builder's fields of the KIVO model, the Bridge badge included; reads its sessionReady. */
void buildEditActivityModel (ActivityModel& model,
                             const IntegrationSnapshot& snapshot,
                             const EditSessionSummary& session);
} // namespace orvantide::ui
