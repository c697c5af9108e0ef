/*
 * Checks how a WAV file becomes 256 peaks, first through the direct call readPeaks and then
 * through peaksFor, which answers from a cache and announces new results with a change message. A
 * test builds its file with WavBytes and steppedSecond, stores it through the fixture's write, and
 * wraps the path in a PanelWave with waveOf. The sound gets louder in 256 equal steps, so the
 * value of a peak tells which part of the file it came from. Tests that use peaksFor must run the
 * message loop before the change counter can move.
 */
#include "panel/PanelPeaks.h"

#include "support/HostileWav.h"
#include "support/MessageLoop.h"
#include "support/ProcessWrites.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace
{
using namespace orvantide::panel;
using namespace std::chrono_literals;

/** A 16-bit WAV built byte by byte, so that its header can say what a test needs. */
struct WavBytes
{
    // Sets the byte rate even when channelsField makes the header state another count.
    int channels = 1;
    int rate = 44100;
    std::vector<juce::int16> samples; // interleaved
    // Replaces just the size stated in the data chunk. The RIFF size and the samples written still
    // follow the real sample count.
    std::optional<juce::uint32> dataSizeField;
    // Whole chunks, header included: chunksBefore goes between WAVE and the format chunk,
    // chunksAfter behind the samples.
    juce::MemoryBlock chunksBefore, chunksAfter;
    // Changes the stated channel count and the frame size derived from it, while the samples stay
    // as they are.
    std::optional<int> channelsField;

    // The cast keeps the bit pattern, so 0xFFFFFFFF is written as four FF bytes. JUCE writes the
    // integer little-endian, as WAV needs.
    static void put32 (juce::MemoryOutputStream& out, juce::uint32 v) { out.writeInt ((int) v); }
    static void put16 (juce::MemoryOutputStream& out, int v) { out.writeShort ((short) v); }

    juce::MemoryBlock bytes() const
    {
        juce::MemoryOutputStream out;
        const auto dataBytes = (juce::uint32) (samples.size() * 2);
        out.write ("RIFF", 4);
        // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk with its
        // header, 8 for the data header, then the variable parts. One mono second has 88200 data
        // bytes, so this says 88236 in a file of 88244.
        put32 (out, (juce::uint32) (4 + 24 + chunksBefore.getSize() + 8 + dataBytes + chunksAfter.getSize()));
        out.write ("WAVE", 4);
        out.write (chunksBefore.getData(), chunksBefore.getSize());
        out.write ("fmt ", 4);
        put32 (out, 16);
        put16 (out, 1);
        put16 (out, channelsField.value_or (channels));
        put32 (out, (juce::uint32) rate);
        put32 (out, (juce::uint32) (rate * channels * 2));
        put16 (out, channelsField.value_or (channels) * 2);
        put16 (out, 16);
        out.write ("data", 4);
        put32 (out, dataSizeField.value_or (dataBytes));
        out.write (samples.data(), dataBytes);
        out.write (chunksAfter.getData(), chunksAfter.getSize());
        return out.getMemoryBlock();
    }

    // The stated size and the bytes really written are separate, so a chunk of 24 bytes in all can
    // claim to be 4 GB long.
    static juce::MemoryBlock chunk (const char* id, juce::uint32 statedSize, int realBytes)
    {
        juce::MemoryOutputStream out;
        out.write (id, 4);
        put32 (out, statedSize);
        out.writeRepeatedByte (0, (size_t) realBytes);
        return out.getMemoryBlock();
    }
};

/** Seconds of a square wave whose amplitude steps up with each 1/256 of the file. */
WavBytes steppedSecond (int channels = 1, int seconds = 1)
{
    WavBytes wav;
    wav.channels = channels;
    const int frames = 44100 * seconds;

    for (int frame = 0; frame < frames; ++frame)
    {
        // Runs from 0 to 255. The product is computed in int, which holds up to 190 seconds at
        // this rate; a longer file would overflow.
        const auto step = (frame * 256) / frames;
        // The sign flips with each frame, so even a short stretch holds the full level of its
        // step. Step 0 gives 128 and step 255 gives 32767, which makes the level of step s (s + 1)
        // / 256.
        const auto value = (juce::int16) std::lround (32767.0 * (step + 1) / 256.0 * ((frame & 1) ? -1 : 1));

        // The second channel has half the level, so a stereo file has the same loudest sample in
        // each frame as a mono one.
        for (int channel = 0; channel < channels; ++channel)
            wav.samples.push_back (channel == 0 ? value : (juce::int16) (value / 2));
    }

    return wav;
}

struct PeaksFixture : ::testing::Test
{
    // Declared before peaks, so it is destroyed after it and the folder outlives the object that
    // reads from it.
    orvtest::TemporaryFolder folder;
    PanelPeaks peaks;

    // Replaces a file of the same name, so a test can reuse one name for several contents.
    juce::File write (const char* name, const juce::MemoryBlock& bytes, bool settled = true)
    {
        const auto file = juce::File (folder.path()).getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        // Dating the file 10 seconds back makes it look finished. Without this a sound file still
        // gives its peaks, but the result is not final.
        if (settled)
            file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (10));

        return file;
    }

    // from and to are fractions of the file's length, so the defaults ask for all of it.
    static PanelWave waveOf (const juce::File& file, double from = 0.0, double to = 1.0)
    {
        PanelWave wave;
        wave.file = file.getFullPathName();
        wave.from = from;
        wave.to = to;
        return wave;
    }
};
} // namespace

