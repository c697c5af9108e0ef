/*
 * Holds the runtime log as UTF-8 bytes with a running character count, and spaces out the
 * publishes that show it. append() changes bytes and count together under the lock and cuts the
 * front once the limit is passed. A publish starts in publishSoon(), which claims the pending flag
 * and posts to the message thread; publishWhenDue() then waits out the interval, frees the flag
 * and calls back.
 */
#include "app/status/RuntimeLog.h"

#include <juce_events/juce_events.h>

#include <cmath>

namespace orvantide::app
{
namespace
{
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts
    // characters: 0xC3 0xA9 is one character, and only 0xC3 is counted.
    bool isContinuationByte (char byte) { return (static_cast<unsigned char> (byte) & 0xc0) == 0x80; }

    int countCharacters (const std::string& utf8)
    {
        int count = 0;
        for (auto byte : utf8)
            if (! isContinuationByte (byte))
                ++count;
        return count;
    }

    /** The byte offset at which the last `keep` characters of the text begin. */
    std::size_t offsetOfLastCharacters (const std::string& utf8, int total, int keep)
    {
        auto toSkip = total - keep;
        std::size_t offset = 0;
        while (offset < utf8.size())
        {
            // Stopping only at a first byte keeps a character from being split. With bytes 'a',
            // 0xC3, 0xA9, 'b' (3 characters) and keep 1, two are skipped and the offset is 3, at
            // 'b'.
            if (! isContinuationByte (utf8[offset]))
            {
                if (toSkip == 0)
                    break;
                --toSkip;
            }
            ++offset;
        }
        return offset;
    }
} // namespace

void RuntimeLog::append (const juce::String& piece)
{
    const std::string bytes = piece.toStdString();
    const int added = countCharacters (bytes);

    const juce::ScopedLock guard (lock);
    utf8 += bytes;
    characters += added;

    // Cutting to half makes the cut rare. At 119,990 characters, a piece of 20 gives 120,010, so
    // the first 60,010 go and 60,000 stay.
    if (characters > maxCharacters)
    {
        utf8.erase (0, offsetOfLastCharacters (utf8, characters, charactersKeptByACut));
        characters = charactersKeptByACut;
    }
}

juce::String RuntimeLog::copyText() const
{
    const juce::ScopedLock guard (lock);
    return textWhileLocked();
}

juce::String RuntimeLog::textWhileLocked() const
{
    return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
}

int RuntimeLog::length() const
{
    const juce::ScopedLock guard (lock);
    return characters;
}

namespace
{
    /** [message thread] */
    void publishWhenDue (RuntimeLog::PublishSchedule& schedule,
                         std::shared_ptr<std::atomic<bool>> alive,
                         std::function<bool()> shutdownBegun,
                         std::function<void()> publishNow)
    {
        // Has to come first: the schedule and what the callbacks use may be gone once the token
        // reads false.
        if (! alive->load())
            return;

        const auto now = juce::Time::getMillisecondCounterHiRes();
        // Rounded up so as not to wake early: last publish at 1000, interval 250 and now 1100.4
        // leave 149.6, so it waits 150.
        const auto waitMs = (int) std::ceil (schedule.lastPublishMs.load() + schedule.intervalMs - now);

        if (waitMs > 0)
        {
            // The pending flag stays set during the wait, so changes made meanwhile post nothing
            // and go out with this publish.
            juce::Timer::callAfterDelay (waitMs,
                                         [&schedule,
                                          alive,
                                          shutdownBegun = std::move (shutdownBegun),
                                          publishNow = std::move (publishNow)]
                                         { publishWhenDue (schedule, alive, shutdownBegun, publishNow); });
            return;
        }

        // Cleared before publishing, so that a change arriving during publishNow() posts a new
        // publish instead of being missed.
        schedule.pending = false;

        if (! shutdownBegun())
        {
            schedule.lastPublishMs = now;
            publishNow();
        }
    }
} // namespace

void publishSoon (RuntimeLog::PublishSchedule& schedule,
                  const std::shared_ptr<std::atomic<bool>>& aliveToken,
                  std::function<bool()> shutdownBegun,
                  std::function<void()> publishNow)
{
    // Test and set in one step: of several threads arriving together, one posts.
    if (schedule.pending.exchange (true))
        return;

    // Any thread adds to the log and none waits for it to be shown: at most one publish is
    // pending, and the alive token and the shutdown check drop it when it comes late.
    juce::MessageManager::callAsync ([&schedule,
                                      alive = aliveToken,
                                      shutdownBegun = std::move (shutdownBegun),
                                      publishNow = std::move (publishNow)]
                                     { publishWhenDue (schedule, alive, shutdownBegun, publishNow); });
}
} // namespace orvantide::app
