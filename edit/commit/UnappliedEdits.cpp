/*
 * Decides whether the open session holds edits that no Apply has covered. The check for a pending
 * clip settles a multi-clip selection with change tracking itself, clip by clip, and hands every
 * other session to the general check. That one asks the file lanes, or compares the editor's
 * analysis count and file with the change set.
 */
#include "edit/commit/UnappliedEdits.h"

namespace orvantide::edit
{
UnappliedEdits::UnappliedEdits (juce::CriticalSection& engineLock,
                                const SessionTracks& sessionToRead,
                                ara::EditAraHost& hostToAsk,
                                const EditCommitController& oneClipCommit,
                                ChangesSinceApply& changesSinceApply,
                                const FileLaneSet& fileLanes)
    : lock (engineLock)
    , session (sessionToRead)
    , host (hostToAsk)
    , commit (oneClipCommit)
    , changes (changesSinceApply)
    , fileLaneSet (fileLanes)
{
}

bool UnappliedEdits::hasPendingClip()
{
    {
        const juce::ScopedLock sl (lock);
        host.pumpModelUpdates();

        // With the editor's change reports, a selection is pending only for clips it changed.
        if (session.isOpen() && session.isMultiClip() && session.isChangeTrackingOn()
            && ! session.isFileLanes())
        {
            for (const auto& track : session)
                for (const auto& clip : track->clips)
                    if (clip.araClipId >= 0 && ! isClipUnchanged (clip))
                        return true;

            return false;
        }
    }

    // The scope above has released the engine's lock: it is re-entrant, so holding it here would
    // keep it held while the change set takes its own.
    return hasUnappliedChanges();
}

bool UnappliedEdits::hasUnappliedChanges()
{
    if (! session.isOpen())
        return false;

    if (session.isFileLanes())
        return hasAlignedDubs();

    std::uint64_t starts = 0;
    juce::String editorFile;
    {
        const juce::ScopedLock sl (lock);

        // A reverted clip counts as changed before any counts are compared.
        if (! session.isMultiClip() && commit.phase() == EditCommitController::Phase::reverted)
            return true;

        starts = host.analysisStartCount();
        editorFile = session.spec().editorFile.getFullPathName();
    }

    // The set has its own lock, taken after the engine's is released.
    return changes.changedSinceApply (starts, editorFile);
}

bool UnappliedEdits::isClipUnchanged (const SessionClip& clip) const
{
    if (! session.isChangeTrackingOn() || clip.araClipId < 0 || session.isFileLanes())
        return false;

    // Applied at count 7 and still at 7 means unchanged; 8 means pending. A clip never applied
    // passes only if the host answers and says the source is preserved, so a failed query counts
    // as changed.
    if (clip.applied)
        return host.clipChangeCount (clip.araClipId) == clip.changeCountAtApply;

    bool preserves = false;
    return host.clipPreservesSource (clip.araClipId, preserves) && preserves;
}

bool UnappliedEdits::hasAlignedDubs() const
{
    const juce::ScopedLock sl (lock);
    return fileLaneSet.hasEditedFiles();
}
} // namespace orvantide::edit
