#pragma once

#include "edit/filelanes/EditAlignSession.h"
#include "edit/EditModule.h"
#include "edit/filelanes/FileLaneSession.h"

namespace orvantide::edit
{
/** The KIVO edit engine's file-lane session as TELVA inside KIVO sees it: every call goes to
    the engine or its file-lane session, which must outlive this object. [message thread] */
class EngineAlignSession final : public EditAlignSession
{
public:
    EngineAlignSession (EditModule& engineToUse, FileLaneSession& fileLaneSession)
        : engine (engineToUse)
        , fileLanes (fileLaneSession)
    {
    }

    bool isAlignSession() const override;
    bool describeSessionClips (AlignTrack& guide,
                               std::vector<AlignTrack>& dubs,
                               double& liveSampleRate,
                               juce::String& error) override;
    bool useAlignedDub (std::int32_t trackIndex,
                        const juce::File& alignedFile,
                        std::int64_t fileStart,
                        juce::String& error) override;
    void forgetClipResults() override;
    juce::File sessionFolder() const override;
    bool isBridgeConnected (std::int32_t trackIndex) const override;

private:
    EditModule& engine;
    FileLaneSession& fileLanes;
};
} // namespace orvantide::edit
