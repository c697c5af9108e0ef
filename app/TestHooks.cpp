#include "app/TestHooks.h"

#include "platform/ProcessControl.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace testhooks
{
    void noteEvent (const juce::String& line)
    {
        static const juce::String path = juce::SystemStats::getEnvironmentVariable ("ORVANTIDE_TEST_EVENTS_FILE", {});
        if (path.isEmpty())
            return;

        static const juce::String prefix = juce::String (orvantide::platform::currentProcessId()) + " ";
        static std::mutex lock;
        const std::lock_guard<std::mutex> guard (lock);
        if (auto* file = std::fopen (path.toRawUTF8(), "ae"))
        {
            std::fputs ((prefix + line + "\n").toRawUTF8(), file);
            std::fclose (file);
        }
    }

    int takeRestartDelayMs()
    {
        const char* value = std::getenv ("ORVANTIDE_TEST_RESTART_AFTER_MS");
        if (value == nullptr)
            return -1;

        const auto delay = juce::String (value).getIntValue();
        ::unsetenv ("ORVANTIDE_TEST_RESTART_AFTER_MS");
        return delay >= 0 ? delay : -1;
    }
}
