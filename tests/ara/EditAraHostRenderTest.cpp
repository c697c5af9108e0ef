/*
 * Runs EditAraHost against a test ARA editor: ramp-shaped sources are written to disk, opened as
 * clip sessions and rendered to files or blocks, and the result is compared with the ramp formula,
 * the status text and the bytes left on disk. The fixture resets the editor's shared control
 * before a test and checks afterwards that the host has given its objects back. Replaced global
 * allocation operators let one test count what block rendering allocates. Renders that are cut
 * short or killed run in a child process, so the parent survives to inspect the files.
 */
#include "ara/EditAraHost.h"
#include "plugins/Vst3AraFactorySource.h"
#include "ara/HostPlayHead.h"
#include "ara/RenderWavWriter.h"

#include "TestEditorModule.h"
#include "support/BuildPaths.h"
#include "support/HostileWav.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <thread>

using namespace orvantide::records;

using orvantide::ara::EditAraHost;

// Counts the allocations of one thread while it is asked to.
namespace
{
// Per thread, so allocations made meanwhile by other threads neither count nor race with the
// counter. Only a thread that sets the flag itself is measured.
thread_local bool countingAllocations = false;
thread_local int allocationsCounted = 0;

void* allocate (std::size_t size)
{
    if (countingAllocations)
        ++allocationsCounted;

    // malloc may return null for a size of 0, which would look like a failure here, while operator
    // new must return a non-null pointer even then; hence at least 1 byte is requested.
    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms use the same counter and turn the exception into the null pointer their
// callers expect; letting it escape a noexcept function would end the program.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new (size, tag);
}
// The operators above take their memory from malloc, so the delete forms must be replaced as well
// and hand it to free.
void operator delete (void* memory) noexcept { std::free (memory); }
void operator delete[] (void* memory) noexcept { std::free (memory); }
void operator delete (void* memory, std::size_t) noexcept { std::free (memory); }
void operator delete[] (void* memory, std::size_t) noexcept { std::free (memory); }

namespace
{
constexpr double sessionRate = 48000.0;
// Frame 96000 at 48000 Hz puts the clip 2.0 seconds into the project. Because it is not 0, mixing
// up project and source positions gives silence or the wrong ramp values instead of passing
// unnoticed.
constexpr std::int64_t projectStart = 96000;

juce::MemoryBlock bytesOf (const juce::File& file)
{
    // Stays empty if the file cannot be read, so a target that has vanished differs from the saved
    // bytes in the comparisons below.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** The KIVO host with the test editor, for its renders; every test ends with the editor having
    noticed no breach and holding nothing. */
class EditAraHostRenderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        formats.registerBasicFormats();
        // The control is shared between tests, so failures or a fault left by an earlier one would
        // otherwise be charged to this one.
        control.clearFailures();
        control.setOfferedRoles (orvantide::araport::instanceRole::all);
        control.setRenderFault (orvtest::renderFault::none, 0.0, 0.0, 0);
    }

    void TearDown() override
    {
        control.setRenderFault (orvtest::renderFault::none, 0.0, 0.0, 0);
        // The host has to go before the counts are read, because a living host may still hold its
        // document controller, model objects and bound instance.
        host.reset();
        EXPECT_EQ (orvtest::testEditorFailures(), "");
        EXPECT_EQ (control.documentControllerCount(), 0);
        EXPECT_EQ (control.modelObjectCount(), 0);
        EXPECT_EQ (control.boundInstanceCount(), 0);
    }

    juce::File file (const juce::String& name) const
    {
        return juce::File (folder.path()).getChildFile (name);
    }

    // Each sample is rampSample of its channel and frame, so a test can work out the expected
    // output without reading the source back.
    juce::File source (const juce::String& name, int channels, int frames, int bits)
    {
        orvtest::writeFloatWav (file (name), sessionRate, channels, frames, orvtest::rampSample, bits);
        return file (name);
    }

