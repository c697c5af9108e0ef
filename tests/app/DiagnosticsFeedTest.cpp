/*
 * Checks a feed that joins the runtime log, session summaries and shown failures into one text and
 * publishes it sanitized. An append on the message thread publishes before it returns. One from a
 * worker only reaches the log, and the message loop publishes it later, so those tests run the
 * loop before they look.
 */
#include "app/DiagnosticsFeed.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using orvantide::app::DiagnosticsFeed;
using orvantide::app::GuardedSteps;

namespace
{
struct DiagnosticsFeedTest : public ::testing::Test
{
    // Declared above feed, which keeps using steps and whose callback writes to published.
    GuardedSteps steps;
    juce::StringArray published;
    DiagnosticsFeed feed{ steps, [this] (const juce::String& text) { published.add (text); } };
};
} // namespace

TEST_F (DiagnosticsFeedTest, TheTextHoldsTheFailuresTheLogAndTheSessionsInThatOrder)
{
    feed.appendRuntimeLog ("Live bridge listening on 127.0.0.1:47150");
    EXPECT_EQ (feed.buildFailureDiagnostics(), "Live bridge listening on 127.0.0.1:47150");

    // The summaries are set in another order than they appear in, so the text's order cannot come
    // from the calls.
    feed.setEditSessionSummary ("2 clips open");
    feed.setLastFailuresSummary ("Apply timed out");
    feed.setAlignSessionSummary ("Guide and 1 Dub");

    EXPECT_EQ (feed.buildFailureDiagnostics(),
               "Last failures, newest last:\nApply timed out\n"
               "Live bridge listening on 127.0.0.1:47150"
               "\n\nTELVA session:\nGuide and 1 Dub"
               "\n\nKIVO session:\n2 clips open");
}

TEST_F (DiagnosticsFeedTest, WhatIsShownWentThroughTheSanitizer)
{
    // The file name has a space in it, and the whole path must still become one placeholder.
    feed.appendRuntimeLog ("\nopened /home/x/My File.wav size=12 rate=48000");

    EXPECT_EQ (feed.shownDiagnostics(), "\nopened [PATH_1] size=12 rate=48000");
    ASSERT_FALSE (published.isEmpty());
    EXPECT_EQ (published[published.size() - 1], feed.shownDiagnostics());
    EXPECT_FALSE (published.joinIntoString ("|").contains ("/home/x"));
}

TEST_F (DiagnosticsFeedTest, OnTheMessageThreadEveryAppendPublishesAtOnce)
{
    feed.appendRuntimeLog ("\none");
    feed.appendRuntimeLog ("\ntwo");
    ASSERT_EQ (published.size(), 2);
    EXPECT_EQ (published[1], "\none\ntwo");
}

TEST_F (DiagnosticsFeedTest, AppendsFromWorkersLeadToFewPublishesThatShowEverything)
{
    std::thread worker (
        [this]
        {
            for (int i = 0; i < 50; ++i)
                feed.appendRuntimeLog ("\nworker " + juce::String (i));
        });
    // Joining first puts all 50 lines in the log before the message loop runs, so one publish can
    // show them all.
    worker.join();

    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return ! published.isEmpty(); }, 2s));
    orvtest::runMessageLoopFor (20ms);
    EXPECT_EQ (published.size(), 1);
    EXPECT_TRUE (published[0].endsWith ("\nworker 49"));
}

TEST_F (DiagnosticsFeedTest, NothingIsPublishedFromWorkersOnceShutdownBegan)
{
    std::thread worker ([this] { feed.appendRuntimeLog ("\nlate"); });
    worker.join();
    // Shutdown begins after the append but before the loop runs, so the pending publish is dropped
    // while the log keeps its line.
    steps.beginShutdown();

    orvtest::runMessageLoopFor (30ms);
    EXPECT_TRUE (published.isEmpty());
    EXPECT_EQ (feed.getRuntimeLog().copyText(), "\nlate");
}

TEST_F (DiagnosticsFeedTest, AShownProblemIsWrittenOnceAndLeadsTheTroubleshootingText)
{
    // Only the path is used. The test creates no folder, so the feed has to make the diagnostics
    // folder itself.
    juce::TemporaryFile folder;
    const auto file = folder.getFile().getChildFile ("diagnostics").getChildFile ("failures.log");
    orvantide::messages::FailureLog::Settings settings;
    settings.file = file;
    settings.version = "1.2.0";
    feed.openFailureLog (settings);
    feed.appendRuntimeLog ("Orvantide started");

    for (int i = 0; i < 3; ++i)
        feed.appendFailure ("TELVA", "align-busy", "TELVA is busy.\r\nSession: forged", true);

    juce::StringArray lines;
    lines.addTokens (file.loadFileAsString(), "\n", {});
    // One written line and the empty piece after its line feed make 2, so the repeats added
    // nothing.
    EXPECT_EQ (lines.size(), 2);
    // Splitting at the line feed leaves the carriage return. The line break inside the message
    // became one space.
    EXPECT_TRUE (lines[0].endsWith (
        "  TELVA  version 1.2.0  editor   id align-busy  TELVA is busy. Session: forged\r"));

    const auto text = feed.shownDiagnostics();
    EXPECT_TRUE (text.startsWith ("Last failures, newest last:\n")) << text;
    EXPECT_TRUE (text.endsWith ("TELVA is busy. Session: [SET_1]\nOrvantide started")) << text;
    EXPECT_FALSE (text.contains ("\nSession: forged"));
}
