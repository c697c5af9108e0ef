// The engine's file-lane sessions: clips that play from their files through the lanes and the
// Bridges, with no editor loaded.
#include "edit/filelanes/FileLaneSession.h"

#include <algorithm>

namespace orvantide::edit
{
namespace
{
    // Odd, so multiplying by it modulo 2^64 is one-to-one: two different clock readings cannot
    // give the same product.
    constexpr std::uint64_t generationFactor = 0x9E3779B1ULL;

    /** A new session's generation base: from the clock and the first track, never 0. */
    std::uint64_t fileLaneGeneration (std::int32_t firstTrackIndex)
    {
        const auto now = static_cast<std::uint64_t> (juce::Time::currentTimeMillis());
        // The product may wrap, which is well defined for unsigned values. The index is widened as
        // a signed number first, so -1 flips all 64 bits instead of only the lower 32.
        const auto base = (now * generationFactor)
                          ^ static_cast<std::uint64_t> (static_cast<std::int64_t> (firstTrackIndex))
                          ^ EditLaneBank::nonzeroGeneration;
        // The XOR can cancel out to 0; the constant then serves as the base by itself.
        return base == 0 ? EditLaneBank::nonzeroGeneration : base;
    }

    /** The Live tracks in the order the clips first name them: one lane each. */
    std::vector<std::int32_t> tracksInOrder (const std::vector<FileLaneClip>& clips)
    {
        // Clips on tracks 5, 2, 5 give { 5, 2 }. A track's position in this list becomes its lane
        // number, here lane 0 for track 5 and lane 1 for track 2.
        std::vector<std::int32_t> order;

        for (const auto& clip : clips)
            if (std::find (order.begin(), order.end(), clip.clip.trackIndex) == order.end())
                order.push_back (clip.clip.trackIndex);

        return order;
    }

