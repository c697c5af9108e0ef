// The main window's side of quitting, the release of held KIVO clips, the storage inventory,
// the plug-in choices and the end of each plug-in scan pass: forwards to the collaborators
// that own them, and the facts they ask for.

#include "app/MainWindow.h"
#include "app/kivo/EditorAddition.h"

#include "app/telva/AlignDiscoveryReport.h"
#include "app/ApplicationFocus.h"

using namespace orvantide::records;

namespace orvantide::app
{
using orvantide::messages::StatusLevel;

namespace
{
    /** A warning with two buttons, shown without waiting. The answer is true only for the second
        button: Escape or closing the window counts as the first, so it never confirms by accident. */
    void askTwoWayQuestion (const juce::String& title,
                            const juce::String& message,
                            const juce::String& first,
                            const juce::String& second,
                            std::function<void (bool second)> answered)
    {
        // The box is not owned by this function: the last argument of enterModalState makes JUCE
        // delete it once it is dismissed.
        auto* box = new juce::AlertWindow (title, message, juce::MessageBoxIconType::WarningIcon);
        box->addButton (first, 1, juce::KeyPress (juce::KeyPress::escapeKey));
        box->addButton (second, 2);
        box->enterModalState (true,
                              juce::ModalCallbackFunction::create (
                                  [answered = std::move (answered)] (int result) { answered (result == 2); }),
                              true);
    }
} // namespace

//==============================================================================
// Quit

bool MainWindow::requestQuit() { return quitControl.requestQuit(); }

// Collects the facts for a decision about quitting. One snapshot supplies both replacement values,
// so they describe the same moment.
orvantide::app::QuitFacts MainWindow::quitFacts()
{
    const auto replacement = replacements.snapshot();
    orvantide::app::QuitFacts facts;
    facts.alignFinalizing = replacement.finalizing;
    facts.alignBusy = alignGate.isBusy();
    facts.replacementPending = replacement.awaiting;
    facts.alignUnfinished = alignCommands.run().isRecoveryMarkedUncertain();
    // An uncertain TELVA recovery takes precedence: while it is set, unfinished work is not
    // reported as KIVO's as well, so the two flags are never both true.
    facts.editUnfinished = hasUnfinishedWork() && ! facts.alignUnfinished;
    // The workflow and the edit module are both asked, and an open editor counts even without a
    // session. The module may be null.
    facts.editSessionOrEditor =
        workflows.edit->isEditSessionOpen()
        || (editModule.get() != nullptr && (editModule->isSessionOpen() || editModule->isEditorOpen()));
    return facts;
}

void MainWindow::showQuitRefusal (const juce::String& menuText)
{
    statusBoard.setTransientMenuStatus (menuText);
}

void MainWindow::showQuitProblem (const juce::String& statusText)
{
    statusBoard.setStatus (StatusLevel::problem, statusText);
}

void MainWindow::markQuitRequested() { replacements.markQuitRequested(); }

void MainWindow::quitApplication()
{
    // During shutdown the application is already on its way out, so no second quit is requested.
    if (! steps.isShuttingDown())
        juce::JUCEApplicationBase::quit();
}

// Returns before the user answers. The callback gets true only for "Quit and Discard"; Escape
// means to keep editing.
void MainWindow::askQuitQuestion (std::function<void (bool discard)> answered)
{
    takeApplicationFocus();
    askTwoWayQuestion (
        "Quit Orvantide?",
        "You are editing a clip with KIVO.\n\nQuitting throws away any edits you have not applied. "
        "Apply them first to keep them.",
        "Keep editing",
        "Quit and Discard",
        std::move (answered));
}

//==============================================================================
// Held KIVO clips

void MainWindow::requestReleaseEditHolds()
{
    // The records are read from disk at each request, so the question names what is open now. A
    // result that could not be recorded has no entry among them and is asked for separately.
    const auto records = EditRecoveryStore::loadOpenRecords (sessionStore.editSessionsFolder());
    const bool notRecorded = editResultNotRecorded();

    // With nothing to clear, no question appears; the refresh brings a page that still offered it
    // up to date.
    if (records.empty() && ! notRecorded)
    {
        refreshStorageInventory();
        return;
    }

    askTwoWayQuestion (
        "Clear unfinished changes?",
        "These changes didn't finish:\n" + orvantide::app::heldClipsListText (records, notRecorded)
            + "\n\nYour audio is safe: nothing is deleted. Check each clip in Live first, then clear "
              "them so Orvantide can change them again.",
        "Cancel",
        "Clear",
        [this, alive = steps.aliveToken()] (bool clear)
        {
            // The answer may come after the window is gone, so the captured token is tested before
            // a member is used.
            if (! clear || ! alive->load() || steps.isShuttingDown())
                return;

            juce::String text;
            // The list shown in the question is not passed on; the release works from the state at
            // the time of the answer. Its text is shown for success and failure alike, and the
            // inventory is refreshed in both cases.
            const bool released = heldClipRelease.releaseEditHolds (text);
            statusBoard.setStatus (released ? StatusLevel::plain : StatusLevel::problem, text);
            refreshStorageInventory();
        });
}

orvantide::app::ReleaseFacts MainWindow::releaseFacts()
{
    const auto replacement = replacements.snapshot();
    orvantide::app::ReleaseFacts facts;
    facts.alignBusy = alignGate.isBusy();
    facts.replacementPending = replacement.awaiting;
    facts.alignFinalizing = replacement.finalizing;
    facts.warpedActive = workflows.edit->isWarpedPreparationActive();
    // Uncertainty is asked for only while a warped preparation is active, so this flag implies
    // warpedActive.
    facts.warpedUncertain = facts.warpedActive && workflows.edit->isWarpedPreparationUncertain();
    facts.editCommitRunning = editCommands.isOperationRunning();
    return facts;
}

void MainWindow::appendRuntimeLog (const juce::String& text) { diagnostics.appendRuntimeLog (text); }

bool MainWindow::editResultNotRecorded() { return workflows.edit->editResultNotRecorded(); }

void MainWindow::afterEditHoldsReleased()
{
    // The release moved the warped lock aside with the records: its clip is the user's again.
    warpedClipPreparation.releaseAfterUserCleared();
    workflows.edit->editHoldsReleased();
}

//==============================================================================
// Storage inventory

orvantide::app::StorageInventory::Places MainWindow::storagePlaces()
{
    return { sessionStore.root(), sessionStore.editSessionsFolder(), editResultNotRecorded() };
}

void MainWindow::refreshStorageInventory()
{
    if (! steps.isShuttingDown())
        storageInventory.refresh (storagePlaces());
}

void MainWindow::showStorageInventory (const orvantide::app::StorageInventory::Result& result)
{
    // A true answer from keepOpenRecords leads to an update of the connection status, posted as a
    // step of its own rather than run inside this call. The summary below is shown either way.
    if (storageInventory.keepOpenRecords (result))
        steps.postStep ([this] { updateLiveConnectionStatus(); });

    mainView.setStorageSummary (orvantide::app::storagePageModel (result.summary));
}

//==============================================================================
// Plug-in choices

orvantide::app::AlignChangeFacts MainWindow::alignChangeFacts()
{
    orvantide::app::AlignChangeFacts facts;
    facts.recoveryUncertain = alignCommands.isAlignRecoveryUncertain();
    facts.replacementPending = replacements.isReplacementAwaited();
    facts.alignerEditorVisible = alignerEditor.isAlignerEditorVisible();
    // The gate's state travels as a plain number, so renumbering its states changes what readers
    // of these facts see.
    facts.gateState = (int) alignGate.state();
    return facts;
}

orvantide::align::AlignmentEngineAdapter* MainWindow::alignAdapter()
{
    return alignerEditor.getAlignerAdapter();
}

// The editor is closed before the session under it is reset. The adapter is fetched after the
// close and may be null, in which case there is no session to reset.
void MainWindow::closeAlignerEditorAndResetSession()
{
    alignerEditor.closeAlignerEditor();

    if (auto* adapter = alignerEditor.getAlignerAdapter())
        adapter->resetSession();
}

// The argument does not matter: the page is rebuilt for either value.
void MainWindow::integrationsChanged (bool) { buildIntegrationChoices(); }

void MainWindow::pushAlignEngineState()
{
    liveLink.pushAlignEngineState (alignCommands.usesBuiltInAligner());
}

// Opens a chooser and returns; the lambda does the checks and starts the search once the user
// answers. The shared pointer it captures keeps the chooser alive until then.
void MainWindow::chooseAraEditorToAdd()
{
    if (steps.isShuttingDown())
        return;

    // A .vst3 bundle is a folder: packages are shown as folders so the bundle itself can be chosen.
    auto chooser = std::make_shared<juce::FileChooser> (
        "Choose an ARA editor (.vst3)", juce::File(), "*.vst3", true, true, &mainView);
    const auto flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                       | juce::FileBrowserComponent::canSelectDirectories;

    chooser->launchAsync (
        flags,
        [this, alive = steps.aliveToken(), chooser] (const juce::FileChooser& answered)
        {
            const auto chosen = answered.getResult();
            if (! alive->load() || steps.isShuttingDown() || chosen == juce::File())
                return;

            // Worked out when the answer comes, not when the chooser opened, because an edit may
            // have started in between.
            const bool busy = currentEditState() != orvantide::align::EditState::idle
                              || (editModule.get() != nullptr && editModule->isSessionOpen());

            if (const auto refusal = orvantide::app::editorAddRefusal (chosen, busy))
            {
                setProductProblem (refusal->tag, refusal->text, refusal->detail);

                // The page may still show choices from before the edit began, so it is rebuilt
                // along with the refusal.
                if (busy)
                    buildIntegrationChoices();

                return;
            }

            pluginScan.requestAddEditor (chosen.getFullPathName());
            // Comes after the request, so that the busy value includes the search just asked for.
            // The adding flag is set directly here; scanPassFinished later replaces it with the
            // scan's own value.
            integrationChoices.setEditorSearchState (pluginScan.isEditorSearchBusy(), true, {});
            buildIntegrationChoices();
        });
}

//==============================================================================
// The end of a scan pass

void MainWindow::scanPassFinished()
{
    if (steps.isShuttingDown())
        return;

    const auto replacement = replacements.snapshot();
    // Leaves before anything is taken from pluginScan, so this call uses up neither the result
    // text nor the location error.
    if (alignGate.isBusy() || replacement.awaiting || replacement.finalizing
        || alignCommands.run().isRecoveryMarkedUncertain())
        return; // a later pass settles these once TELVA is idle

    describeAlignDiscovery();
    reloadAlignAfterDiscovery(); // the aligner chosen now takes the prepared Guide and Dubs

    // The search's progress shows until its result text arrives.
    auto searchText = pluginScan.takePassResultText();
    if (searchText.isEmpty() && pluginScan.isEditorSearchBusy())
        searchText = pluginScan.getScanStatusText();
    // Must precede the rebuild, which would otherwise show the search state of the previous pass.
    // The text is empty when the pass left no result and no search is running.
    integrationChoices.setEditorSearchState (
        pluginScan.isEditorSearchBusy(), pluginScan.isAddEditorBusy(), searchText);
    buildIntegrationChoices();

    // Reported after the rebuild, so the status refreshes made there do not come after the
    // problem. The same text serves the user and the log.
    if (const auto error = pluginScan.takeLocationError(); error.isNotEmpty())
        setProductProblem ("PLUGIN-LOCATION", error, error);
}

// Builds a report for this one call from the current discovery, the chosen aligner and the
// connection. The adapter may be null; the aligner counts as in use if it has a session, its
// editor is visible or the gate is busy.
void MainWindow::describeAlignDiscovery()
{
    auto* adapter = alignerEditor.getAlignerAdapter();
    orvantide::app::AlignDiscoveryReport report{
        sessionStore,
        integrationChoices.discovery(),
        liveLink.bridge(),
        statusBoard,
        [this] (const juce::String& text) { diagnostics.appendRuntimeLog ("\n\n" + text); },
        juce::File::getSpecialLocation (juce::File::currentExecutableFile),
        chosenAlignIntegration(),
        adapter,
        (adapter != nullptr && adapter->hasSession()) || alignerEditor.isAlignerEditorVisible()
            || alignGate.isBusy(),
        statusBoard.isLiveConnected(),
    };
    report.publish();
}
} // namespace orvantide::app
