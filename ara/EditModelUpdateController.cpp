/*
 * Turns the plug-in's model notifications into running totals, so a reader learns of a change by
 * comparing a counter with an earlier reading. Progress values, time ranges and update flags are
 * ignored, and region and document notifications have no effect.
 */
#include "ara/EditModelUpdateController.h"

namespace orvantide::ara::edit_ara
{
EditModelUpdateController::EditModelUpdateController (SessionReferences& referencesIn)
    : references (referencesIn)
{
}

void EditModelUpdateController::notifyAudioSourceAnalysisProgress (araport::AudioSourceHostRef,
                                                                   araport::AnalysisProgressState state,
                                                                   float)
{
    // Other progress states count nothing. The totals are of notifications, not of sources: one
    // source analysed twice adds two to each.
    if (state == araport::AnalysisProgressState::started)
        ++analysisStarted;
    else if (state == araport::AnalysisProgressState::completed)
        ++analysisCompleted;
}

void EditModelUpdateController::notifyAudioSourceContentChanged (araport::AudioSourceHostRef,
                                                                 const araport::ContentTimeRange*,
                                                                 araport::ContentUpdateFlags)
{
    ++sourceContentChanged;
}

void EditModelUpdateController::notifyAudioModificationContentChanged (
    araport::AudioModificationHostRef modification,
    const araport::ContentTimeRange*,
    araport::ContentUpdateFlags)
{
    ++modificationContentChanged;

    // The total above mixes all modifications, while the record separates them: two changes to one
    // known modification and one to another give 2 and 1 here, and 3 in total.
    if (auto* record = references.modifications.find (modification))
        ++record->changeCount;
}

void EditModelUpdateController::notifyPlaybackRegionContentChanged (araport::PlaybackRegionHostRef,
                                                                    const araport::ContentTimeRange*,
                                                                    araport::ContentUpdateFlags)
{
}

void EditModelUpdateController::notifyDocumentDataChanged() {}
} // namespace orvantide::ara::edit_ara
