#include "edit/commit/RenderWorker.h"

#include "support/MessageLoop.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <memory>

using orvantide::edit::RenderWorker;

namespace
{
/** A claimed target as the Apply leaves it for the render: an empty file in a folder of its own. */
struct Target
{
    Target() { EXPECT_TRUE (file.create().wasOk()); }

    juce::File temporary() const { return RenderWorker::temporaryFor (file); }

    orvtest::TemporaryFolder folder;
    juce::File file = juce::File (folder.path()).getChildFile ("edited-1.wav");
};

/** A render that writes the text into its file and says so, then gives the answer. */
RenderWorker::Render writing (const juce::String& text, bool answer)
{
    return [text, answer] (const juce::File& into, const std::atomic<bool>&, juce::String& status)
    {
        status = (answer ? "Rendered " : "Gave up on ") + into.getFullPathName();
        return into.replaceWithText (text) && answer;
    };
}
} // namespace

TEST (RenderWorker, GivesTheRendersResultOrGivesUpAtTheLimit)
{
    struct Case
    {
        const char* name;
        bool answer;
        RenderWorker::Outcome outcome;
        const char* targetText; // what the target holds afterwards
    };

    const Case cases[] = {
        { "rendered", true, RenderWorker::Outcome::rendered, "audio" },
        { "failed", false, RenderWorker::Outcome::failed, "" },
    };

    for (const auto& item : cases)
    {
        SCOPED_TRACE (item.name);
        const Target target;
        RenderWorker worker;
        const auto result = worker.run (target.file, writing ("audio", item.answer), 60000);
        EXPECT_EQ (result.outcome, item.outcome);
        EXPECT_EQ (target.file.loadFileAsString(), item.targetText);
        EXPECT_FALSE (target.temporary().exists()) << "moved into place or gone";

        // The render's text comes back, naming the file it was for.
        EXPECT_EQ (result.status,
                   juce::String (item.answer ? "Rendered " : "Gave up on ")
                       + (item.answer ? target.file : target.temporary()).getFullPathName());
    }

    // A render that does not come back in time is left running; what it does later is dropped.
    const Target target;
    RenderWorker worker;
    const auto release = std::make_shared<juce::WaitableEvent>();
    const auto ended = std::make_shared<juce::WaitableEvent>();
    const auto late = worker.run (
        target.file,
        [release, ended] (const juce::File&, const std::atomic<bool>&, juce::String& status)
        {
            release->wait (-1);
            status = "late";
            ended->signal();
            return true;
        },
        50);
    EXPECT_EQ (late.outcome, RenderWorker::Outcome::timedOut);
    EXPECT_EQ (late.status, "");

    release->signal();
    EXPECT_TRUE (ended->wait (60000)) << "it ran on to its end";
    EXPECT_TRUE (worker.waitForAbandoned (60000));
}

TEST (RenderWorker, ARenderThatOutlivesItsLimitIsAskedToStopAndNeverWritesItsTarget)
{
    const Target target;
    RenderWorker worker;
    const auto stopSeen = std::make_shared<juce::WaitableEvent>();
    const auto release = std::make_shared<juce::WaitableEvent>();

    // It sees the stop, goes on all the same (an editor inside its call), then writes whole.
    const auto late = worker.run (
        target.file,
        [stopSeen, release] (const juce::File& into, const std::atomic<bool>& stop, juce::String& status)
        {
            while (! stop.load())
                juce::Thread::sleep (1);

            stopSeen->signal();
            release->wait (-1);
            status = "Rendered " + into.getFullPathName();
            return into.replaceWithText ("late audio");
        },
        20);
    ASSERT_EQ (late.outcome, RenderWorker::Outcome::timedOut);
    EXPECT_TRUE (stopSeen->wait (60000)) << "the render was asked to stop";

    // No other render starts while it runs.
    int started = 0;
    const auto refused = worker.run (
        target.file,
        [&started] (const juce::File&, const std::atomic<bool>&, juce::String&) { return ++started > 0; },
        60000);
    EXPECT_EQ (refused.outcome, RenderWorker::Outcome::failed);
    EXPECT_TRUE (refused.status.isNotEmpty());
    EXPECT_EQ (started, 0);

    EXPECT_FALSE (worker.waitForAbandoned (0)) << "still running";
    release->signal();
    ASSERT_TRUE (worker.waitForAbandoned (60000));

    // Its end left the claimed target as it was and nothing beside it.
    EXPECT_TRUE (target.file.existsAsFile());
    EXPECT_EQ (target.file.getSize(), 0);
    EXPECT_EQ (juce::File (target.folder.path()).getNumberOfChildFiles (juce::File::findFiles), 1);

    // Once it has ended the next render goes through.
    EXPECT_EQ (worker.run (target.file, writing ("audio", true), 60000).outcome,
               RenderWorker::Outcome::rendered);
    EXPECT_EQ (target.file.loadFileAsString(), "audio");
}