    // Loads the test editor and opens the file as a clip at projectStart. False means that one of
    // the two steps refused; the host's status text then gives the reason. A length of 0 asks for
    // the whole file.
    bool open (const juce::File& prepared, std::int64_t length)
    {
        if (! host->loadPlugin (orvtest::testEditorBundle(), sessionRate, {}))
            return false;

        EditAraHost::ClipSessionRequest request;
        request.preparedSource = prepared;
        request.projectStart = projectStart;
        request.length = length;
        request.sampleRate = sessionRate;
        return host->openClipSession (request);
    }

    orvtest::ITestAraEditorControl& control = orvtest::testEditorControl();
    orvtest::TemporaryFolder folder;
    SharedTempoMap tempoMap;
    juce::AudioFormatManager formats;
    orvantide::plugins::Vst3AraFactorySource factorySource;
    // Declared last because its constructor takes the tempo map, the formats and the factory
    // source, which must exist first. Members are destroyed in reverse order, so these also
    // outlive the host.
    std::unique_ptr<EditAraHost> host = std::make_unique<EditAraHost> (tempoMap, formats, factorySource);
};
} // namespace

TEST_F (EditAraHostRenderTest, ARenderWithSilentSecondsIsRepairedAndWrittenAt24Bits)
{
    constexpr int frames = 4 * 48000;
    ASSERT_TRUE (open (source ("clip.wav", 2, frames, 24), frames)) << host->statusText();
    // With the gain halved, a plain copy of the source, or silent blocks patched from it, would
    // miss the expected 0.5 times the ramp.
    ASSERT_TRUE (control.setRegionGain (host->sessionRegion(), 0.5f));

    // Seconds 1 to 3 of the clip come out as exact zeros the first time they are rendered.
    constexpr int firstSilent = 48000 / 512;
    // Second 1 begins at frame 48000, inside block 93 (48000 / 512 rounded down). The last silent
    // frame, 143999, lies in block 281, which makes 281 - 93 + 1 = 189 silent blocks.
    constexpr int lastSilent = (3 * 48000 - 1) / 512;
    const auto clipStart = static_cast<double> (projectStart) / sessionRate;
    // The fault is given in project time, so seconds 1 to 3 of the clip become 3.0 to 5.0. Its
    // limit of 189 blocks is used up by the main pass, so the repair gets real audio.
    control.setRenderFault (
        orvtest::renderFault::silent, clipStart + 1.0, clipStart + 3.0, lastSilent - firstSilent + 1);
    const auto blocksBefore = control.processedBlockCount();

    const auto target = file ("renders/edited.wav");
    ASSERT_TRUE (host->renderToFile (target, 24)) << host->statusText();
    EXPECT_EQ (host->statusText(), "Rendered " + target.getFullPathName());
    // 192000 frames make exactly 375 blocks; the + 511 would round a part block up. The repair
    // adds 189 + 1 = 190, in total 565. Rendering the whole clip twice would give 750.
    EXPECT_EQ (control.processedBlockCount() - blocksBefore,
               (frames + 511) / 512 + (lastSilent - firstSilent + 2))
        << "the main pass, then the silent blocks after one lead-in block";
    EXPECT_FALSE (orvantide::ara::RenderWavWriter::partialFileFor (target).exists());

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (target));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, sessionRate);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    ASSERT_EQ (reader->lengthInSamples, frames);

    juce::AudioBuffer<float> written (2, frames);
    reader->read (&written, 0, frames, 0, true, true);

    // 8388608 is 2 to the power of 23, so the tolerance is two 24-bit steps: room for rounding the
    // ramp into the source and the halved value into the render.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            ASSERT_NEAR (written.getSample (c, i), 0.5f * orvtest::rampSample (c, i), 2.0f / 8388608.0f)
                << "channel " << c << ", frame " << i;
}

