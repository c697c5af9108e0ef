#pragma once

#include "edit/recording/RecordingWriteThread.h"
#include "edit/recording/SignalCheckThread.h"
#include "edit/groupcommit/WorkerThreadRelease.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

namespace orvantide::edit
{
/** What a group Apply does with a clip once its signal check has ended. */
struct SignalCheckAction
{
    enum Kind
    {
        goOn,           ///< the Apply goes on with this clip
        withdrawClip,   ///< untouched and not applied before: withdraw it, delete its render
        endWholeFileTry ///< a whole-file render changed the clip: take it on in song time
    };

    Kind kind = goOn;
    bool timingMoved = false; ///< endWholeFileTry only: the clip's notes moved (5 ms or more)
};

/** The verdict's consequence: appliedBefore is the clip's applied flag, wholeFile whether its
    render request is windowed. */
SignalCheckAction
actionAfterSignalCheck (const SignalCheckResult& result, bool appliedBefore, bool wholeFile);

/** The engine's holder of the whole-file route's two worker threads, at most one of each. The
    group Apply's message-thread step polls them; they are only read once ended, and dropRouteBThreads ends
    them with a bounded wait. [message thread, under the engine's lock] */
class RouteBWorkers
{
public:
    RouteBWorkers() = default;
    ~RouteBWorkers();

    struct WriteEnd
    {
        bool succeeded = false;
        juce::String logLine; ///< for the Apply log
    };

    /** One poll of the write of outputFile from its part file into a copy of the recording.
        The first call starts the thread; nothing comes back while it runs. Once it has ended:
        its part file is deleted, the thread goes, and the outcome comes back with its log line
        (statusCounter read then: the host's count of the samples of its clip render that it set
        back from about twice their value). On failure the copy does not exist. */
    std::optional<WriteEnd> stepRecordingWrite (const juce::File& recording,
                                                double offsetSeconds,
                                                const juce::File& outputFile,
                                                const std::function<std::int32_t()>& statusCounter);

    struct CheckEnd
    {
        SignalCheckResult result;
        juce::String logLine;
    };

    /** One poll of the signal check of render against the clip's editable file (offset -1 for
        a whole-file render). The first call starts the thread; once it has ended the thread goes
        and the result comes back with its log line for the clip. */
    std::optional<CheckEnd> stepSignalCheck (const juce::File& editableFile,
                                             const juce::File& render,
                                             std::int64_t offset,
                                             const juce::String& clipId);

    /** Ends both threads, each waited for at most limitMs; the write's copy and part file are
        removed once it has ended (later, from a helper thread, when it outlives the wait). */
    void dropRouteBThreads (int limitMs = routeBStopLimitMs);

    bool writing() const { return write != nullptr; }
    bool checking() const { return check != nullptr; }

    /** Tests give their own free-space query to the write threads. */
    FreeSpaceQuery freeSpace;

private:
    std::unique_ptr<RecordingWriteThread> write;
    std::unique_ptr<SignalCheckThread> check;
};
} // namespace orvantide::edit
