/*
 * Checks that RenderWavWriter produces the expected WAV bytes and replaces its target only with a
 * file it wrote itself. The writer works through a partial file beside the target, so both tests
 * also check that none is left behind, after success as well as after failure.
 */
#include "ara/RenderWavWriter.h"

#include "support/ExpectedWav.h"
#include "support/LinkPlanting.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

using orvantide::ara::RenderWavWriter;

namespace
{
// Fills each channel with a different repeating pattern of multiples of 1/1024. Values run from
// -1000/1024 to 1000/1024, about ±0.977, so they are exact as floats and stay inside full scale;
// channel 0 begins with -1000/1024, then -963/1024.
juce::AudioBuffer<float> ramp (int channels, int frames)
{
    juce::AudioBuffer<float> audio (channels, frames);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, static_cast<float> ((i * 37 + c * 11) % 2001 - 1000) / 1024.0f);
    return audio;
}
} // namespace

TEST (RenderWavWriter, TheFileHoldsExactlyWhatTheWavWriterMakesOfTheRender)
{
    orvtest::TemporaryFolder folder;
    // The test never creates the renders folder, so the first write has to. Later cases write over
    // the file of the case before.
    const auto target = juce::File (folder.path()).getChildFile ("renders").getChildFile ("edited.wav");

    // Frame counts beside and past the write buffer, at each bit depth a render is written at.
    const struct
    {
        int channels;
        int frames;
        int bits;
    } cases[] = { { 1, 3, 16 }, { 2, 20000, 24 }, { 2, 4096, 32 }, { 1, 48001, 32 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " channels, " + juce::String (c.frames) + " frames, "
                      + juce::String (c.bits) + " bits");
        const auto audio = ramp (c.channels, c.frames);
        juce::String status;
        ASSERT_TRUE (RenderWavWriter::write (target, audio, 48000.0, c.bits, status)) << status;
        EXPECT_EQ (status, "Rendered " + target.getFullPathName());

        juce::MemoryBlock written;
        ASSERT_TRUE (target.loadFileAsData (written));
        EXPECT_TRUE (written == orvtest::expectedWavBytes (audio, 48000.0, c.bits));
        EXPECT_FALSE (RenderWavWriter::partialFileFor (target).exists());
    }
}

TEST (RenderWavWriter, ALinkPutAtThePartialNameOnceItIsMadeIsNeverWrittenThroughNorMovedIntoPlace)
{
    orvtest::TemporaryFolder folder;
    const auto victim = juce::File (folder.path()).getChildFile ("the user's file.wav");
    ASSERT_TRUE (victim.replaceWithText ("the user's own audio"));
    const auto target = juce::File (folder.path()).getChildFile ("edited.wav");
    ASSERT_TRUE (target.replaceWithText ("the previous render"));

    juce::String status;
    {
        // While this object lives, it tries to put a link to the victim at the partial name. The
        // inner scope ends the planting before the files are inspected.
        const orvtest::ScopedLinkPlanting planting (".partial", victim.getFullPathName().toStdString());
        const bool written = RenderWavWriter::write (target, ramp (2, 20000), 48000.0, 24, status);

        if (planting.planted() == 0)
            GTEST_SKIP() << "this system keeps a file that is being written from being replaced";

        // The write has to fail as a whole: the victim keeps its text, and the target keeps the
        // previous render instead of becoming a link.
        EXPECT_FALSE (written);
    }

    EXPECT_EQ (status, "Render write failed.");
    EXPECT_TRUE (orvtest::fileHolds (victim, "the user's own audio"));
    EXPECT_FALSE (target.isSymbolicLink());
    EXPECT_TRUE (orvtest::fileHolds (target, "the previous render"));
    EXPECT_FALSE (RenderWavWriter::partialFileFor (target).exists());
    EXPECT_FALSE (RenderWavWriter::partialFileFor (target).isSymbolicLink());
}
