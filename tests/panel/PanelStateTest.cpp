/*
 * Feeds short event sequences to the panel's state reducer and compares the resulting values.
 * Events pass through fed, which hands each result to the next reducePanelState call, while the
 * playhead tests turn one built sample into a playhead directly. The state is a plain value with a
 * revision counter, which has to rise when a stored value changes and stay put on repeats, so the
 * order of the steps in a sequence matters.
 */
#include "panel/PanelState.h"
#include "panel/PanelColours.h"

#include <gtest/gtest.h>

using namespace orvantide::panel;

namespace
{
// Applies the events from left to right. The state comes in by value, so the caller's copy stays
// as it was, and an empty list returns it unchanged.
PanelState fed (PanelState state, std::initializer_list<PanelEvent> events)
{
    for (const auto& event : events)
        state = reducePanelState (state, &event);
    return state;
}

// The three numbers share one unit. The playhead's place is (position - start) / length, so 150,
// 100, 200 stands for (150 - 100) / 200 = 0.25.
TransportSample playingSingleClip (int64_t position, int64_t start, int64_t length)
{
    TransportSample sample;
    // The conditions for a shown playhead are all met here, so a test can switch one flag off and
    // know that this flag hid it.
    sample.sessionOpen = sample.singleClip = sample.engaged = sample.transportHeard = true;
    sample.positionFresh = sample.playing = true;
    sample.position = position;
    sample.clipStart = start;
    sample.clipLength = length;
    return sample;
}

// singleClip and positionFresh keep their defaults, because in this form each row says for itself
// whether its position is known.
TransportSample playingRows (std::vector<TransportSample::Row> rows)
{
    TransportSample sample;
    sample.sessionOpen = sample.engaged = sample.transportHeard = sample.playing = true;
    sample.rows = std::move (rows);
    return sample;
}
} // namespace

TEST (PanelStateTest, ANewStateHoldsTheDefaultsAndTheirPalette)
{
    const PanelState state;
    EXPECT_EQ (state.connection, neverConnected);
    EXPECT_FALSE (state.liveThemeKnown);
    EXPECT_EQ (state.revision, 0u);
    EXPECT_FALSE (state.livePalette.light);
    EXPECT_EQ (state.livePalette.text, 0xffececeeu);
    // A null event has to give back an equal state, revision included.
    EXPECT_EQ (reducePanelState (state, nullptr), state);
}

// A loss needs an earlier connection: false as the first event leaves neverConnected and revision
// 0, while true then false gives connectionLost. Repeats do not count, so true, false, false stops
// at revision 2, and true, false, true reaches 3.
TEST (PanelStateTest, ConnectionEventsTellNeverConnectedFromLost)
{
    struct Case
    {
        std::vector<bool> events;
        int32_t connection;
        uint64_t revision;
    };

    const Case cases[] = {
        { { false }, neverConnected, 0 },       { { true }, connected, 1 },
        { { true, false }, connectionLost, 2 }, { { true, false, false }, connectionLost, 2 },
        { { true, true }, connected, 1 },       { { true, false, true }, connected, 3 },
    };

    for (const auto& c : cases)
    {
        PanelState state;
        for (bool event : c.events)
            state = fed (state, { PanelEvent::connectionChanged (event) });

        EXPECT_EQ (state.connection, c.connection) << c.events.size();
        EXPECT_EQ (state.revision, c.revision) << c.events.size();
    }
}

TEST (PanelStateTest, ThemeMessagesRaiseTheRevisionOnlyWhenAColourDiffers)
{
    LiveColours light;
    light.surface = 0xffe0e0e0;
    light.controlFg = 0xff101010;
    light.controlBg = 0xffd0d0d0;

    auto state = fed ({}, { PanelEvent::theme (light) });
    EXPECT_TRUE (state.liveThemeKnown);
    EXPECT_TRUE (state.livePalette.light);
    EXPECT_EQ (state.livePalette.strongText, 0xff161616u);
    EXPECT_EQ (state.revision, 1u);

    state = fed (state, { PanelEvent::theme (light) });
    EXPECT_EQ (state.revision, 1u);

    auto alerted = light;
    alerted.alert = 0xffff0000;
    state = fed (state, { PanelEvent::theme (alerted) });
    EXPECT_EQ (state.revision, 2u);

    // The defaults themselves count as a change the first time: the theme becomes known.
    EXPECT_EQ (fed ({}, { PanelEvent::theme (LiveColours{}) }).revision, 1u);
}