TEST_F (EditAraHostRenderTest, ARenderThatCannotBeWrittenKeepsThePreviousFile)
{
    constexpr int frames = 48000;
    ASSERT_TRUE (open (source ("clip.wav", 1, frames, 16), frames)) << host->statusText();

    const auto target = file ("edited.wav");
    ASSERT_TRUE (target.replaceWithText ("the previous render"));
    const auto previous = bytesOf (target);

    // The partial name taken by a folder: nothing can be written beside the target.
    const auto partial = orvantide::ara::RenderWavWriter::partialFileFor (target);
    ASSERT_TRUE (partial.createDirectory());
    EXPECT_FALSE (host->renderToFile (target, 24));
    EXPECT_EQ (host->statusText(), "Could not create " + target.getFullPathName());
    EXPECT_EQ (bytesOf (target), previous);
    // Frees the partial name again, since the last part of the test needs a render that gets
    // through.
    ASSERT_TRUE (partial.deleteRecursively());

    // A folder in the target's place is never replaced.
    const auto folderTarget = file ("folder.wav");
    ASSERT_TRUE (folderTarget.createDirectory());
    EXPECT_FALSE (host->renderToFile (folderTarget, 24));
    EXPECT_EQ (host->statusText(), "Could not create " + folderTarget.getFullPathName());
    EXPECT_TRUE (folderTarget.isDirectory());

    // A partial file left by a render that died is no obstacle; a 16-bit source is written at the
    // asked 24 bits, a mono one in mono.
    ASSERT_TRUE (partial.replaceWithText ("left by a killed render"));
    ASSERT_TRUE (host->renderToFile (target, 24)) << host->statusText();
    EXPECT_FALSE (partial.exists());
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (target));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->lengthInSamples, frames);
}

TEST_F (EditAraHostRenderTest, AHostileHeaderNeverReachesAReader)
{
    const auto hostile = file ("hostile.wav");

    for (const auto& format : orvtest::hostileWavFormats())
    {
        SCOPED_TRACE (format.what);
        ASSERT_TRUE (orvtest::writeHostileWav (hostile, format));
        EXPECT_FALSE (open (hostile, 4800));
        EXPECT_EQ (host->statusText(),
                   "Could not read " + hostile.getFullPathName()
                       + " (supported: WAV, AIFF, CAF, FLAC, and other formats CoreAudio can read).");
    }

    // A source that turns hostile once the session is open: the render's look at it (for
    // blocks the editor left silent) refuses it, and the render completes.
    constexpr int frames = 4 * 48000;
    const auto prepared = source ("clip.wav", 1, frames, 24);
    ASSERT_TRUE (open (prepared, frames)) << host->statusText();
    const auto clipStart = static_cast<double> (projectStart) / sessionRate;

    for (const auto& format : orvtest::hostileWavFormats())
    {
        SCOPED_TRACE (format.what);

        // Whether a file held open by the session can be overwritten depends on the system. The
        // skip leaves the whole test, not just this format.
        if (! orvtest::writeHostileWav (prepared, format))
            GTEST_SKIP() << "this system does not replace a file that is open";

        // The silence is what makes the render look at the source again; without it the hostile
        // header would go untested. The fault is armed anew for each format.
        control.setRenderFault (orvtest::renderFault::silent, clipStart + 1.0, clipStart + 2.0, -1);
        EXPECT_TRUE (host->renderToFile (file ("edited.wav"), 24)) << host->statusText();
    }
}

TEST_F (EditAraHostRenderTest, RendersItRefusesWriteNothing)
{
    const auto target = file ("edited.wav");
    EXPECT_FALSE (host->renderToFile (target, 24));
    EXPECT_EQ (host->statusText(), "No session to render.");

    // A 3-channel source never becomes a session, so nothing is rendered of it.
    const auto three = source ("three.wav", 3, 4800, 24);
    EXPECT_FALSE (open (three, 4800));
    EXPECT_EQ (host->statusText(), "Prepared source has 3 channels; KIVO supports mono and stereo only.");
    // Asked again after the failed open: a session left half open would show here as another
    // status or as a file on disk.
    EXPECT_FALSE (host->renderToFile (target, 24));
    EXPECT_EQ (host->statusText(), "No session to render.");
    EXPECT_FALSE (target.exists());
    EXPECT_FALSE (orvantide::ara::RenderWavWriter::partialFileFor (target).exists());
}

