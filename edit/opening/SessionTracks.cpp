/*
 * Holds the tracks and clips of the engine's session, with its rate, tempo and options, and
 * answers questions about them. Clips come in through makeClip, which gives each its own commit
 * controller, and editorClipFor turns the result into what the ARA host takes. Some methods take
 * the engine's lock themselves, such as clipInfos and markClipsChanged; others, such as addTrack,
 * trackAt and findClip, walk the same tracks without it and rely on the caller for that. The lock
 * is re-entrant, so a caller that holds it may use both kinds.
 */
#include "edit/opening/SessionTracks.h"

#include <algorithm>
#include <cmath>

namespace orvantide::edit
{
namespace
{
    // Keeps the order of the pieces; no pieces give no segments.
    std::vector<ara::EditAraHost::WarpSegment> segmentsOf (const std::vector<ClipWarpPiece>& pieces)
    {
        std::vector<ara::EditAraHost::WarpSegment> segments;
        segments.reserve (pieces.size());

        for (const auto& piece : pieces)
            segments.push_back (
                { piece.sourceStart, piece.sourceLength, piece.projectStart, piece.projectLength });

        return segments;
    }
} // namespace

SessionTracks::SessionTracks (juce::CriticalSection& engineLock)
    : lock (engineLock)
{
}

//==============================================================================
SessionSpec SessionTracks::copySpec() const
{
    const juce::ScopedLock sl (lock);
    return current;
}

juce::String SessionTracks::lifecycleId() const
{
    // Asked before the lock, so a closed session answers at once without waiting for the engine.
    if (! open.load())
        return {};

    const juce::ScopedLock sl (lock);
    return current.lifecycleId;
}

juce::String SessionTracks::requestTag() const
{
    const juce::ScopedLock sl (lock);
    // A tag that was set wins; setting an empty one brings the spec's own request id back.
    return tag.isNotEmpty() ? tag : current.requestId;
}

void SessionTracks::setRequestTag (const juce::String& newTag)
{
    const juce::ScopedLock sl (lock);
    tag = newTag;
}

void SessionTracks::setClipRateAndTempo (double rate, double tempo)
{
    liveRate = rate;
    liveTempo = tempo;
}

void SessionTracks::setOptions (bool changeTrackingOn, bool windowRenderOn)
{
    changeTracking = changeTrackingOn;
    windowRender = windowRenderOn;
}

// Destroys the tracks, so pointers and references from addTrack, trackAt or the find methods must
// not be used afterwards. The spec, the tag and the open flag are left as they were.
void SessionTracks::clear()
{
    const juce::ScopedLock sl (lock);
    tracks.clear();
    guideClips.clear();
    changeTracking = false;
    windowRender = false;
    changesToReport = false;
    liveRate = 0.0;
    liveTempo = 0.0;
}

//==============================================================================
SessionTrack& SessionTracks::addTrack (int lane, std::int32_t trackIndex, const juce::String& trackName)
{
    // Each track is allocated on its own, so the returned reference survives later additions to
    // the list. channelsOf uses a lane number as a position, so tracks have to be added in lane
    // order: lane 2 must be the third track.
    auto track = std::make_unique<SessionTrack>();
    track->lane = lane;
    track->trackIndex = trackIndex;
    track->trackName = trackName;
    tracks.push_back (std::move (track));
    return *tracks.back();
}

// Null for a position out of range, which covers the -1 that laneOfTrackIndex gives for an unknown
// track.
SessionTrack* SessionTracks::trackAt (int position) noexcept
{
    return position >= 0 && position < static_cast<int> (tracks.size())
               ? tracks[static_cast<std::size_t> (position)].get()
               : nullptr;
}

const SessionTrack* SessionTracks::trackAt (int position) const noexcept
{
    // The cast is harmless because the other overload only reads.
    return const_cast<SessionTracks*> (this)->trackAt (position);
}

int SessionTracks::laneOfTrackIndex (std::int32_t trackIndex) const
{
    int lane = -1;

    for (const auto& track : tracks)
        if (track->trackIndex == trackIndex)
            lane = track->lane;

    return lane;
}

// Stops at the first match on the one track. The pointer leads into that track's clips and holds
// only while they stay in place.
SessionClip* SessionTracks::findClip (int trackPosition, const juce::String& clipId)
{
    if (auto* track = trackAt (trackPosition))
        for (auto& clip : track->clips)
            if (clip.clip.clipId == clipId)
                return &clip;

    return nullptr;
}

// Searches across tracks, so an id held by two of them gives the clip on the later track.
SessionClip* SessionTracks::findClipById (const juce::String& clipId)
{
    SessionClip* found = nullptr;

    for (auto& track : tracks)
        for (auto& clip : track->clips)
            if (clip.clip.clipId == clipId)
                found = &clip; // the last match counts

    return found;
}

std::size_t SessionTracks::clipCount() const
{
    std::size_t count = 0;

    for (const auto& track : tracks)
        count += track->clips.size();

    return count;
}

bool SessionTracks::holdsClipId (const juce::String& clipId) const
{
    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
            if (clip.clip.clipId == clipId)
                return true;

    return false;
}

// Ranges come in the order the clips are held, unsorted, unlike those of clipRangesOf.
std::vector<shared::LaneClipRange> SessionTracks::readyRangesOf (const SessionTrack& track)
{
    std::vector<shared::LaneClipRange> ranges;

    for (const auto& clip : track.clips)
        if (clip.ready)
            ranges.push_back ({ clip.start, clip.length });

    return ranges;
}

int SessionTracks::channelsOf (int lane) const
{
    // Mono is the floor: a missing lane, an empty track or a clip without a channel count gives 1.
    // One stereo clip among mono ones makes the lane 2, and a 6-channel clip is also held to 2.
    int channels = 1;

    if (const auto* track = trackAt (lane))
        for (const auto& clip : track->clips)
            channels = std::max (channels, clip.clip.channelCount > 0 ? clip.clip.channelCount : 1);

    return std::clamp (channels, 1, 2);
}

//==============================================================================
bool SessionTracks::holdsClip (int trackIndex, const juce::String& clipId, double startBeats) const
{
    const juce::ScopedLock sl (lock);

    // The track must match, and then either the id or the start is enough. With a clip at beat 16,
    // a start of 16.04 matches even under another id, while 16.1 needs the id. An empty id never
    // matches by itself.
    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
            if (clip.clip.trackIndex == trackIndex
                && ((clipId.isNotEmpty() && clipId == clip.clip.clipId)
                    || std::abs (startBeats - clip.clip.startBeats) <= 0.05))
                return true;

    return false;
}

bool SessionTracks::hasWarpedClip() const
{
    const juce::ScopedLock sl (lock);

    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
            if (clip.clip.isWarped())
                return true;

    return false;
}

std::vector<SessionClipInfo> SessionTracks::clipInfos() const
{
    const juce::ScopedLock sl (lock);
    std::vector<SessionClipInfo> clips;

    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
            clips.push_back (
                { clip.clip.clipId, clip.clip.clipName, clip.clip.trackIndex, track->lane, clip.unchanged });

    return clips;
}

std::uint32_t SessionTracks::analysedClipCount() const
{
    const juce::ScopedLock sl (lock);
    std::uint32_t count = 0;

    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
            count += clip.ready ? 1u : 0u;

    return count;
}

// True for a session without clips too; analysedClipCount tells the two cases apart.
bool SessionTracks::allClipsAnalysed() const
{
    const juce::ScopedLock sl (lock);

    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
            if (! clip.ready)
                return false;

    return true;
}

std::uint32_t SessionTracks::warpMarkerCount (int trackIndex, std::int32_t& countOnTrack) const
{
    const juce::ScopedLock sl (lock);
    std::uint32_t total = 0;
    // Zeroed first because it is added to below; a track without clips therefore reports 0.
    countOnTrack = 0;

    for (const auto& track : tracks)
        for (const auto& clip : track->clips)
        {
            const auto markers = static_cast<std::int32_t> (clip.clip.warpMarkers.size());
            total += static_cast<std::uint32_t> (markers);

            if (clip.clip.trackIndex == trackIndex)
                countOnTrack += markers;
        }

    return total;
}

std::vector<shared::LaneClipRange> SessionTracks::clipRangesOf (const SessionTrack& track)
{
    std::vector<shared::LaneClipRange> ranges;

    // Clips of no length are left out, and the rest are sorted by start whatever order they were
    // added in.
    for (const auto& clip : track.clips)
        if (clip.length > 0)
            ranges.push_back ({ clip.start, clip.length });

    std::sort (ranges.begin(), ranges.end(), [] (const auto& a, const auto& b) { return a.start < b.start; });
    return ranges;
}

// Each place is a track index and a start in beats. Only applied clips are marked, and marking
// takes the applied state away, so repeating the call with the same places returns 0.
int SessionTracks::markClipsChanged (const std::vector<std::pair<int, double>>& places)
{
    const juce::ScopedLock sl (lock);
    int count = 0;

    for (auto& track : tracks)
        for (auto& clip : track->clips)
        {
            // The tiny extra keeps a difference of exactly 0.01 beats inside the tolerance despite
            // floating-point rounding.
            const auto place =
                std::find_if (places.begin(),
                              places.end(),
                              [&clip] (const auto& p) {
                                  return p.first == clip.clip.trackIndex
                                         && std::abs (p.second - clip.clip.startBeats) <= 0.01 + 1.0e-9;
                              });

            if (place == places.end() || ! clip.applied)
                continue;

            clip.applied = false;
            clip.unchanged = false;
            clip.changedInLiveSinceApply = true;
            ++count;
        }

    // Only ever raised here: a call that marks nothing leaves an earlier report standing until it
    // is cleared elsewhere.
    if (count > 0)
        changesToReport = true;

    return count;
}

//==============================================================================
double SessionTracks::beatsPerBar (std::int32_t numerator, std::int32_t denominator)
{
    if (numerator <= 0)
        return 4.0;

    // A denominator of 0 or below counts as 1, which also avoids dividing by zero.
    const auto d = denominator < 2 ? 1 : denominator;
    // Counted in quarter notes: 6/8 gives 6 * 4 / 8 = 3. A 3/16 bar would be 0.75 and is raised to
    // 1.
    return std::max (1.0, numerator * 4.0 / d);
}

juce::String SessionTracks::clipLabel (const ClipSpec& clip) const
{
    const auto perBar = beatsPerBar (current.signatureNumerator, current.signatureDenominator);
    // Bars count from 1: in 4/4 a start at beat 16 is bar 5. Rounding down rather than towards
    // zero puts beat -1 in bar 0, not bar 1.
    const auto bar = juce::String (static_cast<juce::int64> (std::floor (clip.startBeats / perBar)) + 1);

    // A clip named like its track, ignoring case and outer spaces, shows the name once.
    if (clip.clipName.trim().equalsIgnoreCase (clip.trackName.trim()))
        return clip.clipName + " (bar " + bar + ")";

    return clip.clipName + " (" + clip.trackName + ", bar " + bar + ")";
}

juce::String SessionTracks::sessionClipLabel() const
{
    const auto perBar = beatsPerBar (current.signatureNumerator, current.signatureDenominator);
    const auto bar = juce::String (static_cast<juce::int64> (std::floor (current.startBeats / perBar)) + 1);
    return current.clipName + " (" + current.trackName + ", bar " + bar + ")";
}

SessionClip SessionTracks::makeClip (const PreparedClip& prepared, double rate)
{
    SessionClip clip;
    clip.clip = prepared.clip;
    clip.editableFile = prepared.editableFile;
    clip.clipAudio = prepared.clipAudio;
    clip.start = prepared.start;
    clip.length = prepared.length;
    clip.offset = prepared.offset;
    // Comes last because the controller is set up from the audio, start and length copied above.
    makeGroupController (clip, rate);
    return clip;
}

// Replaces any controller the clip already had, along with the state that one kept. A channel
// count of 0 is passed on as mono.
void SessionTracks::makeGroupController (SessionClip& clip, double rate)
{
    clip.controller = std::make_unique<EditCommitController>();
    clip.controller->setSessionMaterial (
        clip.clipAudio, clip.start, clip.length, rate, std::clamp (clip.clip.channelCount, 1, 2));
    clip.controller->guardWarpedSource (clip.clip.isWarped());
}

ara::EditAraHost::ClipSpec SessionTracks::editorClipFor (const SessionClip& clip)
{
    ara::EditAraHost::ClipSpec spec;
    // The editor works from the editable file, whereas the clip's commit controller was given
    // clipAudio.
    spec.source = clip.editableFile;
    spec.name = clip.clip.clipName;
    spec.projectStart = clip.start;
    spec.length = clip.length;
    spec.sourceOffset = clip.offset;
    // The two lists have different origins: the warp markers here, the warp time map for the apply
    // segments.
    spec.warpSegments = segmentsOf (clip.clip.warpMarkers);
    spec.applySegments = segmentsOf (clip.clip.warpTimeMap);
    return spec;
}
} // namespace orvantide::edit
