/*
 * Checks how a render is compared with its recording and sorted into untouched, timingKept or
 * moved. The helpers make repeatable noise, alter it sample by sample and store both versions as
 * float WAV files, which the comparison then reads back. One test covers typical edits, and two
 * more cover files that can't be compared and a changed span too long to analyse. The last one
 * runs the comparison on its thread and checks the log line made from the result.
 */
#include "edit/recording/SignalCheck.h"
#include "edit/recording/SignalCheckThread.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace orvantide::edit;

namespace
{
constexpr double rate = 48000.0;
constexpr int frames = 96000; // 2 s

// dir takes its path from holder, which must therefore be declared first. The files are removed
// with the folder when the test ends, also after a failed ASSERT.
struct Folder
{
    juce::TemporaryFile holder;
    juce::File dir = holder.getFile();
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    juce::File operator/ (const juce::String& name) const { return dir.getChildFile (name); }
};

// The buffer takes its length from channels[0], so there must be at least one channel and none may
// be longer than the first. Samples are stored as 32-bit floats and come back unchanged, which the
// untouched verdict depends on.
juce::File writeFloatWav (const juce::File& file,
                          const std::vector<std::vector<float>>& channels,
                          double sampleRate = rate)
{
    juce::AudioBuffer<float> audio (int (channels.size()), int (channels[0].size()));

    for (std::size_t ch = 0; ch < channels.size(); ++ch)
        audio.copyFrom (int (ch), 0, channels[ch].data(), int (channels[ch].size()));

    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, unsigned (channels.size()), 32, {}, 0));
    // From here the writer deletes the stream, and keeping it in the unique_ptr too would delete
    // it twice.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    return file;
}

/** Speech-like material: noise under a slow syllable envelope, the same every run. */
std::vector<float> phrase (int length = frames)
{
    // The fixed seed gives the same noise on each run, so a verdict can't change by chance.
    juce::Random random (42);
    std::vector<float> x (static_cast<std::size_t> (length));

    for (int i = 0; i < length; ++i)
    {
        const double t = i / rate;
        const double syllable = 0.5 + 0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * 3.0 * t);
        const double accent = 0.6 + 0.4 * std::sin (2.0 * juce::MathConstants<double>::pi * 7.3 * t);
        // The two envelopes lie between 0 and 1, so a sample stays within 0.3 of zero.
        x[std::size_t (i)] = float (0.3 * syllable * syllable * accent * (random.nextFloat() * 2.0f - 1.0f));
    }

    return x;
}

/** A raised-cosine bump from 0 to 1 and back over [from, to) seconds. */
double bump (int i, double from, double to)
{
    // At the ends and outside them the bump is 0, which leaves the gain at 10^0 = 1. From 0.2 to
    // 1.8 s it peaks halfway: at 1.0 s the cosine is -1 and the result is 1.
    const double t = i / rate;

    if (t <= from || t >= to)
        return 0.0;

    return 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (t - from) / (to - from));
}

// The function gets the index and not the sample, so a case can also read x at another place, as
// the late case does with i - 144.
std::vector<float> changed (const std::vector<float>& x, const std::function<float (int)>& sample)
{
    std::vector<float> y (x.size());

    for (std::size_t i = 0; i < x.size(); ++i)
        y[i] = sample (int (i));

    return y;
}
} // namespace

