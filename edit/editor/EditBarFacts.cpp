/*
 * Turns a snapshot of engine facts into the label, count and apply state of the editor's bar. It
 * works only from the facts passed in and takes no lock, so the caller has to gather them
 * consistently first. One-clip and multi-clip sessions each derive the same four flags (busy,
 * reverting, applied, all unchanged), and a single chain of tests then picks the apply state from
 * them.
 */
#include "edit/editor/EditBarFacts.h"

#include "edit/commit/EditCommitController.h"
#include "edit/bar/TransportBarState.h"

#include <algorithm>

namespace orvantide::edit
{
namespace
{
    const juce::String separator (juce::CharPointer_UTF8 (" \xc2\xb7 "));

    juce::String clipsText (int count) { return juce::String (count) + " clips"; }

    int clipCount (const EditBarFacts& facts)
    {
        int count = 0;
        for (const auto& track : facts.tracks)
            count += (int) track.clipNames.size();
        return count;
    }

    // One track "Vox" with first clip "Take" and three clips gives "Vox · Take, 3 clips"; two
    // tracks give both names and the clip total; from three on, only the numbers are shown.
    juce::String multiClipLabel (const EditBarFacts& facts, int clips)
    {
        const auto& tracks = facts.tracks;

        if (tracks.empty())
            return {};

        if (tracks.size() == 1)
        {
            const auto& only = tracks.front();
            if (only.clipNames.empty())
                return only.name;

            auto label = only.name + separator + only.clipNames.front();
            if (clips >= 2)
                label << ", " << clipsText (clips);
            return label;
        }

        if (tracks.size() == 2)
            return tracks[0].name + ", " + tracks[1].name + separator + clipsText (clips);

        return juce::String ((int) tracks.size()) + " tracks" + separator + clipsText (clips);
    }

    juce::String singleClipLabel (const EditBarFacts& facts)
    {
        if (facts.trackName.isEmpty())
            return facts.clipName;
        if (facts.clipName.isEmpty())
            return facts.trackName;
        return facts.trackName + separator + facts.clipName;
    }

    // Relies on the order of the enum: a phase inserted between these two counts as busy, and
    // moving either end changes what the bar shows.
    bool isCommitBusy (EditCommitController::Phase phase)
    {
        return phase >= EditCommitController::Phase::starting
               && phase <= EditCommitController::Phase::checkingAnswer;
    }
} // namespace

ara::EditorBarState editorBarStateFor (const EditBarFacts& facts)
{
    ara::EditorBarState state;
    state.showingOriginal = facts.listeningToOriginal;

    if (! facts.sessionOpen)
    {
        state.applying = TransportBarState::nothingToApply;
        return state;
    }

    bool busy = false;
    bool reverting = false;
    bool applied = false;
    bool allUnchanged = false;

    if (facts.multiClip)
    {
        const auto clips = clipCount (facts);
        int unchanged = 0;
        for (const auto& track : facts.tracks)
            unchanged += track.unchangedClips;

        state.label = multiClipLabel (facts, clips);
        // With 5 clips of which 2 are unchanged the bar counts 3; with all 5 unchanged the 0 is
        // raised to 1.
        state.count = std::max (1, clips - unchanged);
        state.severalClips = facts.windowRenderOption && clips > 1;
        // The first test keeps a session without clips, where 0 >= 0 holds, from passing as all
        // unchanged.
        allUnchanged = unchanged > 0 && unchanged >= clips;
        busy = facts.groupRunning;
        reverting = busy && facts.groupIsRevert;
        applied = ! facts.groupRunning && facts.groupAllApplied;
    }
    else
    {
        state.label = singleClipLabel (facts);
        busy = isCommitBusy (facts.commitPhase);
        reverting = busy && facts.revertRunning;
        applied = facts.commitPhase == EditCommitController::Phase::committed;
    }

    // The order matters: a running Apply or Revert hides any earlier result, and a change since
    // the Apply makes an applied clip ready again. If changedSinceApply keeps its default of true,
    // an applied group shows as applied only through the all-unchanged test.
    if (busy)
        state.applying = reverting ? TransportBarState::reverting : TransportBarState::applying;
    else if (applied && ! facts.changedSinceApply)
        state.applying = TransportBarState::applied;
    else if (allUnchanged)
        state.applying = applied ? TransportBarState::applied : TransportBarState::nothingToApply;
    else
        state.applying = TransportBarState::readyToApply;

    state.applyEnabled = state.applying == TransportBarState::readyToApply;
    return state;
}
} // namespace orvantide::edit
