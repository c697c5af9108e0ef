/*
 * Checks how the watch decides, from the counter in each Bridge's snapshots, whether the Bridge on
 * a lane is there. A counter that moves makes the lane present; one that stands still too long
 * makes it missing, and a lane that never had one is reported as not heard. A snapshot of another
 * release holds its lane dry until one of ours arrives. Each look returns only the change it
 * caused, so a state is announced once and then read through the query methods. Time is always
 * passed in, so no test waits.
 */
#include "edit/lanes/BridgeWatch.h"
#include "edit/lanes/EditBridgeStatusText.h"

#include <gtest/gtest.h>

using orvantide::edit::BridgeWatch;
using orvantide::edit::EditBridgeStatusText;
using Change = BridgeWatch::Change;
namespace lanes = orvantide::shared;

namespace
{
/** A Bridge's snapshot: its publish counter, and whether it is of this release. */
lanes::BridgeTransportSnapshot published (std::uint64_t counter, bool ourRelease = true)
{
    lanes::BridgeTransportSnapshot snapshot;
    snapshot.publishCounter = counter;
    // Both counters are equal in a complete snapshot. A test that wants a torn one changes the
    // second afterwards.
    snapshot.secondPublishCounter = counter;
    // One above our own release, so it differs whatever the current number is.
    snapshot.bridgeRelease = ourRelease ? lanes::editBuildRelease() : lanes::editBuildRelease() + 1;
    return snapshot;
}

/** A lane started at t = 1000 ms, looked at with the times the test gives. */
struct BridgeWatchTest : public ::testing::Test
{
    // Starts the lanes at startMs, from which the limit for a lane not yet heard is counted.
    void SetUp() override { watch.resetAll (startMs); }

    // Looks at a lane at a time given relative to the start: 40 means 1040 ms on the watch's
    // clock. The calls of a test build on each other, so their times must go forward.
    Change lookAt (std::int64_t afterStartMs, const lanes::BridgeTransportSnapshot& snapshot, int lane = 0)
    {
        return watch.look (lane, snapshot, startMs + afterStartMs);
    }

    static constexpr std::int64_t startMs = 1000;
    BridgeWatch watch;
};
} // namespace

TEST_F (BridgeWatchTest, ABridgeIsPresentWhileItsCounterMovesAndMissingOnceItStoodStillTooLong)
{
    EXPECT_EQ (lookAt (10, published (1)), Change::restored);
    EXPECT_TRUE (watch.isPresent (0));
    EXPECT_FALSE (watch.isDry (0));
    EXPECT_EQ (lookAt (40, published (2)), Change::none) << "still there";
    // The time counts from the last move of the counter, at 40, and not from the last look.
    // Exactly at the limit the Bridge is still present; one millisecond later it is missing.
    EXPECT_EQ (lookAt (40 + BridgeWatch::missingAfterMs, published (2)), Change::none)
        << "the limit itself is not over it";
    EXPECT_TRUE (watch.isPresent (0));
    EXPECT_EQ (lookAt (41 + BridgeWatch::missingAfterMs, published (2)), Change::missing);
    EXPECT_FALSE (watch.isPresent (0));
    EXPECT_TRUE (watch.isDry (0));
    EXPECT_EQ (lookAt (2000, published (2)), Change::none) << "missing is said once";
    // One move of the counter is enough to bring the lane back and end the dry state.
    EXPECT_EQ (lookAt (2030, published (3)), Change::restored);
    EXPECT_FALSE (watch.isDry (0));
    EXPECT_EQ (lookAt (60000, published (3)), Change::missing) << "a Bridge heard once goes missing";
    EXPECT_EQ (lookAt (70000, published (3)), Change::none) << "and is never reported as not heard";
}

