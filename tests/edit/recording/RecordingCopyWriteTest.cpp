/*
 * Exercises the writing of an edited render into a copy of a recording, using real audio files in
 * a folder that each test creates and deletes. A test writes a recording and a render, runs the
 * write, then compares raw bytes, decoded samples, error texts and the number of files left
 * behind. The byte copy, the level meter that decides about the .asd analysis file, and the
 * in-place frame writer are also driven on their own. The last tests run the write on its thread
 * and hand over worker threads that do or do not stop in time.
 */
#include "edit/recording/RecordingCopyWrite.h"
#include "edit/recording/RecordingWriteThread.h"
#include "edit/groupcommit/WorkerThreadRelease.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

using namespace orvantide::edit;

namespace
{
// sine() counts its cycles at this rate, so its audio has the stated pitch only in a file written
// at 48 kHz.
constexpr double rate = 48000.0;

// A folder per test, so that files can be counted in it. holder comes first because dir takes its
// path from it, and the destructor clears the folder even when an ASSERT leaves the test early.
struct Folder
{
    juce::TemporaryFile holder;
    juce::File dir = holder.getFile();
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    juce::File operator/ (const char* name) const { return dir.getChildFile (name); }
};

// Writes the lowest byte first, as WAV expects. A negative sample keeps its low bytes in two's
// complement: -2 in 3 bytes becomes FE FF FF.
void putLittle (juce::MemoryOutputStream& out, std::uint32_t value, int bytes)
{
    for (int b = 0; b < bytes; ++b)
        out.writeByte (char ((value >> (8 * b)) & 0xFF));
}

/** A mono 24-bit WAV whose data chunk has an odd size and no pad byte after it. */
juce::File writeOddWav (const juce::File& file, const std::vector<std::int32_t>& samples)
{
    juce::MemoryOutputStream out;
    // Three bytes per sample, so an odd number of samples gives an odd chunk: 48001 samples make
    // 144003 bytes.
    const auto dataBytes = std::uint32_t (samples.size() * 3);
    out.write ("RIFF", 4);
    // The RIFF size counts what follows it: 4 bytes for "WAVE", 24 for the fmt chunk with its
    // header, 8 for the data header, then the data. 144003 data bytes give 144039, with no pad
    // byte counted.
    putLittle (out, 4 + 24 + 8 + dataBytes, 4);
    out.write ("WAVEfmt ", 8);
    putLittle (out, 16, 4);
    // Format 1 is integer PCM, followed by one channel. A frame is therefore 3 bytes and a second
    // 48000 * 3 = 144000 bytes.
    putLittle (out, 1, 2);
    putLittle (out, 1, 2);
    putLittle (out, std::uint32_t (rate), 4);
    putLittle (out, std::uint32_t (rate) * 3, 4);
    putLittle (out, 3, 2);
    putLittle (out, 24, 2);
    out.write ("data", 4);
    putLittle (out, dataBytes, 4);

    for (auto s : samples)
        putLittle (out, std::uint32_t (s), 3);

    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}

// Writes the buffer as WAV or AIFF. A 32-bit WAV holds floats, which is why the renders use it:
// their samples come back exactly and may exceed full scale.
juce::File writeAudio (const juce::File& file,
                       const juce::AudioBuffer<float>& audio,
                       double sampleRate,
                       int bits,
                       bool aiff = false)
{
    // A FileOutputStream on an existing file continues at its end, so an old file has to go first.
    file.deleteFile();
    std::unique_ptr<juce::AudioFormat> format;

    if (aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), sampleRate, unsigned (audio.getNumChannels()), bits, {}, 0));
    EXPECT_NE (writer, nullptr);
    // The writer now owns the stream and deletes it, so the unique_ptr must let go. The writer's
    // own destruction on return completes the file before the caller uses it.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

// Decodes a whole file to floats. An unreadable file gives an empty buffer, so a caller should
// check the sample count before it reads samples.
juce::AudioBuffer<float> readAll (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> audio;

    if (reader != nullptr)
    {
        audio.setSize (int (reader->numChannels), int (reader->lengthInSamples));
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    }

    return audio;
}

