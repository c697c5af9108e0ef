#pragma once

#include "edit/renderer/FileLaneSource.h"
#include "shared/EditLaneRegion.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace orvantide::edit
{
class EditRealtimeRenderer;

/** The file lanes of a session that plays its clips from files: one FileLaneSource per track,
    the track's position being its lane, and the Live track each one plays. Each lane's
    renderer holds its source by a shared pointer, so dropping the set never pulls a source
    from under a block being rendered.

    Used under the engine's lock on the message thread and on engine steps; the sources do
    their own locking against their renderers. */
class FileLaneSet
{
public:
    /** One track's clips, in lane order. */
    struct Track
    {
        std::int32_t trackIndex = -1;
        std::vector<FileLaneSource::LaneClip> clips;
    };

    /** Replaces the set with one new source per track, each given its clips at Live's rate.
        Stops at the first track whose clips are refused: false with that sentence and an
        empty set. */
    bool build (const std::vector<Track>& tracks, double liveSampleRate, juce::String& errorText);

    void clear();

    bool isEmpty() const noexcept { return lanes.empty(); }
    int laneCount() const noexcept { return static_cast<int> (lanes.size()); }

    /** The lane's source; nullptr when the set has no such lane. */
    std::shared_ptr<FileLaneSource> source (int lane) const;

    /** The lane that plays the Live track; -1 when none does. */
    int laneOfTrack (std::int32_t trackIndex) const;

    /** Sets a renderer up to play the lane from its files: the source's channels (1 or 2), a
        block hint of 2048 frames, no pre-roll and no preview, loading state, unengaged, the
        listen-to-the-original flag. */
    void configureRenderer (int lane, EditRealtimeRenderer& renderer, bool listenOriginal) const;

    /** The lane's clip ranges as its renderer publishes them. */
    std::vector<shared::LaneClipRange> clipRanges (int lane) const;

    /** Points every clip of the Live track at the aligned file, in order; the first refusal
        ends it with the source's sentence (the clips before it keep the new file). Then the
        lane plays the edited files when playEdits is set. */
    bool useAlignedDub (std::int32_t trackIndex,
                        const FileLaneSource::FileRef& aligned,
                        bool playEdits,
                        juce::String& errorText);

    /** Every lane plays its edited files (true) or its originals (false). */
    void setPlayEdits (bool on);

    /** Every clip of every lane loses its edited file. */
    void clearEditedFiles();

    /** Some clip of some lane has an edited file. */
    bool hasEditedFiles() const;

    /** The aligned file of a clip, or an empty reference. */
    FileLaneSource::FileRef alignedFile (std::int32_t trackIndex, const juce::String& clipId) const;

    static constexpr int blockHintFrames = 2048;

private:
    struct Lane
    {
        std::int32_t trackIndex = -1;
        std::shared_ptr<FileLaneSource> source;
    };

    std::vector<Lane> lanes;
};
} // namespace orvantide::edit
