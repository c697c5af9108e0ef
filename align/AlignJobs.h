#pragma once

#include "live/BridgeRecords.h"
#include "live/CommandResponse.h"
#include "align/AlignProgressView.h"
#include "records/RecoveryRecord.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orvantide::align
{
/** The shared record through which a waiting "align" request and the message thread meet. Made
    as a shared object, so that a step finishing after the request gave up touches nothing that
    is gone; the texts are written before `done` is signalled and read only after it. */
struct AlignJob
{
    std::atomic<bool> ok{ false };
    juce::String error;
    juce::WaitableEvent done{ false };
    /** The aligner may change it once it knows which engine runs. */
    std::atomic<int> timeLimitMs{ 20000 };
    /** The built-in engine is aligning. */
    std::atomic<bool> builtIn{ false };
    /** The request stopped waiting. */
    std::atomic<bool> giveUp{ false };
    /** The user stopped the alignment. */
    std::atomic<bool> stopped{ false };
    /** Asked by the request side; the running alignment polls it. */
    std::atomic<bool> stopRequested{ false };
    /** Guards the built-in engine's run state kept by the TELVA workflow. */
    std::mutex runLock;

    /** Sets the running alignment's stop flag and wakes it. [any thread] */
    void requestStop()
    {
        stopRequested = true;
        std::function<void()> wake;
        {
            const std::lock_guard<std::mutex> guard (runLock);
            wake = wakeAlignment;
        }

        if (wake)
            wake();
    }

    /** Set by the aligner under runLock while it runs, to be woken by requestStop. */
    std::function<void()> wakeAlignment;
};

/** The shared record of one TELVA Apply ("commit"): what the message thread prepared. */
struct CommitJob
{
    std::atomic<bool> ok{ false };
    juce::String error;
    juce::String commitPath;
    /** The prepared recovery record of the Dub. */
    records::RecoveryRecord record;
    std::vector<bridge::ReplacementEntry> replacements;
    /** Given by the TELVA operation gate. */
    juce::String operationId;
    juce::WaitableEvent done{ false };
};

/** Everything the Apply step needs, captured when the request arrived. */
struct AlignApplyStep
{
    bridge::LiveSession list;
    double tempo = 0.0;
    juce::String projectPath;
    /** The list's session id when the request named no project. */
    juce::String projectId;
    juce::String requestId;
    juce::String lifecycleId;
    std::shared_ptr<CommitJob> job;
    /** High-resolution milliseconds. */
    double startMs = 0.0;
    /** The request runs on the message thread and reads the job as soon as the step returns. */
    bool answeredInline = false;
};

/** The progress of a built-in alignment of several Dubs, shared between the engine's callbacks
    and the relay to the TELVA panel. Every call takes its lock; an index outside the list is
    ignored. [any thread] */
class AlignProgress
{
public:
    enum DubState
    {
        waiting = 0,
        running = 1,
        finished = 2,
        failed = 3
    };

    explicit AlignProgress (const juce::StringArray& dubLabels);

    /** The Dub's state becomes running and its start time now. */
    void dubStarted (int index);

    /** The first Dub to end sets the pace (its seconds); the state becomes finished or failed. */
    void dubFinished (int index, bool ok);

    /** The pace shown until the first Dub ends (an estimate in seconds per Dub). */
    void setEstimatedPace (double seconds);

    /** A copy for the panel, taken under the lock. */
    AlignProgressView copy() const;

private:
    mutable std::mutex lock;
    AlignProgressView view;
    std::vector<double> startMs;
};

/** What the session update job found, handed back to the message thread. */
struct SessionUpdateResult
{
    bridge::CommandRequest request;
    bridge::LiveSession list;
    /** The text its starter gave. */
    juce::String givenText;
    bool audioReady = false;
    bool filesUsable = false;
    bool sharedWindow = true;
    juce::String audioText, filesText, windowText;
    double elapsedMs = 0.0;
};
} // namespace orvantide::align
