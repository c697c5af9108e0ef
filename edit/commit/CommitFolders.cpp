/*
 * Hands the folders of the open session to the one-clip commit and the group commit, taking the
 * engine's lock only for the group, and sweeps old window renders whenever the work folder is set.
 */
#include "edit/commit/CommitFolders.h"

namespace orvantide::edit
{
CommitFolders::CommitFolders (juce::CriticalSection& engineLock,
                              EditCommitController& oneClipCommit,
                              GroupCommit& groupCommit)
    : lock (engineLock)
    , commit (oneClipCommit)
    , group (groupCommit)
{
}

void CommitFolders::setCommitFolder (const juce::File& folder)
{
    sessionFolder = folder;
    commit.setWorkFolder (folder.getChildFile ("committed"));
    const juce::ScopedLock sl (lock);
    group.setWorkFolder (folder.getChildFile ("committed"));
}

void CommitFolders::noteWindowRender (const juce::File& file) { windowRenders.addIfNotAlreadyThere (file); }

void CommitFolders::setWorkFolder (const juce::File& folder)
{
    commit.setWorkFolder (folder);

    // Only renders this engine made are candidates: a folder named by a request is never
    // swept by a name pattern alone.
    const auto cutoff = juce::Time::getCurrentTime() - juce::RelativeTime::minutes (10);

    // Runs backwards, so that removing an entry does not skip the next one.
    for (int i = windowRenders.size(); --i >= 0;)
    {
        const auto& file = windowRenders.getReference (i);

        if (! file.existsAsFile())
        {
            windowRenders.remove (i);
            continue;
        }

        const auto name = file.getFileName();

        // deleteFile stands last, so it runs only once folder, name and age all match. A failed
        // delete keeps the entry for the next call. The reference points into the array and must
        // not be used after the remove.
        if (file.getParentDirectory() == folder && name.startsWith ("edited-") && name.endsWith ("-part.wav")
            && file.getLastModificationTime() < cutoff && file.deleteFile())
            windowRenders.remove (i);
    }

    const juce::ScopedLock sl (lock);
    group.setWorkFolder (folder);
}
} // namespace orvantide::edit
