#pragma once

#include "align/engine/BuiltInAlignAdapter.h"
#include "edit/align/AlignPlan.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace orvantide::edit
{
/** One TELVA run inside a KIVO session: writes the Guide's and each Dub track's working audio
    into the session's folder, lines the Dubs up to the Guide with the built-in engine, and
    returns one result per Dub track with its aligned file. Serves one alignment.

    run works on a worker thread of its owner; cancel and the destructor run on the message
    thread. The stop and running flags are atomic; the shared state's mutex guards only the
    engine's cancel handle, so that a cancel never misses an alignment that is just starting.
    The progress callback is called on the worker thread and on the engine's pool threads. */
class EditAlignRun
{
public:
    /** A Dub's progress as the callback reports it. */
    enum DubState : int
    {
        waiting = 0,
        working = 1,
        done = 2,
        failedDub = 3
    };

    using ProgressCallback = std::function<void (int dubIndex, int state)>;

    /** The engine call is for tests; empty means the built-in engine itself. */
    explicit EditAlignRun (align::BuiltInAlignAdapter::EngineCall engineCall = {});

    /** Asks a running alignment to stop, then lets go of the shared state and the callback. */
    ~EditAlignRun();

    /** Set before run. */
    void setProgressCallback (ProgressCallback callback) { progress = std::move (callback); }

    /** True when the result lists every Dub track (also when the run was stopped); false with
        the user's sentence otherwise. Leaves every file it wrote in place. [worker thread] */
    bool run (const AlignPlan& plan,
              const juce::File& folder,
              const juce::String& stamp,
              AlignResult& result,
              juce::String& error);

    /** Asks a running or starting alignment to stop. [any thread] */
    void cancel();

    bool isRunning() const { return running.load(); }
    bool isStopRequested() const { return stop.load(); }

    static constexpr const char* stoppedText = "Aligning stopped.";
    static constexpr const char* alignedNotSavedText =
        "The aligned Dub couldn't be saved. Your audio is safe. Check that the disk has space, then "
        "press Align again.";

private:
    struct SharedState
    {
        std::mutex lock;
        std::shared_ptr<align::BuiltInAlignAdapter::Cancel> cancel;
    };

    bool writeWorkingFiles (const AlignPlan& plan,
                            const juce::File& folder,
                            const juce::String& stamp,
                            juce::Array<juce::File>& dubFiles,
                            juce::String& error);
    bool alignDubs (const AlignPlan& plan,
                    const juce::File& folder,
                    const juce::String& stamp,
                    const juce::Array<juce::File>& dubFiles,
                    AlignResult& result,
                    juce::String& error);
    void report (int dubIndex, int state) const;

    align::BuiltInAlignAdapter::EngineCall engineCall;
    ProgressCallback progress;
    std::atomic<bool> running{ false };
    std::atomic<bool> stop{ false };
    std::shared_ptr<SharedState> shared = std::make_shared<SharedState>();

    JUCE_DECLARE_NON_COPYABLE (EditAlignRun)
};
} // namespace orvantide::edit