    AlignClip
    alignClipOf (const ClipSpec& clip, const juce::File& audio, std::int64_t start, std::int64_t length)
    {
        // Filled by position, so the values must stay in the order of AlignClip's fields.
        return { clip.clipId, clip.clipName, audio.getFullPathName(), start, length };
    }
} // namespace

FileLaneSession::FileLaneSession (juce::CriticalSection& engineLock,
                                  SessionTracks& sessionTracks,
                                  EditLaneBank& laneBank,
                                  BridgeWatch& bridgeWatch,
                                  LaneEngagement& laneEngagement,
                                  FileLaneSet& fileLanes,
                                  SessionLanes& lanesAtWork,
                                  SessionOpening& sessionOpening,
                                  StatusSink statusSink)
    : lock (engineLock)
    , session (sessionTracks)
    , lanes (laneBank)
    , watch (bridgeWatch)
    , engagement (laneEngagement)
    , fileLaneSet (fileLanes)
    , sessionLanes (lanesAtWork)
    , openings (sessionOpening)
    , status (std::move (statusSink))
{
}

// Works in three stages: the counts are checked before resetSession touches the engine, then the
// lanes are opened and filled, and only then are they started. Starting comes last because it has
// no way to report a failure.
bool FileLaneSession::beginFileLaneSession (const std::vector<FileLaneClip>& clips,
                                            double liveSampleRate,
                                            juce::String& errorText)
{
    const auto order = tracksInOrder (clips);

    // An empty list has to stop here, because order.front() further down is undefined on an empty
    // vector.
    if (clips.empty())
    {
        errorText = "KIVO could not prepare the clips.";
        return false;
    }

    if (clips.size() > std::size_t (SessionOpening::maxSessionClips))
    {
        errorText = "KIVO opens up to " + juce::String (SessionOpening::maxSessionClips) + " clips at once.";
        return false;
    }

    // Lanes are counted per track, not per clip: ten clips on two tracks need two lanes.
    if (order.size() > std::size_t (EditLaneBank::maxLanes))
    {
        errorText = "TELVA lines up to 8 Dubs at once. Untick some, then align the rest in a second go.";
        return false;
    }

    // From here on each failure path calls closeSession, since lanes may be open or tracks half
    // filled by then.
    openings.resetSession();
    juce::String laneError;

    if (! lanes.openLanes (static_cast<int> (order.size()), laneError))
    {
        errorText = "Could not map the KIVO Bridge shared region: " + laneError;
        openings.closeSession();
        return false;
    }

    if (! placeClipsOnLanes (clips, order, liveSampleRate, errorText))
    {
        // A refusal that came without text still gives the user a sentence.
        if (errorText.isEmpty())
            errorText = "KIVO could not prepare the clips.";

        openings.closeSession();
        return false;
    }

    startLanes (order.front());
    status ("KIVO session ready: " + juce::String (static_cast<int> (clips.size())) + " clip(s) on "
            + juce::String (static_cast<int> (order.size())) + " track(s). Bridges engaged.");
    return true;
}

// Fills two structures in step under one lock: the session's tracks and the list the file lanes
// are built from. Both use the position in order as the lane number, and startLanes relies on that
// when it passes track->lane to the renderers and to the file-lane set alike.
bool FileLaneSession::placeClipsOnLanes (const std::vector<FileLaneClip>& clips,
                                         const std::vector<std::int32_t>& order,
                                         double liveSampleRate,
                                         juce::String& errorText)
{
    const juce::ScopedLock sl (lock);
    session.spec() = {};
    session.clearTracks();
    std::vector<FileLaneSet::Track> laneTracks (order.size());

    for (std::size_t lane = 0; lane < order.size(); ++lane)
    {
        session.addTrack (static_cast<std::int32_t> (lane), order[lane], {});
        laneTracks[lane].trackIndex = order[lane];
    }

    for (const auto& clip : clips)
    {
        // The search cannot fail as long as order was made from these same clips, so there is no
        // check for the end.
        const auto lane =
            std::size_t (std::find (order.begin(), order.end(), clip.clip.trackIndex) - order.begin());
        auto& track = *session.trackAt (static_cast<int> (lane));
        // Set again for each clip, so the name given by the track's last clip stays.
        track.trackName = clip.clip.trackName;

        SessionClip sessionClip;
        sessionClip.clip = clip.clip;
        sessionClip.start = clip.start;
        sessionClip.length = clip.length;
        sessionClip.ready = true;
        track.clips.push_back (std::move (sessionClip));

        const auto audio = clip.clipAudio.getFullPathName();
        // The clip's own file gets the clip's start as its file start, so its first frame falls
        // where the clip begins: a clip at sample 96000 plays frame 0 there.
        laneTracks[lane].clips.push_back (
            { clip.clip.clipId, clip.start, clip.length, clip.gain, { audio, clip.start }, {} });
    }

    session.setFileLanes (true);
    // A refusal goes back with the tracks already in the session; the caller closes it.
    return fileLaneSet.build (laneTracks, liveSampleRate, errorText);
}

// The order matters: each renderer is set up before the first one starts, the watch restarts after
// that, and the session is marked open near the end, so describeSessionClips refuses until the
// lanes are running.
void FileLaneSession::startLanes (std::int32_t firstTrackIndex)
{
    sessionLanes.startLanes (fileLaneGeneration (firstTrackIndex));
    // Taken once, so the watch on each lane counts from the same moment.
    const auto nowMs = juce::Time::currentTimeMillis();

    // The renderers are set up outside the lock; each holds its lane's source itself.
    for (const auto& track : session)
    {
        auto* renderer = lanes.renderer (track->lane);

        if (renderer == nullptr)
            continue;

        fileLaneSet.configureRenderer (track->lane, *renderer, engagement.isListeningToOriginal());
        // No editor exists here, yet both flags are set. They must come after configureRenderer,
        // which puts the renderer into its loading state.
        renderer->setEditorLoaded (true);
        renderer->setAraReady (true);
        sessionLanes.updateClipRanges (track->lane);

        watch.resetLane (track->lane, nowMs);
    }

    watch.setNeedsUpdate (false);
    // Set whatever the number of clips, so a session with a single clip counts as multi-clip too.
    session.setMultiClip (true);

    for (const auto& track : session)
        if (auto* renderer = lanes.renderer (track->lane))
            renderer->start();

    sessionLanes.restartWatch();
    session.setOpen (true);
    engagement.setEngaged (true);
}

// The lane set changes first and the session's clips follow only if it agreed, so a refusal leaves
// the paths noted on the clips as they were.
bool FileLaneSession::useAlignedDub (std::int32_t trackIndex,
                                     const juce::File& aligned,
                                     std::int64_t fileStart,
                                     juce::String& errorText)
{
    const juce::ScopedLock sl (lock);

    if (! session.isFileLanes())
    {
        errorText = "Choose clips on the KIVO panel first.";
        return false;
    }

    const auto track = std::find_if (
        session.begin(), session.end(), [trackIndex] (const auto& t) { return t->trackIndex == trackIndex; });

    if (! fileLaneSet.useAlignedDub (trackIndex,
                                     { aligned.getFullPathName(), fileStart },
                                     ! engagement.isListeningToOriginal(),
                                     errorText))
        return false;

    if (track != session.end())
        for (auto& clip : (*track)->clips)
        {
            // The Apply render reads these two fields, not the lane's source. Its first frame is
            // the clip's start minus the file's start: a clip at 96000 in a file that starts at
            // 48000 is read from frame 48000.
            clip.alignedFile = aligned.getFullPathName();
            clip.alignedFileStart = fileStart;
        }

    return true;
}

// Clears the lanes' sources only; the paths noted on the session's clips stay until
// forgetClipResults.
void FileLaneSession::forgetAlignedDubs()
{
    const juce::ScopedLock sl (lock);
    fileLaneSet.clearEditedFiles();
}

void FileLaneSession::forgetClipResults()
{
    const juce::ScopedLock sl (lock);

    for (auto& track : session)
        for (auto& clip : track->clips)
        {
            clip.alignedFile = {};
            clip.alignedFileStart = 0;
        }

    // Takes the same lock a second time, which works because juce::CriticalSection is re-entrant
    // on one thread.
    forgetAlignedDubs();
}

bool FileLaneSession::describeSessionClips (AlignTrack& guide,
                                            std::vector<AlignTrack>& dubs,
                                            double& liveSampleRate,
                                            juce::String& errorText) const
{
    const juce::ScopedLock sl (lock);
    // Emptied before the check, so a refused call doesn't leave the caller with tracks from an
    // earlier one.
    guide = {};
    dubs.clear();

    // Both are needed: the file-lane mark is set while the clips are being placed, the open mark
    // only once the lanes have started.
    if (! session.isFileLanes() || ! session.isOpen())
    {
        errorText = "Choose clips on the KIVO panel first.";
        return false;
    }

    liveSampleRate = openings.selectionLiveRate();

    // With no Guide clips the guide stays at its defaults with an empty clip list, and the call
    // still succeeds.
    for (const auto& clip : session.guides())
    {
        guide.trackIndex = clip.clip.trackIndex;
        guide.trackName = clip.clip.trackName;
        guide.clips.push_back (alignClipOf (clip.clip, clip.clipAudio, clip.start, clip.length));
    }

    for (const auto& track : session)
    {
        AlignTrack dub;
        dub.trackIndex = track->trackIndex;
        dub.trackName = track->trackName;

        for (const auto& clip : track->clips)
            dub.clips.push_back (alignClipOf (clip.clip, clip.clipAudio, clip.start, clip.length));

        dubs.push_back (std::move (dub));
    }

    return true;
}

std::vector<PreparedClip> FileLaneSession::alignClips() const
{
    const juce::ScopedLock sl (lock);
    // The copy is made before the lock is released, so the caller can use it without holding the
    // lock.
    return session.guides();
}

FileLaneSource::FileRef FileLaneSession::alignedFileOf (std::int32_t trackIndex,
                                                        const juce::String& clipId) const
{
    const juce::ScopedLock sl (lock);
    // Asks the lane's source, so it tells what the lane was given rather than what the session's
    // clip has noted.
    return fileLaneSet.alignedFile (trackIndex, clipId);
}
} // namespace orvantide::edit
