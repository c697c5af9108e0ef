/*
 * Checks how the engine stops early and reports on itself. A checkpoint is a function installed
 * for the current thread by a scope object; runCheckpoint calls it, and an exception from it
 * travels out to the caller. The tests also pin the codes and texts of the failures and the
 * numeric value of one stage.
 */
#include "align/engine/EngineFailure.h"

#include <gtest/gtest.h>

#include <thread>

namespace engine = orvantide::align::engine;

TEST (EngineCheckpoint, NoCheckpointWithoutAnAlignment)
{
    EXPECT_EQ (engine::currentCheckpoint(), nullptr);
    EXPECT_NO_THROW (engine::runCheckpoint());
}

TEST (EngineCheckpoint, ScopedCheckpointIsRestoredOnEveryWayOut)
{
    const std::function<void()> outer = [] {};
    // Code 9 has to give the text "time limit reached"; code 8 gives "cancelled" in a later test.
    const std::function<void()> inner = [] { throw engine::contract_detail::Stopped (9); };

    engine::ScopedCheckpoint outerScope (&outer);
    try
    {
        engine::ScopedCheckpoint innerScope (&inner);
        engine::runCheckpoint();
        FAIL() << "the checkpoint did not stop";
    }
    catch (const engine::contract_detail::Stopped& stopped)
    {
        EXPECT_EQ (stopped.code, 9);
        EXPECT_STREQ (stopped.what(), "time limit reached");
    }
    // The pointer itself is compared, so the scope must hand back the very function that was
    // installed before. The functions therefore have to outlive their scopes.
    EXPECT_EQ (engine::currentCheckpoint(), &outer);
}

TEST (EngineCheckpoint, EachThreadSeesOnlyItsOwnCheckpoint)
{
    const std::function<void()> cancel = [] { throw engine::contract_detail::Stopped (8); };
    engine::ScopedCheckpoint scope (&cancel);

    bool otherThreadHadNone = false;
    std::thread other (
        [&otherThreadHadNone]
        {
            // The flag is read after join, so the two threads do not touch it at once.
            otherThreadHadNone = engine::currentCheckpoint() == nullptr;
            engine::runCheckpoint();
        });
    other.join();
    EXPECT_TRUE (otherThreadHadNone);
    EXPECT_THROW (engine::runCheckpoint(), engine::contract_detail::Stopped);
}

TEST (EngineFailure, CarriesCodeAndMessage)
{
    const engine::Fail failure (9, "the bounded search produced no path");
    EXPECT_EQ (failure.code, 9);
    EXPECT_STREQ (failure.what(), "the bounded search produced no path");
    EXPECT_STREQ (engine::contract_detail::Stopped (8).what(), "cancelled");

    std::vector<int> stages;
    // An empty callback has to be accepted silently. The list below then holds the second report
    // alone.
    engine::reportStage ({}, engine::Stage::pathFound);
    engine::reportStage ([&stages] (engine::Stage s) { stages.push_back ((int) s); },
                         engine::Stage::dubRendered);
    EXPECT_EQ (stages, (std::vector<int>{ 5 }));
}
