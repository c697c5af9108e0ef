/*
 * Builds constant clip history values in memory for other tests to compare against. The two-step
 * history draws on the file record and placement helpers, and documentText turns a history into
 * JSON text.
 */
#include "ClipHistoryFixtures.h"

using namespace orvantide::records;

namespace orvtest
{
cliphistory::FileRecord madeUpFileRecord (const juce::String& path)
{
    // The path goes into both the record and its facts, and the other facts are constant, so two
    // records differ only by path.
    return { path, { path, 96044, 1700000000123, 48000.0, 24, 2, 16000 } };
}

cliphistory::Placement
placementAt (int trackIndex, double startBeats, double lengthBeats, const juce::String& trackName)
{
    cliphistory::Placement placement;
    placement.trackName = trackName;
    placement.trackIndex = trackIndex;
    placement.startBeats = startBeats;
    placement.lengthBeats = lengthBeats;
    return placement;
}

cliphistory::History twoStepHistory()
{
    cliphistory::History history;
    history.historyId = "h-test";
    history.clipName = "Lead";
    history.placement = placementAt (2, 8.0, 4.0);

    cliphistory::Step first;
    first.stepId = "s1";
    first.n = 1;
    first.tool = "vocalign";
    first.operation = "align";
    first.operationId = "op-1:clip-a";
    first.time = 1700000000000;
    first.state = cliphistory::StepState::applied;
    first.input = madeUpFileRecord ("/audio/take.wav");
    first.output = madeUpFileRecord ("/audio/aligned-1.wav");
    first.placement = history.placement;
    first.clipName = "Lead";
    first.laterStepRule = cliphistory::LaterStepRule::rerun;
    first.rerun.engine = "vocalign";
    first.rerun.tightness = "tight";
    first.rerun.guide = madeUpFileRecord ("/audio/guide.wav");
    first.rerun.guidePlacement = placementAt (1, 8.0, 4.0, "Guide");
    first.rerun.guideClipName = "Guide";

    // Copying s1 keeps its tool, placement and clip name; the fields that must differ for a
    // pending step are overwritten below.
    auto second = first;
    second.stepId = "s2";
    second.n = 2;
    second.operation = "edit";
    second.operationId = "op-2:clip-a";
    second.time = 1700000001000;
    second.state = cliphistory::StepState::pending;
    second.parent = "s1";
    // Taking s1's output, /audio/aligned-1.wav, as input is what chains the two steps.
    second.input = first.output;
    second.output = {};
    second.laterStepRule = cliphistory::LaterStepRule::ask;
    second.rerun = {};

    history.steps = { first, second };
    return history;
}

juce::String documentText (const cliphistory::History& history)
{
    // false spreads the JSON over several lines; 15 is the maximum number of decimal places.
    return juce::JSON::toString (writeClipHistory (history), false, 15) + "\n";
}
} // namespace orvtest
