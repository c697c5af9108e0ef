#pragma once

#include "live/CommandResponse.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace orvantide::app
{
/** The replies of the latest requests that must not run twice, by a key of the caller's (the
    command, Live's ids and the request's or the operation's id). Live's device asks again when
    an answer is slow; a repeat gets the first reply instead of running the command again, and
    a repeat that arrives while the first still runs waits for it, up to a limit.

    A caller claims the key, runs the command and then keeps its reply, or forgets the claim
    when the reply should not stand for a repeat. Memory is bounded: the oldest replies go
    first. [any thread] */
class RepeatedRequestReplies final
{
public:
    static constexpr std::size_t capacity = 64;

    /** What a look at a key found. */
    struct Lookup
    {
        enum Kind
        {
            unknown,     ///< no request with the key answered or runs (claim: the caller now owns it)
            repeated,    ///< the key's first request answered: reply is its reply
            stillRunning ///< the key's first request did not answer within the wait
        };

        Kind kind = unknown;
        bridge::CommandResponse reply;
    };

    /** The key's remembered reply, at once when its first request has answered, after waiting
        for it (at most waitLimitMs) while it runs. */
    Lookup find (const juce::String& key, int waitLimitMs);

    /** Like find, but an unknown key is claimed by the caller, who must then call keep or
        forget. */
    Lookup claim (const juce::String& key, int waitLimitMs);

    /** The reply of the claimed key, for its repeats. */
    void keep (const juce::String& key, const bridge::CommandResponse& reply);

    /** The claimed key gets no reply: a repeat runs as a new request. */
    void forget (const juce::String& key);

private:
    struct Entry
    {
        juce::String key;
        std::optional<bridge::CommandResponse> reply;
    };

    Lookup waitFor (std::unique_lock<std::mutex>& held, const juce::String& key, int waitLimitMs);
    Entry* entryOf (const juce::String& key);
    void dropOldest();

    std::mutex lock;
    std::condition_variable answered;
    std::deque<Entry> entries;
};
} // namespace orvantide::app
