/*
 * Follows diagnostics text from the calls that add to it up to what is shown, published and
 * written to the failure log. Log lines, the summary of failures and the session summaries form
 * one text: buildFailureDiagnostics returns it raw, and shownDiagnostics returns it sanitized. The
 * publish callback receives the shown form through the message loop, so a test has to run the loop
 * before it looks at published.
 */
#include "app/status/DiagnosticsFeed.h"
#include "shared/PrivacySanitizer.h"
#include "support/MessageLoop.h"
#include "support/PathMaskingCases.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using orvantide::app::DiagnosticsFeed;
using orvantide::app::GuardedSteps;

namespace
{
// published is declared before feed because feed's callback writes to it.
struct DiagnosticsFeedTest : public ::testing::Test
{
    GuardedSteps steps;
    juce::StringArray published;
    DiagnosticsFeed feed{ steps, [this] (const juce::String& text) { published.add (text); } };
};
} // namespace

TEST_F (DiagnosticsFeedTest, TheTextHoldsTheFailuresTheLogAndTheSessionsInThatOrder)
{
    feed.appendRuntimeLog ("Live bridge listening on 127.0.0.1:47150");
    // Without failures or sessions, the text is the log alone, with no headings.
    EXPECT_EQ (feed.buildFailureDiagnostics(), "Live bridge listening on 127.0.0.1:47150");

    // The setters are called in a different order from the one in the text, so the order below
    // comes from the feed and not from the calls.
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
    feed.appendRuntimeLog ("\nopened /home/x/My File.wav size=12 rate=48000");

    EXPECT_EQ (feed.shownDiagnostics(), "\nopened [PATH_1] size=12 rate=48000");
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return ! published.isEmpty(); }, 2s));
    // Only the last entry is compared, as the number of publishes is not what this test is about.
    EXPECT_EQ (published[published.size() - 1], feed.shownDiagnostics());
    EXPECT_FALSE (published.joinIntoString ("|").contains ("/home/x"));
}

TEST_F (DiagnosticsFeedTest, AFloodOfAppendsOnTheMessageThreadIsPublishedAFewTimesShowingAll)
{
    // Each append used to sanitize and publish the whole text again.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < 2000; ++i)
    {
        feed.appendRuntimeLog ("\nLive bridge: request refused: Invalid JSON. " + juce::String (i));

        // Lets the loop run during the flood, so that publishes can fall due between the appends
        // and not just after the last one.
        if (i % 100 == 0)
            orvtest::runMessageLoopFor (20ms);
    }

    ASSERT_TRUE (orvtest::runMessageLoopUntil (
        [this] { return ! published.isEmpty() && published[published.size() - 1].endsWith (" 1999"); }, 5s));
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;
    // One publish at once and then at most one per interval. With an interval of 100 ms and 450 ms
    // elapsed, for instance, the limit would be 1 + 4 = 5, however many lines were added.
    EXPECT_LE (published.size(),
               1 + (int) (elapsedMs / orvantide::app::RuntimeLog::PublishSchedule::defaultIntervalMs));
    EXPECT_EQ (published[published.size() - 1], feed.shownDiagnostics());
}

TEST_F (DiagnosticsFeedTest, EachPieceIsSanitizedOnceAndTheShownTextKeepsItsTokensAndNames)
{
    // Tokens are the run's: a path seen again later keeps its number; a clip name that a later
    // line teaches is hidden in the earlier lines too.
    feed.appendRuntimeLog ("\nopened /home/x/a.wav");
    // At this point nothing marks "Lead Vox" as a clip name. The next line does, and the text
    // expected below hides it here as well.
    feed.appendRuntimeLog ("\nLead Vox was selected");
    feed.appendRuntimeLog ("\nGuide: Lead Vox on \"Vocals\" @ 1 beats, 2 beats long");
    feed.appendRuntimeLog ("\nopened /home/x/a.wav\nwrote C:\\Takes\\b.wav");
    feed.setAlignSessionSummary ("Guide: Lead Vox on \"Vocals\" @ 1 beats, 2 beats long");

    EXPECT_EQ (
        feed.shownDiagnostics(),
        "\nopened [PATH_1]\n[CLIP_1] was selected\nGuide: [CLIP_1] on \"[TRACK_1]\" @ 1 beats, 2 beats long"
        "\nopened [PATH_1]\nwrote [PATH_2]"
        "\n\nTELVA session:\nGuide: [CLIP_1] on \"[TRACK_1]\" @ 1 beats, 2 beats long");
    // Cleaning piece by piece must give the same as cleaning the whole raw text in one pass,
    // including the numbers of the tokens.
    EXPECT_EQ (orvantide::shared::sanitizeDiagnostics (feed.buildFailureDiagnostics()),
               feed.shownDiagnostics())
        << "the same text as one whole pass";
}

TEST_F (DiagnosticsFeedTest, TheShownTextIsBoundedAndStartsAtALine)
{
    for (int i = 0; i < 6000; ++i)
        feed.appendRuntimeLog ("\nline " + juce::String (i) + " of /home/x/" + juce::String (i)
                               + ".wav and some more words");

    const auto shown = feed.shownDiagnostics();
    EXPECT_LE (shown.length(), orvantide::app::ShownDiagnostics::maxCharacters);
    // Older lines are cut off at a line break, so the text does not begin in the middle of a line.
    EXPECT_TRUE (shown.startsWith ("\nline ")) << shown.substring (0, 40);
    EXPECT_TRUE (shown.endsWith ("\nline 5999 of [PATH_6000]"));
    EXPECT_FALSE (shown.contains ("/home/x"));
}

