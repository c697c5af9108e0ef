#include "edit/EditModule.h"

#include <gtest/gtest.h>

namespace lanes = orvantide::shared;

TEST (EditModule, BindingWritesEveryLaneBackToIdleAndShutdownMovesTheOpenOnesOn)
{
    const auto base = "/ovedit.mtest." + juce::Uuid().toString().substring (0, 12).toStdString();

    // Lanes 0 and 6 as an earlier run left them: engaged, of an old generation.
    orvantide::edit::SharedRegion left0, left6;
    ASSERT_TRUE (left0.open (lanes::laneRegionName (base, 0)));
    ASSERT_TRUE (left6.open (lanes::laneRegionName (base, 6)));

    for (auto* region : { &left0, &left6 })
    {
        lanes::resetLaneHeader (region->view(), 99);
        lanes::LaneSessionValues engaged;
        engaged.generation = 99;
        engaged.engaged = 1;
        engaged.sessionState = 5;
        lanes::writeLaneSession (region->view(), engaged);
    }

    EditModule module;
    module.laneBank().setBaseName (base);
    module.resetBridgeRegions();

    for (auto* region : { &left0, &left6 })
    {
        lanes::LaneSessionValues session;
        ASSERT_TRUE (lanes::readLaneSession (region->view(), session, 16));
        EXPECT_EQ (session.generation, 0u);
        EXPECT_EQ (session.engaged, 0u);
        EXPECT_EQ (session.sessionState, 0u);
    }

    juce::String error;
    ASSERT_TRUE (module.laneBank().openLanes (1, error)) << error;
    module.laneBank().startLanes (0);
    module.laneBank().renderer (0)->start();
    module.releaseRuntime();

    lanes::LaneSessionValues session;
    ASSERT_TRUE (lanes::readLaneSession (left0.view(), session, 16));
    EXPECT_EQ (session.generation, 1u);
    EXPECT_EQ (module.laneBank().renderer (0), nullptr);
}