// All channels carry the same sine, starting at phase 0. Two calls that differ in length alone
// therefore agree sample for sample over the shorter one.
juce::AudioBuffer<float> sine (int channels, int frames, float level, double cycles = 440.0)
{
    juce::AudioBuffer<float> audio (channels, frames);

    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            audio.setSample (
                ch, i, level * float (std::sin (2.0 * juce::MathConstants<double>::pi * cycles * i / rate)));

    return audio;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// Counts files directly in the folder, which exposes temporary files left behind by a write.
int filesIn (const juce::File& dir) { return dir.getNumberOfChildFiles (juce::File::findFiles); }
} // namespace

TEST (RecordingCopyWrite, OddDataChunkGetsItsPadByteAndOnlyTheSpanChanges)
{
    Folder folder;
    // An odd count of 3-byte samples is what makes the data chunk odd.
    std::vector<std::int32_t> samples (48001);

    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = std::int32_t (std::lround (3000000.0 * std::sin (0.013 * double (i))));

    const auto recording = writeOddWav (folder / "take.wav", samples);
    (folder / "take.wav.asd").replaceWithText ("analysis");
    // An old, fixed date shows whether the copy takes over the recording's time, since a newly
    // written file would carry today's. JUCE counts months from 0, so this is 2 February.
    recording.setLastModificationTime (juce::Time (2020, 1, 2, 3, 4));

    // The render: the span's frames negated, so every frame differs while every window's peak
    // stays the same (no level change).
    const std::int64_t offset = 12000, span = 24000;
    juce::AudioBuffer<float> render (1, int (span));

    // Dividing by 2^23 turns a 24-bit value into a float without rounding, as a float holds 24
    // significant bits. Each frame can then be expected back as the exact negated integer.
    for (int i = 0; i < span; ++i)
        render.setSample (0, i, -float (samples[std::size_t (offset + i)]) / 8388608.0f);

    const auto part = writeAudio (folder / "edited-1-part.wav", render, rate, 32);
    const auto copy = folder / "edited-1.wav";
    const auto before = bytesOf (recording);
    juce::String error;
    RecordingLevelCheck check;
    bool carried = false;

    // The offset is given in seconds: 12000 / 48000 = 0.25.
    ASSERT_TRUE (writeEditIntoRecordingCopy (
        recording, part, double (offset) / rate, copy, error, {}, &check, &carried))
        << error;

    const auto after = bytesOf (copy);
    ASSERT_EQ (after.getSize(), before.getSize() + 1);
    EXPECT_EQ (after[after.getSize() - 1], 0) << "the pad byte";
    EXPECT_EQ (bytesOf (recording), before) << "the recording is only read";

    // The header is 44 bytes and a frame 3, so the span covers bytes 36044 up to, not including,
    // 108044.
    const std::size_t dataOffset = 44, spanFrom = dataOffset + std::size_t (offset) * 3,
                      spanTo = spanFrom + std::size_t (span) * 3;

    // The loop takes in the header as well: its size fields must stay as they were although the
    // copy is one byte longer.
    for (std::size_t b = 0; b < before.getSize(); ++b)
    {
        if (b < spanFrom || b >= spanTo)
        {
            ASSERT_EQ (after[b], before[b]) << "byte " << b << " outside the span";
        }
    }

    for (std::size_t f = 0; f < std::size_t (span); ++f)
    {
        const std::size_t at = spanFrom + f * 3;
        // Joins three little-endian bytes, then moves bit 23 up to the sign bit and back down to
        // extend the sign. FE FF FF is first 0x00FFFFFE, then 0xFFFFFE00, and ends as -2.
        const auto value = std::int32_t (std::uint32_t (std::uint8_t (after[at]))
                                         | std::uint32_t (std::uint8_t (after[at + 1])) << 8
                                         | std::uint32_t (std::uint8_t (after[at + 2])) << 16)
                               << 8
                           >> 8;
        ASSERT_EQ (value, -samples[std::size_t (offset) + f]) << "frame " << f;
    }

    EXPECT_TRUE (check.measured);
    EXPECT_FALSE (check.levelChanged);
    // The analysis goes along because the level was measured and had not changed. With it the copy
    // takes the recording's modification time, checked below.
    EXPECT_TRUE (carried);
    EXPECT_EQ ((folder / "edited-1.wav.asd").loadFileAsString(), "analysis");
    EXPECT_EQ (copy.getLastModificationTime(), recording.getLastModificationTime());
    EXPECT_EQ (filesIn (folder.dir), 5)
        << "no temporary file is left: recording, its .asd, part, copy, its .asd";
}

