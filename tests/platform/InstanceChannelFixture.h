#pragma once

#include "platform/InstanceChannel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include "support/MessageLoop.h"
#include "support/ScopedEnvironment.h"

#include <sys/stat.h>
#endif

namespace orvtest
{
/** The messages a channel received, in the order they came. [channel thread, test thread] */
struct ChannelInbox
{
    std::mutex lock;
    std::condition_variable arrived;
    std::vector<std::pair<orvantide::platform::InstanceMessage, std::string>> messages;

    orvantide::platform::InstanceChannel::Receiver receiver()
    {
        return [this] (orvantide::platform::InstanceMessage kind, const std::string& text)
        {
            {
                std::lock_guard<std::mutex> guard (lock);
                messages.emplace_back (kind, text);
            }

            arrived.notify_all();
        };
    }

    std::size_t count()
    {
        std::lock_guard<std::mutex> guard (lock);
        return messages.size();
    }

    /** Waits until at least wanted messages came, for ten seconds at most. */
    bool waitFor (std::size_t wanted)
    {
        std::unique_lock<std::mutex> guard (lock);
        return arrived.wait_for (guard, std::chrono::seconds (10), [&] { return messages.size() >= wanted; });
    }
};

/** A channel name of this test alone: on Windows the process's id keeps the tests that run in
    parallel processes apart; on Linux each test's runtime folder (ChannelTest) does. */
inline std::string channelNameOf (const std::string& stem)
{
#if defined(_WIN32)
    return stem + "-" + std::to_string (::GetCurrentProcessId());
#else
    return stem;
#endif
}
} // namespace orvtest

/** A test of the instance channel that never meets a real Orvantide: on Linux it gets a private
    runtime folder of its own. */
class ChannelTest : public ::testing::Test
{
protected:
#if ! defined(_WIN32)
    orvtest::TemporaryFolder runtime;
    std::unique_ptr<orvtest::ScopedEnvironment> environment;

    void SetUp() override
    {
        ::chmod (runtime.path().c_str(), 0700);
        environment = std::make_unique<orvtest::ScopedEnvironment> ("XDG_RUNTIME_DIR", runtime.path());
    }
#endif
};
