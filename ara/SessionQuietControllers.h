#pragma once

#include "ara/port/AraHostControllers.h"

namespace orvantide::ara::ara_session_detail
{
/** TELVA acts on nothing the aligner reports about its model: the session reads the aligned
    takes through renders only. [plug-in threads] */
class SessionModelUpdateController final : public araport::IModelUpdateController
{
public:
    void notifyAudioSourceAnalysisProgress (araport::AudioSourceHostRef,
                                            araport::AnalysisProgressState,
                                            float) override
    {
    }
    void notifyAudioSourceContentChanged (araport::AudioSourceHostRef,
                                          const araport::ContentTimeRange*,
                                          araport::ContentUpdateFlags) override
    {
    }
    void notifyAudioModificationContentChanged (araport::AudioModificationHostRef,
                                                const araport::ContentTimeRange*,
                                                araport::ContentUpdateFlags) override
    {
    }
    void notifyPlaybackRegionContentChanged (araport::PlaybackRegionHostRef,
                                             const araport::ContentTimeRange*,
                                             araport::ContentUpdateFlags) override
    {
    }
    void notifyDocumentDataChanged() override {}
};

/** TELVA never plays its document in real time, so the aligner's transport requests are
    accepted and have no effect. [plug-in threads] */
class SessionPlaybackController final : public araport::IPlaybackController
{
public:
    void requestStartPlayback() override {}
    void requestStopPlayback() override {}
    void requestSetPlaybackPosition (double) override {}
    void requestSetCycleRange (double, double) override {}
    void requestEnableCycle (bool) override {}
};
} // namespace orvantide::ara::ara_session_detail