TEST (RecordingCopyWrite, FreeSpaceMustCoverTheCopyAnd256MiB)
{
    Folder folder;
    const auto recording = writeAudio (folder / "take.wav", sine (2, 48000, 0.5f), rate, 24);
    const auto part = writeAudio (folder / "part.wav", sine (2, 4800, 0.25f), rate, 32);
    const auto copy = folder / "copy.wav";
    const std::int64_t size = recording.getSize();
    // The space needed is the recording's size plus 256 MiB, which is 268435456 bytes.
    const std::int64_t enough = size + 268435456;

    // The two rounds sit on either side of the limit: exactly enough passes, one byte less is
    // refused.
    for (const auto& [free, ok] : { std::pair{ enough, true }, std::pair{ enough - 1, false } })
    {
        juce::String error;
        // The last argument answers for the disk, so no real disk has to be nearly full. The
        // lambda copies free under the same name because C++17 does not let it capture a
        // structured binding directly.
        const bool written = writeEditIntoRecordingCopy (recording,
                                                         part,
                                                         0.5,
                                                         copy,
                                                         error,
                                                         {},
                                                         nullptr,
                                                         nullptr,
                                                         [free = free] (const juce::File&) { return free; });
        EXPECT_EQ (written, ok) << error;
        // The first round leaves a finished copy at this path. The refusal in the second round
        // must therefore also end with that older file gone.
        EXPECT_EQ (copy.existsAsFile(), ok);

        if (! ok)
        {
            // 269484031 is 256 MiB plus one byte less than 1 MiB, so the shift rounds up. The
            // recording takes about 288000 bytes, which makes 256.3 MiB and is reported as 257.
            // The free space in the message is rounded down instead, to 256.
            const auto needed = (size + 269484031) >> 20; // the needed size rounded up to whole MiB
            EXPECT_EQ (error,
                       "a copy of the recording needs " + juce::String (needed) + " MB free, the disk has "
                           + juce::String ((enough - 1) >> 20) + " MB");
            EXPECT_EQ (needed, 257);
            EXPECT_EQ (filesIn (folder.dir), 2) << "nothing but the recording and the render";
        }
    }
}

TEST (RecordingCopyWrite, RefusalsLeaveNoCopy)
{
    Folder folder;
    const auto recording = writeAudio (folder / "take.wav", sine (1, 10000, 0.5f), rate, 24);
    const auto recordingBytes = bytesOf (recording);
    const auto fits = writeAudio (folder / "fits.wav", sine (1, 1000, 0.5f), rate, 32);
    const auto stereo = writeAudio (folder / "stereo.wav", sine (2, 1000, 0.5f), rate, 32);
    const auto copy = folder / "copy.wav";

    struct Case
    {
        const char* what;
        juce::File render;
        double offsetSeconds;
        juce::File target;
        juce::String error;
    };

    // The recording has 10000 frames and the render 1000. An offset of 9000 frames ends exactly at
    // the end, while 9001 would need a frame that is not there.
    const Case cases[] = {
        { "the span ends on the last frame", fits, 9000 / rate, copy, {} },
        { "one frame more", fits, 9001 / rate, copy, "the render doesn't fit the recording" },
        { "a negative offset", fits, -1.0 / rate, copy, "the render doesn't fit the recording" },
        { "other channels", stereo, 0.0, copy, "the render doesn't fit the recording" },
        { "no render", folder / "missing.wav", 0.0, copy, "can't read the render" },
        { "the copy is the recording",
          fits,
          0.0,
          recording,
          "the copy would replace the recording or the render" },
    };

    for (const auto& c : cases)
    {
        juce::String error;
        const bool ok =
            writeEditIntoRecordingCopy (recording, c.render, c.offsetSeconds, c.target, error, {});
        EXPECT_EQ (ok, c.error.isEmpty()) << c.what;
        EXPECT_EQ (error, c.error) << c.what;
        // Checked after each case, and needed most in the last one, where the target is the
        // recording itself.
        EXPECT_EQ (bytesOf (recording), recordingBytes) << c.what;

        // The case that aims at the recording is left out, since that file has to survive its
        // refusal.
        if (! ok && c.target != recording)
        {
            // The first case succeeds and leaves a copy at this path, so the refusal after it must
            // not leave that older copy standing either.
            EXPECT_FALSE (c.target.exists()) << c.what;
        }
    }

    juce::String error;
    // A missing recording has its own message, with the file named in front, unlike a missing
    // render.
    EXPECT_FALSE (writeEditIntoRecordingCopy (folder / "none.wav", fits, 0.0, copy, error, {}));
    EXPECT_EQ (error, "the recording: can't open the file");
}

