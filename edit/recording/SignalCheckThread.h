#pragma once

#include "edit/recording/SignalCheck.h"

#include <juce_core/juce_core.h>

namespace orvantide::edit
{
/** Runs one signal check away from the message thread. The owner fills the inputs, starts it,
    polls isThreadRunning from its message-thread step and reads result and elapsedMs only once
    the thread has ended. To end it early, hand it to releaseWorkerThread (bounded wait). */
class SignalCheckThread : public juce::Thread
{
public:
    SignalCheckThread();
    /** Asks the thread to exit and waits for it; owners end it first through releaseWorkerThread,
        so this wait is only a last resort. */
    ~SignalCheckThread() override;

    /** Compares the two files once. [its own thread] */
    void run() override;

    SignalCheckResult result;
    double elapsedMs = 0.0;
    juce::File recording; ///< the clip's editable file
    juce::File render;
    /** The render's first frame in the editable file; -1: the render covers all of it. */
    std::int64_t offset = -1;
};
} // namespace orvantide::edit
