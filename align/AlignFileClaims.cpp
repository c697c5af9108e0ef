#include "align/AlignFileClaims.h"

#include "ara/RenderWavWriter.h"
#include "platform/NewFolder.h"
#include "records/FileReplacement.h"
#include "records/RecoveryRecord.h"
#include "records/WorkingCopy.h"

namespace orvantide::align
{
namespace
{
    constexpr const char* noteEnding = ".claim";

    /** What the records under the sessions folder name: the paths of those that read, the
        text of those that do not. */
    struct RecordedNames
    {
        juce::Array<juce::File> files;
        juce::StringArray unreadTexts;

        explicit RecordedNames (const juce::File& sessionsFolder)
        {
            for (const auto& recordFile :
                 sessionsFolder.findChildFiles (juce::File::findFiles, true, "*.json"))
            {
                // A record's hidden temporary is no record: the write it belongs to never finished.
                if (recordFile.getFileName().startsWith ("."))
                    continue;

                records::RecoveryRecord record;
                juce::String error;

                if (records::RecoveryRecord::parse (
                        recordFile, record, error, records::RecoveryRecord::Place::mayBeUnknown)
                    != records::RecoveryRecord::valid)
                {
                    unreadTexts.add (recordFile.loadFileAsString());
                    continue;
                }

                for (const auto* path : { &record.preparedPath,
                                          &record.activePath,
                                          &record.pendingPath,
                                          &record.guidePath,
                                          &record.prepared.path,
                                          &record.active.path,
                                          &record.pending.path,
                                          &record.source.path,
                                          &record.guide.path,
                                          &record.clipSnapshot.filePath,
                                          &record.clipSnapshot.liveFilePath })
                    if (juce::File::isAbsolutePath (*path))
                        files.addIfNotAlreadyThere (juce::File (*path));
            }
        }

        bool name (const juce::File& file) const
        {
            if (files.contains (file))
                return true;

            for (const auto& text : unreadTexts)
                if (text.contains (file.getFileName()))
                    return true;

            return false;
        }
    };

    /** What the writers of a claimed file leave beside it when they are cut short: the copy's
        or the padding's hidden temporary, a render's partial file, the cut's slice and its
        temporary. */
    juce::Array<juce::File> leftBesides (const juce::File& file)
    {
        const auto slice = records::trimmedSliceFileOf (file);
        juce::Array<juce::File> files{ ara::RenderWavWriter::partialFileFor (file), slice };
        files.addArray (records::FileReplacement::leftoversOf (file));
        files.addArray (records::FileReplacement::leftoversOf (slice));
        return files;
    }

    bool removeFile (const juce::File& file)
    {
        return file.existsAsFile() && ! file.isSymbolicLink() && file.deleteFile();
    }

    juce::String claimedPathOf (const juce::File& noteFile) { return noteFile.loadFileAsString().trim(); }
} // namespace

AlignFileClaims::AlignFileClaims (juce::File notesFolder)
    : folder (std::move (notesFolder))
{
}

juce::File AlignFileClaims::notesFolderOf (const juce::File& sessionsFolder)
{
    return sessionsFolder.getChildFile (".claims");
}

juce::Array<juce::File> AlignFileClaims::noteFiles() const
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + noteEnding);

    // A note's own hidden temporary is no note: its write never finished, and nothing was made.
    for (const auto& file : files)
        if (file.getFileName().startsWith ("."))
            file.deleteFile();

    files.removeIf ([] (const juce::File& file) { return file.getFileName().startsWith ("."); });
    return files;
}

bool AlignFileClaims::note (const juce::File& file)
{
    const std::lock_guard<std::mutex> guard (lock);

    if (! platform::createFoldersWritableByOwnerOnly (folder.getFullPathName().toStdString()))
        return false;

    // Not through replaceFileText: the tests' stop points count the record writes alone.
    records::FileReplacement replacement (folder.getChildFile (juce::Uuid().toString() + noteEnding));
    {
        auto stream = replacement.createStream();

        if (stream == nullptr || ! stream->writeText (file.getFullPathName(), false, false, nullptr)
            || ! records::finishStream (*stream))
            return false;
    }

    return replacement.commit();
}

void AlignFileClaims::release (const juce::File& file)
{
    const std::lock_guard<std::mutex> guard (lock);

    for (const auto& noteFile : noteFiles())
        if (claimedPathOf (noteFile) == file.getFullPathName())
            noteFile.deleteFile();
}

void AlignFileClaims::drop (const juce::File& file)
{
    if (file.deleteFile())
        release (file);
}

juce::Array<juce::File> AlignFileClaims::removeUnrecorded (const juce::File& sessionsFolder)
{
    const std::lock_guard<std::mutex> guard (lock);
    juce::Array<juce::File> removed;
    const auto notes = noteFiles();

    if (notes.isEmpty())
        return removed;

    const RecordedNames recorded (sessionsFolder);

    for (const auto& noteFile : notes)
    {
        const auto path = claimedPathOf (noteFile);

        if (! juce::File::isAbsolutePath (path))
        {
            noteFile.deleteFile();
            continue;
        }

        const juce::File claimed (path);

        // Live was never given it, but a record still needs it: a later sweep decides.
        if (claimed.existsAsFile() && recorded.name (claimed))
            continue;

        auto files = leftBesides (claimed);
        files.insert (0, claimed);

        for (const auto& file : files)
            if (removeFile (file))
                removed.add (file);

        noteFile.deleteFile();
    }

    return removed;
}
} // namespace orvantide::align
