#pragma once

#include "edit/align/AlignPlan.h"

namespace orvantide::edit
{
/** What TELVA inside a KIVO session needs of the KIVO edit engine's open session: the clips to
    line up, where an aligned Dub goes, and the session's folder. The engine's file-lane
    session answers it; every call runs on the message thread. */
class EditAlignSession
{
public:
    virtual ~EditAlignSession() = default;

    /** A session that plays its clips from files (TELVA inside KIVO) is open. */
    virtual bool isAlignSession() const = 0;

    /** The Guide track with its clips, the ticked Dub tracks with theirs, and Live's rate;
        false with the user's sentence when there is no such session. */
    virtual bool describeSessionClips (AlignTrack& guide,
                                       std::vector<AlignTrack>& dubs,
                                       double& liveSampleRate,
                                       juce::String& error) = 0;

    /** Points every clip of the Dub track's lane at the aligned file, whose first frame lies at
        that project sample; false with the user's sentence when it refuses. */
    virtual bool useAlignedDub (std::int32_t trackIndex,
                                const juce::File& alignedFile,
                                std::int64_t fileStart,
                                juce::String& error) = 0;

    /** Every clip forgets its aligned file; each lane plays its originals again. */
    virtual void forgetClipResults() = 0;

    /** The open session's folder; its "align" child gets the run's files. */
    virtual juce::File sessionFolder() const = 0;

    /** The track's Bridge is connected (true when the session has no such track). */
    virtual bool isBridgeConnected (std::int32_t trackIndex) const = 0;
};
} // namespace orvantide::edit
