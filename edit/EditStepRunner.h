#pragma once

#include "threads/MessageThreadRunner.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace orvantide::edit
{
/** The shared result of one message-thread step of a KIVO command. The request thread and
    the step both hold it, so a step that runs after the request thread gave up writes into a
    record that is still alive, and its result is simply dropped. */
struct Job
{
    bool ok = false;
    bool safeUnchanged = false;
    juce::String stateWord;
    int outcome = 0;
    juce::String text;
    juce::String message;
    juce::String resultPath;
    juce::String backupPath;
    int trackIndex = -1;
    double startBeats = 0.0;
    juce::StringArray notes;
    /** A result that matches no operation this program is waiting for. */
    bool unmatched = false;

    /** Signalled by the step as its last act. */
    juce::WaitableEvent done{ true };
};

/** Runs a piece of a KIVO command on the message thread while the request thread waits with
    a time limit, through the program's message-thread runner with KIVO's rule for a late step:
    it still runs whenever the message thread reaches it, and nothing cancels it. */
class EditStepRunner
{
public:
    static constexpr const char* tooLongText = threads::tooLongText;

    /** On the message thread: runs the step at once, true. Elsewhere: posts it and waits up
        to the limit; false with the too-long text when it did not finish in time. The posted
        step still runs later, into its own Job, which nobody reads any more. [any thread] */
    static bool runAndWait (std::function<void()> step, int limitMs, juce::String& errorOut);
};
} // namespace orvantide::edit
