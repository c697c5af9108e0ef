#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

namespace orvtest
{
/** Collects what is written to the framework's logger while it is installed. */
class CapturingLogger final : public juce::Logger
{
public:
    CapturingLogger() { juce::Logger::setCurrentLogger (this); }
    ~CapturingLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    juce::StringArray lines() const
    {
        std::lock_guard<std::mutex> guard (lock);
        return captured;
    }

private:
    void logMessage (const juce::String& message) override
    {
        std::lock_guard<std::mutex> guard (lock);
        captured.add (message);
    }

    mutable std::mutex lock;
    juce::StringArray captured;
};
} // namespace orvtest
