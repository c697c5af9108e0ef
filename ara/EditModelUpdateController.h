#pragma once

#include "ara/SessionRecords.h"
#include "ara/port/AraHostControllers.h"

#include <atomic>

namespace orvantide::ara::edit_ara
{
/** Counts what the plug-in reports about its model: analysis starts and completions, and
    content changes of sources and modifications. A modification the session holds also counts
    its own changes; an unknown modification reference is counted here only. The counters may
    be read at any time. [plug-in threads] */
class EditModelUpdateController final : public araport::IModelUpdateController
{
public:
    explicit EditModelUpdateController (SessionReferences&);

    void notifyAudioSourceAnalysisProgress (araport::AudioSourceHostRef,
                                            araport::AnalysisProgressState state,
                                            float value) override;
    void notifyAudioSourceContentChanged (araport::AudioSourceHostRef,
                                          const araport::ContentTimeRange*,
                                          araport::ContentUpdateFlags) override;
    void notifyAudioModificationContentChanged (araport::AudioModificationHostRef modification,
                                                const araport::ContentTimeRange*,
                                                araport::ContentUpdateFlags) override;
    void notifyPlaybackRegionContentChanged (araport::PlaybackRegionHostRef,
                                             const araport::ContentTimeRange*,
                                             araport::ContentUpdateFlags) override;
    void notifyDocumentDataChanged() override;

    std::atomic<std::uint64_t> analysisStarted{ 0 };
    std::atomic<std::uint64_t> analysisCompleted{ 0 };
    std::atomic<std::uint64_t> sourceContentChanged{ 0 };
    std::atomic<std::uint64_t> modificationContentChanged{ 0 };

private:
    SessionReferences& references;
};
} // namespace orvantide::ara::edit_ara
