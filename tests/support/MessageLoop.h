#pragma once

#include <chrono>
#include <functional>

namespace orvtest
{
/** Runs the message loop until the condition holds or the time is up; true when it held.
    [message thread] */
bool runMessageLoopUntil (const std::function<bool()>& condition,
                          std::chrono::milliseconds timeLimit = std::chrono::milliseconds (5000));

/** Runs the message loop for the given time. [message thread] */
void runMessageLoopFor (std::chrono::milliseconds duration);

/** Runs the message loop until every call posted before this one has been delivered: a marker
    is posted last and the loop runs until it arrives. What a test means by "nothing more came":
    a call that was on its way would have come before the marker. True when the marker came
    within the time limit. [message thread] */
bool runPostedMessages (std::chrono::milliseconds timeLimit = std::chrono::milliseconds (5000));

/** Runs the message loop until a timer of the interval, started now, has ticked the given
    number of times, then until the calls posted by then have arrived. What a test means by
    "a timer that runs before this one had its turns": the framework's timers tick in the
    order they are due, so a timer of that interval or a shorter one that runs already
    ticked at least as often, and a one-shot timer armed before with a delay of at most
    ticks x interval has fired. True when the ticks came within the time limit.
    [message thread] */
bool runTimerTicks (std::chrono::milliseconds interval,
                    int ticks,
                    std::chrono::milliseconds timeLimit = std::chrono::milliseconds (10000));

/** Waits, without running the message loop, until the condition holds or the time is up;
    true when it held. Checks it again every millisecond. [any thread] */
bool waitUntil (const std::function<bool()>& condition,
                std::chrono::milliseconds timeLimit = std::chrono::milliseconds (5000));

/** A fresh empty folder under the system temp folder, removed when the object goes. */
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    const std::string& path() const { return folderPath; }

private:
    std::string folderPath;
};
} // namespace orvtest
