/*
 * Tallies the reports a plug-in sends about its model: analysis starts and completions, source
 * content changes and modification content changes raise counters, while region and document
 * reports are dropped. A modification's report also raises the count on its own record, which is
 * looked up in the session's shared references.
 */
#include "ara/ModelUpdateController.h"

namespace orvantide::ara::edit_ara
{
ModelUpdateController::ModelUpdateController (SessionReferences& referencesIn)
    : references (referencesIn)
{
}

void ModelUpdateController::notifyAudioSourceAnalysisProgress (araport::AudioSourceHostRef,
                                                               araport::AnalysisProgressState state,
                                                               float)
{
    // A state that is neither of these two leaves both counters alone.
    if (state == araport::AnalysisProgressState::started)
        ++analysisStarted;
    else if (state == araport::AnalysisProgressState::completed)
        ++analysisCompleted;
}

void ModelUpdateController::notifyAudioSourceContentChanged (araport::AudioSourceHostRef,
                                                             const araport::ContentTimeRange*,
                                                             araport::ContentUpdateFlags)
{
    ++sourceContentChanged;
}

void ModelUpdateController::notifyAudioModificationContentChanged (
    araport::AudioModificationHostRef modification,
    const araport::ContentTimeRange*,
    araport::ContentUpdateFlags)
{
    ++modificationContentChanged;

    // The total above rises even for a reference the set does not hold; only the count on the
    // record needs a match.
    if (auto* record = references.modifications.find (modification))
        ++record->changeCount;
}

void ModelUpdateController::notifyPlaybackRegionContentChanged (araport::PlaybackRegionHostRef,
                                                                const araport::ContentTimeRange*,
                                                                araport::ContentUpdateFlags)
{
}

void ModelUpdateController::notifyDocumentDataChanged() {}
} // namespace orvantide::ara::edit_ara
