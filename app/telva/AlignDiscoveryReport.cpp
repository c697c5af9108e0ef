/*
 * Turns the result of a plug-in discovery pass into log text, a status board entry and bridge
 * state. publish() prepares the data root and starts one report string, which both outcomes
 * extend. With a chosen record it hands over to reportChosen(), which may select the integration
 * in the adapter. Without one, describeMissingAligner() derives the wording from the status
 * records. Either way the report goes to appendReport once per pass, at the point where the
 * outcome is settled.
 */
#include "app/telva/AlignDiscoveryReport.h"

#include "records/FileReplacement.h"

using namespace orvantide::live;
using namespace orvantide::plugins;
using namespace orvantide::records;

namespace orvantide::app
{
namespace
{
    // Used both to filter the status records and to read or save the default, so the two stay
    // about the same product.
    constexpr std::uint8_t alignProduct = 0;
    const juce::String crlf ("\r\n");
} // namespace

juce::String describeDiscoveryObservations (const juce::String& folderSummary,
                                            const IPluginDiscovery& discovery)
{
    const auto records = discovery.discoveredIntegrations();
    int araCapable = 0;
    for (const auto& record : records)
        araCapable += record.araCapable ? 1 : 0;

    juce::String report;
    report << folderSummary << crlf << crlf;
    report << "Explicit integration observations: " << (int) records.size() << crlf;
    report << "ARA-capable observations: " << araCapable << crlf;
    report << "Discovery: " << (discovery.usedCache() ? "versioned cache hit" : "bounded scan")
           << "  generation " << juce::String ((juce::int64) discovery.generation()) << crlf;

    for (const auto& record : records)
    {
        // The blank prefix is as wide as "[ARA] ", which keeps the names in one column.
        report << (record.araCapable ? "[ARA] " : "      ")
               << (record.name.isNotEmpty() ? record.name : juce::String ("Unknown candidate"));
        if (record.manufacturer.isNotEmpty())
            report << "  (" << record.manufacturer << ")";
        report << "  state=" << integrationStatusName (record.state) << "  id=" << record.integrationId
               << crlf;
        report << "       " << record.path << crlf;
    }

    report << crlf << "--- ARA factory ---" << crlf
           << "Deferred until a complete Guide and Dub session requires the selected integration.\n";
    return report;
}

// With an empty list or no match, the state is notDetected, the id, version and failure stay
// empty, and the default case supplies the wording.
MissingAlignerReport describeMissingAligner (const std::vector<IntegrationRecord>& statuses)
{
    const IntegrationRecord* found = nullptr;
    // The first match wins, so the order of the statuses decides which record is reported. The
    // test compares enum values as integers and so depends on where notDetected stands in
    // IntegrationState: a state placed before it would be passed over here.
    for (const auto& record : statuses)
        if (record.product == alignProduct && (int) record.state > (int) IntegrationState::notDetected)
        {
            found = &record;
            break;
        }

    MissingAlignerReport outcome;
    const auto state = found != nullptr ? found->state : IntegrationState::notDetected;

    if (found != nullptr)
    {
        outcome.statusId = found->integrationId;
        // For an unsupported version the text must name what is installed, not what is qualified.
        // With a qualified version "2" and a description version "1", unsupportedVersion yields
        // "1" while loadFailed yields "2". An empty qualified version also falls back to the
        // description.
        outcome.statusVersion =
            found->qualifiedVersion.isNotEmpty() && state != IntegrationState::unsupportedVersion
                ? found->qualifiedVersion
                : found->description.version;
        outcome.failure = found->failure;
    }

    outcome.state = (int) state;
    outcome.compatibility = state == IntegrationState::notDetected ? 0 : 3;

    // The cases read statusVersion and failure, so both have to be filled before this point.
    switch (state)
    {
        case IntegrationState::unsupportedVersion:
            outcome.text =
                "A VocAlign installation was detected, but version " + outcome.statusVersion
                + " is not qualified for this build.\nUse a recorded qualified version or see Plugins "
                  "for recovery details.";
            outcome.title = "VocAlign version is not supported";
            outcome.hint = "This VocAlign version has not been tested with Orvantide. Install a qualified "
                           "version, then press Rescan plugins.";
            break;
        case IntegrationState::loadFailed:
            outcome.text = "The selected VocAlign candidate could not be loaded.\nPress Rescan plugins after "
                           "checking the installation.";
            outcome.title = "VocAlign could not be loaded";
            outcome.hint = "VocAlign was found but could not be started. Check the installation, then press "
                           "Rescan plugins.";
            break;
        case IntegrationState::detectedUnqualified:
            outcome.text =
                "An ARA candidate was detected but is not in the explicit P05 catalog.\n" + outcome.failure;
            outcome.title = "The detected ARA integration is not qualified";
            outcome.hint = "Install a qualified VocAlign edition, then press Rescan plugins.";
            break;
        // Takes notDetected and also any state without a case of its own, so a new
        // IntegrationState value is reported as not found until it gets a case.
        default:
            outcome.text =
                "No qualified VocAlign (ARA) VST3 was found.\nInstall VocAlign under the standard VST3 "
                "location or use Change location in Plugins.";
            outcome.title = "VocAlign was not found";
            outcome.hint =
                "Orvantide needs a qualified VocAlign VST3. Install it, then press Rescan plugins.";
            break;
    }

    outcome.text << crlf
                 << "Unrelated VST3 bundles are not scanned because arbitrary plugin loading is unsafe.";
    return outcome;
}

void AlignDiscoveryReport::publish()
{
    store.createFolders();
    replaceFileText (store.root().getChildFile ("helper-app.txt"), programFile.getFullPathName());

    // The "starting" status is held back only when the adapter has an integration and alignment
    // work is under way, so a rescan does not disturb the status of a session in use.
    if (adapter == nullptr || ! adapter->hasIntegration() || ! alignWorkHeld)
    {
        // An established Live connection must not fall back to "starting" because of a scan.
        if (! liveConnected)
            bridge.setRuntimeConnection (RuntimeConnection::starting);
        bridge.setAlignIntegrationStatus ({}, {}, 0, false, "TELVA integration scan is starting.");
    }

    auto report = describeDiscoveryObservations (store.describeFolders(), discovery);

    if (chosen.has_value())
    {
        reportChosen (report, *chosen);
        return;
    }

    const auto missing = describeMissingAligner (discovery.integrationStatuses());
    report << missing.text;
    appendReport (report);
    statusBoard.setAlignerProblem (missing.title, missing.hint);

    // A saved default is passed on even though nothing could be chosen in this pass, and it is not
    // overwritten. The fixed id stands in only when none is saved.
    const auto savedDefault = discovery.productDefault (alignProduct);
    bridge.setPreferredIntegration (alignProduct,
                                    savedDefault.isNotEmpty()
                                        ? savedDefault
                                        : juce::String ("integration.synchroarts.vocalign-pro.vst3"));
    bridge.setAlignIntegrationStatus (
        missing.statusId, missing.statusId, missing.state, false, missing.failure);
}

// The checks run from least to most intrusive, and each early return comes before the saved
// default is touched. A preserved session, an absent adapter or a rejected record therefore cannot
// change which integration is remembered.
void AlignDiscoveryReport::reportChosen (juce::String& report, const IntegrationRecord& record)
{
    const bool builtIn = record.integrationId == "orvantide.engine.align";

    // Compares plug-in identifiers, so a rescan that finds the plug-in already in use goes on to
    // select it again, while a different one leaves the active session alone.
    if (alignWorkHeld && adapter != nullptr && ! builtIn
        && adapter->pluginIdentifier() != record.description.fileOrIdentifier)
    {
        report << "\nA scan found a different qualified default, but the active TELVA session was preserved.";
        appendReport (report);
        return;
    }

    // After this check the adapter is non-null for every record that is not built in, which the
    // dereferences below rely on.
    if (adapter == nullptr && ! builtIn)
    {
        report << "\nTELVA engine adapter is unavailable.";
        appendReport (report);
        statusBoard.setAlignerProblem ("TELVA engine is unavailable",
                                       "Restart Orvantide, then try Align again.");
        return;
    }

    // The built-in engine needs no plug-in: its record is its own status.
    juce::String statusId = record.integrationId, statusVersion = record.qualifiedVersion;
    int state = (int) record.state;
    bool ready = record.compatibility == IntegrationCompatibility::compatible;

    if (! builtIn)
    {
        juce::String message;
        if (! adapter->selectIntegration (record, message))
        {
            report << "\nThe selected integration was rejected by the TELVA adapter: " << message;
            appendReport (report);
            statusBoard.setAlignerProblem ("The selected TELVA integration is not ready", message);
            bridge.setAlignIntegrationStatus ({}, {}, (int) IntegrationState::loadFailed, false, message);
            return;
        }

        // Read after the selection succeeded: the adapter's own identity then replaces the id,
        // version, state and readiness taken from the record.
        const auto& identity = adapter->identity();
        statusId = juce::String (identity.integrationId);
        statusVersion = juce::String (identity.qualifiedVersion);
        state = identity.state;
        ready = identity.compatibility == (std::uint8_t) IntegrationCompatibility::compatible;
    }

    report << "Trying: " << record.name << crlf << "Identity: " << statusId << "  version=" << statusVersion
           << crlf << "Factory/document/instance: deferred until Guide + Dub.";

    // Only an existing default that differs is replaced. If "a" is saved and "b" was settled, "b"
    // is reported and saved; if nothing is saved, nothing is written. A failed save adds a line to
    // the report and does not stop the pass.
    const auto savedDefault = discovery.productDefault (alignProduct);
    if (savedDefault.isNotEmpty() && savedDefault != statusId)
    {
        report << crlf << "Saved TELVA default was unavailable; using the qualified fallback " << statusId
               << " for new sessions.";
        juce::String error;
        if (! discovery.setProductDefault (alignProduct, statusId, error))
            report << crlf << "Could not persist the fallback default: " << error;
    }

    appendReport (report);
    statusBoard.setAlignerProblem ({}, {});
    // Read again because the fallback may just have been saved. The bridge gets the default as it
    // now stands, or the settled id when there is none.
    const auto nowDefault = discovery.productDefault (alignProduct);
    bridge.setPreferredIntegration (alignProduct, nowDefault.isNotEmpty() ? nowDefault : statusId);
    bridge.setAlignIntegrationStatus (statusId, record.name, state, ready, {});
}
} // namespace orvantide::app
