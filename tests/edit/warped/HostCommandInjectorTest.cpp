#include "edit/warped/ConsolidateUndoProof.h"
#include "edit/warped/HostCommandInjector.h"
#include "edit/warped/WarpedPreparation.h"
#include "fakes/FakeLiveWindows.h"

#include <gtest/gtest.h>

#include <functional>

using orvantide::edit::ConsolidateGuard;
using orvantide::edit::HostCommand;
using orvantide::edit::HostCommandStatus;
using orvantide::edit::hostCommandStatusName;
using orvantide::edit::MacHostCommandAdapter;
using orvtest::FakeLiveWindows;

namespace
{
ConsolidateGuard completeGuard()
{
    ConsolidateGuard guard;
    guard.clipId = "c12";
    guard.trackIndex = std::to_string (2);
    guard.clipName = "Vox";
    guard.trackName = "2-Vox";
    guard.audio = true;
    guard.hasTimeSignature = true;
    guard.timeSigNumerator = 4;
    guard.timeSigDenominator = 4;
    guard.startBeat = 4.0;
    guard.endBeat = 8.0;
    guard.hasRange = true;
    guard.selectionFingerprint = "sel:2:4-8";
    return guard;
}
} // namespace

TEST (HostCommandInjector, ConsolidateIsPostedToTheOneLiveAfterBothReadings)
{
    FakeLiveWindows live;
    MacHostCommandAdapter adapter (live);
    const auto result = adapter.execute (HostCommand::consolidate, completeGuard());

    EXPECT_EQ (result.status, HostCommandStatus::ok);
    EXPECT_TRUE (result.posted);
    EXPECT_EQ (result.detail, "consolidate-command-posted id=140");
    EXPECT_EQ (live.postedCommands, std::vector<uint32_t> ({ 140u }));
    EXPECT_EQ (live.readings, 2);

    const auto& seen = result.observation;
    EXPECT_TRUE (seen.available);
    EXPECT_EQ (seen.processId, 4242u);
    EXPECT_EQ (seen.hostIdentity, "Ableton Live 12 Suite.exe");
    EXPECT_EQ (seen.processStartTime, 133000000000000000ull);
    EXPECT_TRUE (seen.frontmost);
    EXPECT_EQ (seen.reading.undoTitle, "Undo Rename Clip");
    EXPECT_EQ (seen.menuNote, "Live's Edit menu was read without opening it.");
    EXPECT_EQ (seen.permissionNote, "Windows reads Live's own menu bar; no permission is required.");

    // The fake Live ran it: its Undo item now names Consolidate.
    EXPECT_EQ (live.findItem ("Undo")->title, "Undo Consolidate\tCtrl+J");
}

