#pragma once

#include "live/BridgeRecords.h"
#include "live/CommandResponse.h"
#include "records/RecoveryRecord.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace orvantide::live
{
/** What a verified replacement must look like: the Dub's recovery record (its place and the clip
    as it was before), and the audio file Live should now play. */
struct ReplacementExpectation
{
    records::RecoveryRecord record;
    juce::String expectedAudioPath;
};

/** The first reason why the clip Live reports is not the expected replacement, in the order of
    the checks: the result itself, the track, the Arrangement, start and length, the clip's own
    settings (when the record captured them), and finally the file. Never empty. */
juce::String replacementMismatchReason (const ReplacementExpectation& expected,
                                        const bridge::CommandRequest& request,
                                        const bridge::LiveClip& clip);

/** The shared record through which a result request that must wait for the message thread and the
    message-thread step that settles the result meet. The state word decides, without a lock, who
    owns the result: the waiter may only move it from queued to abandoned, the step only from
    queued to running and then to done. The reply is written before `done` is signalled and read
    only after the wait returned or the state reads done. */
struct ResultJob
{
    enum State : int32_t
    {
        queued = 0,
        running = 1,
        abandoned = 2,
        finished = 3
    };

    bridge::CommandResponse reply;
    juce::WaitableEvent done{ true };
    std::atomic<int32_t> state{ queued };
};

/** The message-thread step of a ResultJob: when the window is alive and the job still queued,
    settles the result with `settle` (which fills the job's reply); when the waiter already gave
    up, the reply says Live's change could not be confirmed. Signals `done` in every case, also
    when the window is going away, so that a waiter never waits for a step that will not run.
    [message thread] */
void runReplacementResultStep (ResultJob& job,
                               bool alive,
                               const std::function<void (bridge::CommandResponse&)>& settle);

/** The catalogue's text for a replacement whose confirmation was given up. */
juce::String noConfirmationText();
} // namespace orvantide::live
