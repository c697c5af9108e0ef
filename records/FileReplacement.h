#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace orvantide::records
{
/** Writes a file under a hidden temporary name beside its target and moves it over the target only
    after every byte was written and flushed to disk. A write that fails, or a process that dies
    half way, therefore leaves the old file exactly as it was; the temporary file is removed unless
    the process died. Used for every record and every audio file the program writes.
*/
class FileReplacement
{
public:
    explicit FileReplacement (const juce::File& target);
    ~FileReplacement();

    const juce::File& target() const { return targetFile; }
    const juce::File& temporaryFile() const { return temporary.getFile(); }

    /** A fresh stream on the temporary file, or nullptr when it cannot be created. */
    std::unique_ptr<juce::FileOutputStream> createStream (size_t bufferSize = 32768) const;

    /** Moves the finished temporary file over the target; false leaves the target untouched. */
    bool commit();

    /** The hidden temporaries that replacements of the target left beside it when the process
        died before their commit. */
    static juce::Array<juce::File> leftoversOf (const juce::File& target);

    /** The same for every target directly in the folder. */
    static juce::Array<juce::File> leftoversIn (const juce::File& folder);

private:
    juce::File targetFile;
    juce::TemporaryFile temporary;
};

/** Flushes a stream to disk and tells whether every write on it succeeded. */
bool finishStream (juce::FileOutputStream& stream);

/** Copies the source's bytes over the target through a FileReplacement: a copy cut short leaves
    the target as it was (absent, or the file that was there), never a part of the source. The
    target must not be the source. `stepName`, when given, names the test stop points inside the
    copy: stepName + "-begun" once its first block is written, stepName + "-flushed" once every
    byte is on disk and before the move. [any thread] */
bool copyFileReplacing (const juce::File& source, const juce::File& target, const char* stepName = nullptr);

/** Replaces the target with these bytes through a FileReplacement. */
bool replaceFileContent (const juce::File& target, const void* data, size_t numBytes);

/** Replaces the target with the text as UTF-8 (no byte-order mark, line ends as given). */
bool replaceFileText (const juce::File& target, const juce::String& text);

/** True when both name the same file on disk: the same path, or the same file reached through a
    link or another spelling of its path. */
bool refersToSameFile (const juce::File& a, const juce::File& b);
} // namespace orvantide::records
