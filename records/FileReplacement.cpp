/*
 * Replaces files so that a reader of the target meets either the old content or the complete new
 * one. The copy, data and text functions share one path: a FileReplacement picks a temporary name,
 * createStream opens it, the bytes are written, finishStream confirms them, and commit moves the
 * result into place. An early return skips commit, and the TemporaryFile member then deletes the
 * partial file when the object goes out of scope.
 */
#include "records/FileReplacement.h"

#include "platform/NewFile.h"
#include "shared/TestStopPoint.h"

#include <string>
#include <vector>

namespace orvantide::records
{
// Only chooses the name; nothing exists on disk until createStream. The name lies in the target's
// own folder, so the final move stays on one volume.
FileReplacement::FileReplacement (const juce::File& target)
    : targetFile (target)
    , temporary (target, juce::TemporaryFile::useHiddenFile)
{
}

FileReplacement::~FileReplacement() = default;

// Works once per object: while the first temporary file exists, a second call cannot claim the
// name and gets nullptr.
std::unique_ptr<juce::FileOutputStream> FileReplacement::createStream (size_t bufferSize) const
{
    // The temporary name is made exclusively, so that nothing planted there (a file, a link to
    // another file) is written through; the stream then opens the empty file made here.
    if (orvantide::platform::claimNewFile (temporary.getFile().getFullPathName().toStdString())
        != orvantide::platform::NewFileOutcome::created)
        return nullptr;

    auto stream = std::make_unique<juce::FileOutputStream> (temporary.getFile(), bufferSize);

    if (stream->failedToOpen())
        return nullptr;

    return stream;
}

bool FileReplacement::commit()
{
    // A folder in the target's place is never replaced (some file systems would swap it out
    // with everything in it).
    if (! temporary.getFile().existsAsFile() || targetFile.isDirectory())
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

// juce::TemporaryFile's hidden form: "." + the target's name without extension + "_temp" + hex
// digits + the target's extension.
juce::Array<juce::File> FileReplacement::leftoversOf (const juce::File& target)
{
    return target.getParentDirectory().findChildFiles (juce::File::findFiles,
                                                       false,
                                                       "." + target.getFileNameWithoutExtension() + "_temp*"
                                                           + target.getFileExtension());
}

juce::Array<juce::File> FileReplacement::leftoversIn (const juce::File& folder)
{
    return folder.findChildFiles (juce::File::findFiles, false, ".*_temp*");
}

bool finishStream (juce::FileOutputStream& stream)
{
    // Buffered bytes may first fail here, so the status is read only after the flush.
    stream.flush();
    return stream.getStatus().wasOk();
}

bool copyFileReplacing (const juce::File& source, const juce::File& target, const char* stepName)
{
    constexpr size_t blockBytes = 65536;
    const auto stopAt = [stepName] (const char* suffix)
    {
        if (stepName != nullptr)
            shared::stopHereIfAsked ((std::string (stepName) + suffix).c_str());
    };

    // Comes before anything is opened or created.
    if (refersToSameFile (source, target))
        return false;

    juce::FileInputStream in (source);

    if (! in.openedOk())
        return false;

    FileReplacement replacement (target);

    {
        // This scope closes the output stream before commit, since Windows refuses to move a file
        // that is still open.
        auto out = replacement.createStream (blockBytes);

        if (out == nullptr)
            return false;

        std::vector<char> block (blockBytes);
        juce::int64 copied = 0;

        // A 150000-byte source takes reads of 65536, 65536 and 18928 bytes. An empty source skips
        // the loop, never reaches "-begun" and still yields an empty target.
        for (auto first = true; ! in.isExhausted(); first = false)
        {
            const auto read = in.read (block.data(), (int) block.size());

            if (read < 0 || (read > 0 && ! out->write (block.data(), (size_t) read)))
                return false;

            if (read == 0)
                break;

            copied += read;

            if (first)
            {
                // Puts a small first block on disk instead of leaving it in the stream's buffer,
                // so a stop here finds a partly written temporary file.
                out->flush();
                stopAt ("-begun");
            }
        }

        // The length check catches a source that stopped giving bytes before its end.
        if (copied != in.getTotalLength() || ! finishStream (*out))
            return false;
    }

    stopAt ("-flushed");
    return replacement.commit();
}

bool replaceFileContent (const juce::File& target, const void* data, size_t numBytes)
{
    FileReplacement replacement (target);

    {
        auto stream = replacement.createStream();

        if (stream == nullptr || ! stream->write (data, numBytes) || ! finishStream (*stream))
            return false;
    }

    shared::stopHereIfAsked ("file-replacement-written");
    return replacement.commit();
}

bool replaceFileText (const juce::File& target, const juce::String& text)
{
    const auto utf8 = text.toUTF8();
    // sizeInBytes counts the terminating zero, which must not reach the file: "abc" gives 4, so 3
    // bytes are written.
    return replaceFileContent (target, utf8.getAddress(), utf8.sizeInBytes() - 1);
}

bool refersToSameFile (const juce::File& a, const juce::File& b)
{
    if (a == b || a.getLinkedTarget() == b.getLinkedTarget())
        return true;

    const auto identity = a.getFileIdentifier();
    // Zero means no identifier was obtained; without this test two missing files would count as
    // the same.
    return identity != 0 && identity == b.getFileIdentifier();
}
} // namespace orvantide::records
