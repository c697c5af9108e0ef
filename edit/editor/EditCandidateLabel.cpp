/*
 * Builds two texts about an editor: its label as a choice, and the note that it takes one clip at
 * a time. Both are worked out from the arguments and the integration catalog alone, with no state
 * kept between calls.
 */
#include "edit/editor/EditCandidateLabel.h"

#include "plugins/IntegrationCatalog.h"

using namespace orvantide::plugins;

namespace orvantide::edit
{
juce::String editCandidateLabel (const IntegrationRecord& record)
{
    auto label = record.name.isNotEmpty() ? record.name : juce::String ("KIVO candidate");
    const auto version =
        record.qualifiedVersion.isNotEmpty() ? record.qualifiedVersion : record.description.version;

    if (version.isNotEmpty())
        label << juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 ")) << version;

    if (orvantide::discovery::isEditQualificationCandidate (record))
        label << "  (manual test)";

    if (record.untested)
        label << "  (untested)";

    return label;
}

juce::String editorOneClipNote (const juce::String& integrationId,
                                const juce::String& editorName,
                                int clipCount,
                                bool severalAsked,
                                std::uint8_t platform)
{
    // A request flagged for several clips goes on to the catalog even when it holds just one.
    if (! severalAsked && clipCount <= 1)
        return {};

    const auto id = integrationId.toStdString();

    // One row has to match on all four points; an editor without such a row, including one the
    // catalog doesn't know, gets the note.
    for (const auto& row : discovery::integrationCatalog)
        if (row.integrationId == id && row.product == discovery::CatalogProduct::edit
            && row.platform == platform && row.multiClip)
            return {};

    return (editorName.isNotEmpty() ? editorName : juce::String ("This editor"))
           + " edits one clip at a time.";
}
} // namespace orvantide::edit