// The requested depth gives way to a 32-bit source: 24 is asked for and 32 written. The length is
// no multiple of 512 either (24 * 512 = 12288, 57 frames over), so a lost or padded last block
// would show in the frame count.
TEST_F (EditAraHostRenderTest, A32BitSourceIsWrittenAt32BitsAndALengthOf0RendersTheWholeFile)
{
    ASSERT_TRUE (open (source ("float.wav", 2, 12345, 32), 0)) << host->statusText();
    const auto target = file ("edited.wav");
    ASSERT_TRUE (host->renderToFile (target, 24)) << host->statusText();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (target));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 32u);
    EXPECT_EQ (reader->lengthInSamples, 12345);
}

// A mono source goes to both outputs; a stereo source into one output gives its channel 0 alone,
// not a mix of the two.
TEST_F (EditAraHostRenderTest, PositionedBlocksFollowTheOutputChannelRule)
{
    struct Case
    {
        int sourceChannels;
        int outChannels;
    };

    for (const auto c : { Case{ 1, 2 }, Case{ 2, 1 }, Case{ 2, 2 } })
    {
        SCOPED_TRACE (juce::String (c.sourceChannels) + " into " + juce::String (c.outChannels));
        ASSERT_TRUE (open (
            source ("clip" + juce::String (c.sourceChannels) + ".wav", c.sourceChannels, 4800, 32), 4800));

        juce::AudioBuffer<float> out (c.outChannels, 512);
        ASSERT_TRUE (
            host->renderBlockAt (out.getArrayOfWritePointers(), c.outChannels, projectStart + 1000, 512));

        // Output frame 0 is source frame 1000, as the block starts 1000 frames after projectStart.
        // The match can be exact because the source has 32 bits and no gain is set.
        for (int channel = 0; channel < c.outChannels; ++channel)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (out.getSample (channel, i),
                           orvtest::rampSample (c.sourceChannels == 1 ? 0 : channel, 1000 + i))
                    << "channel " << channel << ", frame " << i;

        // A request for 0 frames counts as not rendered.
        EXPECT_FALSE (host->renderBlockAt (out.getArrayOfWritePointers(), c.outChannels, 0, 0));
        host->closeSession();
    }
}

TEST_F (EditAraHostRenderTest, FreeRunningBlocksWaitWhileLivePlays)
{
    ASSERT_TRUE (open (source ("clip.wav", 2, 4800, 32), 4800));
    juce::AudioBuffer<float> out (2, 512);

    host->followLiveTransport (projectStart, true, false, 0, 0, 120.0, 4, 4);
    out.clear();
    // A marker that clearing the buffer or rendering into it would wipe out.
    out.setSample (0, 0, 7.0f);
    EXPECT_FALSE (host->renderNextBlock (out.getArrayOfWritePointers(), 2, 512));
    EXPECT_EQ (out.getSample (0, 0), 7.0f) << "out stays untouched";

    host->followLiveTransport (projectStart, false, false, 0, 0, 120.0, 4, 4);
    EXPECT_TRUE (host->renderNextBlock (out.getArrayOfWritePointers(), 2, 512));
    // With live playback stopped, the block starts at the position last passed to
    // followLiveTransport. That is projectStart, so output frame 10 is ramp frame 10.
    EXPECT_EQ (out.getSample (1, 10), orvtest::rampSample (1, 10));

    // A stopped editor learns a moved position from one silent block, once per move.
    host->seekEditor (projectStart + 480);
    EXPECT_TRUE (host->nudgeEditorPosition());
    EXPECT_FALSE (host->nudgeEditorPosition());
}

