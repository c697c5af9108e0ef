/*
 * Drives NewFileOutputStream with a buffer of a few bytes, so that short writes already reach the
 * buffered, flushed and direct paths. The first test sends the same calls to the stream and to a
 * juce::MemoryOutputStream, then compares the file with the memory copy, and also tries a name
 * that is taken. The second hands the stream a read-only descriptor to see how a refused write is
 * reported. The third has a link put in place of the new file and checks that finish notices.
 */
#include "platform/NewFileOutputStream.h"
#include "support/LinkPlanting.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

using orvantide::platform::NewFileOutcome;
using orvantide::platform::NewFileOutputStream;

namespace
{
// Against 8 bytes, a 3-byte write fits twice and the third crosses the edge; half of it (4) stays
// buffered and four times it (32) does not fit.
constexpr std::size_t smallBuffer = 8;

/** Bytes 0, 1, 2, ... of the given count, shifted so that two runs differ. */
juce::MemoryBlock run (std::size_t count, int first)
{
    juce::MemoryBlock bytes (count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char> (first + static_cast<int> (i));
    return bytes;
}

/** A descriptor of an existing file that lets nothing be written through it. */
int readOnlyDescriptor (const juce::File& file)
{
    const auto path = file.getFullPathName();
#if defined(_WIN32)
    return ::_wopen (path.toWideCharPointer(), _O_RDONLY | _O_BINARY);
#else
    return ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
#endif
}
} // namespace

TEST (NewFileOutputStream, WhatIsWrittenReachesTheFileByteForByte)
{
    orvtest::TemporaryFolder folder;
    const struct
    {
        const char* what;
        std::function<void (NewFileOutputStream&, juce::MemoryOutputStream&)> write;
    } cases[] = {
        { "small writes that fill the buffer several times",
          [] (auto& stream, auto& expected)
          {
              for (int i = 0; i < 20; ++i)
              {
                  // Each run starts one higher (0 1 2, then 1 2 3), so a chunk lost, doubled or
                  // swapped at a buffer edge changes the 60 bytes.
                  const auto bytes = run (3, i);
                  ASSERT_TRUE (stream.write (bytes.getData(), bytes.getSize()));
                  expected.write (bytes.getData(), bytes.getSize());
              }
          } },
        { "a write larger than the buffer after a buffered one",
          [] (auto& stream, auto& expected)
          {
              // The first 5 bytes are still in the buffer when the 1000 arrive. They have to go
              // out first, or the file would hold them in the wrong order.
              for (const auto& bytes : { run (5, 1), run (1000, 7), run (2, 9) })
              {
                  ASSERT_TRUE (stream.write (bytes.getData(), bytes.getSize()));
                  expected.write (bytes.getData(), bytes.getSize());
              }
          } },
        { "a header rewritten once the data is written",
          [] (auto& stream, auto& expected)
          {
              const auto header = run (4, 100);
              const auto data = run (30, 3);
              // Both streams go through the same base-class calls, so the memory stream says what
              // the file must hold.
              for (auto* out : { static_cast<juce::OutputStream*> (&stream),
                                 static_cast<juce::OutputStream*> (&expected) })
              {
                  ASSERT_TRUE (out->write ("....", 4));
                  ASSERT_TRUE (out->write (data.getData(), data.getSize()));
                  // Part of the data may still be buffered here and must land at its old position
                  // before the stream moves.
                  ASSERT_TRUE (out->setPosition (0));
                  ASSERT_TRUE (out->write (header.getData(), header.getSize()));
                  // Back to the end, 4 header bytes plus 30 of data, so the rewrite does not leave
                  // the position at 4.
                  ASSERT_TRUE (out->setPosition (34));
              }
              EXPECT_EQ (stream.getPosition(), 34);
          } },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case needs its own name, since the stream refuses one that is taken.
        const auto file = juce::File (folder.path()).getChildFile ("case " + juce::String (index++) + ".bin");
        juce::MemoryOutputStream expected;
        {
            // The inner block destroys the stream before the file is read back.
            NewFileOutputStream stream (file, smallBuffer);
            ASSERT_TRUE (stream.openedOk());
            c.write (stream, expected);
            EXPECT_TRUE (stream.finish (NewFileOutputStream::Flush::toDisk));
        }

        juce::MemoryBlock written;
        ASSERT_TRUE (file.loadFileAsData (written));
        EXPECT_TRUE (written == expected.getMemoryBlock());
    }

    // A name that is taken is left as it was, and nothing can be written.
    const auto taken = juce::File (folder.path()).getChildFile ("taken.bin");
    ASSERT_TRUE (taken.replaceWithText ("kept"));
    NewFileOutputStream refused (taken);
    EXPECT_FALSE (refused.openedOk());
    EXPECT_EQ (refused.outcome(), NewFileOutcome::pathTaken);
    // One byte would fit in the buffer, yet the write is refused at once rather than failing later
    // at a flush.
    EXPECT_FALSE (refused.write ("x", 1));
    EXPECT_FALSE (refused.finish (NewFileOutputStream::Flush::toDisk));
    EXPECT_TRUE (orvtest::fileHolds (taken, "kept"));
}

TEST (NewFileOutputStream, AWriteTheSystemRefusesIsReportedEvenWhenTheWriterNeverLooked)
{
    orvtest::TemporaryFolder folder;
    const auto file = juce::File (folder.path()).getChildFile ("read only.bin");
    ASSERT_TRUE (file.replaceWithText ("as it was"));

    // A buffered write fails only when the buffer goes to the system; a larger one at once.
    for (const std::size_t bytes : { smallBuffer / 2, smallBuffer * 4 })
    {
        SCOPED_TRACE (bytes);
        const auto descriptor = readOnlyDescriptor (file);
        ASSERT_GE (descriptor, 0);
        // This constructor takes a descriptor that is already open, which lets the test supply one
        // that the system will not write through.
        NewFileOutputStream stream ({ NewFileOutcome::created, descriptor }, file, smallBuffer);
        const auto data = run (bytes, 0);
        const bool accepted = stream.write (data.getData(), data.getSize());
        // 4 bytes only go into the buffer and are accepted; 32 go to the system, which refuses
        // them.
        EXPECT_EQ (accepted, bytes < smallBuffer);
        // flush returns nothing, so a failure here can be learnt only from allWritesOk or a later
        // call.
        stream.flush();
        EXPECT_FALSE (stream.allWritesOk());
        EXPECT_FALSE (stream.write (data.getData(), 1)) << "once failed, the stream stays failed";
        EXPECT_FALSE (stream.setPosition (0));
        EXPECT_FALSE (stream.finish (NewFileOutputStream::Flush::toDisk));
        EXPECT_TRUE (orvtest::fileHolds (file, "as it was"));
    }
}

TEST (NewFileOutputStream, ALinkPutAtTheNameOnceTheFileIsMadeIsNeverWrittenThrough)
{
    orvtest::TemporaryFolder folder;
    const auto victim = juce::File (folder.path()).getChildFile ("the user's file.wav");
    ASSERT_TRUE (victim.replaceWithText ("the user's own audio"));
    const auto file = juce::File (folder.path()).getChildFile ("render.wav.partial");

    // Has to be in place before the stream is built, because the constructor is what makes the
    // file.
    const orvtest::ScopedLinkPlanting planting (".partial", victim.getFullPathName().toStdString());
    NewFileOutputStream stream (file, smallBuffer);

    if (planting.planted() == 0)
        GTEST_SKIP() << "this system keeps a file that is being written from being replaced";

    ASSERT_TRUE (stream.openedOk());
    // 100 bytes overflow the 8-byte buffer many times, so data reaches the system before finish is
    // called.
    const auto data = run (100, 0);
    // Writing still succeeds, as the descriptor stays tied to the file that was made and not to
    // its name.
    EXPECT_TRUE (stream.write (data.getData(), data.getSize()));
    EXPECT_FALSE (stream.finish (NewFileOutputStream::Flush::toDisk)) << "the name no longer holds the file";
    EXPECT_TRUE (orvtest::fileHolds (victim, "the user's own audio"));
    // The failed finish leaves the link itself in place too.
    EXPECT_TRUE (file.isSymbolicLink());
}