TEST (PanelStateTest, ThePaletteFallsBackToReadableText)
{
    // Grey 0x86 on grey 0x80 is close to 1:1, so taking controlFg as the text would miss the 4.5
    // checked below. The test asks for the ratio and not for a certain colour, which leaves the
    // choice of fallback open.
    LiveColours unreadable;
    unreadable.surface = 0xff808080;
    unreadable.controlFg = 0xff868686; // no contrast at all against the surface
    unreadable.controlBg = 0xff808080;

    const auto palette = deriveLivePalette (unreadable);
    EXPECT_GE (contrastRatio (palette.text, palette.surface), 4.5);
    EXPECT_EQ (palette.controlSurface, palette.surface);
    EXPECT_EQ (palette.warnMark, palette.warnText);
}

// While a problem shows, a normal report needs a higher attempt to replace it: after the problem
// of attempt 5, editing at 3 and 5 is dropped and editing at 6 gets through. With no problem
// showing, a problem is taken even with a lower attempt, as 2 after 6 shows, and that lower number
// becomes the one to beat.
TEST (PanelStateTest, ProductStateReportsNeverLetAStaleReportClearANewerProblem)
{
    struct Step
    {
        const char* code;
        const char* text;
        int64_t attempt;
        bool problemShown;
        const char* textAfter;
        int64_t attemptAfter;
        bool raises;
    };

    // One sequence on one product; each row starts from the row before.
    const Step steps[] = {
        { "preparing", "Preparing", 1, false, "Preparing", 1, true },
        { "preparing", "Preparing", 1, false, "Preparing", 1, false },
        { "problem", "It broke.", 5, true, "It broke.", 5, true },
        { "problem", "It broke.", 5, true, "It broke.", 5, false },
        { "editing", "Editing", 3, true, "It broke.", 5, false },
        { "editing", "Editing", 5, true, "It broke.", 5, false },
        { "editing", "Editing", 6, false, "Editing", 6, true },
        { "problem", "Again.", 2, true, "Again.", 2, true },
        { "applied", "Applied", 1, true, "Again.", 2, false },
    };

    PanelState state;
    for (const auto& step : steps)
    {
        const auto before = state.revision;
        // The same action goes out with every report, including those that are no problem, so the
        // check on status.action below proves that it is kept just for problems.
        state = fed (state,
                     { PanelEvent::state (
                         Product::align, step.code, step.text, step.attempt, "copy-support-report") });
        const auto& status = state.status (Product::align);

        EXPECT_EQ (status.problemShown, step.problemShown) << step.code << " " << step.attempt;
        EXPECT_EQ (status.text, step.textAfter) << step.code << " " << step.attempt;
        EXPECT_EQ (status.attempt, step.attemptAfter) << step.code << " " << step.attempt;
        EXPECT_EQ (status.action.isNotEmpty(), status.problemShown);
        EXPECT_EQ (state.revision != before, step.raises) << step.code << " " << step.attempt;
    }

    EXPECT_EQ (state.editStatus, ProductStatus{});
}

TEST (PanelStateTest, ClearingAProblemKeepsTheAttemptAndClearingNothingChangesNothing)
{
    auto state = fed ({}, { PanelEvent::state (Product::edit, "problem", "Gone.", 4, "restart-orvantide") });
    const auto shown = state.revision;

    state = fed (state, { PanelEvent::clear (Product::edit) });
    EXPECT_EQ (state.revision, shown + 1);
    // The problem flag, text and action are gone, but attempt 4 stays.
    EXPECT_EQ (state.editStatus, (ProductStatus{ false, {}, {}, 4, {} }));

    // Neither clear finds a problem: edit was cleared above and align never had one.
    state = fed (state, { PanelEvent::clear (Product::edit), PanelEvent::clear (Product::align) });
    EXPECT_EQ (state.revision, shown + 1);

    // kind is a plain number, so a value without a handler can be set; the reducer must then hand
    // back an equal state.
    PanelEvent unknown;
    unknown.kind = 9;
    EXPECT_EQ (reducePanelState (state, &unknown), state);
}

