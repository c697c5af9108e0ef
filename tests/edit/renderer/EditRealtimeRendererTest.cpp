/*
 * Runs the realtime renderer on its own thread against a shared memory region and checks what it
 * leaves there. Lane stands in for the other side: it publishes a transport, the renderer reads
 * it, asks its source for blocks and writes ring audio, render counters and session values, and
 * the test reads those back from the same region. As both sides run at once, the thread's results
 * are polled for with a deadline. Settings a test needs from the first pass are made before
 * start(), and source counts are read after stop(), when no late block can change them.
 */
#include "edit/renderer/EditRealtimeRenderer.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>

using orvantide::edit::EditRealtimeRenderer;
using orvantide::edit::LaneAudioSource;
using orvantide::edit::LaneTempoMapSource;
using orvantide::edit::SharedRegion;
namespace lanes = orvantide::shared;

namespace
{
// Given both to the region's header reset and to the renderers, and expected back unchanged in the
// render and session blocks.
constexpr std::uint64_t laneGeneration = 0xC0FFEE;

/** A signal that tells every project position apart: channel 1 is channel 0 negated. */
float signalAt (std::int64_t position, int channel)
{
    // Values lie from 0 up to but not including 1 for positions from 0 on, and repeat after 9973
    // frames: position 48000 gives 8108 / 9973. 9973 shares no factor with the block size of 512,
    // so audio written a few whole blocks off its place reads back as a different value.
    const auto value = float (position % 9973) / 9973.0f;
    return channel == 0 ? value : -value;
}

/** The test source: the signal above, with a count of the blocks asked for before a position. */
class SignalSource : public LaneAudioSource
{
public:
    void renderBlock (float* const* channels,
                      int channelCount,
                      std::int64_t position,
                      int frames,
                      double) noexcept override
    {
        for (int c = 0; c < channelCount; ++c)
            for (int i = 0; i < frames; ++i)
                channels[c][i] = signalAt (position + i, c);

        ++blocks;

        // With countBefore at its default, the smallest 64-bit value, no position is below it and
        // nothing is counted; a test that wants the count sets it before the renderer starts.
        if (position < countBefore)
        {
            ++blocksBefore;
            // The load and the store are two steps, which is enough while a single renderer thread
            // calls this source. The starting value is the largest 64-bit number, so the first
            // counted block always replaces it.
            lowest = std::min (lowest.load(), position);
        }
    }

    std::atomic<std::int64_t> countBefore{ std::numeric_limits<std::int64_t>::min() };
    std::atomic<int> blocks{ 0 };
    std::atomic<int> blocksBefore{ 0 };
    std::atomic<std::int64_t> lowest{ std::numeric_limits<std::int64_t>::max() };
};

// A tempo map the test can change while the renderer's thread reads it. A change takes two stores,
// segments first and version last, so that whoever sees the new version also finds the new segment
// count.
class FixedTempoMap : public LaneTempoMapSource
{
public:
    std::uint32_t currentVersion() const noexcept override { return version; }

    bool copyPieces (lanes::LaneTempoPiece* pieces,
                     int capacity,
                     int& count,
                     std::uint32_t& versionOut) noexcept override
    {
        // Each piece starts half a second after the one before, as at a steady 120 BPM, so piece 2
        // starts at 1.0 seconds. No more than capacity pieces are written, whatever the segment
        // count.
        for (int i = 0; i < std::min (segments.load(), capacity); ++i)
            pieces[i] = { double (i), double (i) * 0.5, 120.0, 120.0 };

        // The count is the full number of segments, not the number copied, so a caller can tell
        // from a count above its capacity that the map did not fit.
        count = segments;
        versionOut = version;
        return true;
    }