TEST_F (EditAraHostRenderTest, OnlyAnEditorInUseIsWorthPreviewRenders)
{
    ASSERT_TRUE (open (source ("clip.wav", 2, 4800, 32), 4800));
    EXPECT_TRUE (host->isRenderAllowed()) << "any editor but the one named is always rendered";

    // From here on the host holds preview renders back until it sees a sign of use: an audible
    // block or recent input.
    host->setMelodyneEditor (true);
    EXPECT_FALSE (host->isRenderAllowed());

    juce::AudioBuffer<float> out (2, 512);
    // Position 0 lies 96000 frames before the clip, so the block below renders successfully but is
    // silent.
    host->followLiveTransport (0, false, false, 0, 0, 120.0, 4, 4);
    ASSERT_TRUE (host->renderNextBlock (out.getArrayOfWritePointers(), 2, 512));
    EXPECT_FALSE (host->isRenderAllowed()) << "a silent block is no reason";

    host->followLiveTransport (projectStart, false, false, 0, 0, 120.0, 4, 4);
    ASSERT_TRUE (host->renderNextBlock (out.getArrayOfWritePointers(), 2, 512));
    EXPECT_TRUE (host->isRenderAllowed()) << "an audible block keeps the preview going";

    // A fresh host, because the audible block above would hide the effect of input. It has played
    // nothing, so the time of the input alone decides.
    auto quiet = std::make_unique<EditAraHost> (tempoMap, formats, factorySource);
    quiet->setMelodyneEditor (true);
    quiet->noteEditorInput (juce::Time::getMillisecondCounter());
    EXPECT_TRUE (quiet->isRenderAllowed()) << "a click in the editor";
    // The later call replaces the noted time, even with an older one; otherwise the fresh click
    // just above would still allow renders.
    quiet->noteEditorInput (juce::Time::getMillisecondCounter() - 1600);
    EXPECT_FALSE (quiet->isRenderAllowed()) << "a click long ago";
}

TEST_F (EditAraHostRenderTest, APreparedBlockRenderAllocatesNothing)
{
    ASSERT_TRUE (open (source ("clip.wav", 2, 48000, 32), 48000));
    juce::AudioBuffer<float> out (2, 512);
    auto* const* channels = out.getArrayOfWritePointers();

    // One block first: the framework sets up what its first process call needs.
    ASSERT_TRUE (host->renderBlockAt (channels, 2, projectStart, 512));
    // The free-running path gets a first block of its own, so one-time set-up there is not counted
    // either.
    host->followLiveTransport (projectStart, false, false, 0, 0, 120.0, 4, 4);
    ASSERT_TRUE (host->renderNextBlock (channels, 2, 512));

    countingAllocations = true;
    allocationsCounted = 0;
    {
        // Ten ints must cost one allocation. Without this check a counter that never moves would
        // also report 0, and the test would pass for nothing.
        const std::vector<int> seen (10);
    }
    ASSERT_EQ (allocationsCounted, 1) << "the counter sees this thread's allocations";
    // Reset after the assertion, so neither the vector nor anything the assertion itself allocates
    // is counted.
    allocationsCounted = 0;
    bool rendered = true;

    for (int blockIndex = 0; blockIndex < 50; ++blockIndex)
    {
        // The call stands to the left of &&, so a block is rendered even after an earlier one
        // failed. The last positioned block covers frames 25088 to 25599, well within the clip's
        // 48000.
        rendered = host->renderBlockAt (channels, 2, projectStart + blockIndex * 512, 512) && rendered;
        rendered = host->renderNextBlock (channels, 1, 512) && rendered;
    }

    // Switched off before the checks, since reporting a failure may allocate.
    countingAllocations = false;
    EXPECT_TRUE (rendered);
    EXPECT_EQ (allocationsCounted, 0);
}

