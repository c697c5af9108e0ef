/*
 * Turns what the bridge, the status board and the window's owner know into view models, and hands
 * them to the main view, the troubleshooting text and Live's side. updateLiveConnectionStatus is
 * the full refresh: it stores the base TELVA model and the session's clip flags and names, then
 * runs the TELVA, KIVO and setup refreshes in that order. A TELVA refresh on its own builds on a
 * copy of that stored model, so it shows the session as of the last full refresh, but with the
 * owner's facts fetched anew. Pings are compared with what was last taken and reach the full
 * refresh only when something differs.
 */
#include "app/status/StatusPages.h"

#include "app/SettingsFolder.h"

#include "messages/FormatMessage.h"
#include "messages/ScriptMessages.h"
#include "shared/LogLineText.h"
#include "shared/ProductVersion.h"
#include "ui/ActivityModels.h"
#include "ui/OverviewStatus.h"
#include "ui/PluginTexts.h"
#include "ui/SetupChecklist.h"

using namespace orvantide::live;
using namespace orvantide::messages;
using namespace orvantide::plugins;
using namespace orvantide::shared;

namespace orvantide::app
{
namespace
{
    // Printed by runtimeFacts; nothing else in this code reads it.
    constexpr int bridgeProtocolVersion = 1;

    // TELVA (product 0) is judged more loosely than KIVO: a record in state unsupportedVersion
    // counts when its product is 0 and is passed over when its product is 1.
    bool isUsable (const IntegrationRecord& record)
    {
        return record.state == IntegrationState::supported || record.state == IntegrationState::ready
               || (record.product == 0 && record.state == IntegrationState::unsupportedVersion);
    }

    // Replaces an empty text only; one made of blanks stays as it is.
    juce::String orUnknown (const juce::String& text)
    {
        return text.isNotEmpty() ? text : juce::String ("Unknown");
    }

