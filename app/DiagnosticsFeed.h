#pragma once

#include "app/GuardedSteps.h"
#include "app/RuntimeLog.h"
#include "messages/DiagnosticsTextLog.h"
#include "messages/FailureLog.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace orvantide::app
{
/** The troubleshooting text of the main program: the runtime log, the summaries shown with
    it (the last failures and the TELVA and KIVO sessions), and its publishing to whoever
    shows it, soon after each change and always through the privacy sanitizer. Appending
    works from any thread; publishing happens on the message thread. */
class DiagnosticsFeed final
{
public:
    /** Where the shown text goes (the log window and the main view). [message thread] */
    using Publisher = std::function<void (const juce::String& shownText)>;

    DiagnosticsFeed (const GuardedSteps& steps, Publisher publisher);

    /** Appends a piece to the runtime log (bounded, see RuntimeLog) and publishes the
        change. [any thread] */
    void appendRuntimeLog (const juce::String& text);

    /** Brings the shown text up to date: at once on the message thread; from other threads
        through at most one pending posted publish. [any thread] */
    void publishDiagnosticsSoon();

    /** Hands the shown text to the publisher. [message thread] */
    void publishDiagnosticsNow();

    /** Under the runtime log's lock: the last failures (when there are some), the runtime
        log and the TELVA and KIVO session summaries (when not empty). [any thread] */
    juce::String buildFailureDiagnostics() const;

    /** The failure diagnostics as they may be shown or copied: through the privacy
        sanitizer. [any thread] */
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
    void replaceSummary (juce::String& summary, const juce::String& text);

    const GuardedSteps& steps;
    Publisher publisher;
    RuntimeLog runtimeLog;
    std::unique_ptr<orvantide::messages::FailureLog> failureLog =
        std::make_unique<orvantide::messages::FailureLog> (orvantide::messages::FailureLog::Settings{});

    std::unique_ptr<orvantide::messages::DiagnosticsTextLog> clipImportLog;

    // Read and written under the runtime log's lock.
    juce::String lastFailuresSummary, alignSessionSummary, editSessionSummary;

    JUCE_DECLARE_NON_COPYABLE (DiagnosticsFeed)
};
} // namespace orvantide::app
