/*
 * Answers TELVA's calls by forwarding them: clip data and aligned files go to the file-lane
 * session, while the session's folder and Bridge states are read from the engine.
 */
#include "edit/filelanes/EngineAlignSession.h"

namespace orvantide::edit
{
bool EngineAlignSession::isAlignSession() const
{
    // Both must hold: an open session that plays through an editor has no file lanes to line up.
    return engine.isSessionOpen() && engine.isFileLaneSession();
}

bool EngineAlignSession::describeSessionClips (AlignTrack& guide,
                                               std::vector<AlignTrack>& dubs,
                                               double& liveSampleRate,
                                               juce::String& error)
{
    return fileLanes.describeSessionClips (guide, dubs, liveSampleRate, error);
}

bool EngineAlignSession::useAlignedDub (std::int32_t trackIndex,
                                        const juce::File& alignedFile,
                                        std::int64_t fileStart,
                                        juce::String& error)
{
    return fileLanes.useAlignedDub (trackIndex, alignedFile, fileStart, error);
}

void EngineAlignSession::forgetClipResults() { fileLanes.forgetClipResults(); }

juce::File EngineAlignSession::sessionFolder() const { return engine.commitBase(); }

bool EngineAlignSession::isBridgeConnected (std::int32_t trackIndex) const
{
    // The summaries are asked for anew on each call, so the answer follows the Bridge's present
    // state.
    for (const auto& track : engine.trackSummaries())
        if (track.trackIndex == trackIndex)
            return track.bridgeConnected;

    // A track without a summary has no Bridge to report as missing.
    return true;
}
} // namespace orvantide::edit
