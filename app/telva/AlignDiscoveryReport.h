#pragma once

#include "align/AlignmentEngineAdapter.h"
#include "live/LiveBridgeServer.h"
#include "messages/StatusBoard.h"
#include "plugins/IPluginDiscovery.h"
#include "records/SessionStore.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>

namespace orvantide::app
{
/** The observation lines of the TELVA discovery report: the store's folders, the counts, and
    one entry per record of the last run, each line ending in "\r\n"; then the deferred ARA
    factory note. */
juce::String describeDiscoveryObservations (const juce::String& folderSummary,
                                            const plugins::IPluginDiscovery& discovery);

/** What the report says, and the bridge is told, when no aligner can be chosen. */
struct MissingAlignerReport
{
    juce::String text, title, hint;
    juce::String statusId, statusVersion, failure;
    int state = 1;         // an plugins::IntegrationState value
    int compatibility = 0; // an plugins::IntegrationCompatibility value
};

MissingAlignerReport describeMissingAligner (const std::vector<plugins::IntegrationRecord>& statuses);

/** After each discovery pass, on the message thread: the data root gets its folders and
    "helper-app.txt" (the program's full path, for the device in Live), the TELVA integration is
    settled for new sessions, and the TELVA discovery report is added to the runtime log (earlier
    lines are kept). */
struct AlignDiscoveryReport
{
    const records::SessionStore& store;
    plugins::IPluginDiscovery& discovery;
    live::LiveBridgeServer& bridge;
    orvantide::messages::StatusBoard& statusBoard;
    std::function<void (const juce::String&)> appendReport;
    juce::File programFile;

    std::optional<plugins::IntegrationRecord> chosen;
    orvantide::align::AlignmentEngineAdapter* adapter = nullptr;
    bool alignWorkHeld = false; // a Guide and Dub session, the aligner's window or a busy gate
    bool liveConnected = false;

    void publish();

private:
    void reportChosen (juce::String& report, const plugins::IntegrationRecord& record);
};
} // namespace orvantide::app