TEST (HostCommandInjector, EveryRefusalLeavesLiveUntouched)
{
    struct Case
    {
        const char* what;
        std::function<void (FakeLiveWindows&, ConsolidateGuard&)> setUp;
        HostCommandStatus status;
        const char* detail;
    };
    const Case cases[] = {
        { "no Live",
          [] (FakeLiveWindows& l, ConsolidateGuard&) { l.processes.clear(); },
          HostCommandStatus::liveNotFound,
          "No Ableton Live window with a menu bar was found." },
        { "Live without menu bar",
          [] (FakeLiveWindows& l, ConsolidateGuard&) { l.processes[0].hasMenuBar = false; },
          HostCommandStatus::liveNotFound,
          "No Ableton Live window with a menu bar was found." },
        { "another program",
          [] (FakeLiveWindows& l, ConsolidateGuard&) { l.processes[0].executableName = "Ableton.exe"; },
          HostCommandStatus::liveNotFound,
          "No Ableton Live window with a menu bar was found." },
        { "two Lives",
          [] (FakeLiveWindows& l, ConsolidateGuard&)
          {
              l.processes.push_back (l.processes[0]);
              l.processes[1].id = 5151;
          },
          HostCommandStatus::liveNotUnique,
          "More than one Ableton Live is running; Consolidate was not sent." },
        { "German menus",
          [] (FakeLiveWindows& l, ConsolidateGuard&) { l.menuBarHasEdit = false; },
          HostCommandStatus::menuUnavailable,
          "Live's Edit menu could not be read." },
        { "no Consolidate item",
          [] (FakeLiveWindows& l, ConsolidateGuard&)
          { l.editMenu.erase (l.editMenu.begin() + 2, l.editMenu.end()); },
          HostCommandStatus::consolidateUnavailable,
          "Live's Edit menu has no Consolidate command." },
        { "no clip id",
          [] (FakeLiveWindows&, ConsolidateGuard& g) { g.clipId.clear(); },
          HostCommandStatus::invalidGuard,
          "Consolidate guard is missing the LOM clip identity." },
        { "not audio",
          [] (FakeLiveWindows&, ConsolidateGuard& g) { g.audio = false; },
          HostCommandStatus::invalidGuard,
          "Consolidate guard is missing LOM audio type." },
        { "empty range",
          [] (FakeLiveWindows&, ConsolidateGuard& g) { g.endBeat = g.startBeat; },
          HostCommandStatus::invalidGuard,
          "Consolidate guard is missing the LOM clip range." },
        { "no selection",
          [] (FakeLiveWindows&, ConsolidateGuard& g) { g.selectionFingerprint.clear(); },
          HostCommandStatus::invalidGuard,
          "Consolidate guard is missing the selection fingerprint." },
        { "5/3 time",
          [] (FakeLiveWindows&, ConsolidateGuard& g) { g.timeSigDenominator = 3; },
          HostCommandStatus::invalidGuard,
          "Consolidate guard is missing a supported time signature." },
        { "17/4 time",
          [] (FakeLiveWindows&, ConsolidateGuard& g) { g.timeSigNumerator = 17; },
          HostCommandStatus::invalidGuard,
          "Consolidate guard is missing a supported time signature." },
        { "other process id",
          [] (FakeLiveWindows&, ConsolidateGuard& g) { g.expectedProcessId = 99; },
          HostCommandStatus::invalidGuard,
          "Live process identity changed before Consolidate." },
        { "other start time",
          [] (FakeLiveWindows&, ConsolidateGuard& g) { g.expectedProcessStartTime = 5; },
          HostCommandStatus::invalidGuard,
          "A different Ableton Live is running than the one the guard was made for." },
        { "title changed between readings",
          [] (FakeLiveWindows& l, ConsolidateGuard&)
          {
              l.beforeReading = [&l] (int n)
              {
                  if (n == 1)
                      l.findItem ("Consolidate")->title = "Consolidate Clips";
              };
          },
          HostCommandStatus::invalidGuard,
          "Live's Consolidate menu item changed immediately before sending." },
        { "Live restarted between readings",
          [] (FakeLiveWindows& l, ConsolidateGuard&)
          {
              l.beforeReading = [&l] (int n)
              {
                  if (n == 1)
                      l.processes[0].startTime += 1;
              };
          },
          HostCommandStatus::invalidGuard,
          "Live's process identity changed immediately before Consolidate." },
        { "menu gone before sending",
          [] (FakeLiveWindows& l, ConsolidateGuard&)
          {
              l.beforeReading = [&l] (int n)
              {
                  if (n == 1)
                      l.menuBarHasEdit = false;
              };
          },
          HostCommandStatus::invalidGuard,
          "Live changed immediately before Consolidate; nothing was sent." },
        { "post refused",
          [] (FakeLiveWindows& l, ConsolidateGuard&) { l.refusePosts = true; },
          HostCommandStatus::injectionFailed,
          "Windows refused to deliver Consolidate to Live." },
    };

    for (const auto& c : cases)
    {
        FakeLiveWindows live;
        auto guard = completeGuard();
        c.setUp (live, guard);
        MacHostCommandAdapter adapter (live);
        const auto result = adapter.execute (HostCommand::consolidate, guard);

        EXPECT_EQ (result.status, c.status) << c.what;
        EXPECT_EQ (result.detail, c.detail) << c.what;
        EXPECT_FALSE (result.posted) << c.what;
        EXPECT_EQ (live.findItem ("Undo") != nullptr ? live.findItem ("Undo")->title : "", "Undo Rename Clip")
            << c.what;
    }
}

TEST (HostCommandInjector, ZeroExpectationsAcceptAnyLiveAndADisabledItemIsStillPosted)
{
    FakeLiveWindows live;
    live.findItem ("Consolidate")->enabled = false;
    live.processes[0].id = 777;
    auto guard = completeGuard();
    MacHostCommandAdapter adapter (live);
    const auto result = adapter.execute (HostCommand::consolidate, guard);

    EXPECT_TRUE (result.posted);
    EXPECT_FALSE (result.observation.reading.consolidateEnabled);

    guard.expectedProcessId = 777;
    guard.expectedProcessStartTime = live.processes[0].startTime;
    EXPECT_TRUE (adapter.execute (HostCommand::consolidate, guard).posted);
}

TEST (HostCommandInjector, NativeUndoIsRefusedButStillReportsTheUndoItem)
{
    FakeLiveWindows live;
    live.setUndoTitle ("Undo Consolidate\tCtrl+J");
    MacHostCommandAdapter adapter (live);
    const auto undo = adapter.execute (HostCommand::nativeUndo, completeGuard());

    EXPECT_EQ (undo.status, HostCommandStatus::unsupportedShortcut);
    EXPECT_EQ (undo.detail, "Native Undo shortcuts are rejected. Restoration uses live_set.undo.");
    EXPECT_EQ (undo.observation.reading.undoTitle, "Undo Consolidate\tCtrl+J");
    EXPECT_TRUE (live.postedCommands.empty());

    const auto other = adapter.execute ((HostCommand) 5, completeGuard());
    EXPECT_EQ (other.status, HostCommandStatus::unsupportedShortcut);
    EXPECT_EQ (other.detail, "Only the Consolidate command is supported.");
}

