// What the KIVO editor window's bar shows for the engine's state, as a table of sessions.

#include "edit/editor/EditBarFacts.h"
#include "edit/commit/EditCommitController.h"

#include <gtest/gtest.h>

using namespace orvantide::edit;

namespace
{
// The two bytes are the UTF-8 form of U+00B7, the middle dot, with a space on each side. They go
// through CharPointer_UTF8 because a juce::String made from a plain char pointer expects ASCII.
const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

// A session on one named clip. By default it counts as changed since the Apply, so an idle phase
// gives a bar that offers Apply; a row for a finished Apply has to pass false.
EditBarFacts
singleClip (EditCommitController::Phase phase, bool revert = false, bool changedSinceApply = true)
{
    EditBarFacts facts;
    facts.sessionOpen = true;
    facts.trackName = "Lead";
    facts.clipName = "Vocal";
    facts.commitPhase = phase;
    facts.revertRunning = revert;
    facts.changedSinceApply = changedSinceApply;
    return facts;
}

// A session over several clips, described by its tracks. The commit phase is left at its default,
// because the group flags carry the progress in these rows.
EditBarFacts severalClips (std::vector<EditBarFacts::Track> tracks)
{
    EditBarFacts facts;
    facts.sessionOpen = true;
    facts.multiClip = true;
    facts.tracks = std::move (tracks);
    return facts;
}

// The values are matched to the members by position, so this line depends on the order in which
// Track declares them. The last one is how many of the clips are unchanged, not which ones.
EditBarFacts::Track track (const char* name, std::vector<juce::String> clips, int unchanged = 0)
{
    return { name, std::move (clips), unchanged };
}
} // namespace

TEST (EditBarFactsTest, TheApplyStateFollowsTheSessionAndItsApply)
{
    using Phase = EditCommitController::Phase;

    struct Case
    {
        const char* what;
        EditBarFacts facts;
        // The rows give the meaning of the codes: 0 offers Apply, 1 is applying, 2 is reverting, 3
        // is applied, and 4 has nothing that could be applied.
        std::int32_t applyState;
    };

    auto noSession = singleClip (Phase::idle);
    // The rest is the same as in the idle row that gives 0, so the closed session alone accounts
    // for the 4.
    noSession.sessionOpen = false;

    // Two clips, both unchanged, leave nothing to write and give 4. The copy below differs only in
    // groupAllApplied and gives 3, so applied wins over unchanged.
    auto allUnchanged = severalClips ({ track ("Lead", { "A", "B" }, 2) });
    auto allUnchangedApplied = allUnchanged;
    allUnchangedApplied.groupAllApplied = true;
    auto groupRunning = severalClips ({ track ("Lead", { "A", "B" }) });
    groupRunning.groupRunning = true;
    // Copied from the running group, so groupIsRevert alone turns the 1 into a 2.
    auto groupReverting = groupRunning;
    groupReverting.groupIsRevert = true;
    auto groupApplied = severalClips ({ track ("Lead", { "A", "B" }) });
    groupApplied.groupAllApplied = true;
    groupApplied.changedSinceApply = false;

    const Case cases[] = {
        { "no session", noSession, 4 },
        { "nothing done yet", singleClip (Phase::idle), 0 },
        { "rendering the Apply", singleClip (Phase::rendering), 1 },
        { "waiting for Live's answer", singleClip (Phase::awaitingLive), 1 },
        { "waiting for Live's answer to a Revert", singleClip (Phase::awaitingLive, true), 2 },
        { "applied, nothing changed since", singleClip (Phase::committed, false, false), 3 },
        { "applied, then edited again", singleClip (Phase::committed, false, true), 0 },
        { "a failed Apply", singleClip (Phase::failed), 0 },
        { "reverted", singleClip (Phase::reverted), 0 },
        { "every clip unchanged", allUnchanged, 4 },
        { "every clip unchanged and applied", allUnchangedApplied, 3 },
        { "a group applying", groupRunning, 1 },
        { "a group reverting", groupReverting, 2 },
        { "a group applied", groupApplied, 3 },
    };

    for (const auto& c : cases)
    {
        const auto state = editorBarStateFor (c.facts);
        EXPECT_EQ (state.applying, c.applyState) << c.what;
        // The button works in state 0 alone. That includes a failed Apply, a finished Revert and
        // an edit made after an Apply, so each of those can be applied again.
        EXPECT_EQ (state.applyEnabled, c.applyState == 0) << c.what;
    }
}

TEST (EditBarFactsTest, TheLabelAndTheCountNameTheClipsAnApplyWrites)
{
    struct Case
    {
        const char* what;
        EditBarFacts facts;
        juce::String label;
        // The clips less the unchanged ones, but at least 1. Three tracks of one clip with one
        // unchanged give 3 - 1 = 2, while the label still says 3 clips; a track without clips
        // gives 1.
        std::int32_t count;
        // True just for the row that has the window render option and more than one clip. Three
        // clips without the option, or one clip with it, give false.
        bool several;
    };

    auto trackOnly = singleClip (EditCommitController::Phase::idle);
    // With no clip name the separator has to go as well, so the label is the bare track name.
    trackOnly.clipName = {};
    auto windowRender = severalClips ({ track ("Lead", { "A", "B", "C" }) });
    windowRender.windowRenderOption = true;
    auto oneClipWindowRender = severalClips ({ track ("Lead", { "A" }) });
    oneClipWindowRender.windowRenderOption = true;

    const Case cases[] = {
        { "one clip", singleClip (EditCommitController::Phase::idle), "Lead" + dot + "Vocal", 1, false },
        { "a clip without a name", trackOnly, "Lead", 1, false },
        { "a track without clips", severalClips ({ track ("Lead", {}) }), "Lead", 1, false },
        { "one track, one clip", severalClips ({ track ("Lead", { "A" }) }), "Lead" + dot + "A", 1, false },
        { "one track, three clips",
          severalClips ({ track ("Lead", { "A", "B", "C" }) }),
          "Lead" + dot + "A, 3 clips",
          3,
          false },
        { "two tracks",
          severalClips ({ track ("Lead", { "A", "B" }), track ("Back", { "C" }) }),
          "Lead, Back" + dot + "3 clips",
          3,
          false },
        { "three tracks, one clip unchanged",
          severalClips ({ track ("Lead", { "A" }), track ("Back", { "B" }, 1), track ("Pad", { "C" }) }),
          "3 tracks" + dot + "3 clips",
          2,
          false },
        { "one window over several clips", windowRender, "Lead" + dot + "A, 3 clips", 3, true },
        { "one window over one clip", oneClipWindowRender, "Lead" + dot + "A", 1, false },
    };

    for (const auto& c : cases)
    {
        const auto state = editorBarStateFor (c.facts);
        EXPECT_EQ (state.label, c.label) << c.what;
        EXPECT_EQ (state.count, c.count) << c.what;
        EXPECT_EQ (state.severalClips, c.several) << c.what;
    }
}

TEST (EditBarFactsTest, TheOriginalSwitchIsPassedThroughWithOrWithoutASession)
{
    auto facts = singleClip (EditCommitController::Phase::idle);
    facts.listeningToOriginal = true;
    EXPECT_TRUE (editorBarStateFor (facts).showingOriginal);
    // Closing the session empties the label but leaves the switch as it was, so the bar must not
    // tie the two together.
    facts.sessionOpen = false;
    EXPECT_TRUE (editorBarStateFor (facts).showingOriginal);
    EXPECT_TRUE (editorBarStateFor (facts).label.isEmpty());
}