TEST_F (DiagnosticsFeedTest, AppendsFromWorkersLeadToFewPublishesThatShowEverything)
{
    // With no interval between publishes, a second one on its way would come with the posted calls.
    feed.getRuntimeLog().publishSchedule().intervalMs = 0;
    std::thread worker (
        [this]
        {
            for (int i = 0; i < 50; ++i)
                feed.appendRuntimeLog ("\nworker " + juce::String (i));
        });
    // All 50 lines are in the log before the loop runs, so the one publish can show them all.
    worker.join();

    ASSERT_TRUE (orvtest::runMessageLoopUntil ([this] { return ! published.isEmpty(); }, 2s));
    // Gives a second publish the chance to arrive; without this the count below could be checked
    // too early.
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_EQ (published.size(), 1);
    EXPECT_TRUE (published[0].endsWith ("\nworker 49"));
}

TEST_F (DiagnosticsFeedTest, NothingIsPublishedFromWorkersOnceShutdownBegan)
{
    std::thread worker ([this] { feed.appendRuntimeLog ("\nlate"); });
    worker.join();
    // The line was added before shutdown, but its publish had not run yet. Shutdown stops the
    // publish and leaves the log's own text as it is.
    steps.beginShutdown();

    // The first publish is due at once: it would come with the posted calls.
    ASSERT_TRUE (orvtest::runPostedMessages());
    EXPECT_TRUE (published.isEmpty());
    EXPECT_EQ (feed.getRuntimeLog().copyText(), "\nlate");
}

TEST_F (DiagnosticsFeedTest, AShownProblemIsWrittenOnceAndLeadsTheTroubleshootingText)
{
    juce::TemporaryFile folder;
    // The test does not create this folder or the one above it, so the failure log has to do so.
    const auto file = folder.getFile().getChildFile ("diagnostics").getChildFile ("failures.log");
    orvantide::messages::FailureLog::Settings settings;
    settings.file = file;
    settings.version = "1.2.0";
    feed.openFailureLog (settings);
    feed.appendRuntimeLog ("Orvantide started");

    // The same problem three times over gives a single entry in the file.
    for (int i = 0; i < 3; ++i)
        feed.appendFailure ("TELVA", "align-busy", "TELVA is busy.\r\nSession: forged", true);

    juce::StringArray lines;
    lines.addTokens (file.loadFileAsString(), "\n", {});
    // One entry and the empty piece after its line break. Splitting at "\n" leaves the "\r" on the
    // entry, which is why the text expected below ends with it.
    EXPECT_EQ (lines.size(), 2);
    // The line break inside the message became one space, so "Session: forged" stays within its
    // entry and cannot pass for a line of its own.
    EXPECT_TRUE (lines[0].endsWith (
        "  TELVA  version 1.2.0  editor   id align-busy  TELVA is busy. Session: forged\r"));

    const auto text = feed.shownDiagnostics();
    EXPECT_TRUE (text.startsWith ("Last failures, newest last:\n")) << text;
    // The summary of failures comes before the log, although the log line was added first.
    EXPECT_TRUE (text.endsWith ("TELVA is busy. Session: [SET_1]\nOrvantide started")) << text;
    EXPECT_FALSE (text.contains ("\nSession: forged"));
}

TEST_F (DiagnosticsFeedTest, TheShownTextAndTheFailureLogMaskEveryPathAsTheReportDoes)
{
    juce::TemporaryFile folder;
    const auto file = folder.getFile().getChildFile ("diagnostics").getChildFile ("failures.log");
    orvantide::messages::FailureLog::Settings settings;
    settings.file = file;
    feed.openFailureLog (settings);
    const auto& cases = orvtest::pathMaskingCases();

    for (const auto& c : cases)
    {
        const auto line = juce::String::fromUTF8 (c.line.c_str());
        // A new feed for each case, so that what one line teaches the sanitizer does not change
        // the result of the next.
        DiagnosticsFeed shown (steps, {});
        shown.appendRuntimeLog ("\n" + line);
        EXPECT_EQ (shown.shownDiagnostics().toStdString(), "\n" + c.sanitized) << c.name;

        // Tag and id are the same each time and only the text differs. Every case still gets an
        // entry, so entries are not dropped for sharing an id.
        feed.appendFailure ("TELVA", "path-case", line, true);
    }

    juce::StringArray lines;
    lines.addTokens (file.loadFileAsString(), "\n", {});
    lines.removeEmptyStrings();
    // Checked first, because the loop below pairs entries and cases by position.
    ASSERT_EQ (lines.size(), (int) cases.size());

    // The file is compared with c.masked and the shown text above with c.sanitized: the two
    // outputs have separate expected forms of the same line.
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_TRUE (lines[(int) i].endsWith (
            juce::String::fromUTF8 (("  id path-case  " + cases[i].masked + "\r").c_str())))
            << cases[i].name << ": " << lines[(int) i];
}
