/*
 * Leaves a trace on disk for a file before that file exists, so that a run cut short can be tidied
 * up by the next one. note writes a small note and remembers it under the file's full path, and
 * release looks that path up and deletes the note. removeUnrecorded works from the disk alone,
 * since the map of an earlier run is gone: it compares each note with the journal's records and
 * deletes what no record accounts for. The order note, create, record, release is what makes this
 * hold.
 */
#include "edit/commit/FileClaims.h"

#include "ara/RenderWavWriter.h"
#include "edit/recording/RecordingCopyWrite.h"
#include "edit/commit/RenderWorker.h"
#include "records/EditRecoveryStore.h"
#include "records/FileReplacement.h"

namespace orvantide::edit
{
namespace
{
    constexpr const char* noteEnding = ".claim";

    /** Whether a record of the journal names the file, or may: a record that does not read
        counts as naming every file whose name it holds. */
    bool namedByARecord (const juce::File& file, const juce::Array<juce::File>& recordFiles)
    {
        // One match is enough to keep the file. A record that can't be read errs towards keeping
        // too: its raw text is searched for the bare file name, because a full Windows path would
        // stand in JSON with doubled backslashes and not match.
        for (const auto& recordFile : recordFiles)
        {
            records::RecoveryRecord record;
            juce::String error;

            if (records::EditRecoveryStore::readRecord (recordFile, record, error)
                == records::RecoveryRecord::valid)
            {
                // Either path may be empty in a record, and juce::File expects an absolute path,
                // so that is tested before the comparison.
                for (const auto* path : { &record.preparedPath, &record.pendingPath })
                    if (juce::File::isAbsolutePath (*path) && juce::File (*path) == file)
                        return true;
            }
            else if (recordFile.loadFileAsString().contains (file.getFileName()))
            {
                return true;
            }
        }

        return false;
    }

    /** What the writers of a claimed file leave beside it when they are cut short. */
    juce::Array<juce::File> leftBesides (const juce::File& file)
    {
        const auto rendering = RenderWorker::temporaryFor (file);
        juce::Array<juce::File> files{ ara::RenderWavWriter::partialFileFor (file),
                                       partFileOf (file),
                                       ara::RenderWavWriter::partialFileFor (partFileOf (file)),
                                       rendering,
                                       ara::RenderWavWriter::partialFileFor (rendering) };
        // The copy's temporary has a varying part in its name, so it is searched for by pattern:
        // for "Take 1.wav" that is ".Take 1_temp*.wav" in the same folder.
        files.addArray (file.getParentDirectory().findChildFiles (juce::File::findFiles,
                                                                  false,
                                                                  "." + file.getFileNameWithoutExtension()
                                                                      + "_temp*" + file.getFileExtension()));
        return files;
    }

    // True only when a file was really deleted, so the caller's list holds no names that were
    // merely tried. Folders and symbolic links are left alone.
    bool removeFile (const juce::File& file)
    {
        return file.existsAsFile() && ! file.isSymbolicLink() && file.deleteFile();
    }
} // namespace

FileClaims::FileClaims (juce::File notesFolder)
    : folder (std::move (notesFolder))
{
}

juce::File FileClaims::notesFolderOf (const juce::File& journalFolder)
{
    // No session folder name begins with a dot.
    return journalFolder.getChildFile (".claims");
}

bool FileClaims::note (const juce::File& file)
{
    if (folder == juce::File())
        return true;

    if (! folder.createDirectory().wasOk())
        return false;

    // A fresh Uuid names each note, so notes for different files, or from different runs, don't
    // overwrite each other.
    const auto noteFile = folder.getChildFile (juce::Uuid().toString() + noteEnding);
    records::FileReplacement replacement (noteFile);
    {
        // The inner block closes the stream before commit puts the finished note in its place.
        auto stream = replacement.createStream();

        if (stream == nullptr || ! stream->writeText (file.getFullPathName(), false, false, nullptr)
            || ! records::finishStream (*stream))
            return false;
    }

    if (! replacement.commit())
        return false;

    // The lock covers only the map, not the disk work, and an entry is made only once its note is
    // in place.
    const std::lock_guard<std::mutex> guard (lock);
    notes[file.getFullPathName()] = noteFile;
    return true;
}

void FileClaims::release (const juce::File& file)
{
    juce::File noteFile;
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = notes.find (file.getFullPathName());

        if (found == notes.end())
            return;

        noteFile = found->second;
        // Taking the entry out under the lock means that of two releases of one file only the
        // first goes on to delete the note.
        notes.erase (found);
    }

    noteFile.deleteFile();
}

juce::Array<juce::File> FileClaims::removeUnrecorded (const juce::File& notesFolder,
                                                      const juce::File& journalFolder)
{
    juce::Array<juce::File> removed;

    if (notesFolder == juce::File() || ! notesFolder.isDirectory())
        return removed;

    // A record's hidden temporary is no record: the write it belongs to never finished.
    auto recordFiles = journalFolder.findChildFiles (juce::File::findFiles, true, "*.json");
    recordFiles.removeIf ([] (const juce::File& file) { return file.getFileName().startsWith ("."); });

    for (const auto& noteFile :
         notesFolder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + noteEnding))
    {
        const auto path = noteFile.loadFileAsString().trim();

        // An empty or damaged note names no file to delete, so only the note itself goes.
        if (juce::File::isAbsolutePath (path))
        {
            const juce::File claimed (path);

            if (! namedByARecord (claimed, recordFiles))
            {
                auto files = leftBesides (claimed);
                files.insert (0, claimed);

                for (const auto& file : files)
                    if (removeFile (file))
                        removed.add (file);
            }
        }

        noteFile.deleteFile();
    }

    return removed;
}
} // namespace orvantide::edit