TEST (PanelStateTest, SingleClipPlayheads)
{
    struct Case
    {
        TransportSample sample;
        bool visible, known;
        double position;
    };

    auto notFresh = playingSingleClip (150, 100, 200);
    notFresh.positionFresh = false;
    auto stopped = playingSingleClip (150, 100, 200);
    stopped.playing = false;
    auto notEngaged = playingSingleClip (150, 100, 200);
    notEngaged.engaged = false;

    // The clip covers its start but not its end: with start 100 and length 200, position 100 is
    // 0.0, while 300 and 99 lie outside. Outside the clip, or with length 0 where the division has
    // no answer, the playhead stays visible with its position unknown.
    const Case cases[] = {
        { playingSingleClip (150, 100, 200), true, true, 0.25 },
        { playingSingleClip (100, 100, 200), true, true, 0.0 },
        { playingSingleClip (300, 100, 200), true, false, 0.0 },
        { playingSingleClip (99, 100, 200), true, false, 0.0 },
        { playingSingleClip (100, 100, 0), true, false, 0.0 },
        { notFresh, false, false, 0.0 },
        { stopped, false, false, 0.0 },
        { notEngaged, false, false, 0.0 },
    };

    for (const auto& c : cases)
    {
        const auto playhead = playheadFromSample (c.sample);
        EXPECT_EQ (playhead.visible, c.visible) << c.sample.position;
        EXPECT_EQ (playhead.positionKnown, c.known) << c.sample.position;
        if (c.known)
        {
            EXPECT_DOUBLE_EQ (playhead.position, c.position);
        }
    }
}

TEST (PanelStateTest, RowPlayheadsFindTheirSegmentInTheSharedStrip)
{
    // Two segments: each (440 - 4) / 2 = 218 wide with a 4-unit gap.
    const auto playhead = playheadFromSample (playingRows ({
        { true, 50, { { 0, 100 }, { 100, 100 } } },  // first segment, half way
        { true, 150, { { 0, 100 }, { 100, 100 } } }, // second segment, half way
        { false, 50, { { 0, 100 } } },               // no position
        { true, 50, { { 0, 0 } } },                  // only a zero-length segment
        { true, 500, { { 0, 100 } } },               // past every segment
        { true, 5, {} },                             // no segments
    }));

    ASSERT_TRUE (playhead.visible);
    ASSERT_EQ (playhead.rows.size(), 6u);
    EXPECT_TRUE (playhead.rows[0].known);
    EXPECT_DOUBLE_EQ (playhead.rows[0].position, 109.0 / 440.0);
    EXPECT_TRUE (playhead.rows[1].known);
    // The second segment begins at 218 + 4 = 222, and 150 lies 50 of 100 into it, which adds half
    // of 218. The result is a share of the whole strip of 440.
    EXPECT_DOUBLE_EQ (playhead.rows[1].position, (222.0 + 109.0) / 440.0);
    // Rows without a place stay in the list as unknown, so the indexes still match the sample's
    // rows.
    for (size_t i = 2; i < 6; ++i)
        EXPECT_FALSE (playhead.rows[i].known) << i;
}

TEST (PanelStateTest, EqualTransportSamplesLeaveTheRevisionAlone)
{
    auto sample = playingSingleClip (150, 100, 200);
    sample.clipCounts[0] = 2;
    sample.trackCounts = { { "Vox", 2, 1, 0 } };

    auto state = fed ({}, { PanelEvent::transportSample (sample) });
    EXPECT_EQ (state.revision, 2u); // the playhead, then the counts
    EXPECT_EQ (state.clipCounts[0], 2);

    for (int i = 0; i < 5; ++i)
        state = fed (state, { PanelEvent::transportSample (sample) });
    EXPECT_EQ (state.revision, 2u);

    // An empty sample clears the playhead and the counts.
    state = fed (state, { PanelEvent::transportSample ({}) });
    // Playhead and counts each add one rise, 2 + 2. clipCounts and trackCounts share a rise, or
    // the first sample would have given 3.
    EXPECT_EQ (state.revision, 4u);
    EXPECT_FALSE (state.playhead.visible);
    EXPECT_TRUE (state.trackCounts.empty());
}