TEST_F (BridgeWatchTest, ALaneNeverHeardIsReportedOnceAfterItsLimit)
{
    // A default snapshot, as from a lane on which no Bridge has published.
    const lanes::BridgeTransportSnapshot silent;

    EXPECT_EQ (lookAt (BridgeWatch::notHeardAfterMs, silent), Change::none);
    EXPECT_FALSE (watch.isUnheard (0));
    // One millisecond over the limit, counted from the reset in SetUp. Unlike a missing Bridge,
    // this must not make the lane dry.
    EXPECT_EQ (lookAt (BridgeWatch::notHeardAfterMs + 1, silent), Change::notHeard);
    EXPECT_TRUE (watch.isUnheard (0));
    EXPECT_FALSE (watch.isDry (0)) << "not heard is no reason to play dry";
    EXPECT_EQ (lookAt (BridgeWatch::notHeardAfterMs + 500, silent), Change::none) << "said once";
    EXPECT_EQ (lookAt (BridgeWatch::notHeardAfterMs + 530, published (7)), Change::restored);
    EXPECT_FALSE (watch.isUnheard (0));
}

TEST_F (BridgeWatchTest, ABridgeOfAnotherReleaseHoldsItsLaneDryUntilOneOfOursIsHeard)
{
    ASSERT_EQ (lookAt (10, published (1)), Change::restored);

    // The counter has moved from 1 to 2, but the release is looked at first, so the lane is not
    // kept as present.
    EXPECT_EQ (lookAt (40, published (2, false)), Change::otherBuild);
    EXPECT_TRUE (watch.isOtherBuild (0));
    EXPECT_TRUE (watch.isDry (0));
    EXPECT_FALSE (watch.isPresent (0)) << "the lane starts over";

    EXPECT_EQ (lookAt (70, published (3, false)), Change::none) << "its counter counts for nothing";
    EXPECT_FALSE (watch.isPresent (0));
    // Counted from the start-over at 40, the limit for a lane not heard has just passed. The other
    // release still holds the lane, so nothing is reported.
    EXPECT_EQ (lookAt (40 + BridgeWatch::notHeardAfterMs + 1, published (3, false)), Change::none)
        << "a Bridge of another release is never reported as not heard";
    EXPECT_FALSE (watch.isUnheard (0));

    EXPECT_EQ (lookAt (9000, published (4)), Change::restored) << "one of ours again, heard at once";
    EXPECT_FALSE (watch.isOtherBuild (0));
    EXPECT_FALSE (watch.isDry (0));
}

TEST_F (BridgeWatchTest, ASnapshotWithoutItsSecondCounterIsNoBridgeOfAnotherRelease)
{
    // The release number differs, but without a matching second counter the snapshot may have been
    // read half written, and its release can't be relied on.
    auto torn = published (5, false);
    torn.secondPublishCounter = 0;

    EXPECT_FALSE (BridgeWatch::isOfOtherBuild (torn));
    EXPECT_TRUE (BridgeWatch::isOfOtherBuild (published (5, false)));
    EXPECT_FALSE (BridgeWatch::isOfOtherBuild (published (5)));
    // The torn snapshot still counts as a sign of life: its counter is new to the lane, which
    // becomes present.
    EXPECT_EQ (lookAt (10, torn), Change::restored);
}

TEST_F (BridgeWatchTest, EachLaneIsWatchedOnItsOwnAndStartsOverAlone)
{
    // Lane 0 has a Bridge of ours and lane 3 one of another release, so a state shared by mistake
    // would show in the checks below.
    ASSERT_EQ (lookAt (10, published (1), 0), Change::restored);
    ASSERT_EQ (lookAt (10, published (1, false), 3), Change::otherBuild);
    EXPECT_FALSE (watch.isOtherBuild (0));
    EXPECT_TRUE (watch.isOtherBuild (3));
    EXPECT_FALSE (watch.isPresent (3));

    // A reset of one lane clears its other-release state and starts its time again, here 20 ms
    // after the common start.
    watch.resetLane (3, startMs + 20);
    EXPECT_FALSE (watch.isOtherBuild (3));
    EXPECT_FALSE (watch.isDry (3));
    EXPECT_TRUE (watch.isPresent (0)) << "lane 0 is untouched";
    EXPECT_EQ (lookAt (20 + BridgeWatch::notHeardAfterMs + 1, {}, 3), Change::notHeard)
        << "the limit counts from the lane's new start";

    // The lanes run from 0 to 7. A number outside that range, on either side, changes nothing and
    // reads as not present.
    EXPECT_EQ (watch.look (8, published (1), startMs), Change::none) << "no ninth lane";
    EXPECT_FALSE (watch.isPresent (-1));
}

