/*
 * Runs one copy write on its own thread and words its outcome for the log, with the public fields
 * serving as both the inputs and the results of that run.
 */
#include "edit/recording/RecordingWriteThread.h"

namespace orvantide::edit
{
RecordingWriteThread::RecordingWriteThread()
    : juce::Thread ("KIVO Route B write")
{
}

// The wait of -1 has no time limit, because run still uses this object's fields until it returns.
RecordingWriteThread::~RecordingWriteThread() { stopThread (-1); }

void RecordingWriteThread::run()
{
    const double started = juce::Time::getMillisecondCounterHiRes();
    // The write polls the exit flag through this lambda, so stopThread can end it between chunks.
    const bool ok = writeEditIntoRecordingCopy (
        recording,
        render,
        offsetSeconds,
        copy,
        error,
        [this] { return threadShouldExit(); },
        &levelCheck,
        &analysisCarried,
        freeSpace);
    elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;
    succeeded.exchange (ok);
}

juce::String RecordingWriteThread::logLine (std::int32_t doubledSamples) const
{
    return "  write " + (succeeded.load() ? "ok " + copy.getFileName() : "failed: " + error) + " (copied)"
           + ", doubled samples " + juce::String (doubledSamples) + ", level change "
           + juce::String (levelCheck.levelChangeDb, 1) + " dB, longest run "
           + juce::String (levelCheck.longestRunMs) + " ms, .asd "
           + (analysisCarried ? "carried" : "not carried") + ", " + juce::String (elapsedMs)
           + " ms on its thread";
}
} // namespace orvantide::edit