#if ! defined(_WIN32)
TEST_F (EditAraHostRenderTest, ARenderCutAtItsLastFlushFailsAndKeepsThePreviousFile)
{
    constexpr int frames = 48000;
    const auto prepared = source ("clip.wav", 2, frames, 24);
    const auto target = file ("edited.wav");
    // Renders in a child process and returns its output from the last "result=" on. If that text
    // is missing, JUCE returns the whole output, so the failed comparison shows what the child
    // printed.
    const auto run = [&] (const juce::String& bytes)
    {
        juce::ChildProcess child;
        juce::StringArray command{ juce::String (orvtest::buildTreePath (ORV_ARA_RENDER_CHILD)),
                                   orvtest::testEditorBundle().getFullPathName(),
                                   prepared.getFullPathName(),
                                   target.getFullPathName(),
                                   "-1" };

        if (bytes.isNotEmpty())
            command.add (bytes);

        if (! child.start (command, juce::ChildProcess::wantStdOut))
            return juce::String ("the child did not start");

        // Read to the end before waiting: a child blocked on a full pipe would never finish.
        const auto text = child.readAllProcessOutput();
        child.waitForProcessToFinish (60000);
        return text.fromLastOccurrenceOf ("result=", true, false).trim();
    };

    // The unlimited run supplies the size from which the limit is derived, and shows that the
    // later failure comes from the limit and not from the child.
    ASSERT_EQ (run ({}), "result=0 Rendered " + target.getFullPathName());
    const auto wholeSize = target.getSize();

    // A file-size limit 4 bytes short of the whole file stands for a disk that fills up while
    // the writer's last buffered bytes go out.
    ASSERT_TRUE (target.replaceWithText ("the previous render"));
    const auto previous = bytesOf (target);
    EXPECT_EQ (run (juce::String (wholeSize - 4)), "result=1 Render write failed.");
    EXPECT_EQ (bytesOf (target), previous);
    EXPECT_FALSE (orvantide::ara::RenderWavWriter::partialFileFor (target).exists());
}
#endif

TEST_F (EditAraHostRenderTest, ARenderKilledHalfWayLeavesThePreviousFile)
{
    // The first child hangs in the middle of the main pass, the second is killed as soon as its
    // partial file appears (in the middle of writing, or just after).
    constexpr int frames = 60 * 48000;
    const auto prepared = source ("long.wav", 2, frames, 16);
    const auto target = file ("edited.wav");
    ASSERT_TRUE (target.replaceWithText ("the previous render"));
    const auto previous = bytesOf (target);
    const auto partial = orvantide::ara::RenderWavWriter::partialFileFor (target);

    struct Case
    {
        const char* name;
        // Passed to the child as text on its command line: "30" makes it hang during the render,
        // "-1" lets it run on.
        const char* hangAt;
        bool killOnPartial;
    };

    for (const auto& c : { Case{ "hung mid-render", "30", false }, Case{ "killed mid-write", "-1", true } })
    {
        SCOPED_TRACE (c.name);
        juce::ChildProcess child;
        juce::StringArray command;
        command.add (orvtest::buildTreePath (ORV_ARA_RENDER_CHILD));
        command.add (orvtest::testEditorBundle().getFullPathName());
        command.add (prepared.getFullPathName());
        command.add (target.getFullPathName());
        command.add (c.hangAt);
        ASSERT_TRUE (child.start (command, juce::ChildProcess::wantStdOut));
        // Nine letters and a terminating zero. The read waits for the child's announcement, so the
        // timing below does not include its start-up.
        char started[10] = {};
        ASSERT_EQ (child.readProcessOutput (started, 9), 9);
        ASSERT_EQ (juce::String (started), "rendering");

        if (c.killOnPartial)
        {
            const auto deadline = juce::Time::getMillisecondCounter() + 60000;

            // Yields instead of sleeping, so the kill follows closely on the partial file. The
            // loop also ends when the child exits or after 60 seconds, so the test cannot wait for
            // ever.
            while (! partial.exists() && child.isRunning() && juce::Time::getMillisecondCounter() < deadline)
                std::this_thread::yield();
        }
        else
        {
            // The hung child gives no further sign, so a fixed 1.5 seconds lets it get to the
            // hang.
            juce::Thread::sleep (1500);
        }

        ASSERT_TRUE (child.kill());
        // The target is read only after this wait, so that the child is no longer there to change
        // it during the comparison.
        child.waitForProcessToFinish (10000);

        const auto now = bytesOf (target);

        // Two outcomes are allowed after a kill during writing: the old bytes, or a complete
        // render of 60 * 48000 = 2880000 frames. The hung child must leave the old bytes, so a
        // changed target fails in the other branch.
        if (c.killOnPartial && now != previous)
        {
            // Killed after the move: then the target is the whole new render.
            std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (target));
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->lengthInSamples, frames);
            ASSERT_TRUE (target.replaceWithText ("the previous render"));
        }
        else
        {
            EXPECT_EQ (now, previous);
        }
    }
}
