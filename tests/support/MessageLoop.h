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