TEST (SignalCheck, VerdictsOfTypicalEdits)
{
    Folder folder;
    const auto x = phrase();
    const auto recording = writeFloatWav (folder / "take.wav", { x });

    struct Case
    {
        const char* what;
        std::vector<float> render;
        SignalVerdict verdict;
        int shifted;         ///< 1 shifted, 0 not, -1 either
        double shiftSeconds; ///< checked when shifted
        int parts;           ///< checked when not negative
    };

    // The cases move from equal to clearly moved. Tiny clicks of 3.0e-5 every 480 samples make the
    // files differ without forming a part, so the verdict is timingKept and not untouched. In the
    // late case, samples 28800 to 67199 are taken 144 samples earlier: 144 / 48000 = 3 ms.
    const Case cases[] = {
        { "the same audio", x, untouched, 0, 0.0, 0 },
        { "differences that stay below the segment level",
          changed (x, [&] (int i) { return x[std::size_t (i)] + (i % 480 == 0 ? 3.0e-5f : 0.0f); }),
          timingKept,
          0,
          0.0,
          0 },
        { "a smooth gain of 3 dB over a phrase",
          changed (x,
                   [&] (int i)
                   { return x[std::size_t (i)] * float (std::pow (10.0, 3.0 * bump (i, 0.2, 1.8) / 20.0)); }),
          timingKept,
          0,
          0.0,
          -1 },
        { "more than 12 dB louder",
          changed (x,
                   [&] (int i) {
                       // At 1.0 s the gain is 10^(16 / 20), about 6.3, so a sample of 0.3 would
                       // reach 1.9. The float file keeps such values, where an integer format
                       // would clip them.
                       return x[std::size_t (i)] * float (std::pow (10.0, 16.0 * bump (i, 0.5, 1.5) / 20.0));
                   }),
          moved,
          -1,
          0.0,
          -1 },
        { "3 ms late",
          changed (x,
                   [&] (int i)
                   { return i >= 28800 && i < 67200 ? x[std::size_t (i - 144)] : x[std::size_t (i)]; }),
          moved,
          1,
          0.003,
          -1 },
    };

    int n = 0;

    for (const auto& c : cases)
    {
        // The counter gives each case a new file. A stream opened on the previous one would append
        // to it.
        const auto render = writeFloatWav (folder / ("render-" + juce::String (n++) + ".wav"), { c.render });
        const auto result = compareRenderWithRecording (recording, render, {}, 0);
        EXPECT_EQ (result.verdict, c.verdict)
            << c.what << ": " << signalCheckLogLine ("c", result, 0).toStdString();
        if (c.shifted >= 0)
        {
            EXPECT_EQ (result.shifted, c.shifted == 1) << c.what;
        }
        EXPECT_TRUE (result.error.isEmpty()) << c.what;
        EXPECT_EQ (result.channels, 1) << c.what;
        EXPECT_EQ (result.length, frames) << c.what;

        if (c.shifted == 1)
        {
            // The tolerance of 0.5 ms is 24 samples, against a real shift of 144.
            EXPECT_NEAR (result.shiftSeconds, c.shiftSeconds, 0.0005) << c.what;
        }

        if (c.parts >= 0)
        {
            EXPECT_EQ (result.parts, c.parts) << c.what;
        }
    }
}

TEST (SignalCheck, FilesThatCannotBeComparedCountAsMoved)
{
    Folder folder;
    const auto x = phrase (48000);
    const auto recording = writeFloatWav (folder / "take.wav", { x });
    // One frame less, 47999 in all. That breaks a whole-file comparison, but the file still fits
    // as a window from offset 0.
    const auto shorter =
        writeFloatWav (folder / "short.wav", { std::vector<float> (x.begin(), x.end() - 1) });
    const auto stereo = writeFloatWav (folder / "stereo.wav", { x, x });
    // The samples are the same, and the rate in the header is what differs.
    const auto otherRate = writeFloatWav (folder / "rate.wav", { x }, 44100.0);
    // These are frames 1000 to 1999 of the recording, so they match it exactly at offset 1000.
    const std::vector<float> tail (x.begin() + 1000, x.begin() + 2000);
    const auto windowed = writeFloatWav (folder / "window.wav", { tail });
    const juce::String mismatch = "the render and the recording differ in channels, length or rate";

    struct Case
    {
        const char* what;
        juce::File recording, render;
        std::int64_t offset;
        // Left empty, it never asks for a stop.
        StopRequest stop;
        SignalVerdict verdict;
        juce::String error;
    };

    // An offset of -1 compares whole files, which must agree in length; from 0 upwards the render
    // is a window that has to fit. The window of 1000 frames at 47001 would end at 48001, one past
    // the recording's 48000. The stop case compares the recording with itself, so its moved
    // verdict comes from the stop alone.
    const Case cases[] = {
        { "whole-file render one frame short", recording, shorter, -1, {}, moved, mismatch },
        { "song-time render that fits after its offset", recording, shorter, 0, {}, untouched, {} },
        { "a window of the file at its offset", recording, windowed, 1000, {}, untouched, {} },
        { "the window past the end", recording, windowed, 47001, {}, moved, mismatch },
        { "other channels", recording, stereo, -1, {}, moved, mismatch },
        { "another rate", recording, otherRate, -1, {}, moved, mismatch },
        { "no recording", folder / "none.wav", recording, -1, {}, moved, "the recording can't be read" },
        { "no render", recording, folder / "none.wav", -1, {}, moved, "the render can't be read" },
        { "a stop", recording, recording, -1, [] { return true; }, moved, "stopped" },
    };

    for (const auto& c : cases)
    {
        const auto result = compareRenderWithRecording (c.recording, c.render, c.stop, c.offset);
        EXPECT_EQ (result.verdict, c.verdict) << c.what;
        EXPECT_EQ (result.error, c.error) << c.what;
    }
}