TEST (RecordingCopyWrite, AStopDuringTheByteCopyLeavesNothing)
{
    Folder folder;
    // 1440000 stereo frames of 6 bytes make 8640000 bytes, enough for the byte copy to ask about a
    // stop more than once.
    const auto recording = writeAudio (folder / "take.wav", sine (2, 48000 * 30, 0.5f), rate, 24); // > 4 MiB
    const auto part = writeAudio (folder / "part.wav", sine (2, 4800, 0.25f), rate, 32);
    int asked = 0;
    juce::String error;

    // The first question is answered with no and the second with yes, so the stop arrives when
    // part of the copy has already been written.
    EXPECT_FALSE (writeEditIntoRecordingCopy (
        recording, part, 0.0, folder / "copy.wav", error, [&asked] { return ++asked > 1; }));
    EXPECT_EQ (error, "stopped");
    EXPECT_EQ (filesIn (folder.dir), 2);
}

#if ! JUCE_WINDOWS
TEST (RecordingCopyWrite, TheCopyLiveGetsIsNeverWritableByOthersWhileItIsWrittenOrAfter)
{
    Folder folder;
    const auto recording = writeAudio (folder / "take.wav", sine (2, 48000 * 30, 0.5f), rate, 24); // > 4 MiB
    const auto copy = folder / "copy.wav";
    // Returns the write bits for group and others, 0 being the wanted answer. If the file can't be
    // examined it returns 0777, so a copy that does not exist yet fails the test instead of
    // passing unnoticed.
    const auto sharedWrite = [&copy]
    {
        struct stat info
        {
        };
        return ::stat (copy.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & (S_IWGRP | S_IWOTH)
                                                                       : 0777u;
    };

    // With no umask, only the mode the copy is created with keeps others from writing to it.
    const auto previous = ::umask (0);
    std::vector<unsigned> whileWritten;
    juce::String error;
    const bool copied = copyRecording (recording,
                                       copy,
                                       error,
                                       [&]
                                       {
                                           // The stop question serves as a probe: it notes the
                                           // mode at each chunk and lets the copy go on. The file
                                           // must already exist with its final write bits at the
                                           // first question.
                                           whileWritten.push_back (sharedWrite());
                                           return false;
                                       });
    ::umask (previous);

    // The umask belongs to the whole process, so it was put back before this first ASSERT, which
    // can leave the test.
    ASSERT_TRUE (copied) << error;
    ASSERT_GE (whileWritten.size(), 2u) << "a stop is asked for before each chunk";
    for (const auto bits : whileWritten)
        EXPECT_EQ (bits, 0u) << "the copy was writable by others while it was written";
    EXPECT_EQ (sharedWrite(), 0u) << "the finished copy is writable by others";
    EXPECT_EQ (copy.getSize(), recording.getSize());
}
#endif

// The cases fix the rules of the meter. One window at 3 dB is enough for a change, whereas 2 dB
// has to last: 200 ms is too short and 300 ms counts. A run ends when the direction turns, so two
// windows up and two down give 200 ms, not 400. A partly filled last window is ignored at 1199
// frames and counts from 1200, a quarter of 4800.
TEST (RecordingCopyWrite, LevelsDecideWhetherTheAnalysisIsCarried)
{
    // 100 ms windows of 4,800 frames at 48 kHz.
    struct Case
    {
        const char* what;
        std::vector<float> renderDb; ///< per window, against a recording at -12 dBFS
        int extraFrames;             ///< a last, partly filled window of the render's level
        bool levelChanged;
        double levelChangeDb;
        int longestRunMs;
    };

    const Case cases[] = {
        { "2 dB louder everywhere", { 2, 2, 2, 2 }, 0, true, 2.0, 400 },
        { "1.5 dB in two windows", { 0, 1.5f, 1.5f, 0 }, 0, false, 1.5, 200 },
        { "3 dB in one window", { 0, 3, 0, 0 }, 0, true, 3.0, 100 },
        { "up then down", { 2, 2, -2, -2 }, 0, false, 2.0, 200 },
        { "a short last window is ignored", { 0, 2, 2 }, 1199, false, 2.0, 200 },
        { "a quarter window counts", { 0, 2, 2 }, 1200, true, 2.0, 300 },
    };

    for (const auto& c : cases)
    {
        LevelWindowMeter meter (4800);
        const int frames = int (c.renderDb.size()) * 4800 + c.extraFrames;
        std::vector<float> render (static_cast<std::size_t> (frames)),
            recording (static_cast<std::size_t> (frames), 0.25f);

        for (int i = 0; i < frames; ++i)
        {
            // The extra frames lie past the last listed window and take its level. With { 0, 2, 2
            // } and 1200 extra frames, frame 14400 falls in window 3 and is held at index 2, so it
            // is 2 dB louder.
            const auto window = std::min<std::size_t> (std::size_t (i / 4800), c.renderDb.size() - 1);
            // Decibels become a gain on the recording's constant 0.25: 2 dB gives about 0.315 and
            // 3 dB about 0.353.
            render[std::size_t (i)] = 0.25f * std::pow (10.0f, c.renderDb[window] / 20.0f);
        }

        const float* r[] = { render.data() };
        const float* x[] = { recording.data() };
        meter.addBlock (r, 1, x, 1, frames);
        // finish() has to come after the last block, because a partly filled window can be judged
        // only when no more frames follow.
        const auto check = meter.finish();
        EXPECT_EQ (check.levelChanged, c.levelChanged) << c.what;
        EXPECT_NEAR (check.levelChangeDb, c.levelChangeDb, 1e-3) << c.what;
        EXPECT_EQ (check.longestRunMs, c.longestRunMs) << c.what;
    }

    // Silence on both sides never counts, however different.
    LevelWindowMeter quiet (4800);
    // These levels are -60 and -80 dBFS. The 20 dB between them would be a large change if the
    // windows were loud enough to count.
    std::vector<float> a (4800 * 4, 0.001f), b (4800 * 4, 0.0001f);
    const float* pa[] = { a.data() };
    const float* pb[] = { b.data() };
    quiet.addBlock (pa, 1, pb, 1, int (a.size()));
    const auto check = quiet.finish();
    EXPECT_FALSE (check.levelChanged);
    EXPECT_EQ (check.levelChangeDb, 0.0);
}

TEST (RecordingCopyWrite, FramesAreStoredInTheFileOwnFormat)
{
    Folder folder;
    juce::AudioBuffer<float> values (1, 4);
    // 1.5 and -1.5 lie beyond full scale and show whether a format clips. 0.25 and -0.125 are
    // powers of two that each of these formats stores exactly.
    values.setSample (0, 0, 1.5f);
    values.setSample (0, 1, -1.5f);
    values.setSample (0, 2, 0.25f);
    values.setSample (0, 3, -0.125f);

    struct Case
    {
        const char* name;
        int bits;
        bool aiff;
        float first, second;
    };

    // Integer formats reach -1.0 but stop one step short of 1.0, at 32767 / 32768 for 16 bits. The
    // 32-bit WAV holds floats and keeps 1.5.
    const Case cases[] = {
        { "a.wav", 16, false, 32767.0f / 32768.0f, -1.0f },
        { "b.wav", 24, false, 8388607.0f / 8388608.0f, -1.0f },
        { "c.wav", 32, false, 1.5f, -1.5f },
        { "d.aif", 24, true, 8388607.0f / 8388608.0f, -1.0f },
    };

    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> silence (1, 10);
        silence.clear();
        const auto file = writeAudio (folder / c.name, silence, rate, c.bits, c.aiff);
        const auto header = AudioFileHeader::read (file);
        ASSERT_TRUE (header.ok) << c.name << header.error;
        // Four frames from frame 6 fill 6 to 9, the end of the 10-frame file. From 7 they would
        // need a frame 10, so that write is refused.
        ASSERT_TRUE (writeFramesInPlace (file, header, 6, values)) << c.name;
        EXPECT_FALSE (writeFramesInPlace (file, header, 7, values)) << c.name << ": past the end";

        const auto back = readAll (file);
        ASSERT_EQ (back.getNumSamples(), 10) << c.name;
        // The frame just before the span stays silent, which shows that the write did not begin
        // too early.
        EXPECT_EQ (back.getSample (0, 5), 0.0f) << c.name;
        // Had the refused write at 7 stored anything, frame 7 would now hold the first value and
        // not the second.
        EXPECT_EQ (back.getSample (0, 6), c.first) << c.name;
        EXPECT_EQ (back.getSample (0, 7), c.second) << c.name;
        EXPECT_EQ (back.getSample (0, 8), 0.25f) << c.name;
        EXPECT_EQ (back.getSample (0, 9), -0.125f) << c.name;
    }
}

