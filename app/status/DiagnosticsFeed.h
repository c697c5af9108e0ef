#pragma once

#include "app/GuardedSteps.h"
#include "app/status/RuntimeLog.h"
#include "app/status/ShownDiagnostics.h"
#include "messages/DiagnosticsTextLog.h"
#include "messages/FailureLog.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>

namespace orvantide::app
{
/** The troubleshooting text of the main program: the runtime log, the summaries shown with
    it (the last failures and the TELVA and KIVO sessions), and its publishing to whoever
    shows it. What is shown went through the privacy sanitizer once, piece by piece, as it was
    added (ShownDiagnostics); publishing comes soon after a change, a few times a second at
    most, however often the log grows (publishSoon). Appending works from any thread;
    publishing happens on the message thread. */
class DiagnosticsFeed final
{
public:
    /** Where the shown text goes (the log window and the main view). [message thread] */
    using Publisher = std::function<void (const juce::String& shownText)>;

    DiagnosticsFeed (const GuardedSteps& steps, Publisher publisher);

    /** A publish still on its way does nothing. */
    ~DiagnosticsFeed();

    /** Appends a piece to the runtime log (bounded, see RuntimeLog) and publishes the
        change. [any thread] */
    void appendRuntimeLog (const juce::String& text);

    /** Brings the shown text up to date soon (publishSoon: at most every 250 ms); nothing is
        published once shutdown has begun. [any thread] */
    void publishDiagnosticsSoon();

    /** Hands the shown text to the publisher at once. [message thread] */
    void publishDiagnosticsNow();

    /** Under the runtime log's lock: the last failures (when there are some), the runtime
        log and the TELVA and KIVO session summaries (when not empty). [any thread] */
    juce::String buildFailureDiagnostics() const;

    /** The failure diagnostics as they may be shown or copied: sanitized, as each of its
        pieces was when it was added. [any thread] */
    juce::String shownDiagnostics() const;

    /** Where the shown problems are recorded from now on (FailureLog); until then they are
        kept in memory only. [message thread, before any problem is shown] */
    void openFailureLog (orvantide::messages::FailureLog::Settings settings);

    /** Records a problem a panel showed (FailureLog::append) and publishes the last failures
        with the log when it was written. [any thread] */
    void appendFailure (const juce::String& product,
                        const juce::String& code,
                        const juce::String& text,
                        bool inCatalogue);

    /** Where clip imports are logged from now on: "diagnostics/clip-import.log" in the data
        root, lines ending in CR LF; until then nothing is written. [message thread, at start] */
    void openClipImportLog (const juce::File& dataRoot);

    /** One time-stamped line in the clip-import log. [any thread] */
    void appendClipImportLog (const juce::String& text);

    /** Replaces a summary shown with the log and publishes the change. [any thread] */
    void setLastFailuresSummary (const juce::String& text);
    void setAlignSessionSummary (const juce::String& text);
    void setEditSessionSummary (const juce::String& text);

    RuntimeLog& getRuntimeLog() { return runtimeLog; }
    const RuntimeLog& getRuntimeLog() const { return runtimeLog; }

private:
    void replaceSummary (juce::String& summary, ShownDiagnostics::Summary which, const juce::String& text);

    const GuardedSteps& steps;
    Publisher publisher;
    RuntimeLog runtimeLog;
    ShownDiagnostics shown;
    /** Guards the publishes still on their way. */
    std::shared_ptr<std::atomic<bool>> feedAlive = std::make_shared<std::atomic<bool>> (true);
    std::unique_ptr<orvantide::messages::FailureLog> failureLog =
        std::make_unique<orvantide::messages::FailureLog> (orvantide::messages::FailureLog::Settings{});

    std::unique_ptr<orvantide::messages::DiagnosticsTextLog> clipImportLog;

    // Read and written under the runtime log's lock.
    juce::String lastFailuresSummary, alignSessionSummary, editSessionSummary;

    JUCE_DECLARE_NON_COPYABLE (DiagnosticsFeed)
};
} // namespace orvantide::app