TEST (HostCommandInjector, ConsolidateWritesItsFileIntoTheSetFolder)
{
    juce::TemporaryFile set;
    set.getFile().createDirectory();
    FakeLiveWindows live;
    live.setFolder = set.getFile();
    MacHostCommandAdapter adapter (live);

    ASSERT_TRUE (adapter.execute (HostCommand::consolidate, completeGuard()).posted);
    EXPECT_TRUE (live.lastConsolidatedFile.existsAsFile());
    EXPECT_TRUE (live.lastConsolidatedFile.isAChildOf (set.getFile()));
    set.getFile().deleteRecursively();
}

TEST (HostCommandInjector, TheSystemLayerOfThisBuildFindsNoLiveAndSendsNothing)
{
    // No Live runs on the test machines (Linux, or Windows under wine).
    MacHostCommandAdapter adapter (orvantide::platform::systemLiveWindowAccess());
    const auto result = adapter.execute (HostCommand::consolidate, completeGuard());

    EXPECT_EQ (result.status, HostCommandStatus::liveNotFound);
    EXPECT_EQ (result.detail, "No Ableton Live window with a menu bar was found.");
    EXPECT_FALSE (result.posted);
}

TEST (HostCommandInjector, StatusNames)
{
    EXPECT_EQ (hostCommandStatusName (HostCommandStatus::ok), "ok");
    EXPECT_EQ (hostCommandStatusName (HostCommandStatus::liveNotFound), "live-not-found");
    EXPECT_EQ (hostCommandStatusName (HostCommandStatus::selectionAmbiguous), "selection-ambiguous");
    EXPECT_EQ (hostCommandStatusName (HostCommandStatus::injectionFailed), "injection-failed");
    EXPECT_EQ (hostCommandStatusName ((HostCommandStatus) 20), "unknown");
    EXPECT_EQ (hostCommandStatusName ((HostCommandStatus) -1), "unknown");
}

TEST (HostCommandInjector, LivesUndoIsAuthorisedOnlyWhileItsTopEntryIsOurConsolidate)
{
    using orvantide::edit::ConsolidateUndoProof;
    using orvantide::edit::ProofEvidence;
    using orvantide::edit::WarpedPreparation;

    FakeLiveWindows live;
    MacHostCommandAdapter adapter (live);
    WarpedPreparation prep;
    juce::String error;
    ASSERT_TRUE (prep.begin ("op-1", "req", 2).accepted);
    ASSERT_TRUE (adapter.execute (HostCommand::consolidate, completeGuard()).posted);
    ASSERT_TRUE (prep.recordCopy ("op-1", 2, "/set/Consolidate/a.wav", error));

    // The proof binds the Undo reading taken right after Consolidate.
    const auto after = adapter.probeConsolidateAvailability();
    ConsolidateUndoProof proof;
    proof.evidence = ProofEvidence::undoTitle;
    proof.generation = 2;
    proof.operationId = "op-1";
    proof.clipId = "c12";
    proof.track = std::to_string (2);
    proof.selection = "sel:2:4-8";
    proof.host = "4242:" + std::to_string (after.processStartTime) + ":" + after.hostIdentity;
    proof.source = "/set/Consolidate/a.wav";
    proof.undoTitle = after.reading.undoTitle;
    proof.undoEnabled = after.reading.undoEnabled;
    proof.undoState = after.reading.undoState;
    std::string text, message;
    ASSERT_TRUE (ConsolidateUndoProof::serialise (proof, text, message)) << message;
    const auto proofText = juce::String::fromUTF8 (text.c_str());
    ASSERT_TRUE (prep.recordProof ("op-1", 2, proofText, error)) << error;

    // Nothing changed in Live since: the fresh reading agrees and Undo is authorised.
    EXPECT_TRUE (ConsolidateUndoProof::checkFreshObservation (
        text, adapter.probeConsolidateAvailability().reading, message))
        << message;

    // The user changed something after Consolidate: the top entry is no longer ours.
    live.setUndoTitle ("Undo Rename Clip");
    EXPECT_FALSE (ConsolidateUndoProof::checkFreshObservation (
        text, adapter.probeConsolidateAvailability().reading, message));
    EXPECT_EQ (message, "Fresh Undo title does not match the copied Consolidate proof.");

    // A proof that was not the one retained is refused too, and the phase stays.
    auto other = proof;
    other.undoTitle = "Undo Consolidate";
    ASSERT_TRUE (ConsolidateUndoProof::serialise (other, text, message));
    EXPECT_FALSE (prep.authorizeUndo ("op-1", 2, juce::String::fromUTF8 (text.c_str()), error));
    EXPECT_EQ (error, "Undo proof was not retained from the verified copy observation.");
    EXPECT_EQ (prep.phase(), orvantide::edit::WarpedPhase::copied);
    EXPECT_TRUE (prep.authorizeUndo ("op-1", 2, proofText, error)) << error;
}
