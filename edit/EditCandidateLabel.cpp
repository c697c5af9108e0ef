/*
 * Builds an editor's display text piece by piece, leaving out each part the record has no value
 * for; both closing marks can appear together.
 */
#include "edit/EditCandidateLabel.h"

#include "plugins/IntegrationCatalog.h"

using namespace orvantide::plugins;

namespace orvantide::edit
{
juce::String editCandidateLabel (const IntegrationRecord& record)
{
    auto label = record.name.isNotEmpty() ? record.name : juce::String ("KIVO candidate");
    const auto version =
        record.qualifiedVersion.isNotEmpty() ? record.qualifiedVersion : record.description.version;

    // CharPointer_UTF8 tells JUCE how to read the two bytes of the middle dot, which are not
    // ASCII.
    if (version.isNotEmpty())
        label << juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) << version;

    if (orvantide::discovery::isEditQualificationCandidate (record))
        label << "  (manual test)";

    if (record.untested)
        label << "  (untested)";

    return label;
}
} // namespace orvantide::edit
