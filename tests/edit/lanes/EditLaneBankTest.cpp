/*
 * Takes an EditLaneBank through its life against real shared memory regions: lanes are opened,
 * started from a base generation, given another generation, closed or reset. Checks read the lane
 * headers back through sessionOf, either from the bank's own regions or from a second mapping
 * opened by name, as a Bridge would do. Opening has to come before starting, and a lane can be
 * added once the bank is started. Each test takes a base name of its own, so the regions it maps
 * belong to it. The last test hands a lane to a child process and reads what that process
 * published.
 */
#include "edit/lanes/EditLaneBank.h"
#include "tests/edit/LaneRegionHelper.h"
#include "support/BuildPaths.h"
#include "support/ProgramRun.h"

#include <gtest/gtest.h>

using orvantide::edit::EditLaneBank;
using orvantide::edit::SharedRegion;
namespace lanes = orvantide::shared;

namespace
{
/** A base name of this test alone: the same test may run at once in other builds. */
std::string uniqueBase() { return "/ovedit.test." + juce::Uuid().toString().substring (0, 12).toStdString(); }

// A failed read is recorded with EXPECT_TRUE, because ASSERT_TRUE can't be used in a function that
// returns a value. The test then goes on with whatever the values hold.
lanes::LaneSessionValues sessionOf (const SharedRegion& region)
{
    lanes::LaneSessionValues values;
    EXPECT_TRUE (lanes::readLaneSession (region.view(), values, 16));
    return values;
}
} // namespace

TEST (EditLaneBank, RefusesCountsItCannotHoldBeforeMappingAnything)
{
    EditLaneBank bank;
    bank.setBaseName (uniqueBase());

    // The counts lie just outside both ends of the range 1 to 8, plus a negative one. The error
    // string is new in each pass, so a text left by an earlier refusal can't satisfy the check.
    for (const int count : { 0, 9, -1 })
    {
        juce::String error;
        EXPECT_FALSE (bank.openLanes (count, error)) << count;
        EXPECT_EQ (error, "KIVO opens up to 8 tracks at once.") << count;
        EXPECT_EQ (bank.laneCount(), 0) << count;
    }
}

TEST (EditLaneBank, AddsLanesOnlyToAStartedBankOfFewerThan8)
{
    EditLaneBank bank;
    bank.setBaseName (uniqueBase());
    juce::String error;

    ASSERT_TRUE (bank.openLanes (7, error)) << error;
    // With 7 lanes open there is still room for one, so this refusal comes from the missing start.
    // It gives the same text as a full bank does.
    EXPECT_EQ (bank.addLane (error), -1) << "not started yet";
    EXPECT_EQ (error, "KIVO opens up to 8 tracks at once.");

    bank.startLanes (1000);
    // Cleared so that a failure of the next call doesn't print the text of the refusal above.
    error.clear();
    EXPECT_EQ (bank.addLane (error), 7) << error;
    EXPECT_EQ (bank.laneCount(), 8);
    // The lane added later gets its generation from the base given at the start, 1000, just as if
    // it had been opened with the others.
    EXPECT_EQ (bank.generation (7), EditLaneBank::laneGeneration (1000, 7));
    EXPECT_EQ (sessionOf (*bank.region (7)).generation, bank.generation (7));

    // Lanes 0 to 6 were started with a count of 7, so adding lane 7 has to rewrite their headers
    // too.
    for (int lane = 0; lane < 8; ++lane)
    {
        const auto session = sessionOf (*bank.region (lane));
        EXPECT_EQ (session.laneIndex, std::uint32_t (lane));
        EXPECT_EQ (session.laneCount, 8u) << "every renderer learns the new count";
    }

    EXPECT_EQ (bank.addLane (error), -1);
    EXPECT_EQ (error, "KIVO opens up to 8 tracks at once.");
}

TEST (EditLaneBank, GenerationsAreNeverZero)
{
    struct Case
    {
        std::uint64_t base;
        int lane;
        std::uint64_t expected;
    };

    const auto step = EditLaneBank::laneGenerationStep;
    // A generation is the base plus lane times step, with 0 replaced by nonzeroGeneration. The
    // last case reaches 0 by unsigned wrap-around: a base of 0 - 3 * step plus three steps is 0
    // modulo 2^64. Zero has to stay free because a closed lane carries it.
    const Case cases[] = {
        { 5, 0, 5 },
        { 5, 2, 5 + 2 * step },
        { 0, 0, EditLaneBank::nonzeroGeneration },
        { 0 - 3 * step, 3, EditLaneBank::nonzeroGeneration },
    };

    for (const auto& c : cases)
        EXPECT_EQ (EditLaneBank::laneGeneration (c.base, c.lane), c.expected) << c.base << " lane " << c.lane;
}

