/*
 * Checks the work around a whole-file render: the decision taken once a render has been compared
 * with its clip, and the background threads that write a copy of the recording and compare two
 * files. A render waits in a part file beside the output; the write makes the finished copy from
 * it and the recording. Both jobs are polled: the step call is repeated with the same arguments
 * and returns nothing until the job has ended, then its result and log line. A job may also be
 * dropped half way. The audio is short sine files in a temporary folder.
 */
#include "edit/groupcommit/RouteBWorkers.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace orvantide::edit;

namespace
{
// A temporary directory that is deleted with its contents at the end of the test. dir is set from
// holder, so holder must be declared first. The tests declare the folder before the workers, which
// are therefore destroyed while the directory still exists.
struct Folder
{
    juce::TemporaryFile holder;
    juce::File dir = holder.getFile();
    Folder() { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    juce::File operator/ (const char* name) const { return dir.getChildFile (name); }
};

// Writes a mono sine at 48 kHz and returns the file, so that a test can create and name it in one
// line. At that rate 48000 frames last one second and 4800 a tenth.
juce::File writeSine (const juce::File& file, int frames, float level, int bits)
{
    juce::AudioBuffer<float> audio (1, frames);

    for (int i = 0; i < frames; ++i)
        audio.setSample (0, i, level * float (std::sin (0.05 * i)));

    juce::WavAudioFormat wav;
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), 48000.0, 1, bits, {}, 0));
    // The writer owns the stream from here on; without the release it would be deleted twice.
    stream.release();
    writer->writeFromAudioSampleBuffer (audio, 0, frames);
    return file;
}

// Repeats a step call until it returns a result, for at most 4000 rounds of 5 ms, about 20
// seconds. On a time-out the returned optional is empty, so the callers assert has_value before
// they read it.
template <typename Poll>
auto pollUntilEnded (Poll poll)
{
    for (int i = 0; i < 4000; ++i)
    {
        if (auto end = poll())
            return end;
        juce::Thread::sleep (5);
    }

    return decltype (poll()){};
}
} // namespace

TEST (RouteBWorkers, WhatAGroupApplyDoesAfterTheCheck)
{
    struct Case
    {
        const char* what;
        SignalVerdict verdict;
        bool shifted;
        double shiftSeconds;
        bool appliedBefore, wholeFile;
        SignalCheckAction::Kind kind;
        bool timingMoved;
    };

    // An untouched clip is withdrawn only if it was never applied; with an earlier edit in Live it
    // must go on. A changed song-time render goes on even 10 ms late. A whole-file try ends in
    // both other cases, and the delay decides whether the timing counts as moved: 3 ms does not, 5
    // ms does.
    const Case cases[] = {
        { "untouched, never applied",
          untouched,
          false,
          0.0,
          false,
          true,
          SignalCheckAction::withdrawClip,
          false },
        { "untouched, applied before", untouched, false, 0.0, true, false, SignalCheckAction::goOn, false },
        { "changed in song time", moved, true, 0.01, false, false, SignalCheckAction::goOn, false },
        { "timing kept, whole file",
          timingKept,
          false,
          0.0,
          false,
          true,
          SignalCheckAction::endWholeFileTry,
          false },
        { "3 ms late, whole file",
          moved,
          true,
          0.003,
          false,
          true,
          SignalCheckAction::endWholeFileTry,
          false },
        { "5 ms late, whole file", moved, true, 0.005, true, true, SignalCheckAction::endWholeFileTry, true },
    };

    for (const auto& c : cases)
    {
        SignalCheckResult result;
        result.verdict = c.verdict;
        result.shifted = c.shifted;
        result.shiftSeconds = c.shiftSeconds;
        const auto action = actionAfterSignalCheck (result, c.appliedBefore, c.wholeFile);
        EXPECT_EQ (action.kind, c.kind) << c.what;
        EXPECT_EQ (action.timingMoved, c.timingMoved) << c.what;
    }
}

TEST (RouteBWorkers, AWriteIsPolledToItsEndAndLeavesOnlyTheCopy)
{
    Folder folder;
    const auto recording = writeSine (folder / "take.wav", 48000, 0.5f, 24);
    const auto output = folder / "edited-3.wav";
    // The part file has to be there before the first step, as the write takes the rendered samples
    // from it.
    writeSine (partFileOf (output), 4800, 0.5f, 32);
    RouteBWorkers workers;

    // The callback's value is passed through to the log, where it appears as "doubled samples 2".
    const auto end = pollUntilEnded (
        [&] { return workers.stepRecordingWrite (recording, 0.1, output, [] { return 2; }); });
    ASSERT_TRUE (end.has_value());
    EXPECT_TRUE (end->succeeded) << end->logLine;
    EXPECT_TRUE (end->logLine.startsWith ("  write ok edited-3.wav (copied), doubled samples 2, "))
        << end->logLine;
    EXPECT_TRUE (output.existsAsFile());
    EXPECT_FALSE (partFileOf (output).exists()) << "the part file goes once the write has ended";
    EXPECT_FALSE (workers.writing());

    const auto check = pollUntilEnded ([&] { return workers.stepSignalCheck (output, output, -1, "c1"); });
    ASSERT_TRUE (check.has_value());
    EXPECT_EQ (check->result.verdict, untouched) << "a file against itself";
    EXPECT_TRUE (check->logLine.startsWith ("  signal c1: untouched")) << check->logLine;
    EXPECT_FALSE (workers.checking());
}

TEST (RouteBWorkers, AFailedWriteLeavesNoCopyAndADroppedOneCleansUp)
{
    Folder folder;
    const auto recording = writeSine (folder / "take.wav", 48000, 0.5f, 24);
    const auto output = folder / "edited-4.wav";
    writeSine (partFileOf (output), 4800, 0.5f, 32);
    RouteBWorkers workers;
    // One MB is free, while the recording of about 144 KB plus the 256 MB reserve rounds up to 257
    // MB.
    workers.freeSpace = [] (const juce::File&) { return std::int64_t (1) << 20; };

    const auto end = pollUntilEnded ([&] { return workers.stepRecordingWrite (recording, 0.1, output, {}); });
    ASSERT_TRUE (end.has_value());
    EXPECT_FALSE (end->succeeded);
    EXPECT_TRUE (end->logLine.startsWith (
        "  write failed: a copy of the recording needs 257 MB free, the disk has 1 MB (copied)"))
        << end->logLine;
    EXPECT_FALSE (output.exists());

    workers.freeSpace = {};
    // Written again so that the second write does not depend on what the failed one left.
    writeSine (partFileOf (output), 4800, 0.5f, 32);
    // The first step only starts the write, so it has no result yet and the drop below meets a
    // write under way.
    EXPECT_FALSE (workers.stepRecordingWrite (recording, 0.1, output, {}).has_value());
    // The checks follow without any polling, so both files must be gone when this call returns.
    // The recording is only read and has to survive.
    workers.dropRouteBThreads();
    EXPECT_FALSE (workers.writing());
    EXPECT_FALSE (output.exists());
    EXPECT_FALSE (partFileOf (output).exists());
    EXPECT_TRUE (recording.existsAsFile());
}
