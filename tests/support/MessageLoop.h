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
