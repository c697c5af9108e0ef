#pragma once

#include "edit/recording/RecordingCopyWrite.h"

#include <juce_core/juce_core.h>

#include <atomic>

namespace orvantide::edit
{
/** Runs one Route B write away from the message thread. The owner fills the inputs, starts the
    thread, polls isThreadRunning from its message-thread step and reads the results only once the
    thread has ended. To end it early, hand it to releaseWorkerThread (bounded wait). */
class RecordingWriteThread : public juce::Thread
{
public:
    RecordingWriteThread();
    /** Asks the thread to exit and waits for it; owners end it first through releaseWorkerThread,
        so this wait is only a last resort. */
    ~RecordingWriteThread() override;

    /** Writes the copy once with the fields below. [its own thread] */
    void run() override;

    juce::File recording;
    juce::File render;
    juce::File copy;
    double offsetSeconds = 0.0;
    /** Tests give their own; empty means the volume's real free space. */
    FreeSpaceQuery freeSpace;

    std::atomic<bool> succeeded{ false };
    juce::String error;
    RecordingLevelCheck levelCheck;
    bool analysisCarried = false;
    double elapsedMs = 0.0;

    /** The Apply log's line for the ended write; doubledSamples is the editor host's count of
        samples it set back during the clip's render. [message thread, after the thread ended] */
    juce::String logLine (std::int32_t doubledSamples) const;
};
} // namespace orvantide::edit
