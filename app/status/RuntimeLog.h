#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace orvantide::app
{
/** The main program's in-memory activity text: one growing text to which every part of the
    program appends what it did and what went wrong, from any thread.

    Callers keep the line convention: each piece starts with "\n" (a line of the current block)
    or "\n\n" (a new block) and a topic prefix, and ends without a line break; nothing is added
    here, no time stamps either. The text is bounded: once longer than 120,000 characters it is
    cut to its last 60,000 (the cut may fall inside a line).

    The lock also guards, for readers, the summary texts the main window shows with the log. */
class RuntimeLog
{
public:
    static constexpr int maxCharacters = 120000;
    static constexpr int charactersKeptByACut = 60000;

    /** Appends a piece. Holds the lock for the copy only. [any thread] */
    void append (const juce::String& piece);

    /** A copy of the text, taken under the lock. [any thread] */
    juce::String copyText() const;

    /** The text while the caller holds getLock(). */
    juce::String textWhileLocked() const;

    /** The number of characters now held. [any thread] */
    int length() const;

    /** The lock of the text and of the summaries read with it. */
    juce::CriticalSection& getLock() const { return lock; }

    /** When the shown text was last published and whether a publish is on its way. */
    struct PublishSchedule
    {
        static constexpr int defaultIntervalMs = 250;

        /** Set by the first change after a publish, cleared by the posted publish. */
        std::atomic<bool> pending{ false };
        /** Milliseconds of the high-resolution counter. */
        std::atomic<double> lastPublishMs{ -1.0e9 };
        int intervalMs = defaultIntervalMs;
    };

    PublishSchedule& publishSchedule() { return schedule; }

private:
    mutable juce::CriticalSection lock;
    std::string utf8;
    int characters = 0;
    PublishSchedule schedule;
};

/** Publishes shown texts soon after a change, from any thread and at most every interval of
    the schedule, however often the text changes.

    It sets the pending flag; when the flag was already set nothing more happens, otherwise one
    call is posted to the message thread. That call does nothing once the alive token reads
    false; otherwise it waits out what is left of the interval since the last publish, clears the
    flag and, unless shutdown has begun, publishes. So any number of changes lead to at most one
    pending publish, each publish shows everything done before it, and a flood of changes costs
    a few publishes a second. [any thread] */
void publishSoon (RuntimeLog::PublishSchedule& schedule,
                  const std::shared_ptr<std::atomic<bool>>& aliveToken,
                  std::function<bool()> shutdownBegun,
                  std::function<void()> publishNow);
} // namespace orvantide::app
