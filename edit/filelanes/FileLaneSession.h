#pragma once

#include "edit/align/AlignPlan.h"
#include "edit/lanes/BridgeWatch.h"
#include "edit/lanes/EditLaneBank.h"
#include "edit/EditSessionTypes.h"
#include "edit/filelanes/FileLaneSet.h"
#include "edit/lanes/LaneEngagement.h"
#include "edit/lanes/SessionLanes.h"
#include "edit/opening/SessionOpening.h"
#include "edit/opening/SessionTracks.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace orvantide::edit
{
/** A session whose clips play from their own files through the lanes and the Bridges, with no
    editor (TELVA inside KIVO): opened from clips already at Live's rate, told which aligned file
    each Dub track plays, and described as TELVA lines it up (its Guide and Dub tracks).

    Threads: the message thread; the clips' aligned files change under the engine's lock, and
    the getters take it. */
class FileLaneSession
{
public:
    using StatusSink = std::function<void (const juce::String&)>;

    FileLaneSession (juce::CriticalSection& engineLock,
                     SessionTracks& session,
                     EditLaneBank& lanes,
                     BridgeWatch& watch,
                     LaneEngagement& engagement,
                     FileLaneSet& fileLaneSet,
                     SessionLanes& sessionLanes,
                     SessionOpening& openings,
                     StatusSink status);

    /** Closes what is open, then opens one lane per Live track of the clips (in the order the
        clips first name them), each playing its clips from their files, and engages the
        Bridges. False with the user's sentence, leaving no session open. */
    bool beginFileLaneSession (const std::vector<FileLaneClip>& clips,
                               double liveSampleRate,
                               juce::String& errorText);

    /** Points every clip of the Live track's lane at the aligned file, whose first frame lies
        at the project sample fileStart; the lane plays it unless the original is listened to. */
    bool useAlignedDub (std::int32_t trackIndex,
                        const juce::File& aligned,
                        std::int64_t fileStart,
                        juce::String& errorText);

    /** Every file lane forgets its aligned files and plays the clips' own audio. */
    void forgetAlignedDubs();

    /** Every clip forgets its aligned file and every file lane plays the clips' own audio. */
    void forgetClipResults();

    /** The Guide and the Dub tracks of the open file-lane session, as TELVA lines them up,
        with Live's rate; false with the user's sentence when no such session is open. */
    bool describeSessionClips (AlignTrack& guide,
                               std::vector<AlignTrack>& dubs,
                               double& liveSampleRate,
                               juce::String& errorText) const;

    /** A copy of the file-lane session's Guide clips. */
    std::vector<PreparedClip> alignClips() const;

    /** The aligned file a clip of a file lane plays; empty when none. [any thread] */
    FileLaneSource::FileRef alignedFileOf (std::int32_t trackIndex, const juce::String& clipId) const;

private:
    /** The session's tracks and clips, one lane per track, and the file lanes built over them. */
    bool placeClipsOnLanes (const std::vector<FileLaneClip>& clips,
                            const std::vector<std::int32_t>& order,
                            double liveSampleRate,
                            juce::String& errorText);
    /** Every track's lane set up and started, the watch started, the Bridges engaged. */
    void startLanes (std::int32_t firstTrackIndex);

    juce::CriticalSection& lock;
    SessionTracks& session;
    EditLaneBank& lanes;
    BridgeWatch& watch;
    LaneEngagement& engagement;
    FileLaneSet& fileLaneSet;
    SessionLanes& sessionLanes;
    SessionOpening& openings;
    StatusSink status;

    JUCE_DECLARE_NON_COPYABLE (FileLaneSession)
};
} // namespace orvantide::edit
