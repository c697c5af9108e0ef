#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <mutex>

namespace orvantide::edit
{
/** The files KIVO created for Live (an Apply's edited audio, a Revert's copy of the original)
    and has not yet recorded nor handed over. Each is noted in a folder of the program's own
    storage before it is created, and the note goes once a recovery record names the file or
    Live is given it, or once the file is deleted. A program that ends in between leaves the
    note behind, and the next start removes the file when no record names it: Live never
    received it, and otherwise it would stay in the Live Project with nothing to say why (an
    empty file claimed before a render or a copy, or a whole one not yet recorded).

    Each note is a small text file holding the file's path, written whole before the file is
    created. Threads: any; one lock guards the notes of this run. */
class FileClaims final
{
public:
    /** Notes go into folder; with no folder nothing is noted. */
    explicit FileClaims (juce::File notesFolder);

    /** The notes folder of a KIVO recovery journal. */
    static juce::File notesFolderOf (const juce::File& journalFolder);

    /** Before the file is created: false when the note could not be written, and then the
        caller must not create it. True without a notes folder. */
    bool note (const juce::File& file);

    /** The file is recorded, handed to Live or gone: its note goes. Nothing for a file without
        a note. */
    void release (const juce::File& file);

    /** At start, before anything is claimed: every noted file that no record of the journal
        names (any state, in any of its folders) is deleted, with what its writers leave beside
        it (a render's partial file and temporary, a windowed render's part file, a copy's hidden
        temporary), and every note goes. Returns the files removed. */
    static juce::Array<juce::File> removeUnrecorded (const juce::File& notesFolder,
                                                     const juce::File& journalFolder);

private:
    const juce::File folder;
    std::mutex lock;
    std::map<juce::String, juce::File> notes;

    JUCE_DECLARE_NON_COPYABLE (FileClaims)
};
} // namespace orvantide::edit
