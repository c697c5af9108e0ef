/*
 * Compares two files once on its own thread and times the run; threadShouldExit serves as the stop
 * request, and the destructor waits without a time limit.
 */
#include "edit/recording/SignalCheckThread.h"

namespace orvantide::edit
{
SignalCheckThread::SignalCheckThread()
    : juce::Thread ("EditSignalCheckThread")
{
}

SignalCheckThread::~SignalCheckThread() { stopThread (-1); }

void SignalCheckThread::run()
{
    const double started = juce::Time::getMillisecondCounterHiRes();
    result = compareRenderWithRecording (
        recording, render, [this] { return threadShouldExit(); }, offset);
    elapsedMs = juce::Time::getMillisecondCounterHiRes() - started;
}
} // namespace orvantide::edit
