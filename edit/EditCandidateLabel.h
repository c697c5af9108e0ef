#pragma once

#include "plugins/IntegrationRecord.h"

namespace orvantide::edit
{
/** The label of a KIVO editor choice: the name (or "KIVO candidate"), " · " and the qualified
    version (else the found one) when there is one, then "  (manual test)" for a qualification
    candidate and "  (untested)" for an untested editor. */
juce::String editCandidateLabel (const plugins::IntegrationRecord& record);
} // namespace orvantide::edit
