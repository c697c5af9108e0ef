/*
 * Checks how HostPlayHead turns sample positions at 48 kHz into beats, bar starts, tempo, loop
 * points and play state, and how EditorSeekHold decides whether a reported position is to be
 * believed. The tests set the play head's fields directly and read the outcome through
 * getPosition(). A published SharedTempoMap decides the tempo and signature; while it is empty,
 * LiveTransportFields does. A thread inside a ScopedRendering sees the render position, while
 * other threads see livePosition.
 */
#include "ara/HostPlayHead.h"

#include <gtest/gtest.h>

#include <thread>

using namespace orvantide::records;
using namespace orvantide::shared;

using orvantide::ara::edit_ara::EditorSeekHold;
using orvantide::ara::edit_ara::HostPlayHead;
using orvantide::ara::edit_ara::LiveTransportFields;

namespace
{
struct Musical
{
    double ppq;
    double lastBarStart;
    double bpm;
    int numerator;
    int denominator;
};

// Moves the live position and reads back what the play head derives from it. A value the play head
// leaves unset comes back as -1, or as a 0/0 signature, which no case expects, so a missing value
// fails the comparison instead of passing as beat 0.
Musical musicalAt (HostPlayHead& head, std::int64_t position)
{
    head.livePosition = position;
    const auto info = head.getPosition();
    EXPECT_TRUE (info.hasValue());
    const auto signature = info->getTimeSignature().orFallback (juce::AudioPlayHead::TimeSignature{ 0, 0 });
    return { info->getPpqPosition().orFallback (-1.0),
             info->getPpqPositionOfLastBarStart().orFallback (-1.0),
             info->getBpm().orFallback (-1.0),
             signature.numerator,
             signature.denominator };
}
} // namespace

