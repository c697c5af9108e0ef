#pragma once

#include "ui/BuildSettings.h"
#include "ui/IntegrationSnapshot.h"
#include "ui/SetupStepModel.h"

#include <vector>

/** The Overview's setup checklist: three rows (Live and the device, the KIVO Bridge, the
    plug-ins), built from one snapshot. Pure functions. [message thread] */
namespace orvantide::ui
{
/** The guide links are the given addresses' (the build's unless told otherwise); a row whose
    guide the build has not gets no "Show how". */
std::vector<SetupStepModel> buildSetupSteps (const IntegrationSnapshot& snapshot,
                                             const LinkAddresses& links = LinkAddresses::ofThisBuild());

/** True when every row of the checklist is done. */
bool isSetupComplete (const IntegrationSnapshot& snapshot);

/** Every title a checklist row can have, for measuring the layout. */
juce::StringArray setupStepTitles();

/** The script-slot sentence (or the two-slot sentence) and one blank, put before the Bridge
    row's detail; empty when the script needs nothing. */
juce::String scriptSlotHint (const IntegrationSnapshot& snapshot);

/** The sentence for a script that sits in two control-surface slots, with the settings menu
    of Windows or of the other system. */
juce::String twoSlotsText (bool windows);
} // namespace orvantide::ui
