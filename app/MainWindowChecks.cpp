// The main window's answers to small questions of many callers: what state TELVA is in, is there
// unfinished work, which window goes to the front.

#include "app/MainWindow.h"

using namespace orvantide::records;

namespace orvantide::app
{
using orvantide::align::EditState;

// The order of the tests is the priority, and the first match wins: with an uncertain recovery and
// a visible aligner editor, the answer is uncertain, not editorShown. The gate's own state counts
// only when none of the three earlier tests applies.
EditState MainWindow::currentEditState()
{
    if (alignCommands.isAlignRecoveryUncertain())
        return EditState::uncertain;

    if (replacements.isReplacementAwaited())
        return EditState::replacementPending;

    if (alignerEditor.isAlignerEditorVisible())
        return EditState::editorShown;

    switch (alignGate.state())
    {
        case AlignOperationGate::idle:
            return EditState::idle;
        case AlignOperationGate::preparing:
            return EditState::preparing;
        case AlignOperationGate::aligning:
            return EditState::aligning;
        case AlignOperationGate::committing:
            return EditState::committing;
        case AlignOperationGate::reverting:
            return EditState::reverting;
    }

    // Reached only if the gate holds a value without a case above; it is then reported as
    // uncertain rather than idle.
    return EditState::uncertain;
}

// The two uncertainty flags are asked first, so the session folder is read only when neither is
// set.
bool MainWindow::hasUnfinishedWork() const
{
    if (alignCommands.run().isRecoveryMarkedUncertain() || workflows.edit->editGroupLeftUncertain())
        return true;

    // A warped-preparation lock alone does not count.
    for (const auto& item : EditRecoveryStore::loadOpenRecords (sessionStore.editSessionsFolder()))
        if (item.kind == HeldRecord::record)
            return true;

    return false;
}

orvantide::align::AlignCheck MainWindow::buildAlignCheck()
{
    // Without a binding, callers get a default-constructed check instead of a null access.
    return telvaBinding != nullptr ? telvaBinding->workflow().buildAlignCheck()
                                   : orvantide::align::AlignCheck();
}

void MainWindow::bringWindowsToFront()
{
    if (steps.isShuttingDown())
        return;

    // At most one window is raised per call, and success here ends the search.
    if (workflows.edit->bringEditorToFront())
        return;

    if (diagnosticsWindow != nullptr && diagnosticsWindow->isVisible())
        diagnosticsWindow->toFront (true);
    else if (isVisible())
        toFront (true);
}

void MainWindow::copyClipRanges (const bridge::CommandRequest& request)
{
    // An empty list returns here, so the edit workflow is never told of a change without clips.
    if (request.notInLive.empty())
        return;

    std::vector<std::pair<int, double>> ranges;

    // An entry on track index 2 starting at beat 16.0 becomes the pair (2, 16.0).
    for (const auto& entry : request.notInLive)
        ranges.emplace_back (entry.trackIndex, entry.startBeats);

    workflows.edit->markEditClipsChanged (ranges);
}

void MainWindow::reloadAlignAfterDiscovery()
{
    // A call refused here is dropped, not queued.
    if (steps.isShuttingDown() || telvaBinding == nullptr || replacements.isBusyReplacing()
        || alignCommands.isAlignRecoveryUncertain())
        return;

    telvaBinding->workflow().reloadAfterDiscovery (liveLink.bridge().currentSession(),
                                                   statusBoard.getAlignerProblemTitle().isNotEmpty());
}
} // namespace orvantide::app