TEST_F (PeaksFixture, OneSecondGives256PeaksThatFollowTheLevel)
{
    // Mono and stereo must give the same peaks, which holds if the louder first channel decides
    // and fails if the channels are averaged.
    for (const int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const auto file = write ("second.wav", steppedSecond (channels).bytes());
        const auto result = peaks.readPeaks (waveOf (file));

        EXPECT_TRUE (result.final);
        // Fatal on purpose: the loop below indexes 256 entries.
        ASSERT_EQ (result.peaks.size(), 256u);

        for (size_t i = 0; i < 256; ++i)
        {
            ASSERT_GE (result.peaks[i], 0.0f);
            ASSERT_LE (result.peaks[i], 1.0f);
            // Each 1/256 of the file holds one step, except where a step boundary falls inside.
            EXPECT_NEAR (result.peaks[i], (float) (i + 1) / 256.0f, 1.0f / 256.0f + 1e-4f) << i;
        }
    }
}

TEST_F (PeaksFixture, PartsAndWarpPointsChooseTheFramesRead)
{
    const auto file = write ("second.wav", steppedSecond().bytes());

    // The second half of the file: its first peak is the level at the middle.
    const auto half = peaks.readPeaks (waveOf (file, 0.5, 1.0));
    ASSERT_EQ (half.peaks.size(), 256u);
    // Position 0.5 is frame 22050, and 22050 * 256 / 44100 is step 128, whose level is 129/256.
    EXPECT_NEAR (half.peaks[0], 129.0f / 256.0f, 1.0f / 256.0f);

    // A warp that holds the first half of the clip at one file position: those peaks come from
    // a single frame each, all at the level of that position.
    auto held = waveOf (file);
    // Each point pairs a place in the clip with a place in the file. Position 0.25 is frame 11025,
    // in step 64, so the level held is 65/256. It covers half the clip and therefore peaks 0 to
    // 127.
    held.warp = { { 0.0, 0.25 }, { 0.5, 0.25 }, { 1.0, 1.0 } };
    const auto warped = peaks.readPeaks (held);
    ASSERT_EQ (warped.peaks.size(), 256u);

    for (size_t i = 0; i < 128; ++i)
        EXPECT_NEAR (warped.peaks[i], 65.0f / 256.0f, 1e-3f) << i;

    // The second warp segment runs on to the end of the file, where the last step is at full
    // level.
    EXPECT_NEAR (warped.peaks[255], 1.0f, 1.0f / 256.0f);

    // Fewer than 256 frames in the clip give nothing.
    EXPECT_TRUE (peaks.readPeaks (waveOf (file, 0.5, 0.5 + 255.0 / 44100.0)).peaks.empty());
}

