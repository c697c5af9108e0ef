/*
 * Times the shutdown steps and sends one line for each to the JUCE logger and the test hooks.
 * beginAlignShutdownLog() has to come first, since the totals count from the start it stores.
 */
#include "app/status/ShutdownLog.h"

#include "app/TestHooks.h"

#include <atomic>

namespace orvantide::app
{
namespace
{
    std::atomic<double> shutdownStartMs{ 0.0 };
}

void beginAlignShutdownLog (double startMs) { shutdownStartMs = startMs; }

void logAlignShutdownStep (const juce::String& stepText, double stepStartMs)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    const auto line = "TELVA shutdown: " + stepText + " " + juce::String (now - stepStartMs, 1)
                      + " ms; total " + juce::String (now - shutdownStartMs.load(), 1) + " ms";
    juce::Logger::writeToLog (line);
    testhooks::noteEvent (line);
}
} // namespace orvantide::app
