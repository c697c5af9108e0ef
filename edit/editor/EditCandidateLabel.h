#pragma once

#include "plugins/IntegrationRecord.h"

namespace orvantide::edit
{
/** The label of a KIVO editor choice: the name (or "KIVO candidate"), " · " and the qualified
    version (else the found one) when there is one, then "  (manual test)" for a qualification
    candidate and "  (untested)" for an untested editor. */
juce::String editCandidateLabel (const plugins::IntegrationRecord& record);

/** The note that an editor opens one clip at a time, for a request that asks for several clips
    (the flag is set, or more than one clip): "<name> edits one clip at a time." ("This editor"
    without a name), unless the catalog has a KIVO row of the editor for the platform that says
    it opens several. Empty otherwise. */
juce::String editorOneClipNote (const juce::String& integrationId,
                                const juce::String& editorName,
                                int clipCount,
                                bool severalAsked,
                                std::uint8_t platform);
} // namespace orvantide::edit