// What a header says against what the file holds: how much is read, and whether it is final.
TEST_F (PeaksFixture, HeadersThatLieAreReadAsFarAsTheFileGoesAndNotFinal)
{
    // damage edits a good WAV before it is written; peaks and final say what readPeaks must then
    // return.
    struct Case
    {
        const char* name;
        std::function<void (WavBytes&)> damage;
        bool settled;
        bool peaks;
        bool final;
    };

    // A wrong data size still gives peaks but leaves the result open. The oversized metadata chunk
    // does no harm after the data, yet before the format it leaves nothing to read, because its
    // stated length reaches past the real format and data chunks.
    const Case cases[] = {
        { "sound and settled", [] (WavBytes&) {}, true, true, true },
        { "sound but changed just now", [] (WavBytes&) {}, false, true, false },
        { "data size all ones", [] (WavBytes& w) { w.dataSizeField = 0xFFFFFFFFu; }, true, true, false },
        { "data size zero", [] (WavBytes& w) { w.dataSizeField = 0u; }, true, true, false },
        { "data size past the end", [] (WavBytes& w) { w.dataSizeField = 0x7FFFFFF0u; }, true, true, false },
        { "a metadata chunk after the data claims 4 GB",
          [] (WavBytes& w) { w.chunksAfter = WavBytes::chunk ("bext", 0xFFFFFFF0u, 16); },
          true,
          true,
          true },
        { "a metadata chunk before the format claims 4 GB",
          [] (WavBytes& w) { w.chunksBefore = WavBytes::chunk ("bext", 0xFFFFFFF0u, 16); },
          true,
          false,
          false },
        { "five thousand channels", [] (WavBytes& w) { w.channelsField = 5000; }, true, false, false },
        { "no channels", [] (WavBytes& w) { w.channelsField = 0; }, true, false, false },
    };

    // The peaks of an undamaged file serve as the yardstick for the damaged ones.
    const auto sound = peaks.readPeaks (waveOf (write ("sound.wav", steppedSecond().bytes())));
    ASSERT_EQ (sound.peaks.size(), 256u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Built afresh for each case, so that one case's damage does not carry over to the next.
        auto wav = steppedSecond();
        c.damage (wav);
        const auto file = write ("case.wav", wav.bytes(), c.settled);
        const auto result = peaks.readPeaks (waveOf (file));

        EXPECT_EQ (result.final, c.final);
        EXPECT_EQ (! result.peaks.empty(), c.peaks);

        if (c.peaks)
        {
            // Compared exactly, not within a tolerance: a wrong size in the header must not shift
            // a single frame.
            EXPECT_EQ (result.peaks, sound.peaks);
        }

        // The user's file is only read.
        EXPECT_EQ (file.getSize(), (juce::int64) wav.bytes().getSize());
    }
}

TEST_F (PeaksFixture, ARecordingStillBeingWrittenIsReadInPlaceWithoutWritingAByte)
{
    // What a recorder's file looks like while it grows: 20 s of audio, its data size not yet
    // written. It is read again every second while it grows; no read copies it anywhere.
    const auto counted = orvtest::processWritesAreCounted();
    // Twenty stereo seconds are 3528000 bytes of samples, so a hidden copy would stand out in the
    // write count.
    const auto sound = peaks.readPeaks (waveOf (write ("sound.wav", steppedSecond (2, 20).bytes())));
    ASSERT_EQ (sound.peaks.size(), 256u);

    // Two ways a header can look before its size is filled in: zero and all ones.
    for (const juce::uint32 dataSize : { 0u, 0xFFFFFFFFu })
    {
        SCOPED_TRACE (dataSize);
        auto wav = steppedSecond (2, 20);
        wav.dataSizeField = dataSize;
        const auto file = write ("recording.wav", wav.bytes(), false);

        // Repeated because a later read of the same file must be as free of writes as the first.
        for (int reread = 0; reread < 3; ++reread)
        {
            // Taken after the test has written its own file, so that those bytes are not charged
            // to the read.
            const auto before = orvtest::bytesWrittenByThisProcess();
            const auto result = peaks.readPeaks (waveOf (file));
            const auto written = orvtest::bytesWrittenByThisProcess() - before;

            if (counted)
            {
                EXPECT_EQ (written, 0) << "bytes written by read " << reread;
            }

            EXPECT_FALSE (result.final);
            EXPECT_EQ (result.peaks, sound.peaks);
        }
    }

    // Placed last because the macro leaves the test; the peaks have been compared by then.
    if (! counted)
        GTEST_SKIP() << "this system does not count the bytes a process writes; only the peaks were checked";
}