TEST (RecordingCopyWrite, ARenderAtAnotherRateIsConvertedAndNeverCarriesTheAnalysis)
{
    Folder folder;
    // This tone is the yardstick for the converted render. The render starts at phase 0 and goes
    // in at 0.25 s, which is 25 whole cycles of 100 Hz, so after conversion it should fall on the
    // recording's own wave.
    const auto recording = writeAudio (folder / "take.wav", sine (1, 96000, 0.5f, 100.0), rate, 24);
    (folder / "take.wav.asd").replaceWithText ("analysis");
    recording.setLastModificationTime (juce::Time (2020, 1, 2, 3, 4));

    // 0.5 s at 24 kHz of a 100 Hz sine at -6 dBFS: 24,000 frames at the recording's rate.
    juce::AudioBuffer<float> render (1, 12000);

    for (int i = 0; i < render.getNumSamples(); ++i)
        render.setSample (
            0, i, 0.5f * float (std::sin (2.0 * juce::MathConstants<double>::pi * 100.0 * i / 24000.0)));

    const auto part = writeAudio (folder / "part.wav", render, 24000.0, 32);
    const auto copy = folder / "copy.wav";
    juce::String error;
    RecordingLevelCheck check;
    // Starts as true, so the write has to clear it itself.
    bool carried = true;
    const auto now = juce::Time::getCurrentTime();

    ASSERT_TRUE (writeEditIntoRecordingCopy (recording, part, 0.25, copy, error, {}, &check, &carried))
        << error;
    // At another rate the levels are not measured, and without a measurement the analysis stays
    // behind.
    EXPECT_FALSE (check.measured);
    EXPECT_FALSE (carried);
    EXPECT_FALSE ((folder / "copy.wav.asd").exists());
    // The copy keeps its fresh time and does not take the recording's date of 2020. The 2 seconds
    // of slack allow for file systems that store times coarsely.
    EXPECT_GE (copy.getLastModificationTime().toMilliseconds(), now.toMilliseconds() - 2000);

    const auto back = readAll (copy);
    const auto original = readAll (recording);

    // The span covers frames 12000 to 35999. The first and last 100 are left out, where a rate
    // conversion has no input on one side. A step of 97 shares no factor with the 480-frame
    // period, so the samples fall on different points of the wave.
    for (int i = 12000 + 100; i < 12000 + 23900; i += 97)
        ASSERT_NEAR (back.getSample (0, i), original.getSample (0, i), 2e-3) << "frame " << i;

    // The frames directly before and after the span must match exactly, with no tolerance, as they
    // come from the byte copy.
    EXPECT_EQ (back.getSample (0, 11999), original.getSample (0, 11999));
    EXPECT_EQ (back.getSample (0, 36000), original.getSample (0, 36000));

    int stops = 0;
    EXPECT_FALSE (writeEditIntoRecordingCopy (
        recording,
        part,
        0.25,
        copy,
        error,
        [&stops]
        {
            return ++stops > 2; // the byte copy and the first block pass, the second block stops
        }));
    EXPECT_EQ (error, "stopped");
    // The finished copy of the first write lay at this path, and after the stop neither it nor a
    // half-written one may remain.
    EXPECT_FALSE (copy.exists());
}

