#pragma once

#include "platform/NewFile.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace orvantide::platform
{
/** A stream into a file it creates itself (createNewFile: only a free name is taken, no link
    followed) and writes through that creation's descriptor alone, never through the path
    again, so a link or file put at the name later is never written through. A write, seek or
    flush the system refuses is remembered: finish() reports it even when the writer that
    used the stream never looked. finish() also checks that the name still holds this very
    file before the caller moves it into place. [the writer's thread] */
class NewFileOutputStream final : public juce::OutputStream
{
public:
    static constexpr std::size_t defaultBufferBytes = 32768;

    /** Creates the file; openedOk() says whether that worked, outcome() why not. */
    explicit NewFileOutputStream (const juce::File& file, std::size_t bufferBytes = defaultBufferBytes);

    /** Writes through a descriptor createNewFile (or a test) opened for the file. */
    NewFileOutputStream (NewFile created,
                         const juce::File& file,
                         std::size_t bufferBytes = defaultBufferBytes);

    /** Closes the file if finish() has not; the buffered bytes are written, but nothing is
        reported, so every writer that keeps the file calls finish(). */
    ~NewFileOutputStream() override;

    bool openedOk() const { return descriptor >= 0; }
    NewFileOutcome outcome() const { return created; }

    /** False once anything written may be missing from the file. */
    bool allWritesOk() const { return ! failed; }

    /** Hands the buffered bytes to the system. */
    void flush() override;
    bool setPosition (juce::int64 newPosition) override;
    juce::int64 getPosition() override { return position; }
    bool write (const void* data, std::size_t bytes) override;

    enum class Flush
    {
        toSystem, ///< for a scratch file that is read back and removed
        toDisk    ///< for a file moved into place: it must be whole on the disk before the move
    };

    /** Writes what is buffered, flushes as asked, checks the name still holds this file, and
        closes it. True only when every write, the flush, the check and the close succeeded. */
    bool finish (Flush how);

private:
    bool writeBuffered();

    juce::File file;
    NewFileOutcome created = NewFileOutcome::failed;
    int descriptor = -1;
    std::vector<char> buffer;
    std::size_t buffered = 0;
    juce::int64 position = 0;
    bool failed = false;

    JUCE_DECLARE_NON_COPYABLE (NewFileOutputStream)
};
} // namespace orvantide::platform