TEST (HostPlayHead, ReportsMusicalPositionsAtLivesTempoWithoutAMap)
{
    struct Case
    {
        double tempo;
        int numerator, denominator;
        std::int64_t position;
        Musical expected;
    };

    // At 120 bpm a beat lasts 24000 samples, so sample 96000 (2 s) is beat 4 and opens the second
    // 4/4 bar. One sample earlier is beat 3.99996, still in the bar that starts at 0. At 90 bpm
    // the same 2 s make 3 beats, exactly one 3/4 bar.
    const Case cases[] = {
        { 120.0, 4, 4, 96000, { 4.0, 4.0, 120.0, 4, 4 } },
        { 120.0, 4, 4, 95999, { 95999.0 / 24000.0, 0.0, 120.0, 4, 4 } },
        { 90.0, 3, 4, 96000, { 3.0, 3.0, 90.0, 3, 4 } },
        // Unknown tempo and signature read as 120 bpm and 4/4.
        { 0.0, 0, 0, 48000, { 2.0, 0.0, 120.0, 4, 4 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.position);
        SharedTempoMap noMap;
        LiveTransportFields live;
        live.tempo = c.tempo;
        live.numerator = c.numerator;
        live.denominator = c.denominator;
        HostPlayHead head (48000.0, &live, noMap);
        const auto got = musicalAt (head, c.position);
        EXPECT_DOUBLE_EQ (got.ppq, c.expected.ppq);
        EXPECT_DOUBLE_EQ (got.lastBarStart, c.expected.lastBarStart);
        EXPECT_EQ (got.bpm, c.expected.bpm);
        EXPECT_EQ (got.numerator, c.expected.numerator);
        EXPECT_EQ (got.denominator, c.expected.denominator);
    }
}

TEST (HostPlayHead, FollowsTheSharedTempoMapWhenItHasOne)
{
    // 120 bpm for 8 beats (4 s), then 60 bpm; 4/4, then 3/4 from beat 8.
    SharedTempoMap shared;
    // Two points at beat 8 make the tempo step from 120 to 60 there; with one point the tempo
    // would ramp instead.
    auto map =
        orvedit::TempoMap::fromPoints ({ { 0.0, 120.0 }, { 8.0, 120.0 }, { 8.0, 60.0 }, { 20.0, 60.0 } });
    map.setSignatures ({ { 0.0, 4, 4 }, { 8.0, 3, 4 } });
    shared.publish (map, "test");
    LiveTransportFields live;
    // Differs from both tempos in the map, so a fall back to Live's tempo would show up in the bpm
    // and beat checks.
    live.tempo = 99.0;
    HostPlayHead head (48000.0, &live, shared);

    const auto inFirst = musicalAt (head, 48000 * 3); // 3 s: beat 6
    EXPECT_NEAR (inFirst.ppq, 6.0, 1e-9);
    EXPECT_NEAR (inFirst.lastBarStart, 4.0, 1e-9);
    EXPECT_NEAR (inFirst.bpm, 120.0, 1e-9);
    EXPECT_EQ (inFirst.numerator, 4);

    const auto inSecond = musicalAt (head, 48000 * 7); // 4 s + 3 beats at 60 bpm: beat 11
    EXPECT_NEAR (inSecond.ppq, 11.0, 1e-9);
    // Bars count from the signature change: with three beats each from beat 8 they start at 8, 11
    // and so on. Counting threes from beat 0 would give 9.
    EXPECT_NEAR (inSecond.lastBarStart, 11.0, 1e-9);
    EXPECT_NEAR (inSecond.bpm, 60.0, 1e-9);
    EXPECT_EQ (inSecond.numerator, 3);
}

TEST (HostPlayHead, ReportsLivesLoopInBeats)
{
    SharedTempoMap noMap;
    LiveTransportFields live;
    live.tempo = 60.0;
    HostPlayHead head (48000.0, &live, noMap);
    head.looping = true;
    head.loopStart = 48000 * 2;
    head.loopEnd = 48000 * 6;

    // At 60 bpm a beat lasts one second, so a loop from 2 s to 6 s runs from beat 2 to beat 6. The
    // map's 120 bpm doubles both ends to 4 and 12 below.
    const auto loop = head.getPosition()->getLoopPoints();
    ASSERT_TRUE (loop.hasValue());
    EXPECT_DOUBLE_EQ (loop->ppqStart, 2.0);
    EXPECT_DOUBLE_EQ (loop->ppqEnd, 6.0);

    SharedTempoMap shared;
    shared.publish (orvedit::TempoMap::fromPoints ({ { 0.0, 120.0 } }), "test");
    HostPlayHead mapped (48000.0, &live, shared);
    mapped.looping = true;
    mapped.loopStart = 48000 * 2;
    mapped.loopEnd = 48000 * 6;
    const auto mappedLoop = mapped.getPosition()->getLoopPoints();
    ASSERT_TRUE (mappedLoop.hasValue());
    EXPECT_NEAR (mappedLoop->ppqStart, 4.0, 1e-9) << "the map's 120 bpm, not Live's 60";
    EXPECT_NEAR (mappedLoop->ppqEnd, 12.0, 1e-9);
}

TEST (HostPlayHead, ARenderingThreadSeesItsBlockPlaying)
{
    SharedTempoMap noMap;
    HostPlayHead head (48000.0, nullptr, noMap);
    head.livePosition = 1000;
    head.livePlaying = true;
    head.setRenderPosition (5000);

    EXPECT_FALSE (head.getPosition()->getIsPlaying()) << "without the override nothing plays";
    head.playStateOverride = true;
    EXPECT_TRUE (head.getPosition()->getIsPlaying());
    // Live is stopped before the thread starts, so the playing state the renderer sees can't come
    // from livePlaying.
    head.livePlaying = false;

    std::int64_t renderedAt = -1;
    bool renderedPlaying = false;
    std::thread renderer (
        [&]
        {
            // The marking belongs to the thread that creates it, so it has to be made inside the
            // renderer and stay in scope while getPosition() runs.
            const HostPlayHead::ScopedRendering rendering;
            const auto info = head.getPosition();
            renderedAt = info->getTimeInSamples().orFallback (-1);
            renderedPlaying = info->getIsPlaying();
        });
    // The results are plain variables; joining first makes the renderer's writes visible here
    // without a race.
    renderer.join();

    EXPECT_EQ (renderedAt, 5000);
    EXPECT_TRUE (renderedPlaying);
    EXPECT_EQ (head.getPosition()->getTimeInSamples().orFallback (-1), 1000) << "other threads see Live";
}

TEST (HostPlayHead, NotesBackwardRenderSteps)
{
    SharedTempoMap noMap;
    HostPlayHead head (48000.0, nullptr, noMap);
    head.setRenderPosition (10000);
    // Going from 10000 to 5000 is recorded as a jump, while the 1000 samples from 5000 to 4000
    // count as a small step back. The last move, 5000 samples back again, replaces neither the
    // kept jump nor the largest small step.
    head.setRenderPosition (5000);
    head.setRenderPosition (4000);
    head.setRenderPosition (-1000);

    EXPECT_EQ (head.jumpFrom.load(), 10000);
    EXPECT_EQ (head.jumpTo.load(), 5000) << "only the first jump is kept until it is logged";
    EXPECT_EQ (head.stepBackCount.load(), 1);
    EXPECT_EQ (head.maxStepBack.load(), 1000);
}

TEST (EditorSeekHold, HoldsTheRequestedPositionUntilLiveArrivesOrMovesOn)
{
    // Builds the state left by a single seek request made at nowMs. shouldHold() changes the hold
    // it is called on, so each scenario below starts from a fresh one.
    const auto requested = [] (std::int64_t position, std::uint32_t nowMs)
    {
        EditorSeekHold hold;
        hold.active = true;
        hold.requestedPosition = position;
        hold.recentRequests[0] = position;
        hold.requestCount = 1;
        hold.requestMs = nowMs;
        return hold;
    };

    auto hold = requested (48000, 1000);
    EXPECT_TRUE (hold.shouldHold (0, false, 1010, 48000.0)) << "a stale report";
    EXPECT_TRUE (hold.shouldHold (0, false, 2000, 48000.0)) << "still the stale one";
    // 2400 samples are 50 ms at 48 kHz: a report that close to the request counts as arrival and
    // also ends the hold.
    EXPECT_FALSE (hold.shouldHold (48000 - 2400, false, 2010, 48000.0)) << "Live arrived";
    EXPECT_FALSE (hold.active);

    hold = requested (48000, 1000);
    EXPECT_TRUE (hold.shouldHold (0, false, 1010, 48000.0));
    EXPECT_TRUE (hold.shouldHold (200000, false, 1020, 48000.0)) << "a new place is not believed at once";
    // The new place was first reported at 1020 ms, so 1269 is 249 ms of staying there and 1270 is
    // the full 250.
    EXPECT_TRUE (hold.shouldHold (200000, false, 1269, 48000.0));
    EXPECT_FALSE (hold.shouldHold (200000, false, 1270, 48000.0)) << "believed after 250 ms there";

    hold = requested (48000, 1000);
    // The playing limit runs from the request at 1000 ms, not from the first report: 1299 is still
    // inside it and 1300 is not.
    EXPECT_TRUE (hold.shouldHold (0, true, 1299, 48000.0));
    EXPECT_FALSE (hold.shouldHold (0, true, 1300, 48000.0)) << "while Live plays the hold lasts 300 ms";
}

TEST (HostPlayHead, ThreadsThatAskForTheMapAndEndAreHarmlessAndSeeANewMap)
{
    // Render threads come and go with lanes; each keeps its copy of the map in the play head,
    // so a thread ending (here a framework thread, as the lane renderers are) leaves nothing
    // behind that could run at its exit.
    SharedTempoMap shared;
    shared.publish (orvedit::TempoMap::fromPoints ({ { 0.0, 120.0 }, { 64.0, 120.0 } }), "test");
    LiveTransportFields live;
    HostPlayHead head (48000.0, &live, shared);

    // Asks for the tempo once from its own thread, as a renderer would. bpm starts at 0 and falls
    // back to -1, so a thread that never ran can be told from one that got no tempo.
    struct Asker final : juce::Thread
    {
        explicit Asker (HostPlayHead& headToAsk)
            : juce::Thread ("Orvantide KIVO renderer")
            , head (headToAsk)
        {
        }

        void run() override
        {
            const HostPlayHead::ScopedRendering rendering;
            head.setRenderPosition (48000);
            bpm = head.getPosition()->getBpm().orFallback (-1.0);
        }

        HostPlayHead& head;
        double bpm = 0.0;
    };

    for (int round = 0; round < 4; ++round)
    {
        // Rounds 0 and 1 read 120 bpm. From round 2 on the same play head must report 90, so a
        // copy kept from the earlier map may not be served again.
        if (round == 2)
            shared.publish (orvedit::TempoMap::fromPoints ({ { 0.0, 90.0 }, { 64.0, 90.0 } }), "test");

        Asker asker (head);
        ASSERT_TRUE (asker.startThread());
        // The thread must have ended before bpm is read and before asker goes out of scope at the
        // end of the round.
        ASSERT_TRUE (asker.waitForThreadToExit (5000));
        EXPECT_NEAR (asker.bpm, round < 2 ? 120.0 : 90.0, 1e-9) << round;
    }
}