TEST (RecordingWriteThread, RunsTheWriteAndLogsIt)
{
    Folder folder;
    const auto recording = writeAudio (folder / "take.wav", sine (1, 48000, 0.5f), rate, 24);
    const auto part = writeAudio (folder / "edited-2-part.wav", sine (1, 4800, 0.5f), rate, 32);
    // The thread reads its fields while it runs, so they are all set before startThread(), and its
    // results are read after it has ended.
    auto thread = std::make_unique<RecordingWriteThread>();
    thread->recording = recording;
    thread->render = part;
    thread->copy = folder / "edited-2.wav";
    thread->offsetSeconds = 0.0;
    thread->startThread();
    ASSERT_TRUE (thread->waitForThreadToExit (20000));
    EXPECT_TRUE (thread->succeeded.load()) << thread->error;
    // The render equals the recording's first 4800 frames, hence a change of 0.0 dB and no run.
    // There is no .asd beside the recording, so none is carried.
    EXPECT_TRUE (thread->logLine (0).startsWith ("  write ok edited-2.wav (copied), doubled samples 0, level "
                                                 "change 0.0 dB, longest run 0 ms, .asd not carried, "))
        << thread->logLine (0);
    // The time taken varies from run to run, so the line is compared at its start and its end and
    // the number between is left open.
    EXPECT_TRUE (thread->logLine (0).endsWith (" ms on its thread"));
}

