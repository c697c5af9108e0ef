#pragma once

#include <juce_core/juce_core.h>

namespace orvantide::app
{
/** The timing lines of the main window's ordered shutdown, written to the framework's logger
    (the debugger output or standard error when no logger is installed). */

/** Notes when the logged shutdown steps began (high-resolution milliseconds). */
void beginAlignShutdownLog (double startMs);

/** Writes "TELVA shutdown: " + the step's words + " " + its duration + " ms; total " + the time
    since the logged steps began + " ms", both in milliseconds with one decimal place. */
void logAlignShutdownStep (const juce::String& stepText, double stepStartMs);
} // namespace orvantide::app