    /** The marker's one line: local time with milliseconds and the offset from UTC. A marker
        that cannot be written is not reported; the state in memory is set all the same. */
    void writeMarker (const juce::File& file)
    {
        // The folder comes first, because the text cannot be written into one that does not exist.
        createFolderBesideOtherThreads (file.getParentDirectory());
        file.replaceWithText (juce::Time::getCurrentTime().toISO8601 (true), false, false, nullptr);
    }
} // namespace

StatusPages::StatusPages (orvantide::messages::StatusBoard& boardToUse,
                          LiveLink& linkToUse,
                          DiagnosticsFeed& diagnosticsToUse,
                          StatusPagesView& viewToUse,
                          Owner& ownerToUse,
                          juce::File folder)
    : board (boardToUse)
    , link (linkToUse)
    , diagnostics (diagnosticsToUse)
    , view (viewToUse)
    , owner (ownerToUse)
    , settingsFolder (std::move (folder))
{
    // The marker's existence is all that counts; its text is not read back. The file is looked at
    // once, so removing it while the program runs does not reset the flag.
    setupDone = settingsFolder.getChildFile (setupDoneFileName).exists();
}

//==============================================================================
ui::IntegrationSnapshot StatusPages::describeIntegrations() { return snapshotOf (owner.windowFacts()); }

// Takes the facts as an argument so that a refresh which also needs them for itself asks the owner
// once, and both halves of the page describe the same moment.
ui::IntegrationSnapshot StatusPages::snapshotOf (const WindowFacts& facts) const
{
    ui::IntegrationSnapshot s;
    s.deviceConnected = board.isLiveConnected();
    s.liveOpen = facts.liveRunning;
    // Offers to start Live only when there is something to start: with Live already running, or
    // its device connected, this stays false even if Live is registered for sets.
    s.liveLaunchable = ! s.deviceConnected && ! s.liveOpen && facts.liveRegisteredForSets;

    s.bridgeInstalled = facts.editBridgeInstalled;
    s.unfinishedCount = facts.unfinishedChanges;
    s.bridgeFileFound = facts.bridgeBundleFound;
    s.bridgeOutdated = facts.bridgeNeedsUpdate;
    s.setupDone = setupDone;

    auto& bridge = link.bridge();
    // Without a connection a default LiveInfo stands in, so no version, age or Bridge count that
    // the bridge may still hold gets into the snapshot.
    const auto info = s.deviceConnected ? bridge.liveInfo() : LiveBridgeServer::LiveInfo{};
    s.liveVersion = s.deviceConnected ? info.liveVersion : juce::String();
    s.liveTooOld = s.deviceConnected && info.liveTooOld;
    // The owner's word is enough even without a connection; the count of Bridges in the set is a
    // second source that needs one.
    s.bridgeOnTrack = facts.bridgeHeard || (s.deviceConnected && info.editBridgesInSet > 0);

    s.scriptSlotState = scriptStateName (facts.script.state);
    s.scriptInTwoSlots = facts.script.extraSlot;
    s.scriptSlotNumber = facts.script.slot;
    s.scriptCanAddBridge = facts.script.state == orvantide::live::scriptConnected && facts.panelsAddBridges;
    // A device that has not told its version yet is not taken for another one.
    const auto deviceVersion = s.deviceConnected ? bridge.deviceVersion() : juce::String();
    // The texts are compared exactly, so any difference counts, older or newer: "1.2" and "1.2.0"
    // would be a mismatch.
    s.deviceVersionMismatch =
        deviceVersion.isNotEmpty() && deviceVersion != juce::String (orvantide::shared::productVersion);

    // The first usable record of each product wins, in discovery's order. With two usable TELVA
    // records the second changes nothing, and an unusable one ahead of them does not take the
    // place.
    for (const auto& record : facts.integrations)
    {
        if (! isUsable (record))
            continue;

        if (record.product == 0 && ! s.alignSupported)
        {
            s.alignSupported = true;
            s.alignPluginName = record.name;
        }
        else if (record.product == 1 && ! s.editSupported)
        {
            s.editSupported = true;
            s.editPluginName = record.name;
        }
    }

    const auto alignerProblem = board.getAlignerProblemTitle();
    if (alignerProblem.isNotEmpty())
    {
        // alignSupported keeps what the loop found, so an aligner can be supported and have a load
        // problem at the same time.
        s.alignProblem = ui::pluginLoadFailureText (alignerProblem);
        // The problem's title overrules the name from the loop, so that the name and the problem
        // text speak of the same plug-in.
        if (alignerProblem.containsIgnoreCase ("VocAlign"))
            s.alignPluginName = "VocAlign";
    }

    return s;
}

//==============================================================================
void StatusPages::refreshSetupStatus()
{
    auto snapshot = describeIntegrations();

    // The flag only goes from false to true here. A step that later becomes undone does not take
    // it back, and the marker and the log line are written once.
    if (! setupDone && ui::isSetupComplete (snapshot))
    {
        // The snapshot was taken before the flag changed, so it is set in both; otherwise the
        // overview built below would still show the setup as unfinished until the next refresh.
        setupDone = snapshot.setupDone = true;
        writeMarker (settingsFolder.getChildFile (setupDoneFileName));
        diagnostics.appendRuntimeLog ("\n[Setup] Every setup step is done.");
    }

    view.setOverview (ui::buildOverviewModel (snapshot));

    link.pushNextSteps (ui::nextStepActionLabel (snapshot, ui::Product::align),
                        ui::nextStepActionLabel (snapshot, ui::Product::edit));

    auto model = ui::buildDiagnosticsModel (snapshot, link.bridge().runtimeStatus().leaseActive);
    model.technicalText = runtimeFacts();
    view.setProblems (model);

    board.publishMenuStatus();
}

juce::String StatusPages::runtimeFacts() const
{
    // One reading serves all the lines, so the lifecycle id, the revision and the lease belong
    // together.
    const auto status = link.bridge().runtimeStatus();
    return "Platform " + juce::String (orvantide::shared::productVersion) + "\nProtocol "
           + juce::String (bridgeProtocolVersion) + "\nRuntime lifecycle "
           + juce::String (status.runtimeLifecycleId) + "\nState revision " + juce::String (status.revision)
           + "\nDevice " + (status.leaseActive ? "claimed" : "waiting");
}

//==============================================================================
void StatusPages::refreshAlignActivity()
{
    const auto facts = owner.windowFacts();
    const auto snapshot = snapshotOf (facts);

    ui::AlignSessionSummary input;
    input.guideSet = sessionHasGuide;
    input.dubAdded = sessionHasDub;
    input.activityText = board.getActivityText();
    input.applied = facts.alignApplied;
    input.reverted = facts.alignReverted;
    input.recoveryUncertain = facts.alignRecoveryUncertain;

    // Works on a copy: the stored model stays the bare base from the last connection update, and
    // repeated refreshes do not pile up what the builder adds.
    auto model = alignActivity;
    ui::buildAlignActivityModel (model, snapshot, input);

    // The aligner's short name, as the TELVA panel's "Show" button gives it.
    const auto aligner = alignIntegrationDisplayName (facts.alignIntegrationId, facts.integrations);
    // The name is cut at its first space: "Alpha Tune 5" gives "Show Alpha", and a name without a
    // space is used whole. An empty label means there is no editor to offer.
    model.alignerEditorLabel = facts.alignerEditorOffered && aligner.isNotEmpty()
                                   ? "Show " + aligner.upToFirstOccurrenceOf (" ", false, false)
                                   : juce::String();

    // The clips chosen count as the page's rows: another Guide is another state.
    const std::vector<HoldRow> clipRows{ { "Guide", guideName, sessionHasGuide ? 1 : 0 },
                                         { "Dub", dubName, sessionHasDub ? 1 : 0 } };
    // The signature reads the steps, the attention flag and the headline, so it must be made after
    // the builder has filled them in. With a Guide "Lead" and no Dub it begins
    // "Guide|Lead|1;Dub||0;".
    showProblem (false, model, describeHoldState (model, clipRows));
    view.setAlignActivity (model);
}

void StatusPages::refreshEditActivity()
{
    const auto facts = owner.windowFacts();
    const auto snapshot = snapshotOf (facts);
    const auto& session = facts.edit;

    ui::EditSessionSummary input;
    ui::ActivityModel model;

    // Without an open session the input keeps its defaults, and the builder gets a model that
    // holds only a note.
    if (session.open)
    {
        input.editing = true;
        input.clipName = session.clipName;
        input.editorName = alignIntegrationDisplayName (session.editorIntegrationId, facts.integrations);
        input.bridgeConnected = session.allBridgesConnected;
        input.bridgeReleaseDiffers = session.bridgeNeedsUpdate;
        input.applied = session.committed;
        input.reverted = session.reverted;
        input.unfinishedForClip = session.unfinishedRecord;

        // These fields are set before buildEditActivityModel runs, which receives the model with
        // them already in place.
        model.note = session.lastActionMessage;
        model.pluginName = input.editorName;
        model.pluginVersion = session.editorVersion;
        model.engaged = session.engaged;
        model.sessionReady = true;
        model.clipSummary =
            "Track: " + orUnknown (session.trackName) + "\nClip: " + orUnknown (session.clipName);

        // The session id and the editor's words come from outside: each stays on its line.
        diagnostics.setEditSessionSummary (
            "Integration: " + singleLineForLog (session.editorIntegrationId) + " "
            + singleLineForLog (session.editorVersion) + "\nSession: " + singleLineForLog (session.sessionId)
            + "\nBridge: " + (session.allBridgesConnected ? "connected" : "missing / dry")
            + "\nState: " + (session.engaged ? "engaged" : "dry"));
        // Gets the names as they are, without the "Unknown" of the summary above, because an empty
        // clip name has a meaning of its own to the view: it clears the row.
        view.setEditClipRow (session.clipName, session.trackName, session.lengthSeconds);
    }
    else
    {
        // This branch clears the clip row but leaves the session summary in the troubleshooting
        // text as it was.
        model.note = "Not editing";
        view.setEditClipRow ({}, {}, 0.0);
    }

    ui::buildEditActivityModel (model, snapshot, input);
    showProblem (true, model, describeHoldState (model));
    view.setEditActivity (model);
}

// Asks the board which problem belongs on the page (edit true is KIVO, false TELVA), giving it the
// signature of the state now shown. The time is forced to 0 when there is no text, so no time
// appears without a problem.
void StatusPages::showProblem (bool edit, ui::ActivityModel& model, const juce::String& signature)
{
    const auto problem = board.problemToShow (edit, signature);
    model.lastProblem = problem.text;
    model.lastProblemTime = problem.text.isNotEmpty() ? problem.timeMs : 0;
}

//==============================================================================
void StatusPages::showLiveConnection()
{
    // The flag must be set first, since the update reads it back from the board for the connection
    // line, the stage and the snapshot.
    board.setLiveConnected (link.isLiveSeen());
    updateLiveConnectionStatus();
}

void StatusPages::showLivePing()
{
    // Set before the comparison, because pingFacts takes the flag from the board; the first ping
    // after a loss therefore shows up as a difference.
    board.setLiveConnected (link.isLiveSeen());

    // Before the first full update there is nothing stored, which equals no facts, so the first
    // ping always goes through.
    if (shownPingFacts == pingFacts())
        return;

    updateLiveConnectionStatus();
}

// The list that decides whether a ping refreshes the pages. A new value that pages take from a
// ping has to be added here and to PingFacts, or its change goes unnoticed until something else
// differs.
StatusPages::PingFacts StatusPages::pingFacts() const
{
    auto& bridge = link.bridge();
    const auto live = bridge.liveInfo();
    const auto status = bridge.runtimeStatus();

    PingFacts facts;
    facts.connected = board.isLiveConnected();
    facts.liveVersion = live.liveVersion;
    facts.liveTooOld = live.liveTooOld;
    facts.editBridgesInSet = live.editBridgesInSet;
    facts.deviceVersion = bridge.deviceVersion();
    facts.runtimeLifecycleId = status.runtimeLifecycleId;
    facts.runtimeRevision = status.revision;
    return facts;
}

void StatusPages::liveConnectionLost (const juce::String& text)
{
    // Whether Live counts as connected is still asked of the link; being called here does not
    // force the flag to false.
    showLiveConnection();
    diagnostics.appendRuntimeLog (board.setProductProblem (
        "BRIDGE-CONNECTION",
        "Live connection was lost. Press the same action again; Orvantide will start automatically.",
        text));
}

void StatusPages::reportDeviceLeaseFailure (const juce::String& text)
{
    const juce::String problem =
        "TELVA could not start its device lease. Restart Orvantide, then reload the device.";
    // The status line and the product problem carry the same sentence; the reason in `text` goes
    // only to the product problem.
    board.setStatus (StatusLevel::problem, problem);
    diagnostics.appendRuntimeLog ("\n" + board.setProductProblem ("DEVICE-LEASE", problem, text));
}

void StatusPages::updateLiveConnectionStatus (std::optional<bridge::LiveSession> given)
{
    // Taken before anything is read: a ping that changes them meanwhile refreshes again.
    shownPingFacts = pingFacts();
    auto& bridge = link.bridge();
    // A session handed in is used in place of the bridge's own for the stage, the clip names and
    // readiness; everything else is read afresh.
    const auto session = given.has_value() ? *given : bridge.currentSession();
    const auto facts = owner.windowFacts();
    const auto connected = board.isLiveConnected();

    // While not connected, a failed listener comes first, as neither opening Live nor adding the
    // device would help then. Only after that does it matter whether Live is running.
    juce::String connectionText = "Connected to Live";
    if (! connected)
        connectionText = bridge.listenFailed() ? formatMessage ("app-no-connection")
                         : facts.liveRunning   ? juce::String ("Add the Orvantide device")
                                               : juce::String ("Ableton Live is not open");
    view.setLiveConnection (connected ? 1 : 0, connectionText);

    // An aligner problem takes the stage even when Live is not connected. Otherwise the result of
    // the last action goes before the clips: with Guide and Dub both set and alignApplied true,
    // the stage is "Applied", not "Ready to align".
    const auto alignerProblem = board.getAlignerProblemTitle();
    juce::String stage;
    if (alignerProblem.isNotEmpty())
        stage = alignerProblem;
    else if (connected)
        stage = facts.alignApplied                   ? "Applied"
                : facts.alignReverted                ? "Reverted"
                : session.hasGuide && session.hasDub ? "Ready to align"
                : session.hasGuide                   ? "Add Dub"
                                                     : "Set Guide";
    else
        stage = facts.liveRunning ? "Waiting for the Orvantide device" : "Waiting for Ableton Live";

    // The id and version may come from a settings file: each stays on its line.
    const auto id = singleLineForLog (facts.alignIntegrationId);
    const auto version = singleLineForLog (facts.alignIntegrationVersion);
    // The lookup uses the id as it came, not the one made for the log, since records are matched
    // by their exact id.
    const auto engineName = id.isNotEmpty()
                                ? alignIntegrationDisplayName (facts.alignIntegrationId, facts.integrations)
                                : juce::String();

    // Stricter than the stage: both clips must also be confirmed. With a Guide and a Dub of which
    // one is unconfirmed, the stage may say "Ready to align" while the acknowledgement is
    // "pending" and sessionReady is false.
    const auto ready =
        connected && session.hasGuide && session.hasDub && session.guide.confirmed && session.dub.confirmed;

    diagnostics.setAlignSessionSummary (
        "Stage: " + stage + "\nIntegration: " + (id.isNotEmpty() ? id : juce::String ("None"))
        + (version.isNotEmpty() ? " " + version : juce::String())
        + "\nState revision: " + juce::String (bridge.runtimeStatus().revision)
        + "\nM4L acknowledgement: " + (ready ? "current" : "pending"));

    // Starts from an empty model so that nothing from the previous session or stage is carried
    // over.
    alignActivity = ui::ActivityModel();
    alignActivity.sessionText = stage;
    alignActivity.pluginName = engineName;
    alignActivity.pluginVersion = version;
    alignActivity.sessionReady = ready;
    alignActivity.engaged = ready;
    alignActivity.waitingText = ui::panelWaitingText (connected, ready, ui::Product::align);

    // Must be stored before the refreshes below, as refreshAlignActivity builds its summary and
    // its Guide and Dub rows from these members. A missing clip also clears its name, so an old
    // name cannot linger in the signature.
    sessionHasGuide = session.hasGuide;
    sessionHasDub = session.hasDub;
    guideName = session.hasGuide ? session.guide.name : juce::String();
    dubName = session.hasDub ? session.dub.name : juce::String();

    refreshAlignActivity();
    refreshEditActivity();
    refreshSetupStatus();
}

//==============================================================================
void StatusPages::publishEditIntegrationStatus()
{
    const auto facts = owner.windowFacts();
    auto& bridge = link.bridge();

    if (const auto& editor = facts.chosenEditor)
    {
        // The qualified version is preferred, and the plug-in's own is the fallback. When both are
        // empty the name is sent alone, without a trailing space.
        const auto version =
            editor->qualifiedVersion.isNotEmpty() ? editor->qualifiedVersion : editor->description.version;
        bridge.setPreferredIntegration (1, editor->integrationId);
        bridge.setEditIntegrationStatus (editor->integrationId,
                                         editor->name
                                             + (version.isNotEmpty() ? " " + version : juce::String()),
                                         (int) editor->state,
                                         editor->compatibility != IntegrationCompatibility::rejected,
                                         editor->failure);

        // Read back after the status has been handed over, so the decision rests on the module
        // state the bridge holds at that point. Anything but blocked allows new sessions.
        if (facts.editEngineExists)
            owner.allowNewEditSessions (bridge.runtimeStatus().editIntegration.moduleState
                                        != ModuleState::blocked);
        return;
    }

    // No editor is chosen: the id and name go out empty with a reason in words, and an existing
    // engine is told to take no new sessions.
    bridge.setPreferredIntegration (1, {});
    bridge.setEditIntegrationStatus ({}, {}, 1, false, "No qualified KIVO editor is ready for new sessions.");
    if (facts.editEngineExists)
        owner.allowNewEditSessions (false);
}

//==============================================================================
juce::String StatusPages::describeHoldState (const ui::ActivityModel& model,
                                             const std::vector<HoldRow>& extraRows)
{
    // For one row, one step and a model asking for attention this gives, say,
    // "Guide|Lead|1;Align|Ready|2;blocked|Headline". The model's note, version and problem fields
    // are left out, so a change in those alone gives the same signature.
    juce::String signature;
    for (const auto& row : extraRows)
        signature << row.first << "|" << row.second << "|" << row.number << ";";
    for (const auto& step : model.steps)
        signature << step.label << "|" << step.stateLabel << "|" << step.state << ";";
    if (model.attention)
        signature << "blocked";
    return signature + "|" + model.headline;
}

ui::UpdateStatusModel StatusPages::updateStatusModel (const orvantide::updates::UpdateStatus& status)
{
    ui::UpdateStatusModel model;
    model.checksOff = status.noAddress;
    model.state = status.state;
    model.checking = status.checking;
    // A juce::Time that was never set gives 0 here.
    model.lastCheckedMs = status.lastSuccess.toMilliseconds();

    // In any other state the version, summary, notes flag and requirements keep the model's
    // defaults, even if the checker still holds values for them.
    if (status.state == 2)
    {
        model.latestVersion = status.version;
        model.summary = status.summary;
        model.hasReleaseNotes = status.notesUrl.isNotEmpty();
        model.requirements =
            "Needs " + status.minimumOs + " or later and " + status.minimumLive + " or later.";
    }

    return model;
}

juce::String StatusPages::alignIntegrationDisplayName (const juce::String& integrationId,
                                                       const std::vector<IntegrationRecord>& integrations)
{
    // Tested before the records, so a record with the same id cannot rename the built-in engine.
    if (integrationId == builtInEngineId)
        return "Built-in (beta)";

    // A matching record without a name is passed over and the search goes on, so a later one with
    // the same id can still supply it.
    for (const auto& record : integrations)
        if (record.integrationId == integrationId && record.name.isNotEmpty())
            return record.name;

    // An unknown id is shown as it is, and an empty one normally comes back empty, which callers
    // use to leave out a label.
    return integrationId;
}
} // namespace orvantide::app
