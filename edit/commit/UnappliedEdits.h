#pragma once

#include "ara/EditAraHost.h"
#include "edit/commit/ChangesSinceApply.h"
#include "edit/commit/EditCommitController.h"
#include "edit/filelanes/FileLaneSet.h"
#include "edit/opening/SessionTracks.h"

#include <juce_core/juce_core.h>

namespace orvantide::edit
{
/** Whether the open session holds edits that were not applied: a one-clip session by the
    editor's count of analysis starts since the last verified Apply (ChangesSinceApply), a
    selection by the editor's change reports clip by clip when it gives them, a file-lane
    session by the aligned files its lanes play.

    Threads: the message thread or the request thread; each question takes the engine's lock
    for what it reads, and the editors' set its own lock after that one is released. */
class UnappliedEdits
{
public:
    UnappliedEdits (juce::CriticalSection& engineLock,
                    const SessionTracks& session,
                    ara::EditAraHost& host,
                    const EditCommitController& oneClipCommit,
                    ChangesSinceApply& changes,
                    const FileLaneSet& fileLanes);

    /** The session has edits that were not applied (an editor that never reported an analysis
        start always counts as changed). */
    bool hasUnappliedChanges();

    /** Some clip of the session has edits that were not applied; with the editor's change
        reports, a selection counts only the clips the editor changed. */
    bool hasPendingClip();

    /** The clip has no edits since it was last applied, as far as the editor tells: false when
        change tracking is off, the clip has no ARA clip id, or the session has file lanes.
        [under the engine's lock] */
    bool isClipUnchanged (const SessionClip& clip) const;

private:
    bool hasAlignedDubs() const;

    juce::CriticalSection& lock;
    const SessionTracks& session;
    ara::EditAraHost& host;
    const EditCommitController& commit;
    ChangesSinceApply& changes;
    const FileLaneSet& fileLaneSet;

    JUCE_DECLARE_NON_COPYABLE (UnappliedEdits)
};
} // namespace orvantide::edit