TEST (WorkerThreadRelease, AWorkerThatWillNotStopIsLetGoAndCleanedUpLater)
{
    // A worker that takes no notice of a request to exit: run() returns only once release is
    // signalled.
    struct Stuck : juce::Thread
    {
        Stuck()
            : juce::Thread ("stuck")
        {
        }
        // Waits without limit for run() to end, so release is not destroyed while the thread still
        // uses it. Whoever deletes a stuck worker is held here.
        ~Stuck() override { stopThread (-1); }
        void run() override { release.wait (-1); }
        juce::WaitableEvent release;
    };

    auto stuck = std::make_unique<Stuck>();
    // Ownership moves away below, but the test still has to reach release. The pointer is good
    // until that signal; afterwards the worker may be deleted at any moment.
    auto* raw = stuck.get();
    stuck->startThread();
    // The callback uses cleaned and afterEndRan by reference, possibly after the call has
    // returned, so the test must not end before cleaned has been signalled.
    juce::WaitableEvent cleaned;
    std::atomic<bool> afterEndRan{ false };

    const auto started = juce::Time::getMillisecondCounter();
    // False means that the worker was still running after 50 ms. The callback is then put off
    // until the thread has really ended.
    EXPECT_FALSE (releaseWorkerThread (std::move (stuck),
                                       50,
                                       [&]
                                       {
                                           // Set before the signal, so a test woken by cleaned
                                           // would find it true.
                                           afterEndRan = true;
                                           cleaned.signal();
                                       }));
    // The limit is far above 50 ms to allow for a busy machine, yet still catches a caller that
    // waits for the worker.
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u) << "the caller is not held";
    EXPECT_FALSE (afterEndRan.load());

    raw->release.signal();
    EXPECT_TRUE (cleaned.wait (10000));

    struct Quick : juce::Thread
    {
        Quick()
            : juce::Thread ("quick")
        {
        }
        ~Quick() override { stopThread (-1); }
        // Looks at the exit request about every 5 ms, so it ends well within the 5000 ms it is
        // given.
        void run() override
        {
            while (! threadShouldExit())
                wait (5);
        }
    };

    auto quick = std::make_unique<Quick>();
    quick->startThread();
    // A plain bool is enough here: when the worker ends in time, the callback has run before the
    // call returns.
    bool ran = false;
    EXPECT_TRUE (releaseWorkerThread (std::move (quick), 5000, [&ran] { ran = true; }));
    EXPECT_TRUE (ran);
}
