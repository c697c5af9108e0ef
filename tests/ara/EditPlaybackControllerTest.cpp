/*
 * Tests EditPlaybackController on its own, with the host callback, the stop filter and the clock
 * replaced by lambdas over fixture members. A request is counted, passed to the host and then to
 * the engine handler if one is set; a stop soon after a position request must first get past the
 * filter. Time stands still unless a test changes now.
 */
#include "ara/EditPlaybackController.h"

#include <gtest/gtest.h>

using orvantide::ara::PlaybackRequestCounters;
using orvantide::ara::TransportRequest;
using orvantide::ara::TransportRequestHandler;
using orvantide::ara::edit_ara::EditPlaybackController;

namespace
{
struct Heard
{
    const char* by;
    TransportRequest request;
    double a, b;

    bool operator== (const Heard& other) const
    {
        // The name is turned into a std::string so that the text is compared and not the pointer.
        return std::string (by) == other.by && request == other.request && a == other.a && b == other.b;
    }
};

class EditPlaybackControllerTest : public ::testing::Test
{
protected:
    EditPlaybackController makeController()
    {
        // The lambdas capture the fixture, so later changes to dropStops and now reach a
        // controller that already exists.
        return EditPlaybackController (
            counters,
            engineHandler,
            [this] (TransportRequest r, double a, double b) {
                heard.push_back ({ "host", r, a, b });
            },
            [this] (TransportRequest) { return dropStops; },
            [this] { return now; });
    }

    PlaybackRequestCounters counters;
    TransportRequestHandler engineHandler;
    std::vector<Heard> heard;
    bool dropStops = false;
    std::uint32_t now = 10000;
};
} // namespace

TEST_F (EditPlaybackControllerTest, CountsEachRequestAndHandsItToTheHostThenTheEngine)
{
    auto controller = makeController();
    // No engine handler is set yet, so only the host hears this one, and the expected list has no
    // engine entry for it.
    controller.requestStartPlayback();

    // A handler set after the controller was made is the one used.
    engineHandler = [this] (TransportRequest r, double a, double b) {
        heard.push_back ({ "engine", r, a, b });
    };
    controller.requestSetPlaybackPosition (1.5);
    controller.requestSetCycleRange (4.0, 2.0);
    // A switch travels as a number: true arrives as 1.0.
    controller.requestEnableCycle (true);

    const std::vector<Heard> expected{
        { "host", TransportRequest::startPlayback, 0.0, 0.0 },
        { "host", TransportRequest::setPosition, 1.5, 0.0 },
        { "engine", TransportRequest::setPosition, 1.5, 0.0 },
        { "host", TransportRequest::setCycleRange, 4.0, 2.0 },
        { "engine", TransportRequest::setCycleRange, 4.0, 2.0 },
        { "host", TransportRequest::enableCycle, 1.0, 0.0 },
        { "engine", TransportRequest::enableCycle, 1.0, 0.0 },
    };
    EXPECT_EQ (heard, expected);
    EXPECT_EQ (counters.startCount.load(), 1);
    EXPECT_EQ (counters.positionCount.load(), 1);
    EXPECT_EQ (counters.requestedPosition.load(), 1.5);
    EXPECT_EQ (counters.requestedCycleStart.load(), 4.0);
    EXPECT_EQ (counters.requestedCycleDuration.load(), 2.0);
    EXPECT_EQ (counters.cycleEnabled.load(), 1);
}

TEST_F (EditPlaybackControllerTest, TheStopFilterIsAskedOnlyRightAfterAPositionRequest)
{
    struct Case
    {
        std::uint32_t msAfterPosition;
        bool filterDrops;
        bool passedOn;
    };

    // The filter always says drop in the last two rows, yet the stop passes: from 400 ms on it is
    // no longer asked. At 300 ms its answer decides.
    const Case cases[] = {
        { 300, true, false }, { 300, false, true }, { 400, true, true }, { 1000, true, true }
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.msAfterPosition);
        heard.clear();
        // A new controller has no earlier position request to remember, while the counters are
        // shared and add up over the passes.
        auto controller = makeController();
        controller.requestSetPlaybackPosition (2.0);
        now += c.msAfterPosition;
        dropStops = c.filterDrops;
        controller.requestStopPlayback();
        // The position request accounts for one entry, so 2 means the stop was passed on.
        EXPECT_EQ (heard.size(), c.passedOn ? 2u : 1u);
    }

    EXPECT_EQ (counters.stopCount.load(), 4) << "a dropped stop is still counted";

    // Without a position request before it, a stop is never filtered.
    heard.clear();
    auto controller = makeController();
    dropStops = true;
    controller.requestStopPlayback();
    EXPECT_EQ (heard.size(), 1u);
}