TEST_F (PeaksFixture, AHostileHeaderIsNeverHandedToAReader)
{
    // The files are written as settled, so a result that is not final comes from the header and
    // not from a recent change.
    for (const auto& format : orvtest::hostileWavFormats())
    {
        SCOPED_TRACE (format.what);
        const auto file = write ("hostile.wav", orvtest::hostileWavBytes (format));
        const auto result = peaks.readPeaks (waveOf (file));
        EXPECT_TRUE (result.peaks.empty());
        EXPECT_FALSE (result.final) << "a header still being written gets another look";
    }
}

TEST_F (PeaksFixture, MissingAndUnreadableFilesGiveNothingFinal)
{
    // A settled file that is not a WAV at all is final, unlike one with a hostile WAV header,
    // which stays open.
    const auto text = write ("notes.wav", juce::MemoryBlock ("not audio at all", 16));
    const std::pair<juce::String, bool> cases[] = {
        { juce::File (folder.path()).getChildFile ("none.wav").getFullPathName(), true },
        { text.getFullPathName(), true },
        { "relative/path.wav", true },
    };

    for (const auto& [path, final] : cases)
    {
        PanelWave wave;
        // The path is set as text instead of through waveOf, because a juce::File is meant to be
        // built from an absolute path and one case is relative.
        wave.file = path;
        const auto result = peaks.readPeaks (wave);
        EXPECT_TRUE (result.peaks.empty()) << path;
        EXPECT_EQ (result.final, final) << path;
    }
}

TEST (PeakRequestKeys, TellRequestsApartByFilePartAndWarpButNotColour)
{
    PanelWave a;
    a.file = "/a.wav";
    a.from = 0.25;
    a.to = 0.5;
    a.warp = { { 0.0, 0.0 }, { 1.0, 1.0 } };
    // Pins the whole layout: file, from, to, then each warp point as x:y, all numbers with six
    // decimals.
    EXPECT_EQ (peakRequestKey (a), "/a.wav|0.250000|0.500000|0.000000:0.000000|1.000000:1.000000");

    auto coloured = a;
    coloured.color = 0xffff0000;
    EXPECT_EQ (peakRequestKey (coloured), peakRequestKey (a));

    auto moved = a;
    // Moving one end of the warp from 1.0 to 0.9 asks for other frames, so the key must differ.
    moved.warp[1].y = 0.9;
    EXPECT_NE (peakRequestKey (moved), peakRequestKey (a));
}

TEST (WarpedPositions, FollowTheSegments)
{
    // Flat at 0.1 for the first half, then a jump at 0.5, then a slope. At 0.5 itself the earlier
    // point wins and gives 0.1; at 0.75 the slope is half done, 0.6 + 0.5 * 0.4 = 0.8.
    const std::vector<WarpPoint> warp{ { 0.0, 0.1 }, { 0.5, 0.1 }, { 0.5, 0.6 }, { 1.0, 1.0 } };
    const std::pair<double, double> cases[] = {
        { 0.0, 0.1 }, { 0.25, 0.1 }, { 0.5, 0.1 }, { 0.75, 0.8 }, { 1.0, 1.0 }
    };

    for (const auto& [x, y] : cases)
        EXPECT_NEAR (warpedPosition (warp, x), y, 1e-12) << x;

    // Without warp points a position maps to itself.
    EXPECT_EQ (warpedPosition ({}, 0.3), 0.3);
    // The line gives 1.8 here, which is held to the end of the file at 1.0.
    EXPECT_EQ (warpedPosition ({ { 0.0, 0.0 }, { 1.0, 2.0 } }, 0.9), 1.0);
}

// Counts the callbacks received. A juce::ChangeBroadcaster may merge several pending messages into
// one, so tests that need separate counts wait between requests.
struct ChangeCounter : juce::ChangeListener
{
    int changes = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
};

