#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace orvantide::align
{
/** The files TELVA makes for Live (a Dub's protected copy, its aligned file, a Revert's copy of
    the original) while Live has not been given them. Each is noted in a folder of TELVA's storage
    before it is made, and the note goes once Live is given the file, or once it is deleted. A
    program that ends in between leaves the note behind; a start, and each list change once it
    settled what an earlier run left, then removes every noted file that no record names, with
    what its writers leave beside it (a copy's hidden temporary, a render's partial file, a cut's
    slice): Live never received it, and otherwise it would stay in the session folder or the Live
    Project with nothing to say why. A noted file that a record names stays, and so does its note.

    Each note is a small text file holding the file's path, written whole before the file is
    created. Threads: any; one lock keeps a sweep apart from the notes being written. */
class AlignFileClaims final
{
public:
    /** Notes go into folder. */
    explicit AlignFileClaims (juce::File notesFolder);

    /** The notes folder beside TELVA's session folders (no session folder name begins with a dot). */
    static juce::File notesFolderOf (const juce::File& sessionsFolder);

    /** Before the file is created: false when the note could not be written, and then the
        caller must not create it. */
    bool note (const juce::File& file);

    /** Live is given the file, or it is gone: every note of it goes, this run's and an earlier
        run's. Nothing for a file without a note. */
    void release (const juce::File& file);

    /** Deletes a file made for Live that Live is not given after all, and once it is gone, its
        notes; a file that stays keeps them for the next sweep. */
    void drop (const juce::File& file);

    /** While no file is being made: every noted file that no record under the sessions folder
        names (a record that does not read counts as naming every file whose name it holds) is
        deleted with what its writers leave beside it, and its note goes; the note of a file
        that is gone goes too. Returns the files removed. */
    juce::Array<juce::File> removeUnrecorded (const juce::File& sessionsFolder);

private:
    juce::Array<juce::File> noteFiles() const;

    const juce::File folder;
    std::mutex lock;

    JUCE_DECLARE_NON_COPYABLE (AlignFileClaims)
};
} // namespace orvantide::align