TEST (SignalCheck, AChangedSpanLongerThanTwoMinutesIsMovedUnanalysed)
{
    Folder folder;
    // A rate of 1000 keeps the file small: 130 s take 130000 samples.
    constexpr double slowRate = 1000.0;
    std::vector<float> x (130000, 0.1f);
    auto y = x;
    // Two changed samples are enough. They lie at 1 s and 125 s, so the span from first to last is
    // 124 s, over the limit of two minutes.
    y[1000] = 0.5f;
    y[125000] = 0.5f;
    const auto result = compareRenderWithRecording (writeFloatWav (folder / "a.wav", { x }, slowRate),
                                                    writeFloatWav (folder / "b.wav", { y }, slowRate),
                                                    {},
                                                    -1);
    EXPECT_EQ (result.verdict, moved);
    EXPECT_EQ (result.parts, 0) << "no span was analysed";
    // The peak difference is still measured: 0.5 - 0.1 = 0.4.
    EXPECT_NEAR (result.peakDifference, 0.4, 1e-6);
}

TEST (SignalCheck, TheThreadChecksAndTheLogLineReadsItsResult)
{
    Folder folder;
    const auto x = phrase (24000);
    const auto recording = writeFloatWav (folder / "take.wav", { x, x });
    // The fields are filled in before the thread starts, and result is read only after the thread
    // has ended.
    SignalCheckThread thread;
    thread.recording = recording;
    // The recording is compared with itself, so the expected values are those of no difference at
    // all.
    thread.render = recording;
    thread.offset = -1;
    thread.startThread();
    ASSERT_TRUE (thread.waitForThreadToExit (20000));
    EXPECT_EQ (thread.result.verdict, untouched);

    const auto line = signalCheckLogLine ("7", thread.result, 12.345);
    // A peak difference of zero has no finite decibel value and is printed as -400.0. The 12.345
    // ms are shortened to one decimal.
    EXPECT_EQ (line,
               "  signal 7: untouched, 0.00 ms, likeness 1.000, 0 part(s), peak difference -400.0 dB, "
               "2 channel(s) x 24000 samples, 12.3 ms on its thread");

    // No verdict is set here and the line still says moved, so a result counts as moved until a
    // comparison says otherwise.
    SignalCheckResult shifted;
    shifted.shifted = true;
    shifted.shiftSeconds = 0.0031;
    shifted.likeness = 0.9;
    shifted.parts = 2;
    shifted.peakDifference = 0.5;
    shifted.error = "stopped";
    // 0.0031 s is printed as 3.10 ms, and a peak of 0.5 as 20 * log10 (0.5), about -6.0 dB. The
    // error text appears before the time, and the line above shows that an empty one adds nothing.
    EXPECT_EQ (signalCheckLogLine ("a", shifted, 1.0),
               "  signal a: moved, shifted 3.10 ms, likeness 0.900, 2 part(s), peak difference -6.0 dB, "
               "0 channel(s) x 0 samples, stopped, 1.0 ms on its thread");
}
