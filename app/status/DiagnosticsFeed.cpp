/*
 * Keeps the troubleshooting text in two forms that change together: the raw runtime log with its
 * raw summaries, and the sanitized copy in `shown`. A change is made to both under the runtime
 * log's lock; once that lock is released, a publish is asked for, which runs later on the message
 * thread and hands over the sanitized copy. A recorded failure comes in through the last-failures
 * summary, while the clip-import log stands apart and is not part of the shown text.
 */
#include "app/status/DiagnosticsFeed.h"

namespace orvantide::app
{
DiagnosticsFeed::DiagnosticsFeed (const GuardedSteps& stepsToUse, Publisher publisherToUse)
    : steps (stepsToUse)
    , publisher (std::move (publisherToUse))
{
}

// A posted publish holds its own share of feedAlive, so the flag can still be read when the feed
// is gone.
DiagnosticsFeed::~DiagnosticsFeed() { feedAlive->store (false); }

void DiagnosticsFeed::appendRuntimeLog (const juce::String& text)
{
    {
        // One lock for both, so that the shown text holds the pieces in the log's order.
        const juce::ScopedLock guard (runtimeLog.getLock());
        // append() takes this same lock again, which juce::CriticalSection allows on one thread.
        runtimeLog.append (text);
        shown.appendLogPiece (text);

        // The restart reads the raw log and summaries, so it has to happen while the lock still
        // keeps them in step with `shown`.
        if (shown.needsRestart())
            shown.restart (
                runtimeLog.textWhileLocked(), lastFailuresSummary, alignSessionSummary, editSessionSummary);
    }

    publishDiagnosticsSoon();
}

void DiagnosticsFeed::publishDiagnosticsSoon()
{
    // Both callbacks capture `this`; publishWhenDue() reads feedAlive before it calls either.
    publishSoon (
        runtimeLog.publishSchedule(),
        feedAlive,
        [this] { return ! steps.isAlive() || steps.isShuttingDown(); },
        [this] { publishDiagnosticsNow(); });
}

void DiagnosticsFeed::publishDiagnosticsNow()
{
    if (publisher)
        publisher (shownDiagnostics());
}

juce::String DiagnosticsFeed::shownDiagnostics() const { return shown.text(); }

// Builds the raw text, without sanitizing, in the same layout as ShownDiagnostics::text().
juce::String DiagnosticsFeed::buildFailureDiagnostics() const
{
    const juce::ScopedLock guard (runtimeLog.getLock());

    juce::String text;
    if (lastFailuresSummary.isNotEmpty())
        text << "Last failures, newest last:\n" << lastFailuresSummary << "\n";
    text << runtimeLog.textWhileLocked();

    if (alignSessionSummary.isNotEmpty())
        text << "\n\nTELVA session:\n" << alignSessionSummary;
    if (editSessionSummary.isNotEmpty())
        text << "\n\nKIVO session:\n" << editSessionSummary;

    return text;
}

void DiagnosticsFeed::openFailureLog (orvantide::messages::FailureLog::Settings settings)
{
    failureLog = std::make_unique<orvantide::messages::FailureLog> (std::move (settings));
}

void DiagnosticsFeed::appendFailure (const juce::String& product,
                                     const juce::String& code,
                                     const juce::String& text,
                                     bool inCatalogue)
{
    // No null test is needed: the member starts with a default-settings log, and openFailureLog()
    // only puts another in its place.
    if (failureLog->append (product, code, text, inCatalogue))
        setLastFailuresSummary (failureLog->recentFailures());
}

void DiagnosticsFeed::openClipImportLog (const juce::File& dataRoot)
{
    clipImportLog = std::make_unique<orvantide::messages::DiagnosticsTextLog> (
        dataRoot.getChildFile ("diagnostics").getChildFile ("clip-import.log"),
        orvantide::messages::DiagnosticsTextLog::LineEnd::crlf);
}

void DiagnosticsFeed::appendClipImportLog (const juce::String& text)
{
    if (clipImportLog != nullptr)
        clipImportLog->append (text);
}

void DiagnosticsFeed::setLastFailuresSummary (const juce::String& text)
{
    replaceSummary (lastFailuresSummary, ShownDiagnostics::Summary::lastFailures, text);
}
void DiagnosticsFeed::setAlignSessionSummary (const juce::String& text)
{
    replaceSummary (alignSessionSummary, ShownDiagnostics::Summary::alignSession, text);
}
void DiagnosticsFeed::setEditSessionSummary (const juce::String& text)
{
    replaceSummary (editSessionSummary, ShownDiagnostics::Summary::editSession, text);
}

void DiagnosticsFeed::replaceSummary (juce::String& summary,
                                      ShownDiagnostics::Summary which,
                                      const juce::String& text)
{
    {
        const juce::ScopedLock guard (runtimeLog.getLock());

        // The summaries are rebuilt on every refresh (each ping among them): only a change is
        // worth sanitizing and publishing.
        if (summary == text)
            return;

        // Lock order: the runtime log's lock first, then the one inside ShownDiagnostics. New code
        // that takes both must keep to it.
        summary = text;
        shown.setSummary (which, text);
    }

    publishDiagnosticsSoon();
}
} // namespace orvantide::app