TEST_F (BridgeWatchTest, EveryLaneStartsOverAndNoBridgeHoldsTheLanesDryAfterAResetOfAll)
{
    ASSERT_EQ (lookAt (10, published (1), 2), Change::restored);
    // This flag belongs to the watch as a whole and not to a lane, and the reset of all has to
    // clear it too.
    watch.setNeedsUpdate (true);

    watch.resetAll (startMs + 100);

    EXPECT_FALSE (watch.needsUpdate());
    EXPECT_FALSE (watch.isPresent (2));
    // The counter is 1 both before and after the reset. Had the watch remembered it, the look
    // would find no move and return none.
    EXPECT_EQ (lookAt (100, published (1), 2), Change::restored) << "the counter seen before is forgotten";
}

// The sentences are also read by code, which takes their meaning from the wording. Changing a
// sentence without its reader would break that link, so each one is passed through the reader
// here.
TEST (BridgeWatchSentences, SayWhatTheLiveLinkReadsInThem)
{
    struct Case
    {
        Change change;
        bool missing, restored, wantsFullState;
    };

    // A missing or restored Bridge is read as just that. The other two changes have no meaning of
    // their own for the reader, which asks for the full state instead.
    for (const auto& c : { Case{ Change::otherBuild, false, false, true },
                           Case{ Change::restored, false, true, false },
                           Case{ Change::missing, true, false, false },
                           Case{ Change::notHeard, false, false, true } })
    {
        // The flag tells the reader whether a track name stands in front. Both forms must give the
        // same meaning.
        const auto one = EditBridgeStatusText::read (BridgeWatch::sentenceFor (c.change), false);
        const auto track =
            EditBridgeStatusText::read (BridgeWatch::trackSentenceFor (c.change, "Vocal"), true);

        for (const auto& meaning : { one, track })
        {
            EXPECT_EQ (meaning.missing, c.missing) << static_cast<int> (c.change);
            EXPECT_EQ (meaning.restored, c.restored) << static_cast<int> (c.change);
            EXPECT_EQ (meaning.wantsFullState, c.wantsFullState) << static_cast<int> (c.change);
        }

        EXPECT_TRUE (BridgeWatch::trackSentenceFor (c.change, "Vocal").startsWith ("Vocal: "));
    }

    // No change gives no sentence, and the track form must then leave out its "Vocal: " prefix as
    // well.
    EXPECT_TRUE (BridgeWatch::sentenceFor (Change::none).isEmpty());
    EXPECT_TRUE (BridgeWatch::trackSentenceFor (Change::none, "Vocal").isEmpty());
}

TEST (BridgeWatchStatus, LaneZeroCountsAsSeenForThreeSecondsAfterItsCounterLastMoved)
{
    BridgeWatch watch;
    const auto ours = lanes::editBuildRelease();
    constexpr auto fresh = BridgeWatch::statusFreshMs;

    // One call of statusAfter and the status it must give. All the steps run on one watch, so
    // their order matters.
    struct Step
    {
        std::uint64_t counter;
        std::uint32_t release;
        std::int64_t atMs;
        BridgeWatch::Status expected;
        const char* why;
    };

    // The counter moves to 4 at 200, so the status holds up to and including 200 + fresh and is
    // gone one millisecond later. Counter 0 stands for a read that brought nothing: it neither
    // refreshes a status that has run out nor clears the one set by counter 5 only 10 ms before.
    for (const auto& step :
         { Step{ 0, 0, 100, BridgeWatch::notSeen, "nothing published yet" },
           Step{ 4, ours, 200, BridgeWatch::ofThisBuild, "its counter moved" },
           Step{ 4, ours, 200 + fresh, BridgeWatch::ofThisBuild, "still fresh at the limit" },
           Step{ 4, ours, 201 + fresh, BridgeWatch::notSeen, "stood still too long" },
           Step{ 0, 0, 202 + fresh, BridgeWatch::notSeen, "a failed read changes nothing" },
           Step{ 5, ours + 1, 300 + fresh, BridgeWatch::ofAnotherBuild, "another release" },
           Step{ 0, 0, 310 + fresh, BridgeWatch::ofAnotherBuild, "as last read" },
           Step{ 6, ours, 320 + fresh, BridgeWatch::ofThisBuild, "replaced by ours" } })
        EXPECT_EQ (watch.statusAfter (step.counter, step.release, step.atMs), step.expected) << step.why;
}
