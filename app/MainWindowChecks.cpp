// The main window's answers to small questions of many callers: may the selected clips change,
// is a replacement result the awaited one, what state TELVA is in, is there unfinished work.

#include "app/MainWindow.h"

#include "messages/ProblemCatalogue.h"

using orvantide::align::EditState;

#include <cmath>

namespace
{
    constexpr double sameClipSlackBeats = 0.05;
    constexpr juce::int64 resultTextShownMs = 60000;
}

EditState MainWindow::currentEditState()
{
    if (isAlignRecoveryUncertain())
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

    return EditState::uncertain;
}

bool MainWindow::hasUnfinishedWork() const
{
    if (alignRecoveryUncertain.load() || editWorkflow->editGroupLeftUncertain())
        return true;

    // A warped-preparation lock alone does not count.
    for (const auto& item : EditRecoveryStore::loadOpenRecords (sessionStore.editSessionsFolder()))
        if (item.kind == HeldRecord::record)
            return true;

    return false;
}

bool MainWindow::canChangeSelectedClips (const bridge::CommandRequest& request, juce::String& errorOut)
{
    if (alignGate.isBusy() || replacements.isReplacementAwaited())
    {
        errorOut = "Finish the current TELVA or KIVO replacement before changing the selected clips.";
        return false;
    }

    if (isAlignRecoveryUncertain())
    {
        errorOut = "TELVA recovery is uncertain. Restart Orvantide before changing the selected clips.";
        return false;
    }

    const auto& clip = request.clip;

    if (HeldRecord held; clip.lengthBeats > 0.0
                         && editWorkflow->findHeldRecordForClip (clip.trackIndex, clip.startBeats, clip.lengthBeats, held))
    {
        errorOut = editWorkflow->describeHeldClip (held);
        return false;
    }

    if (editWorkflow->isEditSessionOpen())
    {
        bool inKivo = false;

        if (editWorkflow->isEditSessionOfSeveralClips())
        {
            inKivo = editWorkflow->editSessionHoldsClip (clip.trackIndex, clip.filePath, clip.startBeats);
        }
        else
        {
            const auto open = editWorkflow->editSessionClip();
            inKivo = open.trackIndex == clip.trackIndex
                  && ((open.filePath.isNotEmpty() && open.filePath == clip.filePath)
                      || std::abs (open.startBeats - clip.startBeats) <= sameClipSlackBeats);
        }

        if (inKivo)
        {
            errorOut = "This clip is already in KIVO. Stop editing it, or pick another clip.";
            return false;
        }
    }

    return true;
}

bool MainWindow::checkReplacementResultLease (const juce::String& lifecycleId, juce::String& errorOut)
{
    if (replacements.isResultLeaseCurrent (lifecycleId))
        return true;

    // The catalogue's words as stored: the bridge puts the product's own text in their place.
    if (const auto* entry = findProblemEntry ("result-not-current-edit"))
        errorOut = juce::String::fromUTF8 (entry->whatHappened);

    return false;
}

orvantide::panel::EditAlignState MainWindow::editAlignSnapshot()
{
    const auto running = editWorkflow->isEditAlignRunning();
    const std::lock_guard<std::mutex> guard (editAlignLock);

    if (running)
        return editAlignState;

    orvantide::panel::EditAlignState idle;

    if (editAlignResultText.isNotEmpty() && juce::Time::currentTimeMillis() - editAlignResultTime < resultTextShownMs)
        idle.message = editAlignResultText;

    return idle;
}

void MainWindow::setEditAlignResultText (const juce::String& text)
{
    const std::lock_guard<std::mutex> guard (editAlignLock);
    editAlignResultText = text;
    editAlignResultTime = juce::Time::currentTimeMillis();
}

void MainWindow::bringWindowsToFront()
{
    if (steps.isShuttingDown())
        return;

    if (editWorkflow->bringEditorToFront())
        return;

    if (diagnosticsWindow != nullptr && diagnosticsWindow->isVisible())
        diagnosticsWindow->toFront (true);
    else if (isVisible())
        toFront (true);
}

void MainWindow::copyClipRanges (const bridge::CommandRequest& request)
{
    if (request.notInLive.empty())
        return;

    std::vector<std::pair<int, double>> ranges;

    for (const auto& entry : request.notInLive)
        ranges.emplace_back (entry.trackIndex, entry.startBeats);

    editWorkflow->markEditClipsChanged (ranges);
}
