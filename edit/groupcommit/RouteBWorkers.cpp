/*
 * Runs the recording write and the signal check on worker threads that the caller polls, and turns
 * a check's verdict into the next action. Each step function starts its thread on the first call,
 * returns nothing while it runs, then hands over the outcome once and frees the slot, so a further
 * call would start new work.
 */
#include "edit/groupcommit/RouteBWorkers.h"

namespace orvantide::edit
{
SignalCheckAction actionAfterSignalCheck (const SignalCheckResult& result, bool appliedBefore, bool wholeFile)
{
    SignalCheckAction action;

    if (result.verdict == untouched)
    {
        action.kind = appliedBefore ? SignalCheckAction::goOn : SignalCheckAction::withdrawClip;
        return action;
    }

    // Any other verdict means go on, the default kind, unless the render was of the whole file.
    if (wholeFile)
    {
        action.kind = SignalCheckAction::endWholeFileTry;
        // A shift of 0.004 s leaves this false; 0.005 s sets it.
        action.timingMoved = result.shifted && result.shiftSeconds >= 0.005;
    }

    return action;
}

RouteBWorkers::~RouteBWorkers() { dropRouteBThreads(); }

std::optional<RouteBWorkers::WriteEnd>
RouteBWorkers::stepRecordingWrite (const juce::File& recording,
                                   double offsetSeconds,
                                   const juce::File& outputFile,
                                   const std::function<std::int32_t()>& statusCounter)
{
    if (write == nullptr)
    {
        // All inputs are set before the thread starts. Later polls ignore their file and offset
        // arguments until this write has been collected.
        auto thread = std::make_unique<RecordingWriteThread>();
        thread->recording = recording;
        thread->render = partFileOf (outputFile);
        thread->copy = outputFile;
        thread->offsetSeconds = offsetSeconds;
        thread->freeSpace = freeSpace;
        write = std::move (thread);
        write->startThread();
        return std::nullopt;
    }

    if (write->isThreadRunning())
        return std::nullopt;

    WriteEnd end;
    end.succeeded = write->succeeded.load();
    end.logLine = write->logLine (statusCounter != nullptr ? statusCounter() : 0);
    write->render.deleteFile();
    write.reset();
    return end;
}

std::optional<RouteBWorkers::CheckEnd> RouteBWorkers::stepSignalCheck (const juce::File& editableFile,
                                                                       const juce::File& render,
                                                                       std::int64_t offset,
                                                                       const juce::String& clipId)
{
    if (check == nullptr)
    {
        auto thread = std::make_unique<SignalCheckThread>();
        thread->recording = editableFile;
        thread->render = render;
        thread->offset = offset;
        check = std::move (thread);
        check->startThread();
        return std::nullopt;
    }

    // The result is read only after the thread has ended, so it needs no lock.
    if (check->isThreadRunning())
        return std::nullopt;

    CheckEnd end{ check->result, signalCheckLogLine (clipId, check->result, check->elapsedMs) };
    check.reset();
    return end;
}

void RouteBWorkers::dropRouteBThreads (int limitMs)
{
    releaseWorkerThread (std::move (check), limitMs);

    if (write != nullptr)
    {
        // The paths are copied because write is moved away and the cleanup may run on a helper
        // thread after this object is gone. A write that ended but was not collected loses its
        // copy too.
        const auto copy = write->copy;
        const auto part = write->render;
        releaseWorkerThread (std::move (write),
                             limitMs,
                             [copy, part]
                             {
                                 copy.deleteFile();
                                 part.deleteFile();
                             });
    }
}
} // namespace orvantide::edit
