#pragma once

#include "app/kivo/EditCommands.h"
#include "support/MessageLoop.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace orvtest
{
/** The commands answer the request on a request thread of its own while this thread runs the
    message loop, as the bridge's request thread and the program's message thread do.
    [message thread] */
inline orvantide::bridge::CommandResponse
answerOnRequestThread (orvantide::app::EditCommands& commands,
                       const orvantide::bridge::CommandRequest& request)
{
    orvantide::bridge::CommandResponse reply;
    std::atomic<bool> answered{ false };
    std::thread requestThread (
        [&]
        {
            reply = commands.handleEditBridgeAction (request);
            answered = true;
        });
    orvtest::runMessageLoopUntil ([&] { return answered.load(); }, std::chrono::seconds (60));
    requestThread.join();
    return reply;
}
} // namespace orvtest