    std::atomic<std::uint32_t> version{ 0 };
    std::atomic<int> segments{ 0 };
};

// Tests the condition before the clock, so a condition that already holds returns without
// sleeping, and one that comes true during the last sleep still counts. A condition that never
// holds costs the whole limit and then returns false, which the caller must check.
bool waitFor (const std::function<bool()>& condition,
              std::chrono::milliseconds limit = std::chrono::seconds (10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;

    while (! condition())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    return true;
}

/** One lane region of this test alone, reset for the test's generation, with the Bridge
    side's transport publishing. */
struct Lane
{
    Lane()
    {
        // The random part keeps tests that run side by side from opening the same region. EXPECT
        // is used because GoogleTest's ASSERT macros return from the function, which a constructor
        // does not allow.
        const auto name = "/ovedit.rtest." + juce::Uuid().toString().substring (0, 12).toStdString();
        EXPECT_TRUE (region->open (name)) << region->lastError();
        region->resetHeader (laneGeneration);
    }

    // Sends the transport with the next publish number in both counters. Rate, host block and
    // tempo come from the transport member, so a test changes those there first; the version is
    // set again on each call, so another version has to be written past this method. A jump is
    // announced by raising discontinuity and giving its position.
    void publish (std::int64_t position,
                  std::uint32_t discontinuity,
                  std::int64_t discontinuityAt,
                  bool playing = true)
    {
        transport.transportVersion = lanes::laneTransportVersion;
        transport.publishCounter = ++publications;
        transport.secondPublishCounter = publications;
        transport.projectSamplePosition = position;
        transport.discontinuityCounter = discontinuity;
        transport.discontinuityPosition = discontinuityAt;
        transport.playing = playing;
        lanes::writeBridgeTransport (region->view(), transport);
    }

    lanes::LaneRenderState render() const { return lanes::readLaneRenderBlock (region->view()); }

    // Reads the session values from the region; a read that does not succeed fails the test here,
    // not at the caller's comparison.
    lanes::LaneSessionValues session() const
    {
        lanes::LaneSessionValues values;
        EXPECT_TRUE (lanes::readLaneSession (region->view(), values, 64));
        return values;
    }

    // Finds a project position in the ring: frames are counted from the render origin and wrap at
    // the ring's length, so the origin itself is at index 0. The position must not lie before the
    // origin, and must be among the frames already complete and not yet overwritten.
    float ringAt (std::int64_t position, int channel) const
    {
        const auto& layout = *static_cast<const lanes::EditLaneRegionLayout*> (region->view());
        const auto index = (position - render().renderOrigin) % lanes::laneRingFrames;
        return layout.rings[channel][index];
    }

    std::shared_ptr<SharedRegion> region = std::make_shared<SharedRegion>();
    // Defaults shared by the tests: 48 kHz, 120 BPM and a host block of 256, which gives a
    // look-ahead of 2048 frames. That is why the tests mostly wait for 2048.
    lanes::BridgeTransportSnapshot transport = []
    {
        lanes::BridgeTransportSnapshot t;
        t.projectSampleRate = 48000.0;
        t.hostMaximumBlock = 256;
        t.tempo = 120.0;
        return t;
    }();
    std::uint64_t publications = 0;
};

// True once the ring holds the given frames from the position on, and no restart is under way.
// framesComplete counts from the origin: with origin 48000, position 52800 and 2048 frames it must
// reach 6848, which takes 14 blocks of 512, or 7168. The signed cast keeps the comparison right
// when the position lies before the origin and the needed count is negative.
bool aheadOf (const Lane& lane, std::int64_t position, std::int64_t frames)
{
    const auto render = lane.render();
    return render.restarting == 0
           && std::int64_t (render.framesComplete) >= position - render.renderOrigin + frames;
}
} // namespace

TEST (EditRealtimeRenderer, KeepsTheRingAheadOfLivePlayingAt48kInBlocksOf512)
{
    Lane lane;
    auto source = std::make_shared<SignalSource>();
    EditRealtimeRenderer renderer (lane.region, laneGeneration);
    renderer.setChannels (2);
    renderer.setRealtimeSource (source);
    renderer.start();

    constexpr std::int64_t start = 48000;
    std::int64_t position = start;

    // Each step moves the position on by 4800 frames, a tenth of a second, with the jump counter
    // left at 1. The renderer must take this as steady playing, so epoch and origin stay as they
    // were at the first step.
    for (int step = 0; step < 30; ++step, position += 4800)
    {
        lane.publish (position, 1, start);
        ASSERT_TRUE (waitFor ([&] { return aheadOf (lane, position, 2048); })) << "step " << step;

        const auto render = lane.render();
        EXPECT_EQ (render.framesComplete % 512, 0u);
        // The thread goes on writing while the test reads, so the write head may already be one
        // block past the completed frames.
        EXPECT_TRUE (render.writeHead == render.framesComplete
                     || render.writeHead == render.framesComplete + 512);
        EXPECT_EQ (render.renderEpoch, 1u);
        EXPECT_EQ (render.renderOrigin, start);
        EXPECT_EQ (render.renderGeneration, laneGeneration);
        EXPECT_EQ (render.channels, 2u);
        EXPECT_EQ (render.renderRate, 48000.0);
        // The bound is the largest look-ahead, 32000, plus 64 blocks of 512, or 64768 frames past
        // the published position.
        EXPECT_LE (std::int64_t (render.framesComplete), position - start + 32000 + 64 * 512)
            << "never further ahead than the look-ahead and one pass";
    }

    // The ring holds the source's audio at each position's index, in both channels.
    const auto complete = std::int64_t (lane.render().framesComplete);

    // The offsets run from the newest frame back to 95999 frames before it. The last step needs at
    // least 139200 + 2048 frames complete, so even the oldest offset lies after the origin.
    for (const auto offset : { complete - 1, complete - 512, complete - 30000, complete - 95999 })
    {
        const auto p = start + offset;
        EXPECT_EQ (lane.ringAt (p, 0), signalAt (p, 0)) << offset;
        EXPECT_EQ (lane.ringAt (p, 1), signalAt (p, 1)) << offset;
    }

    // The loop has moved position one step past the last one published, hence the 4800 taken off.
    // renderedEnd is a project position, not a count from the origin. It is waited for because the
    // session block may be written later than the render counters.
    ASSERT_TRUE (waitFor ([&] { return lane.session().renderedEnd >= position - 4800 + 2048; }));
    const auto session = lane.session();
    EXPECT_EQ (session.generation, laneGeneration);
    EXPECT_EQ (session.mainRelease, lanes::editBuildRelease());
    EXPECT_NE (session.processId, 0u);
    EXPECT_GT (session.heartbeat, 0u);
    EXPECT_GE (session.renderLead, 2048u);

    EXPECT_EQ (renderer.transportSnapshot().discontinuityCounter, 1u);
    EXPECT_TRUE (renderer.stop());
}

TEST (EditRealtimeRenderer, AJumpOfLivesPositionStartsTheRingOverAtTheNewOrigin)
{
    Lane lane;
    auto source = std::make_shared<SignalSource>();
    EditRealtimeRenderer renderer (lane.region, laneGeneration);
    renderer.setRealtimeSource (source);
    renderer.start();

    lane.publish (0, 1, 0);
    ASSERT_TRUE (waitFor ([&] { return aheadOf (lane, 0, 2048); }));

    // The raised counter together with the new position is what marks the jump. The wait asks for
    // epoch 2 as well, so that values from before the jump cannot satisfy it.
    lane.publish (1'000'000, 2, 1'000'000);
    ASSERT_TRUE (waitFor ([&] { return lane.render().renderEpoch == 2 && aheadOf (lane, 1'000'000, 2048); }));

    const auto render = lane.render();
    EXPECT_EQ (render.renderOrigin, 1'000'000);
    // A count that had run on from the old origin at 0 would have to be above 1,000,000 to cover
    // the new position.
    EXPECT_LT (render.framesComplete, 40000u) << "counted from the new origin";
    EXPECT_EQ (lane.ringAt (1'000'000, 0), signalAt (1'000'000, 0));
    // The first transport counts as a restart too: one for the start at 0 and one for the jump.
    EXPECT_EQ (renderer.statistics().restarts, 2u);
}

TEST (EditRealtimeRenderer, TheHostsBlockSetsTheLookAhead)
{
    struct Case
    {
        std::uint32_t hostBlock;
        std::uint32_t expected;
    };

    // A block of 256 is raised to 2048 frames, 1500 gives twice its size, and twice 20000 is held
    // to 32000. A host block of 0 tells nothing, so the block hint of 4000 is used as it is.
    const Case cases[] = { { 256, 2048 }, { 1500, 3000 }, { 20000, 32000 }, { 0, 4000 } };

    for (const auto& c : cases)
    {
        Lane lane;
        lane.transport.hostMaximumBlock = c.hostBlock;
        EditRealtimeRenderer renderer (lane.region, laneGeneration);
        // Set in each case, so the first three also show that a known host block wins over the
        // hint.
        renderer.setBlockHint (4000);
        renderer.setRealtimeSource (std::make_shared<SignalSource>());
        renderer.start();
        lane.publish (10000, 1, 10000);

        EXPECT_TRUE (waitFor ([&] { return aheadOf (lane, 10000, c.expected); })) << c.hostBlock;
        EXPECT_EQ (renderer.lookAhead(), c.expected) << c.hostBlock;
        EXPECT_TRUE (renderer.stop());
    }
}

TEST (EditRealtimeRenderer, BlockHintAndChannelsAreHeldToWhatTheRingsTake)
{
    Lane lane;
    EditRealtimeRenderer renderer (lane.region, laneGeneration);

    // With no transport read yet, the look-ahead is the hint itself, held between one block of 512
    // and 32000 frames; the 2048 that a small host block is raised to does not apply here. Only
    // the first pair spells out its type, which the list then takes for the rest.
    for (const auto& [hint, expected] :
         { std::pair{ 100, 512u }, { 40000, 32000u }, { 3000, 3000u }, { -5, 512u } })
    {
        renderer.setBlockHint (hint);
        EXPECT_EQ (renderer.lookAhead(), expected) << hint;
    }

    for (const auto& [count, expected] : { std::pair{ 0, 1u }, { 1, 1u }, { 2, 2u }, { 5, 2u }, { -1, 1u } })
    {
        renderer.setChannels (count);
        EXPECT_EQ (renderer.channels(), expected) << count;
    }
}

TEST (EditRealtimeRenderer, NothingIsRenderedFromATransportItCannotTrust)
{
    struct Case
    {
        const char* what;
        std::function<void (Lane&)> publish;
    };

    const Case cases[] = {
        { "Live stopped", [] (Lane& l) { l.publish (4800, 1, 4800, false); } },
        { "no jump seen yet", [] (Lane& l) { l.publish (4800, 0, 0); } },
        { "transport version 4",
          [] (Lane& l)
          {
              // Written straight to the region, since Lane::publish would put the current version
              // back.
              l.transport.transportVersion = 4;
              lanes::writeBridgeTransport (l.region->view(), l.transport);
          } },
        { "rate not a number",
          [] (Lane& l)
          {
              l.transport.projectSampleRate = std::nan ("");
              l.publish (4800, 1, 4800);
          } },
        { "rate 0",
          [] (Lane& l)
          {
              l.transport.projectSampleRate = 0.0;
              l.publish (4800, 1, 4800);
          } },
        { "position beyond any Set", [] (Lane& l) { l.publish (std::int64_t (1) << 62, 1, 0); } },
        { "jump position beyond any Set", [] (Lane& l) { l.publish (0, 1, -(std::int64_t (1) << 62)); } },
    };

    for (const auto& c : cases)
    {
        Lane lane;
        auto source = std::make_shared<SignalSource>();
        EditRealtimeRenderer renderer (lane.region, laneGeneration);
        renderer.setRealtimeSource (source);
        // Published before the thread starts, so its first read of the transport already meets the
        // case under test.
        c.publish (lane);
        renderer.start();

        // The heartbeat still moves, so the Bridge side sees the program alive.
        EXPECT_TRUE (waitFor ([&] { return lane.session().heartbeat >= 5; })) << c.what;
        // Stopped before the counts are read, after at least five heartbeats, so the thread has
        // had its chance to ask for a block and cannot ask for one later.
        EXPECT_TRUE (renderer.stop());
        EXPECT_EQ (source->blocks.load(), 0) << c.what;
        EXPECT_EQ (lane.render().framesComplete, 0u) << c.what;
    }
}

TEST (EditRealtimeRenderer, RepairsATransportCounterLeftOddByAStoppedWriter)
{
    Lane lane;
    auto& layout = *static_cast<lanes::EditLaneRegionLayout*> (lane.region->view());
    // An odd sequence means a write is in progress, so a writer that ended there would keep
    // readers out for good. The renderer is expected to step 7 on to the even 8.
    layout.transport.sequence = 7;

    EditRealtimeRenderer renderer (lane.region, laneGeneration);
    renderer.start();

    ASSERT_TRUE (waitFor ([&] { return lanes::transportSequence (lane.region->view()) == 8; }));
    EXPECT_TRUE (renderer.stop());
    EXPECT_EQ (renderer.statistics().stuckWriterRepairs, 1u);
    // The repair must come only after more than 250 failed reads, so a writer that is merely slow
    // is not taken for a stopped one.
    EXPECT_GT (renderer.statistics().failedTransportReads, 250u);
}

TEST (EditRealtimeRenderer, PreRollRendersWholeBlocksBeforeTheOriginAndDropsThem)
{
    Lane lane;
    auto source = std::make_shared<SignalSource>();
    // Has the source count the blocks that begin before the origin, which is where the pre-roll
    // shows; those frames never reach the ring.
    source->countBefore = 96000;
    EditRealtimeRenderer renderer (lane.region, laneGeneration);
    renderer.setPreRollSeconds (0.5);
    renderer.setRealtimeSource (source);
    renderer.start();

    lane.publish (96000, 1, 96000);
    ASSERT_TRUE (waitFor ([&] { return aheadOf (lane, 96000, 2048); }));
    EXPECT_TRUE (renderer.stop());

    // 0.5 s at 48 kHz is 24000 frames, or 46.875 blocks, rounded up to 47. These cover 24064
    // frames, so the earliest block begins at 71936 and the last one ends exactly at the origin.
    EXPECT_EQ (source->blocksBefore.load(), 47) << "ceil (0.5 x 48,000 / 512)";
    EXPECT_EQ (source->lowest.load(), 96000 - 47 * 512);
    EXPECT_EQ (lane.ringAt (96000, 0), signalAt (96000, 0)) << "the ring starts at the origin";
}

TEST (EditRealtimeRenderer, SettersPublishTheSessionBlockWhetherOrNotTheThreadRuns)
{
    Lane lane;
    EditRealtimeRenderer renderer (lane.region, laneGeneration);
    EXPECT_EQ (lane.session().generation, laneGeneration) << "published once when made";

    // Before start() the session is read back without waiting, so each setter must have published
    // by the time it returns.
    renderer.setSessionState (lanes::EditSessionState::editing);
    renderer.setLane (3, 4);
    renderer.setSingleClipRange (48000, 96000);
    auto session = lane.session();
    // The region holds the state as a plain number: editing is 4 and realtimePlayback, checked
    // below, is 5.
    EXPECT_EQ (session.sessionState, 4u);
    EXPECT_EQ (session.laneIndex, 3u);
    EXPECT_EQ (session.laneCount, 4u);
    EXPECT_EQ (session.clipRangeCount, 1u);
    EXPECT_EQ (session.firstRangeStart, 48000);
    EXPECT_EQ (session.firstRangeLength, 96000);

    renderer.start();
    renderer.setEngaged (true);
    renderer.setSessionState (lanes::EditSessionState::realtimePlayback);
    renderer.setFlags (1);
    // All three values are taken from one read of the session, so they must stand there together
    // and not just one after another.
    EXPECT_TRUE (waitFor (
        [&]
        {
            const auto s = lane.session();
            return s.engaged == 1 && s.sessionState == 5 && s.sessionFlags == 1;
        }));
    EXPECT_TRUE (renderer.stop());
}

TEST (EditRealtimeRenderer, ClipRangesAreMergedDownTo64)
{
    using Ranges = std::vector<lanes::LaneClipRange>;
    auto same = [] (const Ranges& a, const Ranges& b)
    {
        // The sizes are compared first because std::equal takes no end for b and would read past
        // it if b were shorter.
        return a.size() == b.size()
               && std::equal (a.begin(),
                              a.end(),
                              b.begin(),
                              [] (auto& x, auto& y) { return x.start == y.start && x.length == y.length; });
    };

    struct Case
    {
        const char* what;
        Ranges in;
        Ranges out;
    };

    // Starting 10 below the largest 64-bit value, a length of 20 gives an end that cannot be
    // represented, so the range is dropped.
    const auto maxStart = std::numeric_limits<std::int64_t>::max() - 10;
    const Case cases[] = {
        { "touching ranges merge", { { 200, 100 }, { 100, 100 } }, { { 100, 200 } } },
        { "overlap keeps the larger end", { { 0, 500 }, { 100, 50 } }, { { 0, 500 } } },
        { "empty, negative and overflowing ranges go",
          { { 5, 0 }, { 9, -3 }, { maxStart, 20 }, { 40, 2 } },
          { { 40, 2 } } },
        { "none", {}, {} },
    };

    for (const auto& c : cases)
        EXPECT_TRUE (same (EditRealtimeRenderer::mergeClipRanges (c.in), c.out)) << c.what;

    // 70 ranges of 100 frames with gaps of 10, 20, ... 690: the six smallest gaps close first.
    Ranges seventy;
    std::int64_t at = 0;

    // The gap after range i is 10 * (i + 1) frames. Going from 70 ranges to 64 closes the gaps of
    // 10 to 60, which joins ranges 0 to 6: range 6 starts at 600 + 210 = 810, so the merged one is
    // 910 frames long, closed gaps included.
    for (int i = 0; i < 70; ++i)
    {
        seventy.push_back ({ at, 100 });
        at += 100 + 10 * (i + 1);
    }

    const auto merged = EditRealtimeRenderer::mergeClipRanges (seventy);
    ASSERT_EQ (merged.size(), 64u);
    EXPECT_EQ (merged[0].start, 0);
    EXPECT_EQ (merged[0].length, seventy[6].start + 100) << "ranges 0 to 6 became one";
    EXPECT_EQ (merged[1].start, seventy[7].start);
    EXPECT_EQ (merged.back().start, seventy.back().start);

    Lane lane;
    EditRealtimeRenderer renderer (lane.region, laneGeneration);
    renderer.setClipRanges (seventy);
    EXPECT_EQ (lane.session().clipRangeCount, 64u);
    EXPECT_EQ (lane.session().firstRangeLength, merged[0].length);
}

TEST (EditRealtimeRenderer, CopiesTheTempoMapWhenItsVersionChangesAndRefusesOversizedMaps)
{
    Lane lane;
    auto tempo = std::make_shared<FixedTempoMap>();
    tempo->segments = 3;
    tempo->version = 2;
    EditRealtimeRenderer renderer (lane.region, laneGeneration);
    renderer.setTempoMapSource (tempo);
    renderer.start();

    // The renderer's thread writes the region while the test reads it, as the Bridge would: each
    // field is read whole.
    auto& layout = *static_cast<lanes::EditLaneRegionLayout*> (lane.region->view());
    const auto readWhole = [] (auto& field) { return std::atomic_ref (field).load(); };
    // The pieces are checked as soon as the version shows, so this relies on the renderer
    // publishing the version no earlier than the pieces it belongs to.
    ASSERT_TRUE (waitFor ([&] { return lanes::laneTempoMapVersion (lane.region->view()) == 2; }));
    EXPECT_EQ (readWhole (layout.tempo.pieceCount), 3u);
    EXPECT_EQ (readWhole (layout.tempo.pieces[2].startSeconds), 1.0);

    // Segments first, then version: the other way round, the thread could see version 3 and still
    // copy the old three segments.
    tempo->segments = 1025;
    tempo->version = 3;
    // A map that is too large still moves the version on, but with no pieces, so a reader does not
    // go on using the old map. It is refused once, not on each pass, which the statistic of 1
    // checks.
    ASSERT_TRUE (waitFor ([&] { return lanes::laneTempoMapVersion (lane.region->view()) == 3; }));
    EXPECT_EQ (readWhole (layout.tempo.pieceCount), 0u);
    EXPECT_TRUE (renderer.stop());
    EXPECT_EQ (renderer.statistics().tempoMapsTooLarge, 1u);
}

TEST (EditRealtimeRenderer, ARendererWithoutARegionEndsAtOnce)
{
    // The region is never opened, so the setter, start() and stop() all have to cope with having
    // no memory behind them.
    auto unmapped = std::make_shared<SharedRegion>();
    EditRealtimeRenderer renderer (unmapped, laneGeneration);
    renderer.setSessionState (lanes::EditSessionState::editing);
    renderer.start();
    EXPECT_TRUE (waitFor ([&] { return ! renderer.isRunning(); }));
    EXPECT_TRUE (renderer.stop());
}

TEST (EditRealtimeRenderer, AThreadThatDoesNotStopInTimeIsLeftRunningNotKilled)
{
    /** A source stuck inside one block until the test lets it go. */
    class StuckSource : public LaneAudioSource
    {
    public:
        void renderBlock (float* const*, int, std::int64_t, int, double) noexcept override
        {
            entered = true;
            // The limit of 20 seconds lets the thread end even if the test never signals. It has
            // to be longer than the time stop() waits, or the block would finish by itself and
            // stop() would succeed.
            release.wait (20000);
            left = true;
        }

        std::atomic<bool> entered{ false }, left{ false };
        // Manual reset: once signalled it stays so, and a wait that begins after the signal
        // returns at once.
        juce::WaitableEvent release{ true };
    };

    Lane lane;
    auto source = std::make_shared<StuckSource>();
    EditRealtimeRenderer renderer (lane.region, laneGeneration);
    renderer.setRealtimeSource (source);
    renderer.start();
    lane.publish (0, 1, 0);
    ASSERT_TRUE (waitFor ([&] { return source->entered.load(); }));

    EXPECT_FALSE (renderer.stop()) << "still inside its block after the time-out";
    EXPECT_TRUE (renderer.isRunning());
    EXPECT_FALSE (source->left.load());

    // Let go, the thread finishes its block and ends on its own.
    source->release.signal();
    EXPECT_TRUE (waitFor ([&] { return ! renderer.isRunning(); }));
    EXPECT_TRUE (source->left.load());
    // The earlier stop() gave up waiting; with the thread ended, a second call reports success.
    EXPECT_TRUE (renderer.stop());
}

TEST (EditRealtimeRenderer, TracesLivesTransportWhenTheEnvironmentNamesAFile)
{
    // createTempFile only picks an unused name, so the folder still has to be made.
    const auto folder = juce::File::createTempFile ("lane-trace");
    ASSERT_TRUE (folder.createDirectory());
    const auto stem = folder.getChildFile ("transport").getFullPathName().toStdString();

    {
        // Set before the renderer is made, and kept until it is gone. The inner block also ends
        // the renderer before the file is read.
        const orvtest::ScopedEnvironment variable ("ORVANTIDE_MT_TRANSPORT_LOG", stem);
        Lane lane;
        EditRealtimeRenderer renderer (lane.region, laneGeneration);
        renderer.setLane (2, 3);
        renderer.start();

        lane.transport.tempo = 123.5;
        lane.publish (4800, 1, 0, false);
        // Waits until the renderer has read the first transport, as the second publish overwrites
        // it in the region and its line would be missing from the trace.
        ASSERT_TRUE (waitFor ([&] { return renderer.transportSnapshot().publishCounter == 1; }));
        lane.publish (9600, 2, 9600, false);
        ASSERT_TRUE (waitFor ([&] { return renderer.transportSnapshot().publishCounter == 2; }));
        EXPECT_TRUE (renderer.stop());
    }

    juce::StringArray lines;
    // The lane index of 2 is added to the name from the environment, so the trace of each lane has
    // its own file.
    folder.getChildFile ("transport.2").readLines (lines);
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 3) << lines.joinIntoString ("|");
    // readLines strips the line ends, so the newline is put back for comparison with the header.
    EXPECT_EQ (lines[0] + "\n", orvantide::edit::TransportTrace::headerLine);

    const auto second = juce::StringArray::fromTokens (lines[2], " ", {});
    ASSERT_EQ (second.size(), 13);
    EXPECT_EQ (second[1], "2");
    EXPECT_EQ (second[2], "0");
    EXPECT_EQ (second[5], "9600");
    EXPECT_EQ (second[6], "123.5000");
    EXPECT_EQ (second[9], "2");
    EXPECT_EQ (second[11], "48000.0");
    folder.deleteRecursively();
}
