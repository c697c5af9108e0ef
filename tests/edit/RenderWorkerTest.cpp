/*
 * Checks that a render run under a limit in milliseconds reports success, failure or a timeout,
 * and that one past its limit still runs to its end.
 */
#include "edit/RenderWorker.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <memory>

using orvantide::edit::RenderWorker;

TEST (RenderWorker, GivesTheRendersResultOrGivesUpAtTheLimit)
{
    EXPECT_EQ (RenderWorker::run ([] { return true; }, 60000), RenderWorker::Outcome::rendered);
    EXPECT_EQ (RenderWorker::run ([] { return false; }, 60000), RenderWorker::Outcome::failed);

    // A render that does not come back in time is left running; what it does later is dropped.
    const auto release = std::make_shared<juce::WaitableEvent>();
    // The render's lambda shares ownership of both events, so they outlive a call that gives up on
    // it.
    const auto ended = std::make_shared<juce::WaitableEvent>();
    EXPECT_EQ (RenderWorker::run (
                   [release, ended]
                   {
                       release->wait (-1);
                       ended->signal();
                       return true;
                   },
                   50),
               RenderWorker::Outcome::timedOut);

    release->signal();
    EXPECT_TRUE (ended->wait (60000)) << "it ran on to its end";
}
