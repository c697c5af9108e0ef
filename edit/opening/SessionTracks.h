#pragma once

#include "ara/EditAraHost.h"
#include "edit/EditSessionTypes.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace orvantide::edit
{
/** The open KIVO session as the edit engine keeps it: the request it opened with, what kind
    of session it is, its tracks (one lane each, in lane order) with their clips, and the Guide
    clips of a file-lane session. The one-clip, multi-clip and file-lane openings fill it; the
    lanes, the group Apply and Revert and the status views read it.

    Threads: the request, the tracks and the clips change on the message thread under the
    engine's lock, and are read under it elsewhere (the lane renderers included); the members
    marked [any thread] take that lock themselves. The kind flags are atomic. */
class SessionTracks
{
public:
    explicit SessionTracks (juce::CriticalSection& engineLock);

    //==============================================================================
    // What kind of session is open [any thread]

    bool isOpen() const noexcept { return open.load(); }
    bool isMultiClip() const noexcept { return multiClip.load(); }
    bool isFileLanes() const noexcept { return fileLanes.load(); }

    void setOpen (bool isOpenNow) noexcept { open = isOpenNow; }
    bool exchangeOpen (bool isOpenNow) noexcept { return open.exchange (isOpenNow); }
    void setMultiClip (bool isMulti) noexcept { multiClip = isMulti; }
    void setFileLanes (bool areFileLanes) noexcept { fileLanes = areFileLanes; }

    //==============================================================================
    // The request

    /** The session's request: a one-clip session's, or the first clip and the session facts of
        a selection. [message thread; changed under the engine's lock] */
    SessionSpec& spec() noexcept { return current; }
    const SessionSpec& spec() const noexcept { return current; }

    /** A copy of the request. [any thread] */
    SessionSpec copySpec() const;

    /** The Live lifecycle id of the open session; empty when none is open. [any thread] */
    juce::String lifecycleId() const;

    /** The request tag of the open session: its request id, or "multi" for a selection without
        one. [any thread] */
    juce::String requestTag() const;
    void setRequestTag (const juce::String& tag);

    //==============================================================================
    // What a selection's session was given [under the engine's lock]

    /** Live's rate and tempo for the clips of the open selection (and those added later). */
    double clipRate() const noexcept { return liveRate; }
    double clipTempo() const noexcept { return liveTempo; }
    void setClipRateAndTempo (double rate, double tempo);

    /** The editor's change reports count for unchanged clips; group renders go through a window. */
    bool isChangeTrackingOn() const noexcept { return changeTracking; }
    bool isWindowRenderOn() const noexcept { return windowRender; }
    void setOptions (bool changeTrackingOn, bool windowRenderOn);

    /** Some clip was applied, or changed in Live since, and the Bridges are to hear of it. */
    void noteChangesToReport() noexcept { changesToReport = true; }
    bool takeChangesToReport() noexcept { return std::exchange (changesToReport, false); }

    /** A file-lane session's Guide clips, prepared at Live's rate; they play on no lane. */
    std::vector<PreparedClip>& guides() noexcept { return guideClips; }
    const std::vector<PreparedClip>& guides() const noexcept { return guideClips; }

    /** Every track, clip and Guide goes, with the options and rates. [message thread, under
        the engine's lock] */
    void clear();

    //==============================================================================
    // The tracks and clips [under the engine's lock]

    using TrackList = std::vector<std::unique_ptr<SessionTrack>>;

    TrackList::const_iterator begin() const noexcept { return tracks.begin(); }
    TrackList::const_iterator end() const noexcept { return tracks.end(); }
    std::size_t size() const noexcept { return tracks.size(); }
    bool empty() const noexcept { return tracks.empty(); }

    /** A new track on that lane, last in order. */
    SessionTrack& addTrack (int lane, std::int32_t trackIndex, const juce::String& trackName);

    /** The track at that position (its lane); nullptr when none. */
    SessionTrack* trackAt (int position) noexcept;
    const SessionTrack* trackAt (int position) const noexcept;

    /** The lane of the track of that Live track index; -1 when none. */
    int laneOfTrackIndex (std::int32_t trackIndex) const;

    /** The clip of that track position with the clip id; nullptr when none. */
    SessionClip* findClip (int trackPosition, const juce::String& clipId);

    /** The clip with that id on any track (the last one when several match); nullptr when none. */
    SessionClip* findClipById (const juce::String& clipId);

    /** How many clips the tracks hold. */
    std::size_t clipCount() const;

    /** Whether any track holds a clip of that Live clip id. */
    bool holdsClipId (const juce::String& clipId) const;

    /** The track's ready clips' ranges, in clip order, for its lane's renderer. */
    static std::vector<shared::LaneClipRange> readyRangesOf (const SessionTrack& track);

    /** Only the tracks go; the request, options and Guides stay. */
    void clearTracks() noexcept { tracks.clear(); }

    /** The lane's widest clip in channels, 1 or 2. */
    int channelsOf (int lane) const;

    //==============================================================================
    // What the status views read [any thread]

    /** A clip of the open selection at that Live track whose id matches (when given) or whose
        start lies within 0.05 beat. */
    bool holdsClip (int trackIndex, const juce::String& clipId, double startBeats) const;

    bool hasWarpedClip() const;
    std::vector<SessionClipInfo> clipInfos() const;
    std::uint32_t analysedClipCount() const;
    bool allClipsAnalysed() const;

    /** Warp pieces of every clip, and in countOnTrack those on that Live track. */
    std::uint32_t warpMarkerCount (int trackIndex, std::int32_t& countOnTrack) const;

    /** The track's clip ranges for the status views: every clip with a length, by start. */
    static std::vector<shared::LaneClipRange> clipRangesOf (const SessionTrack& track);

    /** Clips at these places (Live track index, start in beats) were changed in Live after
        their Apply; how many of the applied clips that was. */
    int markClipsChanged (const std::vector<std::pair<int, double>>& places);

    //==============================================================================
    // Labels and the clips' making

    /** "Vocal (bar 3)" when the clip is named after its track, else "Take 2 (vocal, bar 3)",
        counted in the request's time signature. */
    juce::String clipLabel (const ClipSpec& clip) const;

    /** The request's clip as "Take 2 (vocal, bar 3)". */
    juce::String sessionClipLabel() const;

    /** Beats per bar for a signature: 4 for a numerator of 0 or less, else n x 4 / d (d below
        2 taken as 1), at least 1. */
    static double beatsPerBar (std::int32_t numerator, std::int32_t denominator);

    /** A session clip of the prepared clip, with a commit controller of its own for the group's
        Apply and Revert, its material at that rate. */
    static SessionClip makeClip (const PreparedClip& prepared, double rate);

    /** Gives the clip its own commit controller for the group's Apply and Revert, with the
        clip's material at that rate and the warped-source guard. */
    static void makeGroupController (SessionClip& clip, double rate);

    /** What the editor is given of a session clip. */
    static ara::EditAraHost::ClipSpec editorClipFor (const SessionClip& clip);

private:
    juce::CriticalSection& lock;

    std::atomic<bool> open{ false };
    std::atomic<bool> multiClip{ false };
    std::atomic<bool> fileLanes{ false };

    SessionSpec current;
    juce::String tag;
    double liveRate = 0.0;
    double liveTempo = 0.0;
    bool changeTracking = false;
    bool windowRender = false;
    bool changesToReport = false;
    TrackList tracks;
    std::vector<PreparedClip> guideClips;

    JUCE_DECLARE_NON_COPYABLE (SessionTracks)
};
} // namespace orvantide::edit
