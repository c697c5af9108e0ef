/*
 * Keeps one entry per claimed key in a deque behind a single mutex. An entry without a reply
 * stands for a request that still runs. claim adds such an entry, keep fills it and forget removes
 * it; both of the latter wake the threads that waitFor holds on the shared condition variable.
 * find and claim differ only in what they do when waitFor reports an unknown key.
 */
#include "app/RepeatedRequestReplies.h"

#include <algorithm>
#include <chrono>

namespace orvantide::app
{
RepeatedRequestReplies::Entry* RepeatedRequestReplies::entryOf (const juce::String& key)
{
    const auto found = std::find_if (
        entries.begin(), entries.end(), [&key] (const Entry& entry) { return entry.key == key; });
    return found != entries.end() ? &*found : nullptr;
}

RepeatedRequestReplies::Lookup
RepeatedRequestReplies::waitFor (std::unique_lock<std::mutex>& held, const juce::String& key, int waitLimitMs)
{
    // The deadline is fixed once, so wake-ups meant for other keys cannot lengthen the wait. A
    // negative limit counts as 0.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds (std::max (0, waitLimitMs));

    for (;;)
    {
        // The entry is looked up anew in each round: waiting releases the lock, and another thread
        // may then change the deque and leave an old pointer dangling.
        const auto* entry = entryOf (key);

        if (entry == nullptr)
            return {};

        if (entry->reply.has_value())
            return { Lookup::repeated, *entry->reply };

        if (answered.wait_until (held, deadline) == std::cv_status::timeout)
        {
            // One more look: the answer may have come with the time.
            if (const auto* last = entryOf (key); last != nullptr && last->reply.has_value())
                return { Lookup::repeated, *last->reply };

            return { entryOf (key) != nullptr ? Lookup::stillRunning : Lookup::unknown, {} };
        }
    }
}

RepeatedRequestReplies::Lookup RepeatedRequestReplies::find (const juce::String& key, int waitLimitMs)
{
    std::unique_lock<std::mutex> held (lock);
    return waitFor (held, key, waitLimitMs);
}

RepeatedRequestReplies::Lookup RepeatedRequestReplies::claim (const juce::String& key, int waitLimitMs)
{
    std::unique_lock<std::mutex> held (lock);
    auto lookup = waitFor (held, key, waitLimitMs);

    // The lock is held from the look-up to the insertion, so two callers cannot both claim the
    // key.
    if (lookup.kind == Lookup::unknown)
    {
        entries.push_back ({ key, std::nullopt });
        // The new entry has no reply yet, so it cannot be the one dropped: a 65th entry pushes out
        // the oldest answered one.
        dropOldest();
    }

    return lookup;
}

void RepeatedRequestReplies::keep (const juce::String& key, const bridge::CommandResponse& reply)
{
    {
        const std::lock_guard<std::mutex> held (lock);

        if (auto* entry = entryOf (key))
            entry->reply = reply;
    }

    // All waiters share one condition variable whatever their key, so waking just one could wake
    // the wrong one.
    answered.notify_all();
}

void RepeatedRequestReplies::forget (const juce::String& key)
{
    {
        const std::lock_guard<std::mutex> held (lock);
        entries.erase (std::remove_if (entries.begin(),
                                       entries.end(),
                                       [&key] (const Entry& entry) { return entry.key == key; }),
                       entries.end());
    }

    // Waiters find the key gone: the first one in claim takes it over, and later ones wait for
    // that new entry.
    answered.notify_all();
}

void RepeatedRequestReplies::dropOldest()
{
    // A request that still runs keeps its place: its repeats wait for it.
    while (entries.size() > capacity)
    {
        const auto oldest = std::find_if (
            entries.begin(), entries.end(), [] (const Entry& entry) { return entry.reply.has_value(); });

        // When no entry has a reply, the deque stays above capacity until a later claim can drop
        // one.
        if (oldest == entries.end())
            return;

        entries.erase (oldest);
    }
}
} // namespace orvantide::app
