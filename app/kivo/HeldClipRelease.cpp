/*
 * Clears unfinished changes by moving their records out of the journal and then settling the
 * history steps they left open. releaseEditHolds asks the owner whether work is running, reads the
 * records, moves them, marks the steps and then tells the owner, so a refusal or a failed move
 * returns before the history or the owner's state changes.
 */
#include "app/kivo/HeldClipRelease.h"

#include <cmath>

using namespace orvantide::records;

namespace orvantide::app
{
juce::String releaseRefusal (const ReleaseFacts& facts)
{
    if (facts.alignBusy || facts.replacementPending || facts.alignFinalizing)
        return "An operation is running. Let it finish, then clear unfinished changes.";

    // An active preparation blocks the release only until its uncertain phase; with both flags
    // true this check lets it through.
    if (facts.warpedActive && ! facts.warpedUncertain)
        return "A clip is being prepared. Let it finish, then clear unfinished changes.";

    if (facts.editCommitRunning)
        return "KIVO is committing or reverting. Let it finish, then clear unfinished changes.";

    return {};
}

juce::String heldClipsListText (const std::vector<HeldRecord>& records, bool resultNotRecorded)
{
    if (records.empty())
        return resultNotRecorded ? juce::String ("\n- An KIVO result in this session could not be recorded")
                                 : juce::String();

    juce::String list;
    for (const auto& line : EditRecoveryStore::summariseHeldRecords (records))
        list << "\n- " << line;
    return list;
}

HeldClipRelease::HeldClipRelease (Owner& releaseOwner, juce::File journal, juce::File history)
    : owner (releaseOwner)
    , journalFolder (std::move (journal))
    , historyFolder (std::move (history))
{
}

bool HeldClipRelease::releaseEditHolds (juce::String& textOut)
{
    if (const auto refusal = releaseRefusal (owner.releaseFacts()); refusal.isNotEmpty())
    {
        textOut = refusal;
        return false;
    }

    // Read before the move, because markPendingStepsNotApplied needs the clips' places after the
    // files have left the journal.
    const auto records = EditRecoveryStore::loadOpenRecords (journalFolder);
    juce::File releasedTo;
    juce::String error;

    if (! EditRecoveryStore::releaseRecords (journalFolder, juce::Time::getCurrentTime(), releasedTo, error))
    {
        owner.appendRuntimeLog ("\nKIVO: release of held clips failed. " + error);
        textOut = error;
        return false;
    }

    markPendingStepsNotApplied (records);
    owner.afterEditHoldsReleased();
    owner.appendRuntimeLog (
        "\nKIVO: held clips released by the owner. Records moved to "
        + (releasedTo == juce::File() ? juce::String ("(none)") : releasedTo.getFullPathName())
        + ". No audio was deleted.");
    textOut = "Held clips released. Their records were kept in the KIVO folder.";
    return true;
}

void HeldClipRelease::markPendingStepsNotApplied (const std::vector<HeldRecord>& released)
{
    if (clipHistoryStore == nullptr)
        clipHistoryStore = std::make_unique<ClipHistoryStore> (historyFolder);

    // The store is kept between releases, so its steps are read again before matching.
    clipHistoryStore->reload();

    const auto test = [&released] (const cliphistory::Step& step)
    {
        // A step of this operation matches wherever it is placed, even when no record was
        // released.
        if (step.operation == "edit")
            return true;

        // Starts match within 0.001 beats: a step at 16.0005 meets a record at 16, one at 16.002
        // does not.
        for (const auto& record : released)
            if (record.hasClip && std::abs (step.placement.startBeats - record.startBeats) <= 0.001)
                return true;

        return false;
    };

    juce::String error;
    // The records have already moved by now, so a failure here is logged and the release still
    // counts as done.
    if (! clipHistoryStore->markOpenStepsNotApplied (test, error))
        owner.appendRuntimeLog ("\nKIVO: could not release a clip's history step. " + error);
}
} // namespace orvantide::app
