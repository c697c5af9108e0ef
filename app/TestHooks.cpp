#include "app/TestHooks.h"

#include "platform/LogFile.h"
#include "platform/ProcessControl.h"

#include <cstdlib>
#include <mutex>

namespace orvantide::app
{
namespace testhooks
{
    void noteEvent (const juce::String& line)
    {
        constexpr std::int64_t eventsFileLimit = std::int64_t (1) << 30;

        static const juce::String path =
            juce::SystemStats::getEnvironmentVariable ("ORVANTIDE_TEST_EVENTS_FILE", {});
        if (path.isEmpty())
            return;

        static const juce::String prefix = juce::String (orvantide::platform::currentProcessId()) + " ";
        static std::mutex lock;
        const std::lock_guard<std::mutex> guard (lock);

        // Several processes of one test write this file at once: each line goes in with one
        // append at the file's end (a seek to the end and a later write would let one process's
        // line overwrite another's). Another process may have the file open for a moment
        // (Windows then refuses the append): try again a little later, a bounded number of times.
        const auto bytes = (prefix + line + "\n").toStdString();
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            if (orvantide::platform::appendToLogFile (path.toStdString(), bytes, eventsFileLimit))
                return;
            juce::Thread::sleep (5);
        }
    }

    int takeRestartDelayMs()
    {
        const char* value = std::getenv ("ORVANTIDE_TEST_RESTART_AFTER_MS");
        if (value == nullptr)
            return -1;

        const auto delay = juce::String (value).getIntValue();
        orvantide::platform::removeEnvironmentVariable ("ORVANTIDE_TEST_RESTART_AFTER_MS");
        return delay >= 0 ? delay : -1;
    }

    LinkPorts linkPorts()
    {
        LinkPorts ports;
        const char* value = std::getenv ("ORVANTIDE_TEST_PORT_BASE");

        if (value == nullptr)
            return ports;

        const auto base = juce::String (value).getIntValue();

        if (base < 1024 || base > 65000)
            return ports;

        return { base, base + 1, base + 2, base + 3, base + 4, base + 5 };
    }
} // namespace testhooks
} // namespace orvantide::app
