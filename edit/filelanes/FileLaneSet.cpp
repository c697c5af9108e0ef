/*
 * Keeps one audio source per lane and finds it by lane number or by Live track. build makes the
 * sources from the tracks' clips, configureRenderer hands a lane's source to its renderer, and
 * later calls change the aligned files and the choice of original or edit on that same source.
 * Because the source is shared by pointer, such a change needs no new renderer setup. Nothing here
 * takes a lock itself.
 */
#include "edit/filelanes/FileLaneSet.h"

#include "edit/renderer/EditRealtimeRenderer.h"

#include <algorithm>

namespace orvantide::edit
{
bool FileLaneSet::build (const std::vector<Track>& tracks, double liveSampleRate, juce::String& errorText)
{
    // The old lanes go first and the new ones are gathered apart, so a refused clip leaves the set
    // empty rather than half built.
    clear();
    std::vector<Lane> built;

    for (const auto& track : tracks)
    {
        auto source = std::make_shared<FileLaneSource>();

        if (! source->setClips (track.clips, liveSampleRate, errorText))
            return false;

        built.push_back ({ track.trackIndex, std::move (source) });
    }

    lanes = std::move (built);
    return true;
}

void FileLaneSet::clear() { lanes.clear(); }

std::shared_ptr<FileLaneSource> FileLaneSet::source (int lane) const
{
    // Any lane out of range gives null, including the -1 from laneOfTrack, so the two calls can be
    // chained without a check between them.
    return lane >= 0 && lane < laneCount() ? lanes[std::size_t (lane)].source : nullptr;
}

int FileLaneSet::laneOfTrack (std::int32_t trackIndex) const
{
    const auto found =
        std::find_if (lanes.begin(),
                      lanes.end(),
                      [trackIndex] (const Lane& lane) { return lane.trackIndex == trackIndex; });
    return found == lanes.end() ? -1 : static_cast<int> (found - lanes.begin());
}

void FileLaneSet::configureRenderer (int lane, EditRealtimeRenderer& renderer, bool listenOriginal) const
{
    const auto laneSource = source (lane);
    // Held to mono or stereo: a source with 6 channels gives 2, while one with 0 channels or no
    // source at all gives 1.
    renderer.setChannels (laneSource != nullptr ? std::clamp (laneSource->channelCount(), 1, 2) : 1);
    renderer.setBlockHint (blockHintFrames);
    renderer.setPreRollSeconds (0.0);
    // The renderer is left loading and disengaged; startLanes moves it on from there.
    renderer.setSessionState (shared::EditSessionState::loadingEditor);
    renderer.setEngaged (false);
    renderer.setFlags (listenOriginal ? 1u : 0u);
    renderer.setRealtimeSource (laneSource);
    renderer.setPreviewSource (nullptr);
}

std::vector<shared::LaneClipRange> FileLaneSet::clipRanges (int lane) const
{
    std::vector<shared::LaneClipRange> ranges;

    if (const auto laneSource = source (lane))
        for (const auto& clip : laneSource->clips())
            ranges.push_back ({ clip.start, clip.length });

    return ranges;
}

bool FileLaneSet::useAlignedDub (std::int32_t trackIndex,
                                 const FileLaneSource::FileRef& aligned,
                                 bool playEdits,
                                 juce::String& errorText)
{
    const auto laneSource = source (laneOfTrack (trackIndex));

    if (laneSource == nullptr)
    {
        errorText = "That track isn't a Dub in this session.";
        return false;
    }

    for (const auto& clip : laneSource->clips())
        if (! laneSource->replaceClipFile (clip.clipId, aligned, errorText))
            return false;

    // Reached only after each clip took the new file, so a refusal leaves the lane's choice
    // between original and edit alone.
    laneSource->setPlayEdits (playEdits);
    return true;
}

void FileLaneSet::setPlayEdits (bool on)
{
    for (const auto& lane : lanes)
        lane.source->setPlayEdits (on);
}

void FileLaneSet::clearEditedFiles()
{
    for (const auto& lane : lanes)
        lane.source->clearEditedFiles();
}

bool FileLaneSet::hasEditedFiles() const
{
    // An empty path is what marks a clip as having no aligned file; the first clip with one ends
    // the search.
    for (const auto& lane : lanes)
        for (const auto& clip : lane.source->clips())
            if (clip.edited.path.isNotEmpty())
                return true;

    return false;
}

FileLaneSource::FileRef FileLaneSet::alignedFile (std::int32_t trackIndex, const juce::String& clipId) const
{
    if (const auto laneSource = source (laneOfTrack (trackIndex)))
        for (const auto& clip : laneSource->clips())
            if (clip.clipId == clipId)
                return clip.edited;

    // An unknown track or clip gives the same empty reference as a clip without an aligned file,
    // so callers can't tell these cases apart.
    return {};
}
} // namespace orvantide::edit
