#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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

/** A message-thread step's result, handed to the thread that waits for it once, by value and
    under a lock. The step offers the result as its last act; the waiting thread takes it when its
    wait ends, in time or not. A result offered after the waiting thread gave up is dropped, so
    the waiting thread never reads what a late step is still writing. Shared by the two.
    [the step's thread and the waiting thread] */
template <typename Result>
class StepHandover
{
public:
    /** [step] False when the waiting thread gave up already: nobody takes the result. */
    bool offer (Result result)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);

            if (abandoned)
                return false;

            value = std::move (result);
        }

        done.signal();
        return true;
    }

    /** [waiting thread] Waits at most the limit: the result when it came by then, else nothing;
        either way no later offer is taken. Called once. */
    std::optional<Result> take (int limitMs)
    {
        done.wait (limitMs);
        const std::lock_guard<std::mutex> guard (lock);
        abandoned = true;
        return std::move (value);
    }

private:
    std::mutex lock;
    bool abandoned = false;
    std::optional<Result> value;
    juce::WaitableEvent done{ true };
};

/** Runs a piece of a KIVO command on the message thread while the request thread waits with
    a time limit. */
class EditStepRunner
{
public:
    static constexpr const char* tooLongText =
        "Orvantide took too long to answer. Check the clip in Live, then try again.";

    /** On the message thread: runs the step at once, true. Elsewhere: posts it and waits up
        to the limit; false with the too-long text when it did not finish in time. The posted
        step still runs later, into its own Job, which nobody reads any more. */
    static bool runAndWait (std::function<void()> step, int limitMs, juce::String& errorOut);
};
} // namespace orvantide::edit
