#pragma once

#include "edit/commit/EditCommitController.h"
#include "edit/groupcommit/GroupCommit.h"

#include <juce_core/juce_core.h>

namespace orvantide::edit
{
/** Where the open session's files go: its session folder (the clips converted for the editor,
    and its "committed" folder), and the work folder of the files made for Live, which the
    one-clip commit controller and the group's Apply and Revert share; window renders this engine
    made there are cleaned up when they are older than 10 minutes.

    Threads: the message thread, except commitBase (the request thread may read it between two
    steps of an open); the group's folder is set under the engine's lock. */
class CommitFolders
{
public:
    CommitFolders (juce::CriticalSection& engineLock,
                   EditCommitController& oneClipCommit,
                   GroupCommit& group);

    /** The session folder: converted clips go there, commit files into its "committed". */
    void setCommitFolder (const juce::File& folder);
    const juce::File& commitBase() const noexcept { return sessionFolder; }

    /** The work folder of the commit files; window renders this engine made there and left
        behind over 10 minutes ago are deleted (nothing else in the folder is touched). */
    void setWorkFolder (const juce::File& folder);

    /** A window render of this engine's that setWorkFolder may clean up later. */
    void noteWindowRender (const juce::File& file);

private:
    juce::CriticalSection& lock;
    EditCommitController& commit;
    GroupCommit& group;

    juce::File sessionFolder;
    juce::Array<juce::File> windowRenders;

    JUCE_DECLARE_NON_COPYABLE (CommitFolders)
};
} // namespace orvantide::edit