TEST_F (PeaksFixture, AsksAreQueuedOnceAndAnsweredFromTheCache)
{
    ChangeCounter counter;
    peaks.addChangeListener (&counter);
    const auto wave = waveOf (write ("second.wav", steppedSecond().bytes()));

    // Both asks come before the message loop runs. Each returns empty at once, and together they
    // may lead to one read.
    EXPECT_TRUE (peaks.peaksFor (wave).empty());
    EXPECT_TRUE (peaks.peaksFor (wave).empty());
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return counter.changes > 0; }));
    // Leaves time for a second change to arrive, which would show that the repeated ask was queued
    // too.
    orvtest::runMessageLoopFor (300ms);
    EXPECT_EQ (counter.changes, 1);
    EXPECT_EQ (peaks.peaksFor (wave).size(), 256u);

    auto nothing = wave;
    // An empty part and a default PanelWave have nothing to read: they return empty and must not
    // cause a change later.
    nothing.to = nothing.from;
    EXPECT_TRUE (peaks.peaksFor (nothing).empty());
    EXPECT_TRUE (peaks.peaksFor (PanelWave{}).empty());
    orvtest::runMessageLoopFor (200ms);
    EXPECT_EQ (counter.changes, 1);
    // The counter is a local and dies before the fixture's peaks, so it has to be taken off the
    // list first.
    peaks.removeChangeListener (&counter);
}

TEST_F (PeaksFixture, KeepsTheNewest96Results)
{
    ChangeCounter counter;
    peaks.addChangeListener (&counter);
    const auto file = write ("second.wav", steppedSecond().bytes());
    // Each i moves the start by a thousandth, which gives every request a key of its own.
    const auto request = [&] (int i) { return waveOf (file, i * 0.001, 1.0); };

    for (int i = 0; i < 97; ++i)
    {
        peaks.peaksFor (request (i));
        // Waiting for each answer before the next ask fixes the order in which the results enter
        // the cache.
        ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return counter.changes > i; })) << i;
    }

    // 97 results were made for 96 places, so number 96 is the newest and number 1 the oldest still
    // kept. Number 0 is asked for last, since reading it again adds a result and pushes another
    // out.
    EXPECT_EQ (peaks.peaksFor (request (96)).size(), 256u);
    EXPECT_EQ (peaks.peaksFor (request (1)).size(), 256u);
    EXPECT_TRUE (peaks.peaksFor (request (0)).empty()); // dropped, and queued again
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return counter.changes > 97; }));
    EXPECT_EQ (peaks.peaksFor (request (0)).size(), 256u);
    peaks.removeChangeListener (&counter);
}

TEST_F (PeaksFixture, AFileStillBeingWrittenIsReadAgainUntilItIsComplete)
{
    ChangeCounter counter;
    peaks.addChangeListener (&counter);

    // A recorder's file: the data size not yet written, only the first half of the audio there.
    auto wav = steppedSecond();
    wav.dataSizeField = 0xFFFFFFFFu;
    // The full file is 88244 bytes, so its first half holds the 44-byte header and 22039 of the
    // 44100 frames.
    const auto whole = wav.bytes();
    const auto file =
        write ("recording.wav", juce::MemoryBlock (whole.getData(), whole.getSize() / 2), false);
    const auto wave = waveOf (file);

    peaks.peaksFor (wave);
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return counter.changes >= 1; }));
    const auto early = peaks.peaksFor (wave);
    ASSERT_EQ (early.size(), 256u);
    EXPECT_GT (early[0], 0.0f);

    // The recorder writes the rest; the retry a second later finds it.
    ASSERT_TRUE (file.replaceWithData (whole.getData(), whole.getSize()));
    // The finished file still states a size of all ones, which is not taken as final, so retries
    // go on and a third change does come. Waiting for it, and not for the second, leaves room for
    // a retry that ran before the rest was written.
    ASSERT_TRUE (orvtest::runMessageLoopUntil ([&] { return counter.changes >= 3; }, 4000ms));
    const auto later = peaks.peaksFor (wave);
    ASSERT_EQ (later.size(), 256u);
    // The half file stops at level 128/256, so a last peak near 1 proves that the added audio was
    // read.
    EXPECT_NEAR (later[255], 1.0f, 1.0f / 256.0f);
    peaks.removeChangeListener (&counter);
}
