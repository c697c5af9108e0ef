/*
 * Gathers small writes in a buffer and passes them in order to the descriptor of a newly created
 * file. The failed flag is sticky: once set, later writes are refused and finish returns false.
 * finish comes last, since it gives up the descriptor.
 */
#include "platform/NewFileOutputStream.h"

#include <cstring>

namespace orvantide::platform
{
NewFileOutputStream::NewFileOutputStream (const juce::File& fileIn, std::size_t bufferBytes)
    : NewFileOutputStream (createNewFile (fileIn.getFullPathName().toStdString()), fileIn, bufferBytes)
{
}

NewFileOutputStream::NewFileOutputStream (NewFile createdIn,
                                          const juce::File& fileIn,
                                          std::size_t bufferBytes)
    : file (fileIn)
    , created (createdIn.outcome)
    , descriptor (createdIn.descriptor)
    , buffer (std::max<std::size_t> (bufferBytes, 1))
    , failed (createdIn.descriptor < 0)
{
}

NewFileOutputStream::~NewFileOutputStream()
{
    if (descriptor >= 0)
    {
        writeBuffered();
        closeNewFile (descriptor);
    }
}

bool NewFileOutputStream::writeBuffered()
{
    if (buffered > 0)
    {
        // An earlier failure skips the write, and the bytes are dropped either way.
        failed = failed || descriptor < 0 || ! writeToNewFile (descriptor, buffer.data(), buffered);
        buffered = 0;
    }

    return ! failed;
}

void NewFileOutputStream::flush() { writeBuffered(); }

bool NewFileOutputStream::setPosition (juce::int64 newPosition)
{
    if (newPosition == position)
        return ! failed;

    // Buffered bytes belong at the old position, so they go out before the descriptor moves.
    if (! writeBuffered() || ! seekInNewFile (descriptor, newPosition))
    {
        failed = true;
        return false;
    }

    position = newPosition;
    return true;
}

bool NewFileOutputStream::write (const void* data, std::size_t bytes)
{
    // With 30000 bytes in a 32768-byte buffer, a write of 5000 empties it first and is then
    // buffered; one of 40000 also empties it, then goes straight to the descriptor, so the order
    // holds.
    if (failed || (buffered + bytes > buffer.size() && ! writeBuffered()))
        return false;

    if (bytes <= buffer.size())
    {
        std::memcpy (buffer.data() + buffered, data, bytes);
        buffered += bytes;
    }
    else if (! writeToNewFile (descriptor, data, bytes))
    {
        failed = true;
        return false;
    }

    position += static_cast<juce::int64> (bytes);
    return true;
}

bool NewFileOutputStream::finish (Flush how)
{
    if (descriptor < 0)
        return false;

    writeBuffered();

    if (how == Flush::toDisk && ! failed)
        failed = ! syncNewFileToDisk (descriptor);

    // Checked while the descriptor is open, so the system cannot give the file's identity to
    // another file.
    if (! failed)
        failed = ! newFileIsStillAt (descriptor, file.getFullPathName().toStdString());

    // The close stands first so that it runs even after a failure.
    failed = ! closeNewFile (descriptor) || failed;
    descriptor = -1;
    return ! failed;
}
} // namespace orvantide::platform