TEST (EditLaneBank, ClosingLeavesEveryBridgeAnIdleLaneOfGeneration0)
{
    const auto base = uniqueBase();
    EditLaneBank bank;
    bank.setBaseName (base);
    juce::String error;
    ASSERT_TRUE (bank.openLanes (2, error)) << error;
    bank.startLanes (77);
    // State and engagement are set to something other than 0 first, so that the zeros read after
    // closing show a real reset.
    bank.renderer (1)->setSessionState (lanes::EditSessionState::realtimePlayback);
    bank.renderer (1)->setEngaged (true);

    // A second mapping of lane 1 by name. It keeps the region readable after the bank has let go
    // of its own.
    SharedRegion bridgeSide;
    ASSERT_TRUE (bridgeSide.open (lanes::laneRegionName (base, 1)));
    EXPECT_EQ (sessionOf (bridgeSide).engaged, 1u);

    bank.closeAll();
    EXPECT_EQ (bank.laneCount(), 0);
    EXPECT_FALSE (bank.isStarted());

    const auto session = sessionOf (bridgeSide);
    // Closing resets the header's fields but leaves it valid, so a Bridge that still maps the lane
    // can go on reading it.
    EXPECT_TRUE (lanes::isLaneRegionValid (bridgeSide.view()));
    EXPECT_EQ (session.generation, 0u);
    EXPECT_EQ (session.sessionState, 0u);
    EXPECT_EQ (session.engaged, 0u);
}

TEST (EditLaneBank, ShutdownStopsTheRenderersThenGivesEveryLaneAnotherGeneration)
{
    const auto base = uniqueBase();
    EditLaneBank bank;
    bank.setBaseName (base);
    juce::String error;
    ASSERT_TRUE (bank.openLanes (3, error)) << error;
    bank.startLanes (500);
    bank.renderer (2)->setEngaged (true);
    bank.renderer (2)->start();

    // The new base goes into the lane headers, while the bank goes on computing from 500. That is
    // why the header and generation() differ below.
    bank.setGeneration (501);
    EXPECT_EQ (bank.renderer (2), nullptr) << "stopped before the reset";
    EXPECT_TRUE (bank.isStarted());

    for (int lane = 0; lane < 3; ++lane)
    {
        const auto session = sessionOf (*bank.region (lane));
        EXPECT_EQ (session.generation, EditLaneBank::laneGeneration (501, lane));
        EXPECT_EQ (session.engaged, 0u);
        EXPECT_EQ (bank.generation (lane), EditLaneBank::laneGeneration (500, lane))
            << "the base is not kept";
    }
}

TEST (EditLaneBank, ResetAllWritesBackLanesItNeverOpened)
{
    const auto base = uniqueBase();
    SharedRegion leftOver;
    ASSERT_TRUE (leftOver.open (lanes::laneRegionName (base, 5)));
    // 1234 stands for a header that an earlier session left on lane 5.
    lanes::resetLaneHeader (leftOver.view(), 1234);
    EXPECT_EQ (sessionOf (leftOver).generation, 1234u);

    EditLaneBank bank;
    bank.setBaseName (base);
    // No lane is open here, so the reset has to find lane 5 by its name under the base.
    bank.resetAll();

    EXPECT_EQ (sessionOf (leftOver).generation, 0u);
    EXPECT_EQ (bank.laneCount(), 0);
}

TEST (EditLaneBank, AnotherProcessReadsTheLaneHeaderAndPublishesItsTransport)
{
    const auto base = uniqueBase();
    EditLaneBank bank;
    bank.setBaseName (base);
    juce::String error;
    ASSERT_TRUE (bank.openLanes (4, error)) << error;
    bank.startLanes (0x5150);

    // The child process gets the object's name and the generation as text, since it shares nothing
    // else with this bank.
    const auto generation = bank.generation (3);
    const auto objectName = lanes::sharedRegionObjectName (lanes::laneRegionName (base, 3));
    const auto run = orvtest::runProgram (
        { orvtest::buildTreePath (ORV_LANE_REGION_HELPER), objectName, std::to_string (generation) });

    // The exit code means something only if the program ended by itself in time, so that is
    // asserted first.
    ASSERT_TRUE (run.finishedInTime && run.exit.exitedNormally) << run.errorOutput;
    ASSERT_EQ (run.exit.code, orvtest::lanes::helperDone);

    lanes::BridgeTransportSnapshot transport;
    ASSERT_TRUE (bank.region (3)->readBridgeStatus (transport, 64));
    EXPECT_EQ (transport.projectSamplePosition, orvtest::lanes::childPosition);
    EXPECT_EQ (transport.projectSampleRate, 48000.0);
    EXPECT_EQ (transport.laneParameter, 3u);
    EXPECT_EQ (transport.bridgeRelease, lanes::editBuildRelease());

    // Lane 2 is open and started, but without a published transport the read reports failure
    // instead of handing out zeros as a position.
    lanes::BridgeTransportSnapshot untouched;
    EXPECT_FALSE (bank.region (2)->readBridgeStatus (untouched, 64)) << "a lane nobody published to";
}
